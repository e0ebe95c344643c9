/*
 * Owns the processing graph plus an input-channel recorder and an output-channel recorder, and
 * keeps the graph's four device I/O nodes current. Each change broadcast by the device manager
 * removes those nodes and adds new ones under graphLock. The node getters take the same lock, so
 * they return either the old node or the new one, never one caught mid-swap.
 */
#include "audio/AudioService.h"

#include <juce_audio_utils/juce_audio_utils.h>

AudioService::AudioService()
    : graph(std::make_unique<juce::AudioProcessorGraph>()),
      inputLogRecorder(std::make_unique<AudioRecorderProcessor>()),
      outputLogRecorder(std::make_unique<AudioRecorderProcessor>(AudioRecorderProcessor::Channels::outputs))
{
}

AudioService::~AudioService() = default;

void AudioService::addIONodes(juce::AudioProcessorGraph::UpdateKind updateKind)
{
    using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;
    // Each node takes the caller's update kind; the device-change path asks for a synchronous
    // graph update.
    const auto add = [&](IO::IODeviceType type)
    { return graph->addNode(std::make_unique<IO>(type), {}, updateKind); };
    audioInputNode = add(IO::audioInputNode);
    audioOutputNode = add(IO::audioOutputNode);
    midiInputNode = add(IO::midiInputNode);
    midiOutputNode = add(IO::midiOutputNode);
}

void AudioService::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != &deviceManager)
        return;

    const juce::ScopedLock sl(graphLock);
    for (auto* node :
         {audioInputNode.get(), audioOutputNode.get(), midiInputNode.get(), midiOutputNode.get()})
        if (node != nullptr)
            graph->removeNode(node);
    addIONodes(juce::AudioProcessorGraph::UpdateKind::sync);
}

std::unique_ptr<juce::Component> AudioService::createSettingsComponent()
{
    // Zero to 256 inputs and outputs, MIDI input and output selectors, channels shown as stereo
    // pairs, advanced options shown.
    return std::make_unique<juce::AudioDeviceSelectorComponent>(deviceManager, 0, 256, 0, 256, true, true,
                                                                true, false);
}

AudioService::Node::Ptr AudioService::getAudioInputNode() const
{
    const juce::ScopedLock sl(graphLock);
    return audioInputNode;
}

AudioService::Node::Ptr AudioService::getAudioOutputNode() const
{
    const juce::ScopedLock sl(graphLock);
    return audioOutputNode;
}
