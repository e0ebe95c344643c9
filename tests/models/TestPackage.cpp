/*
 * Builds voice model packages for tests from TestPackageOptions: a JSON description, an optional
 * delta window, and four parameter members for each rate, made by the synthetic model generators.
 * testPackageMembers returns these as an editable list. packageBytes or writePackage then packs
 * that list with zo::PackageWriter, and the remaining functions chain the two steps or look up and
 * drop members by name.
 */
#include "models/TestPackage.h"

#include "models/SyntheticModels.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace test_models
{
namespace
{
// Escapes only double quotes and backslashes before quoting, so a"b becomes "a\"b"; other
// characters are copied as they are.
std::string jsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string jsonNumber(double value)
{
    char text[64];
    // %.17g prints enough significant digits for the text to parse back to the same double, so 1.1
    // is written as 1.1000000000000001.
    std::snprintf(text, sizeof(text), "%.17g", value);
    return text;
}

std::string rateName(double rate)
{
    // Truncates toward zero, so 44100.0 gives "44100" and the members are named "44100.gmm",
    // "44100.intragmm" and so on.
    return std::to_string(static_cast<long long>(rate));
}

std::vector<std::uint8_t> asBytes(const std::vector<unsigned char>& data)
{
    return std::vector<std::uint8_t>(data.begin(), data.end());
}
} // namespace

int orderForRate(double rate)
{
    // Compares exactly, so a rate such as 44100.5 is not recognised and gets order 0.
    if (rate == 16000.0)
        return 24;
    if (rate == 44100.0)
        return 60;
    if (rate == 48000.0)
        return 65;
    return 0;
}

std::string testDescription(const TestPackageOptions& options)
{
    std::ostringstream json;
    json << "{\n"
         << "  \"version\": 1,\n"
         << "  \"formatVersion\": 3,\n"
         << "  \"targetIdentifier\": \"tester\",\n"
         << "  \"narratorIdentifier\": \"anyone\",\n"
         << "  \"title\": " << jsonString(options.title) << ",\n"
         << "  \"target\": " << jsonString(options.target) << ",\n"
         << "  \"narrator\": " << jsonString(options.narrator) << ",\n"
         << "  \"description\": " << jsonString(options.description) << ",\n"
         << "  \"pitch\": " << jsonNumber(options.pitch) << ",\n"
         << "  \"volume\": " << jsonNumber(options.volume) << ",\n";
    if (options.targetF0 != 0.0)
        json << "  \"targetF0\": " << jsonNumber(options.targetF0) << ",\n";
    if (options.narratorWarp != 0.0)
        json << "  \"narratorWarp\": " << jsonNumber(options.narratorWarp) << ",\n";
    if (!options.narratorMeanCepstrum.empty())
    {
        // The key is the first rate as an integer, e.g. {"44100": [...]}, so rates must not be
        // empty when a mean cepstrum is given.
        json << "  \"narratorMeanCepstrum\": {\"" << static_cast<long>(options.rates.front()) << "\": [";
        for (std::size_t i = 0; i < options.narratorMeanCepstrum.size(); ++i)
            json << (i > 0 ? ", " : "") << jsonNumber(options.narratorMeanCepstrum[i]);
        json << "]},\n";
    }
    json
         << "  \"ja\": {\"title\": \"\u30c6\u30b9\u30c8\u306e\u58f0\", \"target\": "
            "\"\u30c6\u30b9\u30bf\u30fc\"}\n"
         << "}\n";
    return json.str();
}

std::vector<zo::PackageWriter::Member> testPackageMembers(const TestPackageOptions& options)
{
    std::vector<zo::PackageWriter::Member> members;
    const std::string description = testDescription(options);
    // The description always comes first, before "dyn.win" and the per-rate members.
    members.push_back({"model.json", std::vector<std::uint8_t>(description.begin(), description.end())});
    if (options.withWindows)
        members.push_back({"dyn.win", asBytes(deltaWindows())});
    for (const double rate : options.rates)
    {
        const int order = orderForRate(rate);
        const std::string name = rateName(rate);
        // Each member gets its own seed, seed*16 plus 1, 2 or 3; seed 1 gives 17, 18 and 19. Every
        // rate reuses these seeds and differs only in order.
        const std::uint32_t seed = options.seed * 16u;
        members.push_back({name + ".gmm", asBytes(gmmParameters(order, options.classes, seed + 1))});
        // Both mapping GMMs come from the zero-mapping generator here, while the ".gmm" member is
        // still a random GMM.
        if (options.zeroDifference)
        {
            members.push_back(
                {name + ".intragmm", asBytes(zeroMappingGmmParameters(order, options.classes, seed + 2))});
            members.push_back(
                {name + ".diffgmm", asBytes(zeroMappingGmmParameters(order, options.classes, seed + 3))});
            members.push_back({name + ".gvpf", asBytes(postFilter(order))});
        }
        else
        {
            members.push_back({name + ".intragmm", asBytes(gmmParameters(order, options.classes, seed + 2))});
            members.push_back({name + ".diffgmm", asBytes(gmmParameters(order, options.classes, seed + 3))});
            members.push_back({name + ".gvpf", asBytes(postFilter(order, 1.1, 0.01))});
        }
    }
    return members;
}

std::vector<std::uint8_t> packageBytes(const std::vector<zo::PackageWriter::Member>& members)
{
    // Results of addMember are not looked at here. writePackage, by contrast, returns the first
    // code other than success before writing any file.
    zo::PackageWriter writer;
    for (const auto& member : members)
        writer.addMember(member.name, member.bytes);
    return writer.toBytes();
}

ResultCode writePackage(const std::string& path, const std::vector<zo::PackageWriter::Member>& members)
{
    zo::PackageWriter writer;
    for (const auto& member : members)
        if (const ResultCode code = writer.addMember(member.name, member.bytes); code != result::success)
            return code;
    return writer.writeToFile(path);
}

std::vector<std::uint8_t> testPackageBytes(const TestPackageOptions& options)
{
    return packageBytes(testPackageMembers(options));
}

ResultCode writeTestPackage(const std::string& path, const TestPackageOptions& options)
{
    return writePackage(path, testPackageMembers(options));
}

zo::PackageWriter::Member* findMember(std::vector<zo::PackageWriter::Member>& members,
                                      const std::string& name)
{
    // With duplicate names, the first match is returned. The pointer stays valid only until the
    // vector is resized or erased from.
    for (auto& member : members)
        if (member.name == name)
            return &member;
    return nullptr;
}

bool removeMember(std::vector<zo::PackageWriter::Member>& members, const std::string& name)
{
    const auto before = members.size();
    // Erase-remove drops every member with the name. Comparing the sizes tells whether at least
    // one was removed.
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [&](const zo::PackageWriter::Member& m) { return m.name == name; }),
                  members.end());
    return members.size() != before;
}

} // namespace test_models
