/*
 * Reads and writes voice kits, checks a user's takes, and trains a model of the user's voice
 * against a kit. readVoiceKitFile loads the bytes and readVoiceKit splits the tar into members
 * with readMembers. It then parses kit.tsv and decodes the listed WAV recordings and the PNG
 * artwork. voiceKitBytes writes the same layout through PackageWriter. trainMyVoiceModel pairs
 * each take with the kit's recording of its sentence, trains, packages with myVoiceDescription,
 * and reloads the package with Pupack before returning it.
 */
#include "tools/training/VoiceKit.h"

#include "tools/training/Artwork.h"
#include "tools/training/TrainingError.h"

#include "package/PackageWriter.h"
#include "package/Pupack.h"
#include "package/Tar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace training
{
namespace
{
// Both the reader and the writer use this name for the description member.
constexpr const char* kitDescriptionName = "kit.tsv";

// Empty items are kept: "a,,b" gives "a", "", "b", and an empty text gives one empty item. Callers
// skip the empty ones where they matter.
std::vector<std::string> splitOn(const std::string& text, char separator)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t at = text.find(separator, start);
        items.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return items;
        start = at + 1;
    }
}

/** The kit's members by name, from the archive's bytes. */
std::map<std::string, std::vector<std::uint8_t>> readMembers(const std::string& fileName,
                                                             const std::uint8_t* bytes, std::size_t size)
{
    // The archive is walked as a header block, then the data rounded up to whole blocks, until the
    // first zero block. Running out of bytes before that zero block counts as broken, and so does
    // a negative size. A repeated member name keeps the last copy.
    const auto broken = [&fileName]() { return TrainingError(fileName + ": not a voice kit (a broken archive)"); };
    std::map<std::string, std::vector<std::uint8_t>> members;
    std::size_t at = 0;
    for (;;)
    {
        if (at + zo::TarContent::blockSize > size)
            throw broken();
        zo::TarContent header;
        const auto kind = zo::TarContent::parseBlock(bytes + at, header);
        if (kind == zo::TarContent::BlockKind::zeroBlock)
            break;
        if (kind != zo::TarContent::BlockKind::header || header.size() < 0)
            throw broken();
        at += zo::TarContent::blockSize;
        const auto length = static_cast<std::size_t>(header.size());
        // Comparing against size - at avoids the overflow that at + length could cause.
        if (length > size - at)
            throw broken();
        members[header.name()].assign(bytes + at, bytes + at + length);
        // Moves past the data padded to a whole block: a 1-byte member still takes one block.
        at += (length + zo::TarContent::blockSize - 1) / zo::TarContent::blockSize * zo::TarContent::blockSize;
    }
    return members;
}

std::string fixedNumber(double value)
{
    char text[32];
    // Fixed formatting at one decimal keeps the bytes the same for the same kit. A reread targetF0
    // is rounded to 0.1 Hz, so 213.47 comes back as 213.5.
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

/** Root mean square level of consecutive 20 ms stretches, dBFS. */
std::vector<double> stretchLevels(const Recording& take)
{
    // 20 ms is 320 samples at 16000 Hz, and never less than one sample. A partial stretch at the
    // end is left out.
    const auto length = static_cast<std::size_t>(std::max(1.0, std::round(take.sampleRate * 0.02)));
    std::vector<double> levels;
    for (std::size_t start = 0; start + length <= take.samples.size(); start += length)
    {
        double sum = 0.0;
        for (std::size_t i = start; i < start + length; ++i)
            sum += take.samples[i] * take.samples[i];
        // The 1e-20 term turns a silent stretch into -200 dB rather than minus infinity.
        levels.push_back(10.0 * std::log10(sum / static_cast<double>(length) + 1e-20));
    }
    return levels;
}
} // namespace

// The first entry for the language with a non-empty name wins. Otherwise the last entry with an
// empty code supplies English, and failing that, the character identifier is used.
std::string VoiceKit::nameIn(const std::string& language) const
{
    std::string english;
    for (const auto& [code, name] : names)
    {
        if (code == language && !name.empty())
            return name;
        if (code.empty())
            english = name;
    }
    return english.empty() ? character : english;
}

const KitSentence* VoiceKit::findSentence(const std::string& name) const
{
    for (const KitSentence& sentence : sentences)
        if (sentence.name == name)
            return &sentence;
    return nullptr;
}

VoiceKit readVoiceKit(const std::string& fileName, const std::uint8_t* bytes, std::size_t size)
{
    const auto members = readMembers(fileName, bytes, size);
    const auto description = members.find(kitDescriptionName);
    if (description == members.end())
        throw TrainingError(fileName + ": not a voice kit (no " + kitDescriptionName + ")");

    VoiceKit kit;
    std::vector<std::string> sentenceNames;
    for (const std::string& line :
         splitOn(std::string(description->second.begin(), description->second.end()), '\n'))
    {
        const std::size_t tab = line.find('\t');
        // Lines without a tab, and keys that are not recognised, are ignored. Only the first tab
        // separates the key, so the value may contain tabs.
        if (tab == std::string::npos)
            continue;
        const std::string key = line.substr(0, tab), value = line.substr(tab + 1);
        if (key == "character")
            kit.character = value;
        else if (key == "targetF0")
            kit.targetF0Hz = std::atof(value.c_str());
        else if (key == "name")
            kit.names.emplace_back("", value);
        else if (key.rfind("name.", 0) == 0)
            kit.names.emplace_back(key.substr(5), value);
        else if (key == "sentences")
            for (const std::string& name : splitOn(value, ','))
                if (!name.empty())
                    sentenceNames.push_back(name);
    }
    if (kit.character.empty() || sentenceNames.empty())
        throw TrainingError(fileName + ": not a voice kit (no character or no sentences)");

    // Sentences keep the order of the "sentences" list. A listed sentence without a recording
    // fails the whole kit.
    for (const std::string& name : sentenceNames)
    {
        const auto member = members.find(name + ".wav");
        if (member == members.end())
            throw TrainingError(fileName + ": the recording of sentence " + name + " is missing");
        kit.sentences.push_back({name, std::make_shared<const Recording>(readWavBytes(
                                           fileName + ": " + member->first, member->second.data(),
                                           member->second.size()))});
    }
    for (const auto& [name, data] : members)
    {
        int width = 0, height = 0;
        // Any member whose name starts with "img" and that readPngSize accepts becomes artwork.
        // Its width comes from the PNG, not the name, and images are ordered by member name. Other
        // "img" members are skipped.
        if (name.rfind("img", 0) == 0 && readPngSize(data, width, height))
            kit.artwork.emplace_back(width, data);
    }
    return kit;
}

VoiceKit readVoiceKitFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw TrainingError(path + ": cannot open the voice kit");
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // bad() is checked rather than fail(), because reading to the end sets failbit.
    if (in.bad())
        throw TrainingError(path + ": cannot read the voice kit");
    return readVoiceKit(path, bytes.data(), bytes.size());
}

std::vector<std::uint8_t> voiceKitBytes(const VoiceKit& kit)
{
    // Fields are written in a fixed order, and names keep their stored order, so equal kits give
    // equal text.
    std::string text = "character\t" + kit.character + "\ntargetF0\t" + fixedNumber(kit.targetF0Hz) + "\n";
    for (const auto& [code, name] : kit.names)
        text += (code.empty() ? std::string("name") : "name." + code) + "\t" + name + "\n";
    text += "sentences\t";
    for (std::size_t s = 0; s < kit.sentences.size(); ++s)
        text += (s == 0 ? "" : ",") + kit.sentences[s].name;
    text += "\n";

    zo::PackageWriter writer;
    const auto add = [&writer](const std::string& name, std::vector<std::uint8_t> bytes)
    {
        // Any nonzero status from addMember ends the write with the writer's message.
        if (writer.addMember(name, std::move(bytes)) != 0)
            throw TrainingError("voice kit: " + writer.lastError());
    };
    // kit.tsv is added first, then the recordings in sentence order, then the artwork.
    add(kitDescriptionName, std::vector<std::uint8_t>(text.begin(), text.end()));
    for (const KitSentence& sentence : kit.sentences)
        add(sentence.name + ".wav", wavFileBytes(*sentence.recording));
    for (const auto& [width, png] : kit.artwork)
        add("img" + std::to_string(width) + ".png", png);
    return writer.toBytes();
}

TakeProblem checkTake(const Recording& take)
{
    int run = 0;
    for (const double sample : take.samples)
    {
        // The run counts consecutive samples at 99.9 % of full scale or beyond, and any quieter
        // sample resets it. Clipping is checked before any level test.
        run = std::abs(sample) >= 0.999 ? run + 1 : 0;
        if (run >= 3)
            return TakeProblem::clipped;
    }

    const std::vector<double> levels = stretchLevels(take);
    // A take shorter than one 20 ms stretch counts as mostly silence.
    if (levels.empty())
        return TakeProblem::mostlySilence;
    const double loudest = *std::max_element(levels.begin(), levels.end());
    if (loudest < -36.0)
        return TakeProblem::tooQuiet;
    // A take peaking at -10 dB sets the floor at -40. A take peaking at -30 dB would give -60, so
    // the floor is held at -55.
    const double floor = std::max(loudest - 30.0, -55.0);
    const auto speech = static_cast<std::size_t>(
        std::count_if(levels.begin(), levels.end(), [floor](double level) { return level > floor; }));
    // speech * 0.02 is seconds of speech, so fewer than 25 stretches fail. A 10 s take has 500
    // stretches and needs at least 100 above the floor.
    if (speech * 0.02 < 0.5 || speech * 5 < levels.size())
        return TakeProblem::mostlySilence;
    return TakeProblem::none;
}

const char* describeTakeProblem(TakeProblem problem)
{
    switch (problem)
    {
    case TakeProblem::clipped:
        return "The take is clipped: the input was too loud. Lower the input level or move away from "
               "the microphone, and record it again.";
    case TakeProblem::tooQuiet:
        return "The take is too quiet. Speak up or move closer to the microphone, and record it again.";
    case TakeProblem::mostlySilence:
        return "The take is mostly silence. Say the whole sentence after the voice, and record it again.";
    case TakeProblem::none:
        break;
    }
    // TakeProblem::none, and any value outside the enumeration, give the empty string.
    return "";
}

ModelDescription myVoiceDescription(const VoiceKit& kit, const std::string& userName, double version)
{
    struct Language
    {
        const char* code;
        const char* myVoice;
        const char* open;
        const char* close;
        const char* description;
    };
    // The first entry has an empty code and fills the English texts. The other entries become
    // localised texts and use full-width parentheses.
    static const Language languages[] = {
        {"", "My voice", " (", ")", "Your own voice, recorded and trained in Tavilo."},
        {"ja", "自分の声", "（", "）", "Tavilo で録音して学習した、あなた自身の声のモデル。"},
        {"zh", "我的声音", "（", "）", "在 Tavilo 中录制并训练的你自己的声音模型。"}};

    ModelDescription description;
    description.version = version;
    description.targetIdentifier = kit.character;
    description.narratorIdentifier = myVoiceNarratorIdentifier;
    for (const Language& language : languages)
    {
        ModelTexts texts;
        texts.target = kit.nameIn(language.code);
        texts.narrator = language.myVoice;
        // The title is the character's name in that language with the user's name, or "My voice"
        // in that language, inside the parentheses, for example "Mira (My voice)".
        texts.title = texts.target + language.open + (userName.empty() ? language.myVoice : userName) + language.close;
        texts.description = language.description;
        if (*language.code == '\0')
            description.texts = texts;
        else
            description.localised.emplace_back(language.code, texts);
    }
    return description;
}

TrainingSettings myVoiceTrainingSettings()
{
    // Fields not set here keep TrainingSettings' defaults.
    TrainingSettings settings;
    settings.sampleRate = 16000.0;
    settings.gmm.classes = 32;
    settings.rounds = 3;
    return settings;
}

std::vector<std::uint8_t> trainMyVoiceModel(const VoiceKit& kit, const std::vector<UserTake>& takes,
                                            const std::string& userName, double version,
                                            const TrainingMonitor& monitor, const TrainingSettings& settings)
{
    // The count is checked before any take is matched.
    if (takes.size() < minimumTakes)
        throw TrainingError("a model needs at least " + std::to_string(minimumTakes) + " takes, not " +
                            std::to_string(takes.size()));
    std::vector<RecordingPair> pairs;
    std::set<std::string> seen;
    for (const UserTake& take : takes)
    {
        const KitSentence* sentence = kit.findSentence(take.sentence);
        if (sentence == nullptr)
            throw TrainingError("the take " + take.sentence + " is of no sentence of " + kit.character + "'s kit");
        // seen catches a second take of one sentence, even when the two takes are not adjacent.
        if (!seen.insert(take.sentence).second)
            throw TrainingError("two takes of the sentence " + take.sentence);
        RecordingPair pair;
        pair.name = take.sentence;
        pair.source = "take " + take.sentence;
        pair.target = kit.character + " " + take.sentence;
        pair.sourceRecording = take.recording;
        pair.targetRecording = sentence->recording;
        pairs.push_back(std::move(pair));
    }
    // Sorting by sentence name makes the pairs' order, and so the training input, independent of
    // the order of the takes.
    std::sort(pairs.begin(), pairs.end(),
              [](const RecordingPair& a, const RecordingPair& b) { return a.name < b.name; });

    const TrainedModel model = trainModel(pairs, settings, monitor);
    std::vector<std::uint8_t> bytes = buildPackage(model, myVoiceDescription(kit, userName, version), kit.artwork);
    // The package is reloaded, and it must load with status 0 and support the sample rate it was
    // trained at, or no bytes are returned.
    Pupack check(bytes.data(), bytes.size());
    if (check.status() != 0 || !check.supportsSampleRate(settings.sampleRate))
        throw TrainingError("the trained package does not load");
    return bytes;
}

} // namespace training
