/*
 * Keeps one take per sentence of a voice kit, in memory and as WAV files in a folder named after
 * the kit's character. The constructor reads each sentence's file and keeps it only when
 * training::checkTake finds no problem. `store` checks a new take, encodes it, writes it
 * atomically and then parses the bytes it wrote, so the take in memory is the one on disk. Takes
 * sit in a map keyed by sentence index, so listing them walks the indices in ascending order.
 */
#include "library/MyVoiceTakes.h"

#include "library/AtomicFileWrite.h"
#include "tools/training/TrainingError.h"
#include "tools/training/WavFile.h"

namespace tessel
{

// `folder` is declared before `voiceKit`, so it is built first and can still read `kit` before
// `voiceKit` moves it; swapping the declarations would leave `kit` empty here.
MyVoiceTakes::MyVoiceTakes(const juce::File& settingsFolder, std::shared_ptr<const training::VoiceKit> kit)
    : folder(settingsFolder.getChildFile("MyVoice").getChildFile(juce::File::createLegalFileName(
          juce::String::fromUTF8(kit->character.c_str())))),
      voiceKit(std::move(kit))
{
    // A missing file leaves no entry for that sentence.
    for (int s = 0; s < countSentences(); ++s)
    {
        const auto file = getTakeFile(s);
        if (!file.existsAsFile())
            continue;
        try
        {
            auto take = std::make_shared<const training::Recording>(
                training::readWavFile(file.getFullPathName().toStdString()));
            // A take that fails the check is not kept, so `hasTake` is false and
            // `firstSentenceWithoutTake` can stop at that sentence.
            if (training::checkTake(*take) == training::TakeProblem::none)
                takes[s] = std::move(take);
        }
        catch (const training::TrainingError&)
        {
            // Not a take this program wrote (or one cut short): it stays, but does not count.
        }
    }
}

juce::File MyVoiceTakes::getTakeFile(int sentenceIndex) const
{
    // The index must lie within the kit's sentences; the file is the sentence's name plus ".wav".
    jassert(sentenceIndex >= 0 && sentenceIndex < countSentences());
    return folder.getChildFile(
        juce::String::fromUTF8(voiceKit->sentences[static_cast<std::size_t>(sentenceIndex)].name.c_str()) + ".wav");
}

juce::String MyVoiceTakes::describe(training::TakeProblem problem)
{
    switch (problem)
    {
    case training::TakeProblem::clipped:
        return TRANS("MyVoice_Msg_TakeClipped");
    case training::TakeProblem::tooQuiet:
        return TRANS("MyVoice_Msg_TakeTooQuiet");
    case training::TakeProblem::mostlySilence:
        return TRANS("MyVoice_Msg_TakeMostlySilence");
    case training::TakeProblem::none:
        break;
    }
    // `none` gives an empty string.
    return {};
}

MyVoiceTakes::Outcome MyVoiceTakes::store(int sentenceIndex, const training::Recording& take)
{
    Outcome outcome;
    // The check comes before anything is written, so a refused take leaves the file and the map as
    // they were, and `stored` stays false.
    outcome.problem = training::checkTake(take);
    if (outcome.problem != training::TakeProblem::none)
    {
        outcome.message = describe(outcome.problem);
        return outcome;
    }

    const auto file = getTakeFile(sentenceIndex);
    const std::vector<unsigned char> bytes = training::wavFileBytes(take);
    // The folder is created on the first store. If that fails, no write is attempted and the
    // directory error is reported.
    juce::Result written = folder.createDirectory();
    if (written.wasOk())
        written = writeFileAtomically(file, bytes.data(), bytes.size());
    if (written.failed())
    {
        // %1 becomes the folder path, followed by the error text on its own line.
        outcome.message = TRANS("MyVoice_Msg_CannotSaveTake").replace("%1", folder.getFullPathName()) + "\n" +
                          written.getErrorMessage();
        return outcome;
    }

    // What is kept is what the file holds (16 bits), so that a restart trains on the same take.
    try
    {
        // The bytes just encoded are parsed instead of reading the file again.
        takes[sentenceIndex] = std::make_shared<const training::Recording>(
            training::readWavBytes(file.getFullPathName().toStdString(), bytes.data(), bytes.size()));
    }
    catch (const training::TrainingError&)
    {
        // The file has been written, but the map keeps the earlier take and `stored` stays false,
        // with no message.
        jassertfalse;
        return outcome;
    }
    outcome.stored = true;
    return outcome;
}

std::shared_ptr<const training::Recording> MyVoiceTakes::getTake(int sentenceIndex) const
{
    const auto found = takes.find(sentenceIndex);
    return found == takes.end() ? nullptr : found->second;
}

int MyVoiceTakes::firstSentenceWithoutTake() const
{
    // Indices are scanned in order; with takes at 0, 1 and 3 the result is 2.
    for (int s = 0; s < countSentences(); ++s)
        if (!hasTake(s))
            return s;
    return countSentences();
}

std::vector<training::UserTake> MyVoiceTakes::getTakes() const
{
    std::vector<training::UserTake> list;
    // Map order is ascending index, which is the kit's sentence order.
    for (const auto& [index, take] : takes)
        list.push_back({voiceKit->sentences[static_cast<std::size_t>(index)].name, take});
    return list;
}

} // namespace tessel
