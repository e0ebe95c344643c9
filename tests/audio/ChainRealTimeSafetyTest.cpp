// The device callback of the audio service, counted for heap allocations: the player on its own
// with blocks and channel counts the device did not announce, and the player with the two log
// recorders, the processor graph with all twelve stages (a model converting, a user recording
// and the audio logs running), the virtual microphone (on a private PipeWire server, recorded by
// pw-record) and the monitor switch, over normal blocks and a reset's whole fade. The devices only
// report their configuration; the tests call the player as a device would.

#include "audio/MultipleAudioProcessorPlayer.h"
#include "audio/OstrelAudioService.h"
#include "audio/RestartActionDelegate.h"
#include "models/TestPackage.h"
#include "package/Pupack.h"
#include "processors/ProcessorBase.h"
#include "support/AllocationCounter.h"
#include "support/JuceTestEnvironment.h"
#include "support/ChildProcess.h"
#include "support/PipeWireTestServer.h"
#include "support/ReportingAudioDevice.h"
#include "support/ScopedSettingsStore.h"

#include <cmath>
#include <memory>

using tessel::MultipleAudioProcessorPlayer;
using tessel::RestartActionDelegate;

namespace
{
/** A reset whose action the test completes by hand (the real ones post a message). */
class HeldReset : public RestartActionDelegate
{
public:
    void beginAction() override { state = actionUnderWay; }
};

/** Adds 1 to channel 0 and notes the longest block and the samples it was given; allocates
    nothing. */
class AddOne : public ProcessorBase
{
public:
    const juce::String getName() const override { return "add one"; }
    void prepareToPlay(double, int) override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        longest = std::max(longest, buffer.getNumSamples());
        samples += buffer.getNumSamples();
        channels = buffer.getNumChannels();
        juce::FloatVectorOperations::add(buffer.getWritePointer(0), 1.0f, buffer.getNumSamples());
    }

    int longest = 0;
    long samples = 0;
    int channels = 0;
};

/** Device buffers of up to six channels: a tone per input channel, outputs filled with 99 before
    each callback. */
struct DeviceBlocks
{
    explicit DeviceBlocks(int maxSamples) : in(6, maxSamples), out(6, maxSamples)
    {
        for (int c = 0; c < in.getNumChannels(); ++c)
            for (int i = 0; i < maxSamples; ++i)
                in.setSample(c, i,
                             0.2f * static_cast<float>(std::sin(juce::MathConstants<double>::twoPi *
                                                                (150.0 + 200.0 * c) * i / 48000.0)));
    }

    /** One callback of `samples` samples with the first `inputs` and `outputs` channels. */
    void run(MultipleAudioProcessorPlayer& player, int samples, int inputs, int outputs)
    {
        for (int c = 0; c < outputs; ++c)
            juce::FloatVectorOperations::fill(out.getWritePointer(c), 99.0f, samples);
        player.audioDeviceIOCallbackWithContext(in.getArrayOfReadPointers(), inputs,
                                                out.getArrayOfWritePointers(), outputs, samples, {});
    }

    juce::AudioBuffer<float> in, out;
};

struct Shape
{
    int samples, inputs, outputs;
};
} // namespace

TEST(ChainRealTimeSafety, ThePlayerSplitsLongBlocksAndClampsUnannouncedChannelsWithoutAllocating)
{
    // Announced: 3 inputs, 2 outputs, 480 samples. The player has room for five working channels
    // (the announced ones and two more), of which one input beyond the outputs (its spare buffer).
    testing_support::ReportingAudioDevice device(48000.0, 480, 3, 2);
    MultipleAudioProcessorPlayer player;
    AddOne processor;
    player.addProcessor(&processor);
    player.audioDeviceAboutToStart(&device);
    DeviceBlocks blocks(4 * 480);
    blocks.run(player, 480, 3, 2);

    struct Case
    {
        Shape shape;
        int workingChannels;
    };
    const Case cases[] = {
        {{1920, 3, 2}, 3},                   // four times the announced length
        {{1000, 3, 2}, 3},                   // 480 + 480 + 40
        {{100, 3, 2}, 3},  {{480, 6, 4}, 5}, // two inputs and two outputs more: the last input is left out
        {{480, 3, 6}, 5},                    // four outputs more: the last one is cleared
        {{480, 1, 2}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.shape.samples << " samples, " << c.shape.inputs << " in, "
                                        << c.shape.outputs << " out");
        processor.longest = 0;
        processor.samples = 0;
        std::int64_t allocations = 0;
        {
            testing_support::AllocationCounter counter;
            blocks.run(player, c.shape.samples, c.shape.inputs, c.shape.outputs);
            allocations = counter.allocations();
        }
        EXPECT_EQ(allocations, 0);
        EXPECT_LE(processor.longest, 480);
        EXPECT_EQ(processor.samples, c.shape.samples);
        EXPECT_EQ(processor.channels, c.workingChannels);
        // Every sample went through the processor: input 0 plus one on output 0.
        for (int i = 0; i < c.shape.samples; ++i)
            ASSERT_EQ(blocks.out.getSample(0, i), blocks.in.getSample(0, i) + 1.0f) << "sample " << i;
        for (int ch = c.workingChannels; ch < c.shape.outputs; ++ch)
            EXPECT_EQ(blocks.out.getMagnitude(ch, 0, c.shape.samples), 0.0f) << "output " << ch;
    }
    player.audioDeviceStopped();
}

TEST(ChainRealTimeSafety, TheWholeChainAllocatesNothingThroughBlocksAndAResetsFade)
{
    if (!testing_support::AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is not available in this build";

    // The virtual microphone is on by default; PipeWire runs, and a program records it.
    testing_support::PrivatePipeWire pipeWire({false});
    ASSERT_TRUE(pipeWire.isRunning()) << pipeWire.getError();

    testing_support::ScopedSettingsStore settings;
    settings.store().setXml(tessel::PropertiesFileManager::audioRoutingSetupKey,
                            tessel::RoutingOrders{0, 1, 2, 1}.toXml());
    tessel::OstrelAudioService service;
    service.setRecordingDirectory(settings.getFolder().getChildFile("recordings"));

    // 3 inputs (voice, AUX left, AUX right) and 2 outputs, 480-sample blocks at 48000 Hz.
    testing_support::ReportingAudioDevice device(48000.0, 480, 3, 2, {"voice", "aux L", "aux R"}, {"L", "R"});
    auto& player = service.getPlayer();
    service.getDeviceManager().removeAudioCallback(&player);
    player.audioDeviceAboutToStart(&device);
    service.rebuildGraph();

    auto& microphone = service.getVirtualMicrophone();
    for (int i = 0; i < 100 && !microphone.isActive(); ++i)
        testing_support::runMessageLoop(50);
    ASSERT_TRUE(microphone.isActive()) << microphone.getError().toStdString();
    const auto recorder = pipeWire.start({"pw-record", "--target", tessel::VirtualMicrophone::nodeName, "--rate",
                                          "48000", "--channels", "2", "--format", "f32", "-"},
                                         {});
    for (int i = 0; i < 100 && !microphone.isStreaming(); ++i)
        juce::Thread::sleep(50);
    ASSERT_TRUE(microphone.isStreaming()) << "pw-record does not record the microphone";
    // Muted monitor: the device outputs fade out while everything else keeps the mix.
    service.setMonitoring(false);

    test_models::TestPackageOptions options;
    options.rates = {16000.0};
    const auto bytes = test_models::testPackageBytes(options);
    Pupack model(bytes.data(), bytes.size());
    service.setModel(&model);
    service.setConversionBypassed(false);
    service.toggleRecording();
    ASSERT_TRUE(service.isRecording());
    service.toggleAudioLogging();
    ASSERT_TRUE(service.isAudioLogging());

    DeviceBlocks blocks(4 * 480);
    for (int i = 0; i < 100; ++i) // past the engine's silent start and every first-time path
        blocks.run(player, 480, 3, 2);

    // Blocks of each shape. JUCE's processor graph sizes its output buffer anew whenever a block's
    // length or channel count differs from the one before, so each shape starts with one block
    // that is not counted; a long block in whole prepared lengths keeps the graph's shape.
    for (const Shape shape :
         {Shape{480, 3, 2}, Shape{1920, 3, 2}, Shape{100, 3, 2}, Shape{480, 6, 4}, Shape{480, 1, 2}})
    {
        SCOPED_TRACE(testing::Message()
                     << shape.samples << " samples, " << shape.inputs << " in, " << shape.outputs << " out");
        if (shape.samples != 1920)
            blocks.run(player, shape.samples, shape.inputs, shape.outputs);
        std::int64_t allocations = 0;
        {
            testing_support::AllocationCounter counter;
            for (int i = 0; i < 20; ++i)
                blocks.run(player, shape.samples, shape.inputs, shape.outputs);
            allocations = counter.allocations();
        }
        EXPECT_EQ(allocations, 0);
        if (shape.samples == 1920)
            blocks.run(player, 480, 3, 2);
    }

    // A reset's whole fade: out, silent while the action runs, back in, and retired.
    blocks.run(player, 480, 3, 2);
    auto owned = std::make_unique<HeldReset>();
    auto* reset = owned.get();
    player.installFader(std::move(owned));
    int fadedOut = 0, fadedIn = 0;
    std::int64_t allocations = 0;
    {
        testing_support::AllocationCounter counter;
        while (reset->state == RestartActionDelegate::fadingOut && fadedOut < 200)
        {
            blocks.run(player, 480, 3, 2);
            ++fadedOut;
        }
        for (int i = 0; i < 10; ++i)
            blocks.run(player, 480, 3, 2);
        reset->state = RestartActionDelegate::fadingIn;
        while (player.isFading() && fadedIn < 200)
        {
            blocks.run(player, 480, 3, 2);
            ++fadedIn;
        }
        for (int i = 0; i < 10; ++i)
            blocks.run(player, 480, 3, 2);
        allocations = counter.allocations();
    }
    EXPECT_EQ(allocations, 0) << "through a reset's fade";
    EXPECT_EQ(fadedOut, 50) << "0.5 s of 480-sample blocks at 48000 Hz";
    EXPECT_EQ(fadedIn, 50);
    EXPECT_FALSE(player.isFading());

    // The microphone took sound all along (the blocks come far faster than PipeWire's clock, so
    // its buffer ran full and dropped blocks too: that path was counted as well).
    EXPECT_GT(microphone.getStatistics().cycles, 0u);
    EXPECT_GT(microphone.getStatistics().overflows, 0u);
    EXPECT_EQ(blocks.out.getMagnitude(0, 0, 480), 0.0f) << "the monitor is off";

    testing_support::stopChild(recorder);
    service.toggleRecording();
    service.toggleAudioLogging();
    player.audioDeviceStopped();
    service.setModel(nullptr);
}
