/*
 * Builds every processing stage from a table of factories paired with the channel counts and
 * program count each stage should take, then checks the framework behaviour they all share. The
 * first test goes through each stage in turn: fixed answers to the host queries, a bus layout set
 * from the table and read back, state calls that neither produce nor restore anything, and a
 * double-precision block that comes back unchanged except in the conversion stage. The second test
 * checks selected parameters by position against their id, name, range, default and choice list,
 * then the parameter counts of several stages.
 */
#include "audio/AudioRecorderProcessor.h"
#include "processors/DuckingProcessor.h"
#include "processors/GainProcessor.h"
#include "processors/LevelMeterProcessor.h"
#include "processors/MixerProcessor.h"
#include "processors/MonoToStereoProcessor.h"
#include "processors/MuteProcessor.h"
#include "processors/NoiseGateProcessor.h"
#include "processors/ReverbProcessor.h"
#include "processors/VocaformProcessor.h"
#include "support/JuceTestEnvironment.h"

#include <functional>
#include <memory>

namespace
{
struct Stage
{
    // Expected value of getName(); the conversion stage's entry is empty, so the comparison
    // requires that stage to report an empty name.
    const char* name;
    std::function<std::unique_ptr<ProcessorBase>()> create;
    int inputs;
    int outputs;
    // Expected getNumPrograms(); only Reverb's entry is non-zero, at 6.
    int programs;
};

// Generic factory, so each table row can hold a plain function that its std::function member
// wraps, and each test run gets a fresh instance.
template <typename Processor> std::unique_ptr<ProcessorBase> make()
{
    return std::make_unique<Processor>();
}

const std::vector<Stage>& stages()
{
    // Function-local static, built once on first use and shared by every later call; rows hold no
    // state, since each test calls create() for a new processor.
    static const std::vector<Stage> table = {
        {"Gain", make<GainProcessor>, 1, 1, 0},
        {"Mute", make<MuteProcessor>, 2, 2, 0},
        {"MonoToStereo", make<MonoToStereoProcessor>, 1, 2, 0},
        {"Mixer", make<MixerProcessor>, 4, 2, 0},
        {"Ducking", make<DuckingProcessor>, 3, 2, 0},
        {"NoiseGate", make<tessel::NoiseGateProcessor>, 1, 1, 0},
        {"Reverb", make<ReverbProcessor>, 2, 2, 6},
        {"LevelMeter", make<tessel::LevelMeterProcessor>, 2, 0, 0},
        {"AudioRecorder", make<AudioRecorderProcessor>, 2, 0, 0},
        {"", make<tessel::VocaformProcessor>, 1, 1, 0}, // the conversion stage has no name
    };
    return table;
}
} // namespace

TEST(ProcessorFramework, EveryStageReportsNoEditorMidiTailOrStateAndAcceptsItsChannelCounts)
{
    for (const auto& stage : stages())
    {
        SCOPED_TRACE(stage.name);
        auto processor = stage.create();
        EXPECT_EQ(processor->getName(), stage.name);
        EXPECT_FALSE(processor->hasEditor());
        EXPECT_EQ(processor->createEditor(), nullptr);
        EXPECT_FALSE(processor->acceptsMidi());
        EXPECT_FALSE(processor->producesMidi());
        EXPECT_EQ(processor->getTailLengthSeconds(), 0.0);
        EXPECT_EQ(processor->getNumPrograms(), stage.programs);
        EXPECT_FALSE(processor->supportsDoublePrecisionProcessing());

        processor->enableAllBuses();
        // The counts read back must match the row, e.g. Mixer 4 in and 2 out, or LevelMeter and
        // AudioRecorder 2 in and 0 out.
        processor->setPlayConfigDetails(stage.inputs, stage.outputs, 44100.0, 512);
        EXPECT_EQ(processor->getTotalNumInputChannels(), stage.inputs);
        EXPECT_EQ(processor->getTotalNumOutputChannels(), stage.outputs);

        // State goes through the audio service's settings, never through JUCE's state calls.
        juce::MemoryBlock state;
        // An empty block proves getStateInformation writes nothing.
        processor->getStateInformation(state);
        EXPECT_EQ(state.getSize(), 0u);
        const auto& parameters = processor->getParameters();
        // Values are read back after setting rather than assumed to be 0.25, because a stepped
        // parameter such as Ducking's three-way choice may store a snapped value.
        std::vector<float> before;
        for (auto* parameter : parameters)
        {
            parameter->setValue(0.25f);
            before.push_back(parameter->getValue());
        }
        const char junk[] = "<PROCESSOR a=\"1\"/>";
        // sizeof includes the terminating null, so the whole literal is handed over. The loop
        // below passes only if every parameter keeps the value recorded before this call.
        processor->setStateInformation(junk, static_cast<int>(sizeof(junk)));
        for (int i = 0; i < parameters.size(); ++i)
            EXPECT_EQ(parameters[i]->getValue(), before[static_cast<size_t>(i)]);

        // Two channels of 16 samples, filled with 0.5 and -0.5; spot checks at samples 7 and 15
        // show whether processBlock touched them.
        juce::AudioBuffer<double> doubles(2, 16);
        for (int i = 0; i < 16; ++i)
            doubles.setSample(0, i, 0.5), doubles.setSample(1, i, -0.5);
        juce::MidiBuffer midi;
        processor->processBlock(doubles, midi);
        // The conversion stage lets no voice through before it has been given a model.
        const bool silentWithoutModel = dynamic_cast<tessel::VocaformProcessor*>(processor.get()) != nullptr;
        // Channel 0 reads 0.0 for the conversion stage and 0.5 for every other stage; channel 1
        // must stay -0.5 for all of them.
        EXPECT_EQ(doubles.getSample(0, 7), silentWithoutModel ? 0.0 : 0.5);
        EXPECT_EQ(doubles.getSample(1, 15), -0.5);
    }
}

namespace
{
// One expected parameter: its position in getParameters(), its id and display name, its
// unnormalised range and default, and, only for choice parameters, the choice list.
struct ParameterRow
{
    const char* stage;
    std::function<std::unique_ptr<ProcessorBase>()> create;
    int index;
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float defaultValue;
    juce::StringArray choices;
};
} // namespace

TEST(ProcessorFramework, ParametersHaveTheirIndexIdNameRangeAndDefault)
{
    const std::vector<ParameterRow> rows = {
        {"Mute", make<MuteProcessor>, 0, "Enable", "Mute Enable", 0, 1, 0, {}},
        {"Reverb", make<ReverbProcessor>, 0, "REVERB_DRY_LEVEL", "Dry Level", 0, 1, 1, {}},
        {"Reverb", make<ReverbProcessor>, 1, "REVERB_WET_LEVEL", "Wet Level", 0, 1, 0.3f, {}},
        {"Reverb", make<ReverbProcessor>, 2, "REVERB_ROOM_SIZE", "Room Size", 0, 1, 0.5f, {}},
        {"Reverb", make<ReverbProcessor>, 3, "REVERB_DAMPING", "Damping", 0, 1, 0.3f, {}},
        {"Reverb", make<ReverbProcessor>, 4, "REVERB_WIDTH", "Width", 0, 1, 0.3f, {}},
        {"Reverb", make<ReverbProcessor>, 5, "REVERB_FREEZE_MODE", "Freeze Mode", 0, 1, 0, {}},
        {"NoiseGate",
         make<tessel::NoiseGateProcessor>,
         0,
         "TriggerLevel",
         "Noise Gate Trigger Level",
         0,
         1,
         0.5f,
         {}},
        {"Gain", make<GainProcessor>, 0, "Offset Decibel", "Offset Decibel", -12, 12, 0, {}},
        {"Ducking",
         make<DuckingProcessor>,
         0,
         "Ducking Level",
         "Ducking Level",
         0,
         2,
         0,
         {"OFF", "WEAK", "STRONG"}},
        {"Mixer", make<MixerProcessor>, 0, "Channel A Gain", "Channel A Gain", 0, 1, 1, {}},
        {"Mixer", make<MixerProcessor>, 1, "Channel B Gain", "Channel B Gain", 0, 1, 1, {}},
        {"Mixer", make<MixerProcessor>, 2, "Output Gain", "Output Gain", 0, 1, 1, {}},
        {"Vocaform", make<tessel::VocaformProcessor>, 0, "NoiseGateOnOff", "Noise Gate Enable", 0, 1, 1, {}},
        {"Vocaform", make<tessel::VocaformProcessor>, 1, "NoiseGateLevel", "Noise Gate Level", 0, 1, 0, {}},
        {"Vocaform", make<tessel::VocaformProcessor>, 2, "GVCoefficient", "GV coefficient", 0, 1, 1, {}},
        {"Vocaform",
         make<tessel::VocaformProcessor>,
         3,
         "AdaptiveLimiterOnOff",
         "Adaptive Limiter Enable",
         0,
         1,
         1,
         {}},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.stage) + " " + row.id);
        auto processor = row.create();
        const auto& parameters = processor->getParameters();
        // ASSERT aborts the whole test, not just this row, so a missing index also skips the rows
        // and counts that follow.
        ASSERT_LT(row.index, parameters.size());
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[row.index]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->paramID, row.id);
        // A length limit of 100 keeps the full display name from being shortened before the
        // comparison.
        EXPECT_EQ(parameter->getName(100), row.name);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, row.minimum);
        EXPECT_FLOAT_EQ(range.end, row.maximum);
        // The normalised default is mapped back into the parameter's range, e.g. Gain's default of
        // 0.5 in [-12, 12] becomes 0 dB.
        EXPECT_FLOAT_EQ(parameter->convertFrom0to1(parameter->getDefaultValue()), row.defaultValue);
        // The current value must equal the default, so a newly built processor starts with every
        // listed parameter at its default.
        EXPECT_FLOAT_EQ(parameter->convertFrom0to1(parameter->getValue()), row.defaultValue);
        if (!row.choices.isEmpty())
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter);
            ASSERT_NE(choice, nullptr);
            EXPECT_EQ(choice->choices, row.choices);
        }
    }

    // Stages without parameters.
    EXPECT_TRUE(MonoToStereoProcessor().getParameters().isEmpty());
    EXPECT_TRUE(tessel::LevelMeterProcessor().getParameters().isEmpty());
    EXPECT_TRUE(AudioRecorderProcessor().getParameters().isEmpty());
    // These counts equal the number of rows for Mixer, Reverb and Vocaform, so those stages have
    // no parameters beyond the ones listed.
    EXPECT_EQ(MixerProcessor().getParameters().size(), 3);
    EXPECT_EQ(ReverbProcessor().getParameters().size(), 6);
    EXPECT_EQ(tessel::VocaformProcessor().getParameters().size(), 4);
}
