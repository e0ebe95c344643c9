/*
 * Runs a mono or stereo reverb built on juce::Reverb, driven by six parameters in 0..1 and by
 * programs read from an embedded XML resource. Each block copies the parameters into the reverb,
 * then either processes the audio or, after enough quiet, clears the block without computing. A
 * program is applied by matching each setting's first attribute against parameter IDs and setting
 * its second attribute as the normalised value. prepareToPlay must run before processBlock so that
 * the reverb's rate and the rest threshold in samples are set.
 */
#include "processors/ReverbProcessor.h"

#include "BinaryData.h"

namespace
{
// A parse failure gives an invalid tree, so getProgramList finds no "Programs" node and
// getNumPrograms returns 0.
juce::ValueTree loadPrograms()
{
    const auto text = juce::String::fromUTF8(BinaryData::reverb_xml, BinaryData::reverb_xmlSize);
    if (auto xml = juce::parseXML(text))
        return juce::ValueTree::fromXml(*xml);
    return {};
}

juce::AudioParameterFloat* unitParameter(const char* id, const char* name, float defaultValue)
{
    return new juce::AudioParameterFloat(id, name, 0.0f, 1.0f, defaultValue);
}
} // namespace

// addParameter hands ownership of each parameter to the processor, and its order fixes the
// parameters' indices.
ReverbProcessor::ReverbProcessor()
    : dryLevel(unitParameter("REVERB_DRY_LEVEL", "Dry Level", 1.0f)),
      wetLevel(unitParameter("REVERB_WET_LEVEL", "Wet Level", 0.3f)),
      roomSize(unitParameter("REVERB_ROOM_SIZE", "Room Size", 0.5f)),
      damping(unitParameter("REVERB_DAMPING", "Damping", 0.3f)),
      width(unitParameter("REVERB_WIDTH", "Width", 0.3f)),
      freezeMode(unitParameter("REVERB_FREEZE_MODE", "Freeze Mode", 0.0f)), programs(loadPrograms())
{
    addParameter(dryLevel);
    addParameter(wetLevel);
    addParameter(roomSize);
    addParameter(damping);
    addParameter(width);
    addParameter(freezeMode);
}

ReverbProcessor::~ReverbProcessor() = default;

const juce::String ReverbProcessor::getName() const
{
    return "Reverb";
}

void ReverbProcessor::prepareToPlay(double sampleRate, int)
{
    reverb.setSampleRate(sampleRate);
    // The product is truncated toward zero, so the rest threshold is a whole count of samples at
    // the current rate.
    restAfterSamples = static_cast<std::int64_t>(restAfterSeconds * sampleRate);
    quietSamples = 0;
    resting = false;
}

void ReverbProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::Reverb::Parameters parameters;
    parameters.roomSize = roomSize->get();
    parameters.damping = damping->get();
    parameters.wetLevel = wetLevel->get();
    parameters.dryLevel = dryLevel->get();
    parameters.width = width->get();
    parameters.freezeMode = freezeMode->get();
    // Parameters are applied before the channel check, so even a block that is then skipped
    // updates the reverb.
    reverb.setParameters(parameters);

    const int numSamples = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    // Buffers of other channel counts pass through unchanged and leave the quiet count as it was.
    if (channels != 1 && channels != 2)
        return;

    // Between words the voice is silence, and once the tail has died away too there is nothing to
    // compute: the delay lines are cleared (what they held is below tailRestLevel) and the block
    // stays silent until the voice comes back.
    const float inputPeak = buffer.getMagnitude(0, numSamples);
    // The reverb is reset only on entering rest, not on every silent block.
    if (inputPeak < inputRestLevel && quietSamples >= restAfterSamples)
    {
        if (!resting)
            reverb.reset();
        resting = true;
        buffer.clear();
        return;
    }
    resting = false;

    if (channels == 2)
        reverb.processStereo(buffer.getWritePointer(0), buffer.getWritePointer(1), numSamples);
    else
        reverb.processMono(buffer.getWritePointer(0), numSamples);

    // Both this block's input and its output (across all channels) must be quiet; any louder block
    // restarts the count at 0.
    const bool quiet = inputPeak < inputRestLevel && buffer.getMagnitude(0, numSamples) < tailRestLevel;
    quietSamples = quiet ? quietSamples + numSamples : 0;
}

bool ReverbProcessor::isResting() const noexcept
{
    return resting;
}

void ReverbProcessor::reset()
{
    reverb.reset();
    quietSamples = 0;
    resting = false;
}

juce::ValueTree ReverbProcessor::getProgramList() const
{
    if (programs.hasType("Programs"))
        return programs;
    // Accepts a tree whose root is "Programs" as well as one that holds such a child.
    return programs.getChildWithName("Programs");
}

int ReverbProcessor::getNumPrograms()
{
    return getProgramList().getNumChildren();
}

int ReverbProcessor::getCurrentProgram()
{
    return currentProgram;
}

void ReverbProcessor::setCurrentProgram(int index)
{
    // Choosing the current index again does not re-apply it, so changed parameters keep their
    // values.
    if (index != currentProgram)
        applyProgram(index);
}

void ReverbProcessor::applyProgram(int index)
{
    const auto list = getProgramList();
    if (juce::isPositiveAndBelow(index, list.getNumChildren()))
    {
        const auto program = list.getChild(index);
        for (const auto& setting : program)
        {
            // Attributes are taken by position: the first names the parameter, the second holds
            // its normalised value.
            if (setting.getNumProperties() < 2)
                continue;
            // Property order follows the XML attribute order, which is why positions rather than
            // names are read.
            const juce::String id = setting.getProperty(setting.getPropertyName(0)).toString();
            const float value = static_cast<float>(setting.getProperty(setting.getPropertyName(1)));

            for (auto* parameter : getParameters())
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
                    if (withId->paramID == id)
                        withId->setValue(value);
        }
    }
    // The index is stored even when it is out of range and nothing was applied.
    currentProgram = index;
}

const juce::String ReverbProcessor::getProgramName(int index)
{
    const auto list = getProgramList();
    if (!juce::isPositiveAndBelow(index, list.getNumChildren()))
        return {};
    const auto program = list.getChild(index);
    if (program.getNumProperties() == 0)
        return {};
    // The program node's first attribute serves as its name.
    return program.getProperty(program.getPropertyName(0)).toString();
}
