/*
 * Puts one of each processor the panels need into a single graph, each with an offline runner
 * prepared for 44100 Hz and 512-sample blocks. Tests can then push audio through one node without
 * connecting the graph. Each node's input and output channel counts are fixed when it is added.
 * feed finds a node's runner by comparing nodes.
 */
#include "tests/ui/TestChain.h"

#include "processors/DuckingProcessor.h"
#include "processors/GainProcessor.h"
#include "processors/LevelMeterProcessor.h"
#include "processors/MixerProcessor.h"
#include "processors/MuteProcessor.h"
#include "processors/NoiseGateProcessor.h"
#include "processors/ReverbProcessor.h"
#include "processors/VocaformProcessor.h"

namespace tessel::test
{
struct TestChain::Runner
{
    // node is declared before runner, so the processor's node is held first and released only
    // after the runner that uses the processor.
    Runner(const NodePtr& n, int inputs, int outputs) : node(n), runner(*n->getProcessor(), inputs, outputs)
    {
        runner.prepare(44100.0, 512);
    }

    NodePtr node;
    testing_harness::OfflineProcessorRunner runner;
};

TestChain::TestChain()
{
    auto add = [this](std::unique_ptr<juce::AudioProcessor> processor, int inputs, int outputs)
    {
        // The graph takes the processor, and the runner is kept in the same order as the nodes are
        // added.
        auto node = graph.addNode(std::move(processor));
        runners.push_back(std::make_unique<Runner>(node, inputs, outputs));
        return node;
    };

    inputMeterNode = add(std::make_unique<LevelMeterProcessor>(), 1, 1);
    voiceMuteNode = add(std::make_unique<MuteProcessor>(), 1, 1);
    reverbNode = add(std::make_unique<ReverbProcessor>(), 2, 2);
    noiseGateNode = add(std::make_unique<NoiseGateProcessor>(), 1, 1);
    vocaformNode = add(std::make_unique<VocaformProcessor>(), 1, 1);
    gainNode = add(std::make_unique<GainProcessor>(), 1, 1);
    duckingNode = add(std::make_unique<DuckingProcessor>(), 3, 2);
    bgmMuteNode = add(std::make_unique<MuteProcessor>(), 2, 2);
    mixerNode = add(std::make_unique<MixerProcessor>(), 4, 2);
    // The output meter has two inputs and no outputs.
    outputMeterNode = add(std::make_unique<LevelMeterProcessor>(), 2, 0);
}

TestChain::~TestChain() = default;

void TestChain::feed(const NodePtr& node, juce::AudioBuffer<float>& signal)
{
    // A linear search by node: feeding a node without a runner does nothing. The buffer is passed
    // by non-const reference, so the runner may leave its output in it.
    for (auto& r : runners)
        if (r->node == node)
        {
            r->runner.process(signal);
            return;
        }
}

juce::AudioBuffer<float> constantSignal(int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> buffer(numChannels, numSamples);

    // Every sample of every channel gets the same value. Zero channels or zero samples give an
    // empty buffer.
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, numSamples);

    return buffer;
}
} // namespace tessel::test
