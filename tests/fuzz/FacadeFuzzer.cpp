// libFuzzer target: model packages whose parameter members and description carry chosen numbers
// (FacadeRecipe.h), converted through the facade at 16000 Hz. Every package must either be refused
// by `prepare` with a documented result, or convert the voice excerpt into samples that are finite
// and within full scale (|x| <= 1). Built with clang++ -fsanitize=fuzzer,address,undefined
// (tests/fuzz/CMakeLists.txt).

#include "FacadeRecipe.h"
#include "TrainedModel.h"
#include "VoiceExcerpt.h"

#include "engine/Vocaform.h"
#include "models/SyntheticModels.h"
#include "package/PackageWriter.h"
#include "package/Pupack.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace facade_fuzz;

/** Where failures are reported: the error stream as it was at start, kept when the engine's own
    lines are sent to /dev/null. */
std::FILE* report = nullptr;

// Reads the fuzz input front to back and never fails: every read past the end yields zero, so a
// short input decodes as if it were padded with zeros.
class Reader
{
public:
    Reader(const std::uint8_t* data, std::size_t size) : bytes(data), length(size) {}

    bool empty() const { return at >= length; }

    // Past the end the cursor stays where it is and 0 comes back, which is why an edit cut off
    // mid-way still completes with zero operands.
    std::uint8_t byte() { return at < length ? bytes[at++] : 0; }

    double raw()
    {
        // Zero-initialised, so bytes that lie beyond the input leave the double partly or wholly
        // zero.
        std::uint8_t eight[8] = {};
        for (std::uint8_t& b : eight)
            b = byte();
        double value;
        // memcpy reinterprets the eight bytes in the machine's own byte order, so any bit pattern
        // can come out, including NaN payloads.
        std::memcpy(&value, eight, sizeof value);
        return value;
    }

    /** A value as the recipe encodes it; `current` is the number it replaces. */
    double value(double current)
    {
        // The table has 44 entries. Bytes 0..43 index it directly, 44..46 are the three operators,
        // and 47..255 wrap around: byte 100 picks entry 100 % 44 = 12.
        const auto& table = extremes();
        const std::uint8_t v = byte();
        if (v < table.size())
            return table[v];
        if (v == valueRaw())
            return raw();
        // The scaling operator consumes one more byte and reduces it modulo the table size, so it
        // never picks an operator again. For example, a current value of 3 with a next byte of 5
        // gives 3 × 2.0 = 6.
        if (v == valueScaled())
            return current * table[byte() % table.size()];
        if (v == valueNegated())
            return -current;
        return table[v % table.size()];
    }

private:
    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t at = 0;
};

/** A parameter member as numbers, or cut to a byte length that is no whole number of doubles. */
struct Member
{
    // The member's contents as doubles, serialised by bytes() in native layout.
    std::vector<double> values;
    // A negative value means no cut. A non-negative count only ever shortens the serialised bytes
    // and never pads them.
    std::int64_t cutToBytes = -1;

    std::vector<std::uint8_t> bytes() const
    {
        std::vector<std::uint8_t> out(values.size() * sizeof(double));
        if (!values.empty())
            std::memcpy(out.data(), values.data(), out.size());
        // A cut longer than the data is ignored, so a 7-byte cut on an empty member still yields
        // no bytes.
        if (cutToBytes >= 0 && static_cast<std::size_t>(cutToBytes) < out.size())
            out.resize(static_cast<std::size_t>(cutToBytes));
        return out;
    }
};

// A GMM member holds all class weights first, then five groups of classes × dimension doubles
// each, so one class accounts for 5 × 48 + 1 = 241 values.
struct GmmMember : Member
{
    // The class count used for indexing. It is set when the starting model is built and length
    // edits do not update it, so an index can point past shortened data; index() then reports -1.
    int classes = 0;

    /** Index of group g, class k, dimension j (weights: j ignored). -1 when the member has been
        shortened below it. */
    std::int64_t index(int g, int k, int j) const
    {
        // Example with 2 classes: group 1, class 1, dimension 3 sits at 2 + 0 + 48 + 3 = 53, and
        // the weight of class 1 sits at 1.
        const std::int64_t at = g == groupWeights
                                    ? k
                                    : classes + static_cast<std::int64_t>(g - 1) * classes * dimension +
                                          static_cast<std::int64_t>(k) * dimension + j;
        return at < static_cast<std::int64_t>(values.size()) ? at : -1;
    }
};

/** One edit as decoded, for the report of a failure. */
struct Note
{
    // The target byte as decoded. It selects which of the other fields describe() reads.
    int target = 0;
    int first = -1;  ///< GMM group, post-filter half, window count, description key, member
    int second = -1; ///< GMM scope, post-filter scope, window index, length operation
    int classIndex = -1;
    int dimensionIndex = -1;
    double value = 0.0;
};

// Everything one input decodes to: the facade settings, the five package members, the description
// numbers and the optional envelope, plus notes that only the failure report uses.
struct Case
{
    bool gate = true;
    bool limiter = true;
    bool random = false;
    double gv = 1.0;
    double trigger = 0.005;
    int chunk = 80;
    int edits = 0;
    GmmMember gmms[3];
    Member postFilter;
    Member windows;
    // Indexed by DescriptionKey. Pitch, volume and version start at 1 and formatVersion at 3,
    // until a description edit replaces one of them.
    double numbers[keyCount] = {1.0, 1.0, 1.0, 3.0};
    /** "narratorMeanCepstrum" for 16000 Hz once an edit made one. */
    bool withEnvelope = false;
    std::vector<double> envelope;
    std::vector<Note> notes;
};

// Reinterprets a generated GMM's serialised bytes as the doubles that the edits work on.
std::vector<double> gmmValues(const test_models::GmmData& g)
{
    const std::vector<unsigned char> bytes = g.bytes();
    std::vector<double> values(bytes.size() / sizeof(double));
    std::memcpy(values.data(), bytes.data(), bytes.size());
    return values;
}

// Reads the group and scope, then only the class and dimension bytes that the scope needs, then
// one value. That value is written to every selected element that still exists.
void editGmm(Reader& in, GmmMember& gmm, Note& note)
{
    const int group = note.first = in.byte() % groupCount;
    const int scope = note.second = in.byte() % scopeCount;
    const int width = group == groupWeights ? 1 : dimension;
    // Kept at least 1 so the modulo below never divides by zero when edits have left a model with
    // no classes.
    const int classes = std::max(gmm.classes, 1);
    int firstClass = 0, lastClass = classes - 1, firstDim = 0, lastDim = width - 1;
    if (scope == scopeOne || scope == scopeClass)
        firstClass = lastClass = in.byte() % classes;
    if (scope == scopeOne || scope == scopeDimension)
        firstDim = lastDim = in.byte() % width;
    const auto at0 = gmm.index(group, firstClass, firstDim);
    // The scale and negate operators act on the first selected element. If that element has been
    // cut away, they start from 1.0 instead.
    const double value = note.value = in.value(at0 >= 0 ? gmm.values[static_cast<std::size_t>(at0)] : 1.0);
    // A -1 in the note means the edit covered a whole range; describe() prints it as "all".
    note.classIndex = firstClass == lastClass ? firstClass : -1;
    note.dimensionIndex = firstDim == lastDim ? firstDim : -1;
    for (int k = firstClass; k <= lastClass; ++k)
        for (int j = firstDim; j <= lastDim; ++j)
            if (const auto at = gmm.index(group, k, j); at >= 0)
                gmm.values[static_cast<std::size_t>(at)] = value;
}

// The post-filter member holds order scales followed by order offsets. Half 2 edits both halves,
// and the scope byte chooses between one index and the whole half.
void editPostFilter(Reader& in, Member& postFilter, Note& note)
{
    const int half = note.first = in.byte() % 3;
    const bool one = (note.second = in.byte() % 2) == 0;
    // The index byte is read even when the scope covers all values, so the operand layout is the
    // same for both scopes.
    const int index = in.byte() % order;
    note.dimensionIndex = one ? index : -1;
    const int firstHalf = half == 2 ? 0 : half;
    const int lastHalf = half == 2 ? 1 : half;
    auto& v = postFilter.values;
    // Example: half 1 with index 3 probes element 24 + 3 = 27, the fourth offset. For half 2 the
    // probe lies in the scales.
    const std::size_t probe = static_cast<std::size_t>(firstHalf * order + index);
    const double value = note.value = in.value(probe < v.size() ? v[probe] : 1.0);
    for (int h = firstHalf; h <= lastHalf; ++h)
        for (int i = one ? index : 0; i <= (one ? index : order - 1); ++i)
            if (const auto at = static_cast<std::size_t>(h * order + i); at < v.size())
                v[at] = value;
}

void editWindows(Reader& in, Member& windows, Note& note)
{
    // Resizing keeps the existing coefficients and pads new ones with zeros. A count byte of 5 on
    // the three-coefficient random window gives 1 + 5 = 6 coefficients, the last three zero.
    windows.values.resize(static_cast<std::size_t>(note.first = 1 + in.byte() % 8), 0.0);
    const int index = note.second = in.byte() % 9;
    auto& v = windows.values;
    const double value = note.value =
        in.value(index < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(index)] : 0.0);
    // Index 8 overwrites every coefficient. An index at or past the new count still consumes a
    // value but changes nothing.
    if (index == 8)
        std::fill(v.begin(), v.end(), value);
    else if (index < static_cast<int>(v.size()))
        v[static_cast<std::size_t>(index)] = value;
}

// Changes how many doubles a member holds, or how its bytes are cut, without touching the class
// counts that the other edits index by.
void editLength(Reader& in, Case& c, Note& note)
{
    const int which = note.first = in.byte() % 5;
    // Member bytes 0..2 pick the GMMs, 3 the post-filter and 4 the windows, matching the names
    // that describe() prints.
    Member& member = which < 3 ? static_cast<Member&>(c.gmms[which]) : which == 3 ? c.postFilter : c.windows;
    auto& v = member.values;
    // One GMM class occupies 241 doubles: its weight plus five groups of 48.
    const auto perClass = static_cast<std::size_t>(5 * dimension + 1);
    switch (note.second = in.byte() % lengthCount)
    {
        case lengthDropLast:
            if (!v.empty())
                v.pop_back();
            break;
        case lengthAppendValue:
            v.push_back(note.value = in.value(v.empty() ? 0.0 : v.back()));
            break;
        case lengthDropClass:
            // If the member holds no more than one class's worth of doubles, this leaves it empty
            // rather than wrapping the size around.
            v.resize(v.size() > perClass ? v.size() - perClass : 0);
            break;
        case lengthAddClass:
            if (v.size() >= perClass)
                v.insert(v.end(), v.end() - static_cast<std::ptrdiff_t>(perClass), v.end());
            break;
        case lengthSevenBytes:
            member.cutToBytes = 7;
            break;
        // lengthEmpty: clearing also undoes an earlier 7-byte cut, so the member writes no bytes
        // at all.
        default:
            v.clear();
            member.cutToBytes = -1;
            break;
    }
}

// Builds a Case from three header bytes, a starting model and up to maxEdits edits. The edits
// apply in input order, and each later edit sees the results of the earlier ones.
Case decode(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    Case c;
    const std::uint8_t settings = in.byte();
    c.gate = (settings & 1) == 0;
    c.limiter = (settings & 2) == 0;
    // Bits 2-3 index four GV strengths and bits 4-6 index eight block lengths, so every settings
    // byte decodes to valid settings.
    c.gv = gvStrengths[(settings >> 2) & 3];
    c.chunk = chunkLengths[(settings >> 4) & 7];
    c.random = (settings & 0x80) != 0;
    // Both bytes are read whichever model is chosen, so the edits always start at the fourth byte.
    const std::uint8_t classes = in.byte();
    const std::uint32_t seed = in.byte();
    if (!c.random)
    {
        const auto take = [](GmmMember& gmm, const auto& values)
        {
            gmm.values.assign(values.begin(), values.end());
            // The class count follows from the length, at 241 doubles per class.
            gmm.classes = static_cast<int>(values.size() / (5 * dimension + 1));
        };
        take(c.gmms[0], fuzz_model::classGmm);
        take(c.gmms[1], fuzz_model::intraGmm);
        take(c.gmms[2], fuzz_model::diffGmm);
        c.postFilter.values.assign(fuzz_model::postFilter.begin(), fuzz_model::postFilter.end());
        c.windows.values.assign(fuzz_model::windows.begin(), fuzz_model::windows.end());
    }
    else
    {
        // Example: byte 0x09 gives k = 2, an intra count of max(1, 2 − 1) = 1 and a diff count of
        // 2 + 0 = 2.
        const int k = 1 + (classes & 3);
        const int counts[3] = {k, std::max(1, k + classOffsets[(classes >> 2) & 3]),
                               std::max(1, k + classOffsets[(classes >> 4) & 3])};
        for (int g = 0; g < 3; ++g)
        {
            c.gmms[g].classes = counts[g];
            // Each GMM gets its own seed, 3·seed + g + 1, so the three differ while staying
            // reproducible for a given input.
            c.gmms[g].values = gmmValues(test_models::randomGmm(order, counts[g], 3 * seed + g + 1));
        }
        c.postFilter.values.assign(order, 1.1);
        c.postFilter.values.resize(2 * order, 0.01);
        c.windows.values = {-0.5, 0.5, 0.0};
    }

    // An edit is counted as soon as its target byte is read, even when its operands run past the
    // end and read as zero.
    while (!in.empty() && c.edits < maxEdits)
    {
        ++c.edits;
        Note& note = c.notes.emplace_back();
        // The target byte is taken modulo 9. targetTrigger has no case of its own and reaches the
        // default branch.
        const int target = note.target = in.byte() % targetCount;
        switch (target)
        {
            case targetClassGmm:
            case targetIntraGmm:
            case targetDiffGmm:
                editGmm(in, c.gmms[target], note);
                break;
            case targetPostFilter:
                editPostFilter(in, c.postFilter, note);
                break;
            case targetWindows:
                editWindows(in, c.windows, note);
                break;
            case targetDescription:
            {
                const int key = note.first = in.byte() % keyCount;
                // The value operators act on the key's current number, so negating pitch from its
                // starting value of 1 gives -1.
                c.numbers[key] = note.value = in.value(c.numbers[key]);
                break;
            }
            case targetLength:
                editLength(in, c, note);
                break;
            case targetEnvelope:
            {
                // The first envelope edit creates 24 zero coefficients. Later edits, drops
                // included, work on whatever is left.
                if (!c.withEnvelope)
                    c.envelope.assign(order, 0.0);
                c.withEnvelope = true;
                const int index = note.first = in.byte() % (order + 2);
                // Index 25 only drops a coefficient and reads no value byte.
                if (index == order + 1)
                {
                    if (!c.envelope.empty())
                        c.envelope.pop_back();
                    break;
                }
                const auto probe = static_cast<std::size_t>(index);
                const double value = note.value =
                    in.value(probe < c.envelope.size() ? c.envelope[probe] : 0.0);
                // Index 24 writes every remaining coefficient. A single index past the shortened
                // end writes none.
                for (std::size_t i = 0; i < c.envelope.size(); ++i)
                    if (index == order || i == probe)
                        c.envelope[i] = value;
                break;
            }
            default:
                // The remaining target, the trigger, replaces the gate trigger level, which starts
                // at 0.005.
                c.trigger = note.value = in.value(c.trigger);
                break;
        }
    }
    return c;
}

/** A number as JSON writes it: infinities as numbers beyond the double range, NaN as null. */
std::string jsonNumber(double value)
{
    if (std::isnan(value))
        return "null";
    if (std::isinf(value))
        return value > 0 ? "1e999" : "-1e999";
    char text[40];
    // %.17g prints enough digits for any double to read back as the same number.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Writes the package the facade reads: the JSON description, then the windows, the three GMM
// members named for 16000 Hz, and the post-filter.
std::vector<std::uint8_t> packageBytes(const Case& c)
{
    // Title, target and narrator are fixed text. Only the four numbers and the envelope vary, so
    // any refusal of the description comes from them.
    std::string description =
        "{\"version\": " + jsonNumber(c.numbers[keyVersion]) +
        ", \"formatVersion\": " + jsonNumber(c.numbers[keyFormatVersion]) +
        ", \"title\": \"Fuzz\", \"target\": \"Fuzz\", \"narrator\": \"Voice\", \"pitch\": " +
        jsonNumber(c.numbers[keyPitch]) + ", \"volume\": " + jsonNumber(c.numbers[keyVolume]);
    if (c.withEnvelope)
    {
        description += ", \"narratorMeanCepstrum\": {\"16000\": [";
        for (std::size_t i = 0; i < c.envelope.size(); ++i)
            description += (i > 0 ? ", " : "") + jsonNumber(c.envelope[i]);
        description += "]}";
    }
    description += "}\n";
    zo::PackageWriter writer;
    writer.addMember("model.json", description);
    writer.addMember("dyn.win", c.windows.bytes());
    const char* extensions[3] = {".gmm", ".intragmm", ".diffgmm"};
    for (int g = 0; g < 3; ++g)
        writer.addMember(std::string("16000") + extensions[g], c.gmms[g].bytes());
    writer.addMember("16000.gvpf", c.postFilter.bytes());
    return writer.toBytes();
}

// Turns one note into a line of the failure report, reading its fields the way decode filled them
// for that target.
std::string describe(const Note& n)
{
    static const char* const members[] = {"class GMM", "intra GMM", "diff GMM", "post-filter", "windows"};
    static const char* const groups[] = {"weight",          "source mean",      "target mean",
                                         "source variance", "cross covariance", "target variance"};
    static const char* const keys[] = {"pitch", "volume", "version", "formatVersion"};
    static const char* const lengths[] = {"drop the last value", "append",         "drop a class",
                                          "add a class",         "cut to 7 bytes", "empty"};
    // A negative index prints as "all".
    const auto at = [](int index) { return index < 0 ? std::string("all") : std::to_string(index); };
    char value[32];
    std::snprintf(value, sizeof value, "%.17g", n.value);
    switch (n.target)
    {
        case targetClassGmm:
        case targetIntraGmm:
        case targetDiffGmm:
            return std::string(members[n.target]) + " " + groups[n.first] + ", class " + at(n.classIndex) +
                   ", dimension " + at(n.dimensionIndex) + " = " + value;
        case targetPostFilter:
            return std::string("post-filter ") +
                   (n.first == 0   ? "scale"
                    : n.first == 1 ? "offset"
                                   : "scale and offset") +
                   " " + at(n.dimensionIndex) + " = " + value;
        case targetWindows:
            return "windows: " + std::to_string(n.first) + " coefficients, " +
                   (n.second == 8 ? std::string("all") : "number " + std::to_string(n.second)) + " = " +
                   value;
        case targetDescription:
            return std::string("model.json ") + keys[n.first] + " = " + jsonNumber(n.value);
        case targetLength:
            return std::string(members[n.first]) + ": " + lengths[n.second] +
                   (n.second == lengthAppendValue ? std::string(" ") + value : std::string());
        case targetEnvelope:
            return n.first == order + 1 ? std::string("narrators' mean envelope: drop the last coefficient")
                                        : "narrators' mean envelope " +
                                              (n.first == order ? std::string("all") : std::to_string(n.first)) +
                                              " = " + value;
        default:
            return std::string("gate trigger = ") + value;
    }
}

// The format attribute lets the compiler check each call's arguments against its printf-style
// format.
[[noreturn]] void fail(const Case& c, const char* format, ...) __attribute__((format(printf, 2, 3)));

void fail(const Case& c, const char* format, ...)
{
    // Writes to the saved stream, so the report appears even while the engine's own output is
    // silenced.
    std::fprintf(report, "facade fuzzer: ");
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(report, format, arguments);
    va_end(arguments);
    std::fprintf(report,
                 "\n  %s model, gate %s, limiter %s, GV %g, trigger %g, blocks of %d, %d edits; pitch %s, "
                 "volume %s, classes %d/%d/%d\n",
                 c.random ? "random" : "trained", c.gate ? "on" : "off", c.limiter ? "on" : "off", c.gv,
                 c.trigger, c.chunk, c.edits, jsonNumber(c.numbers[keyPitch]).c_str(),
                 jsonNumber(c.numbers[keyVolume]).c_str(), c.gmms[0].classes, c.gmms[1].classes,
                 c.gmms[2].classes);
    for (const Note& note : c.notes)
        std::fprintf(report, "  %s\n", describe(note).c_str());
    std::fflush(report);
    // abort makes libFuzzer treat the input as a crash.
    std::abort();
}

// The voice excerpt as doubles, built once on first use and shared by every input. convert
// compares a refused model's output against it.
const std::array<double, fuzz_voice::samples.size()>& voice()
{
    static const auto samples = []
    {
        std::array<double, fuzz_voice::samples.size()> v{};
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = fuzz_voice::samples[i] / 32768.0;
        return v;
    }();
    return samples;
}

void convert(const Case& c)
{
    // The bytes are declared before package and facade, so they are destroyed after both.
    const std::vector<std::uint8_t> bytes = packageBytes(c);
    Pupack package(bytes.data(), bytes.size());
    Vocaform facade;
    facade.setSampleRate(16000.0);
    facade.setPupack(&package);
    facade.setParameter(Vocaform::ParamNoiseGateEnabled, c.gate);
    facade.setParameter(Vocaform::ParamLimiterEnabled, c.limiter);
    facade.setParameter(Vocaform::ParamGvCoefficient, c.gv);
    facade.setParameter(Vocaform::ParamNoiseGateTrigger, c.trigger);
    // prepare runs after the package and all four settings have been handed over.
    const ResultCode code = facade.prepare();

    // A well-formed archive is refused only for its numbers (3), its description (10), or a member
    // the edits emptied (an empty member counts as missing: 1 for the rate's, 7 for the windows).
    if (code != 0 && code != 1 && code != 3 && code != 7 && code != 10)
        fail(c, "prepare returned %d", static_cast<int>(code));
    // The class GMM's choice indexes the other two: fewer classes there is the one fault an
    // unedited model can have.
    const bool valid =
        c.edits == 0 && c.gmms[1].classes >= c.gmms[0].classes && c.gmms[2].classes >= c.gmms[0].classes;
    // A refusal counts as a failure here only for an unedited model whose intra and diff GMMs have
    // at least as many classes as the class GMM.
    if (code != 0 && valid)
        fail(c, "the unedited model was refused with %d", static_cast<int>(code));

    // Taken as a copy, because process overwrites the samples in place.
    std::array<double, fuzz_voice::samples.size()> samples = voice();
    const auto total = static_cast<int>(samples.size());
    for (int at = 0; at < total; at += c.chunk)
    {
        // The last block is shorter when the chunk length does not divide the excerpt length.
        const int count = std::min(c.chunk, total - at);
        double* block = samples.data() + at;
        facade.process(block, count);
        for (int i = 0; i < count; ++i)
        {
            const double x = block[i];
            // A refused model must hand the input back unchanged, sample for sample.
            if (code != 0 && x != voice()[static_cast<std::size_t>(at + i)])
                fail(c, "a refused model changed sample %d to %g", at + i, x);
            if (!std::isfinite(x) || std::fabs(x) > 1.0)
                fail(c, "output sample %d is %g", at + i, x);
        }
        // For a refused model, one block is enough to check the pass-through.
        if (code != 0)
            break;
    }
}

// True only for an existing regular file, so a directory among the arguments does not count.
bool isFile(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Saved before any redirection, so failures still reach the original error stream.
    report = stderr;
    // The engine writes a few lines for every model it builds. Silence them while fuzzing; keep
    // them when inputs are run one by one (a file among the arguments), to see why one failed.
    bool single = false;
    // Any argument that does not start with '-' and names a regular file switches to single-input
    // mode, which keeps the engine's output visible.
    for (int i = 1; i < *argc; ++i)
        single = single || ((*argv)[i][0] != '-' && isFile((*argv)[i]));
    if (!single)
    {
        // libFuzzer and the sanitizers write to their own copy of the stream and to the
        // descriptor, so their reports still come through.
        std::FILE* quiet = std::fopen("/dev/null", "w");
        // Returns 1 when /dev/null cannot be opened for either stream.
        if (quiet == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr)
            return 1;
        // Replacing the stderr pointer redirects writes made through it, while report keeps the
        // original stream.
        stderr = quiet;
    }
    (void)voice();
    return 0;
}

// Every input decodes to some Case, so this always returns 0; failures leave through abort in
// fail.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    convert(decode(data, size));
    return 0;
}
