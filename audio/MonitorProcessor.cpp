/*
 * Turns the atomic monitoring flag into a linear gain ramp. Each block reads the flag as the
 * smoother's target, so a switch made on any thread takes effect at the next block and fades over
 * fadeSeconds (480 samples at 48000 Hz).
 */
#include "audio/MonitorProcessor.h"

namespace tessel
{

MonitorProcessor::MonitorProcessor() = default;

MonitorProcessor::~MonitorProcessor() = default;

void MonitorProcessor::setMonitoring(bool shouldMonitor) noexcept
{
    monitoring = shouldMonitor;
}

bool MonitorProcessor::isMonitoring() const noexcept
{
    return monitoring;
}

const juce::String MonitorProcessor::getName() const
{
    return "Monitor";
}

void MonitorProcessor::prepareToPlay(double sampleRate, int)
{
    gain.reset(sampleRate, fadeSeconds);
    // Starts at the target without a ramp, so a switch made while stopped needs no fade when
    // playback resumes.
    gain.setCurrentAndTargetValue(monitoring ? 1.0f : 0.0f);
}

void MonitorProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    gain.setTargetValue(monitoring ? 1.0f : 0.0f);
    const int outputs = juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels());
    const int samples = buffer.getNumSamples();

    if (gain.isSmoothing())
    {
        // The same ramp on every output channel: take each sample's gain once.
        for (int i = 0; i < samples; ++i)
        {
            const float g = gain.getNextValue();
            for (int channel = 0; channel < outputs; ++channel)
                buffer.getWritePointer(channel)[i] *= g;
        }
        return;
    }

    // Steady off clears the outputs; steady on leaves the block untouched.
    if (gain.getTargetValue() == 0.0f)
        for (int channel = 0; channel < outputs; ++channel)
            buffer.clear(channel, 0, samples);
}

} // namespace tessel
