#include "audio/VirtualMicrophoneProcessor.h"

namespace tessel
{

VirtualMicrophoneProcessor::VirtualMicrophoneProcessor(VirtualMicrophone& target) : microphone(target) {}

VirtualMicrophoneProcessor::~VirtualMicrophoneProcessor() = default;

const juce::String VirtualMicrophoneProcessor::getName() const
{
    return "Virtual Microphone";
}

void VirtualMicrophoneProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    microphone.setFormat(sampleRate, maximumExpectedSamplesPerBlock);
}

void VirtualMicrophoneProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Only the device's output channels carry the chain's output; with fewer than two the chain
    // gives the device nothing, and the microphone gets silence in step with the device.
    if (getTotalNumOutputChannels() >= 2 && buffer.getNumChannels() >= 2)
        microphone.write(buffer.getReadPointer(0), buffer.getReadPointer(1), buffer.getNumSamples());
    else
        microphone.write(nullptr, nullptr, buffer.getNumSamples());
}

} // namespace tessel
