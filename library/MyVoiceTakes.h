#pragma once

#include "tools/training/VoiceKit.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

namespace tessel
{

/** The user's takes of one character's sentences, kept as WAV files in the settings folder
    ("MyVoice/<character>/<sentence>.wav", mono, 16 bits, at the rate they were recorded) from the
    moment each is recorded, so that quitting, a crash or a device change loses none: a new store
    reads every take already there.

    A take is stored only when it can be trained on (training::checkTake); each is written
    atomically, so a full or read-only disk leaves the take it would have replaced, and every
    other, as it was. Message thread (or any one thread at a time). */
class MyVoiceTakes
{
public:
    /** What storing a take did: stored, or refused with a message for the user (translated). */
    struct Outcome
    {
        bool stored = false;
        training::TakeProblem problem = training::TakeProblem::none; ///< when the take was refused
        juce::String message;
    };

    /** The takes of the kit's character under settingsFolder: every readable take file named after
        one of the kit's sentences that can be trained on counts; anything else there is left
        alone. */
    MyVoiceTakes(const juce::File& settingsFolder, std::shared_ptr<const training::VoiceKit> kit);

    /** "MyVoice/<character>" in the settings folder (not created until a take is stored). */
    const juce::File& getFolder() const noexcept { return folder; }
    const training::VoiceKit& getKit() const noexcept { return *voiceKit; }

    /** Checks the take and, when it can be trained on, writes it as the sentence's take (replacing
        an earlier one). A refused take or a failed write keeps the earlier take. */
    Outcome store(int sentenceIndex, const training::Recording& take);

    /** The sentence's take, or null. */
    std::shared_ptr<const training::Recording> getTake(int sentenceIndex) const;
    bool hasTake(int sentenceIndex) const { return getTake(sentenceIndex) != nullptr; }
    int countTakes() const noexcept { return static_cast<int>(takes.size()); }
    int countSentences() const noexcept { return static_cast<int>(voiceKit->sentences.size()); }

    /** The first sentence without a take (where the user goes on), or countSentences() when every
        sentence has one. */
    int firstSentenceWithoutTake() const;

    /** Every take with its sentence, in the kit's order, for training. */
    std::vector<training::UserTake> getTakes() const;

    /** The file of the sentence's take. */
    juce::File getTakeFile(int sentenceIndex) const;

    /** The translated message for a take problem. */
    static juce::String describe(training::TakeProblem problem);

private:
    juce::File folder;
    std::shared_ptr<const training::VoiceKit> voiceKit;
    std::map<int, std::shared_ptr<const training::Recording>> takes;
};

} // namespace tessel
