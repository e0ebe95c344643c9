#pragma once

#include "processors/ProcessorBase.h"

/** The room reverb on the stereo voice (two channels in and out in the chain), JUCE's
    Freeverb-style `juce::Reverb`.

    Parameters (all 0 to 1): 0 "REVERB_DRY_LEVEL" (default 1), 1 "REVERB_WET_LEVEL" (0.3),
    2 "REVERB_ROOM_SIZE" (0.5), 3 "REVERB_DAMPING" (0.3), 4 "REVERB_WIDTH" (0.3),
    5 "REVERB_FREEZE_MODE" (0). Six programs from the embedded "reverb.xml" ("ROOM S", "ROOM M",
    "HALL S", "HALL M", "HALL L", "PLATE") set room size, damping and width; selecting the current
    program does nothing.

    The reverb rests while there is nothing to hear: once its input has stayed below
    `inputRestLevel` (−120 dBFS) and its output below `tailRestLevel` (half the last bit of 16-bit
    audio, −96 dBFS) for `restAfterSeconds`, blocks whose input stays below `inputRestLevel` come out
    silent without being computed, and the first louder block starts from a cleared reverb. (The
    tail never dies away by itself: JUCE's reverb keeps the values in its delay lines off the
    subnormal range by rounding them, which leaves a noise of about −100 dBFS circulating for ever
    in large rooms.) */
class ReverbProcessor : public ProcessorBase
{
public:
    ReverbProcessor();
    ~ReverbProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** Two channels are processed as a stereo pair, one as mono; other channel counts pass. */
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using ProcessorBase::processBlock;

    /** Clears the reverb's delay lines (the tail). */
    void reset() override;

    /** The level below which the input counts as silence. */
    static constexpr float inputRestLevel = 1.0e-6f;
    /** The level below which the output counts as silence while the input is silent. */
    static constexpr float tailRestLevel = 1.5e-5f;
    /** How long both stay below their levels before the reverb rests. */
    static constexpr double restAfterSeconds = 0.2;
    /** Whether the last block was skipped as silence. */
    bool isResting() const noexcept;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    /** Applies the program's parameter values (normalised, listeners not notified) and remembers the
        index, also an index out of range, which applies nothing. */
    void setCurrentProgram(int index) override;
    /** Applies the program's parameter values and remembers the index, as `setCurrentProgram`
        does, also when it is the current one: a new reverb starts at program 0 with the
        parameters' defaults, which are not that program's values. */
    void applyProgram(int index);
    /** The program's name, or the empty string for an index out of range. */
    const juce::String getProgramName(int index) override;

private:
    juce::ValueTree getProgramList() const;

    juce::Reverb reverb;
    juce::AudioParameterFloat* dryLevel;
    juce::AudioParameterFloat* wetLevel;
    juce::AudioParameterFloat* roomSize;
    juce::AudioParameterFloat* damping;
    juce::AudioParameterFloat* width;
    juce::AudioParameterFloat* freezeMode;
    juce::ValueTree programs;
    int currentProgram = 0;
    std::int64_t restAfterSamples = 0;
    std::int64_t quietSamples = 0;
    bool resting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ReverbProcessor)
};
