/*
 * Opens a voice-model package stored as a tar archive, either from a file or from a copy of bytes
 * in memory, and reads its description and members. Construction attaches a stream and calls
 * Pupack_private::load. That scans every member, recording each base name and reading
 * "model.json", then parses and checks the description with picojson. Last, it records which
 * supported sample rates have all four parameter members. Accessors return the parsed fields or
 * look up strings in the JSON root, preferring a locale's object. Member and image reads open the
 * tar index on the same stream again and use member indices from the scan, so they expect the
 * archive to be unchanged since load.
 */
#include "package/Pupack.h"

#include "package/FileData.h"
#include "package/MemData.h"
#include "package/Tar.h"

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace
{

// Sample rates a package may serve; members name them as decimal integers, as in "16000.gmm".
constexpr double supportedRates[] = {16000.0, 44100.0, 48000.0};
// All four of these must be present for a rate to count as supported.
constexpr const char* parameterExtensions[] = {".gmm", ".intragmm", ".diffgmm", ".gvpf"};

// A description is a few kilobytes; a "model.json" member beyond this is refused rather than
// read into memory whole.
constexpr std::int64_t maxDescriptionBytes = 16 * 1024 * 1024;

// Image distances at or above this do not qualify.
constexpr std::int64_t noDistance = 65535;

// Keeps the text after the last '/', '\\' or ':', so "voice/16000.gmm" gives "16000.gmm"; a name
// with none of these comes back whole.
std::string baseNameOf(const char* memberPath)
{
    const std::string_view path(memberPath);
    const std::size_t cut = path.find_last_of("/\\:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of throwing.
bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The size check comes first so the subtraction cannot wrap around.
bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The number formed by the leading decimal digits of text (0 when there are none). Saturates
// instead of overflowing: names come from untrusted archives.
std::int64_t leadingDecimal(std::string_view text)
{
    // Since value never exceeds this, value * 10 + 9 stays well inside int64; "99999999999999"
    // stops at 1'000'000'000'000.
    constexpr std::int64_t ceiling = 1'000'000'000'000;
    std::int64_t value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            break;
        value = std::min(ceiling, value * 10 + (c - '0'));
    }
    return value;
}

// Accepts the description, "dyn.win", any "img..." name, or a parameter member whose leading
// digits equal a supported rate: "44100.diffgmm" gives 44100 and is known, "22050.gmm" is not, and
// "44100x.gmm" also passes because digit reading stops at 'x'.
bool isKnownMember(const std::string& baseName)
{
    if (baseName == "model.json" || baseName == "dyn.win" || startsWith(baseName, "img"))
        return true;
    for (const char* extension : parameterExtensions)
    {
        if (!endsWith(baseName, extension))
            continue;
        // The extension is cut off before the digits are read, so only the part before it is
        // measured.
        const std::int64_t rate =
            leadingDecimal(std::string_view(baseName).substr(0, baseName.size() - std::strlen(extension)));
        for (const double supported : supportedRates)
            if (static_cast<double>(rate) == supported)
                return true;
    }
    return false;
}

} // namespace

/** The state of an opened package: its stream, the scan's results and the parsed description. */
class Pupack_private
{
public:
    // Stays noStream until a constructor's load() stores its result.
    ResultCode status = result::noStream;
    std::string path;
    std::unique_ptr<zo::Data> stream;
    // Base name of every member in archive order, empty and hidden ones included, so a position
    // here is the tar member index that readMember expects.
    std::vector<std::string> memberNames;
    std::string descriptionText;
    picojson::value root;
    double version = 0.0;
    // Defaults apply when the description lacks the key or holds a non-number there.
    double formatVersion = 2.0;
    double pitch = 1.0;
    double volume = 1.0;
    double targetF0 = 0.0;
    double narratorWarp = 0.0;
    /** "narratorMeanCepstrum": per sample rate (Hz, as written), c1..cm. */
    std::vector<std::pair<double, std::vector<double>>> narratorMeans;
    std::vector<double> sampleRates;
    // Set only after a complete success; while true, load() returns at once.
    bool loaded = false;
    std::string problem; // why the description was refused, for people

    ResultCode load();
    ResultCode scan();
    ResultCode parse();

    const picojson::object* rootObject() const;
    double topLevelNumber(const char* key, double fallback) const;
    std::string topLevelString(const char* key) const;
    std::string localised(const char* key, const char* locale) const;

    int findMember(const std::string& baseName) const;
    ResultCode readMember(int index, void* buffer, std::int64_t* length, std::vector<std::uint8_t>* bytes);
    ResultCode readNamed(const std::string& baseName, void* buffer, std::int64_t* length,
                         std::vector<std::uint8_t>* bytes);
};

// Without a stream nothing is reset and noStream is returned; a loaded package is not scanned
// again.
ResultCode Pupack_private::load()
{
    if (loaded)
        return result::success;
    if (stream == nullptr)
        return result::noStream;

    // A failed package scans again from scratch on every load.
    memberNames.clear();
    descriptionText.clear();
    root = picojson::value();
    version = 0.0;
    formatVersion = 2.0;
    pitch = 1.0;
    volume = 1.0;
    targetF0 = 0.0;
    narratorWarp = 0.0;
    narratorMeans.clear();
    sampleRates.clear();
    problem.clear();

    // Allocation failures in scan or parse become outOfMemory; other exceptions are not caught
    // here.
    try
    {
        ResultCode code = scan();
        if (code == result::success)
            code = parse();
        if (code != result::success)
            return code;
    }
    catch (const std::bad_alloc&)
    {
        return result::outOfMemory;
    }

    // Example: a package holding 16000.gmm, .intragmm, .diffgmm, .gvpf and only 48000.gmm ends
    // with sampleRates {16000}; order follows supportedRates.
    for (const double rate : supportedRates)
    {
        bool complete = true;
        for (const char* extension : parameterExtensions)
            complete = complete && findMember(std::to_string(static_cast<int>(rate)) + extension) >= 0;
        if (complete)
            sampleRates.push_back(rate);
    }
    loaded = true;
    return result::success;
}

// A member with a negative size aborts the whole scan, leaving memberNames partly filled and
// loaded false.
ResultCode Pupack_private::scan()
{
    zo::Tar tar;
    if (tar.open(stream.get(), false) != result::success)
        return result::indexFailed;

    for (int i = 0; i < tar.memberCount(); ++i)
    {
        const std::int64_t size = tar.memberSize(i);
        if (size < 0)
            return result::shortRead;
        const std::string baseName = baseNameOf(tar.memberName(i));
        // Recorded before any filtering so positions stay aligned with tar indices.
        memberNames.push_back(baseName);

        // Empty members and companions such as "._model.json" are ignored without a word.
        if (size == 0 || startsWith(baseName, "."))
            continue;
        // Unknown members are reported on stdout and skipped; they do not fail the load.
        if (!isKnownMember(baseName))
        {
            std::printf("unknown file type in archive [%s]", baseName.c_str());
            continue;
        }
        // Only the description is read now; every other member is read on demand later.
        if (baseName != "model.json")
            continue;

        // The size is checked before the buffer is allocated.
        if (size > maxDescriptionBytes)
            return result::memberReadFailed;
        std::string text(static_cast<std::size_t>(size), '\0');
        if (tar.openMember(i) != result::success ||
            tar.readMember(text.data(), text.size()) != result::success ||
            tar.closeMember() != result::success)
            return result::memberReadFailed;
        // When several members are named "model.json", each is read in turn and the last one wins,
        // as it does in findMember.
        descriptionText = std::move(text);
    }
    return result::success;
}

// An archive without "model.json" also ends here, since scan left the text empty.
ResultCode Pupack_private::parse()
{
    if (descriptionText.empty())
    {
        problem = "model.json is empty";
        return result::invalidDescription;
    }

    picojson::value parsed;
    std::string error;
    // Where picojson stopped, used below to reject trailing text.
    std::string::const_iterator end;
    try
    {
        // picojson refuses numbers beyond the double range by throwing.
        end = picojson::parse(parsed, descriptionText.cbegin(), descriptionText.cend(), &error);
    }
    catch (const std::exception&)
    {
        problem = "model.json holds a number beyond the range of a double";
        return result::invalidDescription;
    }
    // Only the first line of picojson's message is kept in problem.
    if (!error.empty())
    {
        problem = "model.json is not valid JSON: " + error.substr(0, error.find('\n'));
        return result::invalidDescription;
    }
    if (!parsed.is<picojson::object>())
    {
        problem = "model.json does not hold a JSON object";
        return result::invalidDescription;
    }
    // A description followed by more text is a file cut and glued, not a description.
    if (std::any_of(end, descriptionText.cend(),
                    [](char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; }))
    {
        problem = "model.json holds more text after its description";
        return result::invalidDescription;
    }
    // The engine multiplies the converted voice by the volume: nothing, a sign flip or more than
    // the engine's own cap of 5 would send silence or far beyond full scale to the device.
    const auto& object = parsed.get<picojson::object>();
    // Checked only when "volume" is a number: 0 or -1 is refused, 2.5 passes; a non-number volume
    // is not refused and falls back to 1.0 below.
    if (const auto found = object.find("volume"); found != object.end() && found->second.is<double>())
    {
        const double wanted = found->second.get<double>();
        if (!std::isfinite(wanted) || wanted <= 0.0 || wanted > Pupack::maximumVolume)
        {
            char text[160];
            std::snprintf(text, sizeof text,
                          "model.json: \"volume\" is %g; it must be a number above 0 and at most %g", wanted,
                          Pupack::maximumVolume);
            problem = text;
            return result::invalidDescription;
        }
    }
    // The narrators' mean envelope per rate: {"16000": [c1, ..., cm], ...}. A malformed one is a
    // broken file, not a model to run without it.
    narratorMeans.clear();
    // Each key must parse wholly as a positive finite number: "16000" gives 16000, while "16k"
    // (strtod stops at 'k') and "" (nothing parsed) are refused. Each list must be non-empty with
    // values within ±100.
    if (const auto found = object.find("narratorMeanCepstrum"); found != object.end())
    {
        // Returns the code, so each failed check is a single return.
        const auto refuse = [&](const std::string& why)
        {
            problem = "model.json: \"narratorMeanCepstrum\" " + why;
            return result::invalidDescription;
        };
        if (!found->second.is<picojson::object>())
            return refuse("must be an object of sample rates, each with a list of numbers");
        for (const auto& [rateText, list] : found->second.get<picojson::object>())
        {
            char* rateEnd = nullptr;
            const double rate = std::strtod(rateText.c_str(), &rateEnd);
            if (rateEnd == rateText.c_str() || *rateEnd != '\0' || !std::isfinite(rate) || rate <= 0.0)
                return refuse("names the sample rate \"" + rateText + "\"");
            if (!list.is<picojson::array>() || list.get<picojson::array>().empty())
                return refuse("for " + rateText + " Hz must be a list of numbers");
            std::vector<double> values;
            for (const picojson::value& v : list.get<picojson::array>())
            {
                if (!v.is<double>() || !std::isfinite(v.get<double>()) || std::fabs(v.get<double>()) > 100.0)
                    return refuse("for " + rateText + " Hz holds a value that is not a number within +-100");
                values.push_back(v.get<double>());
            }
            // Keys such as "16000" and "16000.0" both give rate 16000 and make two entries;
            // narratorMeanCepstrum returns the first match.
            narratorMeans.emplace_back(rate, std::move(values));
        }
    }
    // Stored only after every check passed; a refused description leaves root empty, so string
    // accessors then return empty strings.
    root = std::move(parsed);

    version = topLevelNumber("version", 0.0);
    formatVersion = topLevelNumber("formatVersion", 2.0);
    pitch = topLevelNumber("pitch", 1.0);
    volume = topLevelNumber("volume", 1.0);
    targetF0 = topLevelNumber("targetF0", 0.0);
    // A missing, non-positive or non-finite value becomes 0, which also disables the warp below.
    if (!(std::isfinite(targetF0) && targetF0 > 0.0))
        targetF0 = 0.0;
    narratorWarp = topLevelNumber("narratorWarp", 0.0);
    // The warp survives only within (0, 1] and with a target F0: 0.4 with targetF0 0 gives 0, 1.5
    // gives 0, and NaN fails the range test and gives 0.
    if (!(narratorWarp > 0.0 && narratorWarp <= 1.0) || targetF0 == 0.0)
        narratorWarp = 0.0;
    return result::success;
}

const picojson::object* Pupack_private::rootObject() const
{
    return root.is<picojson::object>() ? &root.get<picojson::object>() : nullptr;
}

double Pupack_private::topLevelNumber(const char* key, double fallback) const
{
    const picojson::object* object = rootObject();
    if (object == nullptr)
        return fallback;
    const auto found = object->find(key);
    if (found == object->end() || !found->second.is<double>())
        return fallback;
    return found->second.get<double>();
}

std::string Pupack_private::topLevelString(const char* key) const
{
    const picojson::object* object = rootObject();
    if (object == nullptr)
        return {};
    const auto found = object->find(key);
    if (found == object->end() || !found->second.is<std::string>())
        return {};
    return found->second.get<std::string>();
}

// Looks in the locale's object, then its two-letter language object, then the top-level string; an
// empty localized text also falls through to the top level.
std::string Pupack_private::localised(const char* key, const char* locale) const
{
    const picojson::object* object = rootObject();
    if (object == nullptr)
        return {};

    // The string under key in the object named name, if there is one.
    const auto lookUp = [&](const std::string& name, std::string& out)
    {
        const auto language = object->find(name);
        if (language == object->end() || !language->second.is<picojson::object>())
            return false;
        const picojson::object& texts = language->second.get<picojson::object>();
        const auto text = texts.find(key);
        if (text == texts.end() || !text->second.is<std::string>())
            return false;
        out = text->second.get<std::string>();
        return true;
    };

    std::string found;
    if (locale != nullptr)
    {
        // The locale is read for at most 31 characters; "ja_JP" becomes "ja-JP", and if that
        // object is absent, "ja" is tried.
        std::string name(locale, strnlen(locale, 31));
        // Locales come as ja_JP; the description names its objects ja-JP (or just ja).
        if (name.size() > 2 && name[2] == '_')
            name[2] = '-';
        if (!lookUp(name, found))
            lookUp(name.substr(0, 2), found);
    }
    if (found.empty())
        found = topLevelString(key);
    return found;
}

// Searches from the end, so among duplicated names the last member is found; -1 when absent.
int Pupack_private::findMember(const std::string& baseName) const
{
    for (std::size_t i = memberNames.size(); i-- > 0;)
        if (memberNames[i] == baseName)
            return static_cast<int>(i);
    return -1;
}

// Three modes. With bytes, the vector is resized and filled. With buffer, *length is its capacity
// and must be non-null. With neither, only the size goes to *length. A buffer that is too small
// gets the needed size in *length and memberReadFailed.
ResultCode Pupack_private::readMember(int index, void* buffer, std::int64_t* length,
                                      std::vector<std::uint8_t>* bytes)
{
    if (stream == nullptr)
        return result::noStream;
    zo::Tar tar;
    if (tar.open(stream.get(), false) != result::success)
        return result::indexFailed;

    // The index comes from an earlier scan; a file changed on disk since then may no longer
    // have that member.
    const std::int64_t size = tar.memberSize(index);
    if (size < 0)
        return result::memberReadFailed;

    void* destination = buffer;
    if (bytes != nullptr)
    {
        try
        {
            // Allocation failure here is reported as a read failure rather than outOfMemory.
            bytes->assign(static_cast<std::size_t>(size), 0);
        }
        catch (const std::exception&)
        {
            return result::memberReadFailed;
        }
        destination = bytes->data();
    }
    else if (buffer != nullptr && *length < size)
    {
        *length = size;
        return result::memberReadFailed;
    }
    if (length != nullptr)
        *length = size;
    // A size-only query or an empty member succeeds without opening the member.
    if (destination == nullptr || size == 0)
        return result::success;

    if (tar.openMember(index) != result::success ||
        tar.readMember(destination, static_cast<std::size_t>(size)) != result::success ||
        tar.closeMember() != result::success)
        return result::memberReadFailed;
    return result::success;
}

ResultCode Pupack_private::readNamed(const std::string& baseName, void* buffer, std::int64_t* length,
                                     std::vector<std::uint8_t>* bytes)
{
    const int index = findMember(baseName);
    if (index < 0)
        return result::missingMember;
    return readMember(index, buffer, length, bytes);
}

namespace
{

// The fraction is cut toward zero, so 44100.0 and 44100.7 both name "44100" plus the extension;
// non-finite or huge rates give an empty name.
std::string rateMemberName(const std::string& extension, double rate)
{
    // Rates name members as decimal integers; a value no integer can hold names no member.
    if (!std::isfinite(rate) || std::fabs(rate) >= 1.0e15)
        return {};
    return std::to_string(static_cast<long long>(rate)) + extension;
}

} // namespace

// A file that cannot be opened leaves no stream, so the object still exists and status() reports
// noStream.
Pupack::Pupack(const std::string& path) : impl(std::make_unique<Pupack_private>())
{
    impl->path = path;
    auto file = std::make_unique<zo::FileData>();
    if (file->open(path, zo::FileData::modeRead) == result::success)
        impl->stream = std::move(file);
    impl->status = impl->load();
}

Pupack::Pupack(const void* bytes, std::size_t length) : impl(std::make_unique<Pupack_private>())
{
    // The bytes are copied, so the caller's buffer is not needed afterwards. Null bytes with a
    // non-zero length, or a failed malloc, leave no stream and give noStream.
    if (bytes != nullptr || length == 0)
    {
        void* copy = length > 0 ? std::malloc(length) : nullptr;
        if (copy != nullptr || length == 0)
        {
            if (length > 0)
                std::memcpy(copy, bytes, length);
            auto memory = std::make_unique<zo::MemData>();
            memory->attach(copy, true, static_cast<std::int64_t>(length));
            impl->stream = std::move(memory);
        }
    }
    impl->status = impl->load();
}

Pupack::~Pupack() = default;

// Can be called again after a failure to retry; after a success it returns success without
// rescanning.
ResultCode Pupack::load()
{
    impl->status = impl->load();
    return impl->status;
}

ResultCode Pupack::status() const
{
    return impl->status;
}

std::string Pupack::path() const
{
    return impl->path;
}

double Pupack::version() const
{
    return impl->version;
}

double Pupack::formatVersion() const
{
    return impl->formatVersion;
}

double Pupack::pitch() const
{
    return impl->pitch;
}

std::string Pupack::problem() const
{
    return impl->problem;
}

double Pupack::volume() const
{
    return impl->volume;
}

double Pupack::targetF0() const
{
    return impl->targetF0;
}

double Pupack::narratorWarp() const
{
    return impl->narratorWarp;
}

// The rate must match exactly: 16000.0 matches the key "16000"; an unknown rate gives an empty
// vector.
std::vector<double> Pupack::narratorMeanCepstrum(double sampleRate) const
{
    for (const auto& [rate, mean] : impl->narratorMeans)
        if (rate == sampleRate)
            return mean;
    return {};
}

// Falls back to the top-level "target" string when "targetIdentifier" is missing or empty.
std::string Pupack::targetIdentifier() const
{
    std::string identifier = impl->topLevelString("targetIdentifier");
    return identifier.empty() ? impl->topLevelString("target") : identifier;
}

std::string Pupack::narratorIdentifier() const
{
    std::string identifier = impl->topLevelString("narratorIdentifier");
    return identifier.empty() ? impl->topLevelString("narrator") : identifier;
}

// Plain concatenation: target "a" and narrator "b" give "ab".
std::string Pupack::displayName() const
{
    return targetIdentifier() + narratorIdentifier();
}

std::string Pupack::title(const char* locale) const
{
    return impl->localised("title", locale);
}

std::string Pupack::narrator(const char* locale) const
{
    return impl->localised("narrator", locale);
}

std::string Pupack::target(const char* locale) const
{
    return impl->localised("target", locale);
}

std::string Pupack::description(const char* locale) const
{
    return impl->localised("description", locale);
}

std::vector<double> Pupack::sampleRates() const
{
    return impl->sampleRates;
}

bool Pupack::supportsSampleRate(double rate) const
{
    return impl->loaded &&
           std::find(impl->sampleRates.begin(), impl->sampleRates.end(), rate) != impl->sampleRates.end();
}

std::vector<std::string> Pupack::memberNames() const
{
    return impl->memberNames;
}

// Chooses the "img" member whose digits after "img" lie nearest size. With img64 and img128, size
// 100 gives distances 36 and 28 and picks img128. With atLeast, smaller images get noDistance, so
// size 200 finds none and gives noImage. Ties keep the earlier member. Distances of 65535 or more
// never qualify.
ResultCode Pupack::image(void* buffer, std::int64_t* length, int size, bool atLeast)
{
    if (impl->stream == nullptr)
        return result::noImage;

    int chosen = -1;
    {
        zo::Tar tar;
        if (tar.open(impl->stream.get(), false) != result::success)
            return result::indexFailed;
        std::int64_t best = noDistance;
        for (int i = 0; i < tar.memberCount(); ++i)
        {
            const std::string baseName = baseNameOf(tar.memberName(i));
            if (!startsWith(baseName, "img"))
                continue;
            const std::int64_t nominal = leadingDecimal(std::string_view(baseName).substr(3));
            const std::int64_t difference = nominal - size;
            std::int64_t distance = std::abs(difference);
            if (atLeast)
                distance = difference < 0 ? noDistance : difference;
            if (distance < best)
            {
                best = distance;
                chosen = i;
            }
        }
        // A chosen member whose size cannot be read fails here instead of in readMember.
        if (chosen >= 0 && tar.memberSize(chosen) < 0)
            return result::shortRead;
    }
    if (chosen < 0)
        return result::noImage;
    // A null length only asks whether some image qualifies.
    if (length == nullptr)
        return result::success;
    return impl->readMember(chosen, buffer, length, nullptr);
}

// length is required; buffer may be null to ask only for the member's size.
ResultCode Pupack::readPackageMember(const std::string& baseName, void* buffer, std::int64_t* length)
{
    if (length == nullptr)
        return result::invalidArgument;
    return impl->readNamed(baseName, buffer, length, nullptr);
}

ResultCode Pupack::readPackageMember(const std::string& baseName, std::vector<std::uint8_t>& bytes)
{
    return impl->readNamed(baseName, nullptr, nullptr, &bytes);
}

ResultCode Pupack::readRateMember(const std::string& extension, double rate, void* buffer,
                                  std::int64_t* length)
{
    return readPackageMember(rateMemberName(extension, rate), buffer, length);
}

ResultCode Pupack::readRateMember(const std::string& extension, double rate, std::vector<std::uint8_t>& bytes)
{
    return readPackageMember(rateMemberName(extension, rate), bytes);
}
