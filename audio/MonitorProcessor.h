#pragma once

#include "processors/ProcessorBase.h"

#include <atomic>

namespace tessel
{

/** The monitor switch: silences the device outputs while it is off, so that a user who talks
    through the virtual microphone does not hear themselves.

    The last stage of the device callback: it runs after the output log and the virtual microphone,
    which therefore keep the mix, as the user recording in the chain does. Switching fades over
    10 ms instead of cutting, so that it never clicks. Its channel counts are the device's (the
    player sets them); it works on the device's output channels. `setMonitoring` may be called from
    any thread; the stage allocates nothing while it runs. */
class MonitorProcessor : public ProcessorBase
{
public:
    MonitorProcessor();
    ~MonitorProcessor() override;

    /** On: the device outputs play the mix; off: they are silent. On at construction. */
    void setMonitoring(bool shouldMonitor) noexcept;
    bool isMonitoring() const noexcept;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using ProcessorBase::processBlock;

    /** Length of the fade when the switch changes, in seconds. */
    static constexpr double fadeSeconds = 0.01;

private:
    std::atomic<bool> monitoring{true};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain{1.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MonitorProcessor)
};

} // namespace tessel
