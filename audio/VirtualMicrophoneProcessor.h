#pragma once

#include "audio/VirtualMicrophone.h"
#include "processors/ProcessorBase.h"

namespace tessel
{

/** Hands the output mix to the virtual microphone: a stage of the device callback that runs after
    the chain and the output log, so that the microphone carries exactly what the device outputs
    carry (the converted voice, the AUX and the reverb), before the monitor switch.

    Its channel counts are the device's (the player sets them): the first two channels are the
    chain's output. A device with fewer than two outputs gets no output from the chain, and the
    microphone then carries silence. Preparing it tells the microphone the device's rate and block
    size. Allocates nothing while it runs. */
class VirtualMicrophoneProcessor : public ProcessorBase
{
public:
    /** A stage feeding `microphone` (not owned; it outlives the stage). */
    explicit VirtualMicrophoneProcessor(VirtualMicrophone& microphone);
    ~VirtualMicrophoneProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using ProcessorBase::processBlock;

private:
    VirtualMicrophone& microphone;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VirtualMicrophoneProcessor)
};

} // namespace tessel
