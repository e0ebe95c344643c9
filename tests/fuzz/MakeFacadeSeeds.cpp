// Writes the seed corpus of the facade fuzzer (FacadeRecipe.h): the valid model, then each kind of
// extreme number in each parameter member in turn, in the description's pitch and volume, in the
// gate's trigger, and each change of a member's length. Usage: facade_fuzz_seeds <folder>

#include "FacadeRecipe.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace facade_fuzz;
using Bytes = std::vector<std::uint8_t>;

/** Settings byte: limiter off (as the application runs a 16000-Hz model), or everything on. */
constexpr std::uint8_t limiterOff = 2;
constexpr std::uint8_t allOn = 0;
/** Settings bit: start from random GMMs instead of the trained model. */
constexpr std::uint8_t randomModel = 0x80;

// Maps an extreme value to its index in the extremes table, the byte the recipe stores. Any value
// missing from the table ends the program with status 1, so every literal passed below must be in
// it.
std::uint8_t value(double v)
{
    const int index = extremeIndex(v);
    if (index < 0)
    {
        std::fprintf(stderr, "%g is not among the extremes\n", v);
        std::exit(1);
    }
    return static_cast<std::uint8_t>(index);
}

// Recipe layout: settings byte, classes byte and seed byte, then the edit bytes unchanged. For
// example, recipe(limiterOff, {targetTrigger, i}) is {2, 1, 0, targetTrigger, i}.
Bytes recipe(std::uint8_t settings, const Bytes& edits, std::uint8_t classes = 1, std::uint8_t seed = 0)
{
    Bytes bytes;
    bytes.reserve(3 + edits.size());
    bytes.push_back(settings);
    bytes.push_back(classes);
    bytes.push_back(seed);
    for (const std::uint8_t b : edits)
        bytes.push_back(b);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    // The folder may already exist; create_directories then leaves it as it is.
    std::filesystem::create_directories(folder);

    // Each name becomes a file name in the folder, so a repeated name would overwrite the earlier
    // seed.
    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.emplace_back("valid", recipe(allOn, {}));
    seeds.emplace_back("valid-limiter-off", recipe(limiterOff, {}));
    seeds.emplace_back("random", recipe(randomModel, {}));
    // Settings 0x83 combine the random-model bit, bit 0 and limiterOff, with the classes byte 0.
    seeds.emplace_back("random-one-class-gate-off", recipe(randomModel | 1 | limiterOff, {}, 0));
    // The classes byte packs 1, 1 and 2 into bits 0–1, 2–3 and 4–5: 1 + 4 + 32 = 37.
    seeds.emplace_back("random-mismatched-classes", recipe(randomModel, {}, 1 | (1 << 2) | (2 << 4)));

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // File names use each value's index in the extremes table, not its position in this list.
    const std::vector<double> kinds = {nan, inf, -inf, 0.0, 1e-310, 1e-300, 1e300, -1.0, -1e300, 1e19, 1e-19};
    const char* members[3] = {"gmm", "intragmm", "diffgmm"};
    const char* groups[groupCount] = {"weight",          "source-mean",      "target-mean",
                                      "source-variance", "cross-covariance", "target-variance"};
    for (int member = 0; member < 3; ++member)
        for (int group = 0; group < groupCount; ++group)
            for (const double v : kinds)
            {
                // One value (class 0, dimension 0) and the whole group.
                const std::string name = std::string(members[member]) + "-" + groups[group] + "-" +
                                         std::to_string(extremeIndex(v));
                // The single-value seed runs with the limiter off and the whole-group seed with
                // everything on, so both settings meet each extreme.
                seeds.emplace_back(name + "-one", recipe(limiterOff, {static_cast<std::uint8_t>(member),
                                                                      static_cast<std::uint8_t>(group),
                                                                      scopeOne, 0, 0, value(v)}));
                seeds.emplace_back(name + "-all",
                                   recipe(allOn, {static_cast<std::uint8_t>(member),
                                                  static_cast<std::uint8_t>(group), scopeAll, value(v)}));
            }
    for (const double v : kinds)
    {
        const std::string suffix = std::to_string(extremeIndex(v));
        seeds.emplace_back("gvpf-scale-" + suffix, recipe(limiterOff, {targetPostFilter, 0, 1, 0, value(v)}));
        seeds.emplace_back("gvpf-offset-" + suffix,
                           recipe(limiterOff, {targetPostFilter, 1, 0, 3, value(v)}));
        seeds.emplace_back("window-" + suffix, recipe(limiterOff, {targetWindows, 2, 1, value(v)}));
        seeds.emplace_back("windows-all-" + suffix, recipe(allOn, {targetWindows, 2, 8, value(v)}));
        seeds.emplace_back("trigger-" + suffix, recipe(allOn, {targetTrigger, value(v)}));
        seeds.emplace_back("envelope-" + suffix, recipe(allOn, {targetEnvelope, 0, value(v)}));
        seeds.emplace_back("envelope-all-" + suffix, recipe(limiterOff, {targetEnvelope, order, value(v)}));
    }
    // This goes over the whole extremes table, not only the kinds above, so every extreme reaches
    // pitch and volume.
    for (std::size_t i = 0; i < extremes().size(); ++i)
    {
        const auto index = static_cast<std::uint8_t>(i);
        seeds.emplace_back("pitch-" + std::to_string(i),
                           recipe(limiterOff, {targetDescription, keyPitch, index}));
        seeds.emplace_back("volume-" + std::to_string(i),
                           recipe(limiterOff, {targetDescription, keyVolume, index}));
    }
    // Unlike the envelope seeds above, no value byte follows the index.
    seeds.emplace_back("envelope-short", recipe(allOn, {targetEnvelope, order + 1}));
    // Two envelope edits in one recipe; both 100.0 and -100.0 must be in the extremes table.
    seeds.emplace_back("envelope-edge", recipe(limiterOff, {targetEnvelope, 1, value(100.0), targetEnvelope, 2,
                                                            value(-100.0)}));
    seeds.emplace_back("version-huge", recipe(allOn, {targetDescription, keyVersion, value(1e300)}));
    seeds.emplace_back("format-negative", recipe(allOn, {targetDescription, keyFormatVersion, value(-1.0)}));
    // Only the lengthAppendValue edit carries a value byte after the member and edit bytes.
    for (std::uint8_t member = 0; member < 5; ++member)
        for (std::uint8_t edit = 0; edit < lengthCount; ++edit)
            seeds.emplace_back("length-" + std::to_string(member) + "-" + std::to_string(edit),
                               recipe(allOn, edit == lengthAppendValue
                                                 ? Bytes{targetLength, member, edit, value(1e300)}
                                                 : Bytes{targetLength, member, edit}));
    // Several members at once: a loud, sharp mapping through a strong post-filter at full volume.
    seeds.emplace_back("loud-mapping", recipe(limiterOff, {targetDiffGmm, groupTargetMeans, scopeDimension, 0,
                                                           value(10.0), targetPostFilter, 0, 1, 0, value(2.0),
                                                           targetDescription, keyVolume, value(5.0)}));

    for (const auto& [name, bytes] : seeds)
    {
        // Binary mode writes the bytes unchanged; a file of the same name is truncated first.
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The first failed write stops the program with status 1, leaving the seeds written so far
        // in place.
        if (!out)
        {
            std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
            return 1;
        }
    }
    return 0;
}
