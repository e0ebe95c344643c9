// tavilo-model inspect: the status, description, rates, settings, images and members of a package.

#include "CommandLine.h"
#include "Commands.h"

#include "engine/Vocaform.h"
#include "package/Pupack.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Printed as is for --help. The exit status it describes matches the returns at the end of
// runInspect.
const char* const usage =
    "Usage: tavilo-model inspect FILE.ppc [--locale LOCALE]\n"
    "\n"
    "Shows what a voice model package holds: whether it loads (its status code and what the code\n"
    "means), its texts, identifiers and version, the sample rates it has models for and the rate\n"
    "the application converts it at, whether the engine accepts its parameters at each rate (and the\n"
    "latency there), its pitch and volume, whether its pitch and envelope follow the speaker, its\n"
    "images and every member.\n"
    "\n"
    "  --locale LOCALE  show the texts for a locale such as ja_JP or zh_TW (the package's object for\n"
    "                   ja-JP, then ja, then its top-level texts)\n"
    "\n"
    "Exit status: 0 when the package loads and the engine accepts it at every rate it lists, 1 when\n"
    "not (or the file cannot be read), 2 for a usage error.\n";

// compare(0, n, prefix) also handles text shorter than the prefix, which is simply unequal, so no
// length check is needed.
bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The length check comes first because text.size() - n would wrap around for a text shorter than
// the suffix.
bool endsWith(const std::string& text, const char* suffix)
{
    const std::size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

/** Why the reader ignores a member, or "" when it uses it. */
std::string ignoredBecause(const std::string& name, std::int64_t size)
{
    // Checks run in this order, so a hidden member is reported as hidden even when empty. A size
    // of -1, as left by a failed size query, is not treated as empty.
    if (startsWith(name, "."))
        return "hidden";
    if (size == 0)
        return "empty";
    if (name == "model.json" || name == "dyn.win" || startsWith(name, "img"))
        return "";
    // strtol reads the leading digits of the name, so "44100.gmm" gives 44100. A name with no
    // leading digits gives 0 and so counts as an unknown kind.
    for (const char* extension : {".gmm", ".intragmm", ".diffgmm", ".gvpf"})
        if (endsWith(name, extension))
        {
            const long rate = std::strtol(name.c_str(), nullptr, 10);
            if (rate == 16000 || rate == 44100 || rate == 48000)
                return "";
        }
    return "unknown kind";
}

/** The nominal size N of an image member "img" + N + any ending. */
long nominalImageSize(const std::string& name)
{
    // Skips the three letters of "img" and reads the digits that follow, so "img256.png" gives 256
    // and "img.png" gives 0; callers pass only names that start with "img".
    return std::strtol(name.c_str() + 3, nullptr, 10);
}

/** "PNG 256 x 256" for PNG bytes, else "". */
std::string pngDimensions(const std::vector<std::uint8_t>& bytes)
{
    // The standard PNG layout: the 8-byte signature, then the first chunk's 4-byte length, so its
    // "IHDR" type sits at offset 12. Width and height follow at 16 and 20 as big-endian 32-bit
    // values, which is why 24 bytes are needed.
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 24 || std::memcmp(bytes.data(), signature, 8) != 0 ||
        std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return "";
    const auto bigEndian = [&](std::size_t at)
    {
        return (static_cast<std::uint32_t>(bytes[at]) << 24) |
               (static_cast<std::uint32_t>(bytes[at + 1]) << 16) |
               (static_cast<std::uint32_t>(bytes[at + 2]) << 8) | static_cast<std::uint32_t>(bytes[at + 3]);
    };
    return "PNG " + std::to_string(bigEndian(16)) + " x " + std::to_string(bigEndian(20));
}

} // namespace

// Prints what it can even for a package that does not load; the member list appears for any status
// except noStream. The detailed section, including an engine built for each listed rate, appears
// only when the package loads. A refused rate or a load failure sets the failing exit.
int runInspect(int argc, char** argv)
{
    using namespace model_tool;
    const std::string command = "inspect";
    Arguments arguments;
    std::string error;
    if (!parseArguments(argc, argv, {"--locale"}, {}, arguments, error))
        return usageError(command, error);
    if (arguments.has("--help"))
    {
        std::fputs(usage, stdout);
        return exitSuccess;
    }
    if (arguments.positional.size() != 1)
        return usageError(command, arguments.positional.empty() ? "which package? (FILE.ppc)"
                                                                : "one package at a time");
    const std::string path = arguments.positional[0];
    const std::string localeText = arguments.value("--locale");
    // locale points into localeText, which must outlive every use below; null asks the package for
    // its top-level texts.
    const char* locale = arguments.has("--locale") ? localeText.c_str() : nullptr;

    std::string notes;
    const auto package = openPackage(path, notes);
    std::fputs(prefixLines(notes, "note: ").c_str(), stderr);

    std::printf("File:          %s\n", path.c_str());
    std::printf("Status:        %s\n", describeResult(package->status()).c_str());
    if (!package->problem().empty())
        std::printf("Problem:       %s\n", package->problem().c_str());
    // Without a readable stream there are no members to list, so it stops after the file and
    // status lines.
    if (package->status() == result::noStream)
        return failure(command, "cannot read " + path);

    const std::vector<std::string> names = package->memberNames();
    bool unusableRates = false;
    if (package->status() == result::success)
    {
        // With --locale, every label carries the locale, as in "Title (ja_JP):".
        const std::string suffix = locale != nullptr ? " (" + localeText + ")" : "";
        const auto text = [&](const char* label, const std::string& value)
        { std::printf("%-14s %s\n", (label + suffix + ":").c_str(), value.c_str()); };
        text("Title", package->title(locale));
        text("Target", package->target(locale));
        text("Narrator", package->narrator(locale));
        text("Description", package->description(locale));
        std::printf("Identifiers:   target \"%s\", narrator \"%s\" (display name \"%s\")\n",
                    package->targetIdentifier().c_str(), package->narratorIdentifier().c_str(),
                    package->displayName().c_str());
        std::printf("Version:       %s (package format %s)\n", formatNumber(package->version()).c_str(),
                    formatNumber(package->formatVersion()).c_str());

        const std::vector<double> rates = package->sampleRates();
        std::printf("Sample rates:  %s\n", rates.empty() ? "none (no rate has all four parameter members)"
                                                        : listOfRates(rates).c_str());
        // The application's conversion stage runs a model at 16000 Hz when it has that rate, else at
        // 44100 Hz, with the adaptive limiter on.
        const double conversionRate = package->supportsSampleRate(16000.0) ? 16000.0 : 44100.0;
        // Fails when a package has neither 16000 nor 44100 Hz, since the fallback 44100 is then
        // unsupported too.
        if (package->supportsSampleRate(conversionRate))
            std::printf("Conversion:    at %s Hz in the application, adaptive limiter on\n",
                        formatNumber(conversionRate).c_str());
        else
            std::printf("Conversion:    none (the application converts at 16000 or 44100 Hz)\n");
        // Build the engine for every rate, as the application's conversion stage would: the
        // package's parameter data is only checked there.
        for (const double rate : rates)
        {
            // A fresh engine for each rate, so one rate's refusal cannot affect another's check.
            Vocaform facade;
            facade.setPupack(package.get());
            facade.setSampleRate(rate);
            facade.setParameter(Vocaform::ParamLimiterEnabled, true);
            SdkOutputCapture capture;
            // Reading the engine's output only after prepare and the latency query collects every
            // line they produce.
            const ResultCode code = facade.prepare();
            const std::int64_t latency = facade.latencySamples();
            const std::string engineLines = capture.finish();
            if (code == result::success)
            {
                // Milliseconds rounded to one decimal: 512 samples at 44100 Hz gives 10000 * 512 /
                // 44100 = 116.1, rounded to 116, printed as 11.6.
                std::printf("Engine:        %s Hz builds; latency %lld samples (%s ms)\n",
                            formatNumber(rate).c_str(), static_cast<long long>(latency),
                            formatNumber(std::round(10000.0 * latency / rate) / 10.0).c_str());
            }
            else
            {
                std::printf("Engine:        %s Hz refused: status %s\n", formatNumber(rate).c_str(),
                            describeResult(code).c_str());
                // The engine's captured lines are shown only for a refused rate, where they help
                // explain the status.
                std::fputs(prefixLines(engineLines, "engine: ").c_str(), stderr);
                unusableRates = true;
            }
        }
        std::printf("Pitch:         %s%s\n", formatNumber(package->pitch()).c_str(),
                    static_cast<float>(package->pitch()) == 1.0f ? " (no pitch shift)" : " (pitch shifted)");
        std::printf("Volume:        %s\n", formatNumber(package->volume()).c_str());
        if (package->targetF0() > 0.0)
            std::printf("Pitch follows: the speaker, towards %s Hz (\"targetF0\")\n",
                        formatNumber(std::round(10.0 * package->targetF0()) / 10.0).c_str());
        else
            std::printf("Pitch follows: nothing (the fixed ratio above)\n");
        // Lists only the rates for which the package has a narrators' mean cepstrum.
        std::vector<double> envelopeRates;
        for (const double rate : rates)
            if (!package->narratorMeanCepstrum(rate).empty())
                envelopeRates.push_back(rate);
        std::printf("Envelope:      %s\n",
                    envelopeRates.empty() ? "as heard (no narrators' average)"
                                          : ("moved to the narrators' average as the speaker is heard (" +
                                             listOfRates(envelopeRates) + ")")
                                                .c_str());
        if (package->narratorWarp() > 0.0)
            std::printf("Formants:      moved back by %s x ln(pitch / the shift in use) (\"narratorWarp\")\n",
                        formatNumber(package->narratorWarp()).c_str());
        // Called with no buffer, only for its result and the member's length.
        std::int64_t windowLength = 0;
        const bool hasWindows =
            package->readPackageMember("dyn.win", nullptr, &windowLength) == result::success;
        std::printf("Delta window:  %s\n",
                    hasWindows ? ("dyn.win, " + std::to_string(windowLength) + " bytes").c_str()
                               : "missing (\"dyn.win\"): the model cannot convert");

        std::string images;
        for (const std::string& name : names)
        {
            if (!startsWith(name, "img"))
                continue;
            std::vector<std::uint8_t> bytes;
            // Image members that cannot be read or are empty are left out of the list.
            if (package->readPackageMember(name, bytes) != result::success || bytes.empty())
                continue;
            const std::string dimensions = pngDimensions(bytes);
            // Each entry starts with a newline and two spaces.
            images += "\n  " + name + "  size " + std::to_string(nominalImageSize(name)) + ", " +
                      std::to_string(bytes.size()) + " bytes" + (dimensions.empty() ? "" : ", " + dimensions);
        }
        // Skips the leading newline, so the first image sits on the "Images:" line and the others
        // follow on lines of their own.
        std::printf("Images:        %s\n", images.empty() ? "none" : images.c_str() + 1);
    }

    std::printf("Members (%zu):\n", names.size());
    for (const std::string& name : names)
    {
        // Stays -1 unless the size query sets it; a negative size is printed as is.
        std::int64_t size = -1;
        package->readPackageMember(name, nullptr, &size);
        const std::string ignored = ignoredBecause(name, size);
        std::printf("  %-24s %10lld bytes%s\n", name.c_str(), static_cast<long long>(size),
                    ignored.empty() ? "" : ("  (ignored: " + ignored + ")").c_str());
    }

    // Load failure is reported before refused rates; only one failure message is given.
    if (package->status() != result::success)
        return failure(command, path + " does not load: status " + describeResult(package->status()) +
                                    (package->problem().empty() ? "" : " (" + package->problem() + ")"));
    if (unusableRates)
        return failure(command, "the engine refuses the parameters of " + path + " at a rate it lists");
    return exitSuccess;
}
