#include "processors/VocaformProcessor.h"
#include "harness/OfflineProcessorRunner.h"
#include "models/TestPackage.h"
#include "package/Pupack.h"
#include "processors/ModelRateAdapter.h"
#include "support/AllocationCounter.h"
#include "support/JuceTestEnvironment.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <thread>

using tessel::VocaformProcessor;
using testing_harness::OfflineProcessorRunner;

namespace
{
std::unique_ptr<Pupack> makePackage(const test_models::TestPackageOptions& options)
{
    const auto bytes = test_models::testPackageBytes(options);
    return std::make_unique<Pupack>(bytes.data(), bytes.size());
}

test_models::TestPackageOptions rates(std::vector<double> list, bool zeroDifference = false)
{
    test_models::TestPackageOptions options;
    options.rates = std::move(list);
    options.zeroDifference = zeroDifference;
    return options;
}

/** A package whose data the engine refuses: a post-filter value that is not finite. */
std::unique_ptr<Pupack> makeRefusedPackage()
{
    auto members = test_models::testPackageMembers(rates({44100.0}));
    auto* postFilter = test_models::findMember(members, "44100.gvpf");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(postFilter->bytes.data() + 8 * 3, &nan, sizeof nan);
    const auto bytes = test_models::packageBytes(members);
    return std::make_unique<Pupack>(bytes.data(), bytes.size());
}

float parameter(const VocaformProcessor& processor, int index)
{
    return processor.getParameters()[index]->getValue();
}

juce::AudioBuffer<float> sine(int numSamples, double rate, double hz, float amplitude)
{
    return testing_harness::makeSine(1, numSamples, rate, hz, amplitude);
}
} // namespace

TEST(VocaformProcessor, ConversionRateAndLimiterFollowTheModel)
{
    struct Case
    {
        const char* what;
        std::vector<double> modelRates; // empty: no model
        double conversionRate;
        bool limiter;
    };
    const std::vector<Case> cases = {
        {"no model", {}, 44100.0, true},           {"44100 only", {44100.0}, 44100.0, true},
        {"16000 only", {16000.0}, 16000.0, false}, {"16000 and 44100", {16000.0, 44100.0}, 16000.0, false},
        {"48000 only", {48000.0}, 44100.0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        VocaformProcessor processor;
        OfflineProcessorRunner runner(processor, 1, 1);
        runner.prepare(44100.0, 512);
        auto package = c.modelRates.empty() ? nullptr : makePackage(rates(c.modelRates));
        processor.setModel(package.get());
        EXPECT_EQ(processor.getModel(), package.get());
        EXPECT_EQ(processor.getConversionRate(), c.conversionRate);
        EXPECT_EQ(parameter(processor, VocaformProcessor::adaptiveLimiterOnOffIndex),
                  c.limiter ? 1.0f : 0.0f);
    }
}

TEST(VocaformProcessor, SamplesPerBlockAtTheModelRate)
{
    struct Case
    {
        double deviceRate;
        int preparedBlock, block;
        double modelRate;
        int engineSamples;
    };
    const std::vector<Case> cases = {
        {48000.0, 480, 480, 44100.0, 441},
        {44100.0, 512, 512, 16000.0, 185}, // 185.76, truncated
        {44100.0, 512, 512, 44100.0, 512},
        {48000.0, 480, 100, 44100.0, 91}, // a shorter block keeps its own count
        {48000.0, 480, 480, 16000.0, 160},
        // A longer block is converted in pieces of the prepared size (185.76 + 185.76): the
        // pieces carry the fraction, so the whole block still gives trunc(371.52).
        {44100.0, 512, 1024, 16000.0, 371},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.deviceRate << " Hz, " << c.block << "-sample blocks, model " << c.modelRate);
        VocaformProcessor processor;
        OfflineProcessorRunner runner(processor, 1, 1);
        runner.prepare(c.deviceRate, c.preparedBlock);
        auto package = makePackage(rates({c.modelRate}));
        processor.setModel(package.get());

        // The processor counts the samples as it hands them to the facade.
        auto signal = sine(c.block * 20, c.deviceRate, 200.0, 0.3f);
        runner.process(signal, {c.block});
        EXPECT_EQ(processor.getLastEngineBlockSamples(), c.engineSamples);
        EXPECT_EQ(VocaformProcessor::conversionSamplesFor(c.block, c.deviceRate, c.modelRate),
                  c.engineSamples);
        for (int i = 0; i < signal.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(signal.getSample(0, i)));
    }
}

TEST(VocaformProcessor, ZeroDifferenceModelGivesTheVoiceBackDelayedByTheEngineLatency)
{
    VocaformProcessor processor;
    OfflineProcessorRunner runner(processor, 1, 1);
    runner.prepare(44100.0, 256);
    auto package = makePackage(rates({44100.0}, true));
    processor.setModel(package.get());
    const auto latency = processor.getEngineLatencySamples();
    EXPECT_EQ(latency, 2141) << "gate, one block, pipeline and limiter at 44100 Hz";

    const auto input = sine(44100, 44100.0, 220.0, 0.3f);
    auto output = input;
    runner.process(output);

    // After the silent start, the output follows the input 2141 samples late, plus two samples
    // for each of the two resampling passes.
    const int delay = static_cast<int>(latency) + 4;
    double error = 0.0, level = 0.0;
    for (int i = 22050; i < 44100; ++i)
    {
        const double expected = input.getSample(0, i - delay);
        error = std::max(error, std::abs(output.getSample(0, i) - expected));
        level = std::max(level, std::abs(static_cast<double>(output.getSample(0, i))));
    }
    EXPECT_NEAR(level, 0.3, 0.03);
    EXPECT_LT(error, 0.01);
    EXPECT_EQ(output.getMagnitude(0, 0, 2000), 0.0f) << "silent while the engine settles";
}

TEST(VocaformProcessor, AModelTheFacadeCannotUseLeavesTheVoiceUnconverted)
{
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<Pupack>()> make;
    };
    const std::vector<Case> cases = {
        {"data the engine refuses", [] { return makeRefusedPackage(); }},
        {"no delta window",
         []
         {
             auto o = rates({44100.0});
             o.withWindows = false;
             return makePackage(o);
         }},
        {"only a rate the device cannot use", [] { return makePackage(rates({48000.0})); }},
        {"not a package",
         []
         {
             static const char text[] = "not a tar archive";
             return std::make_unique<Pupack>(text, sizeof text);
         }},
        {"no model", [] { return std::unique_ptr<Pupack>(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        VocaformProcessor processor;
        OfflineProcessorRunner runner(processor, 1, 1);
        runner.prepare(44100.0, 512);
        auto package = c.make();
        processor.setModel(package.get());

        const auto input = sine(8192, 44100.0, 300.0, 0.4f);
        auto output = input;
        runner.process(output);
        // At 44100 Hz on a 44100-Hz device both resampling passes give the samples back, each
        // pass two samples late (the interpolator's own latency).
        const int passDelay = 4;
        EXPECT_EQ(output.getMagnitude(0, 0, passDelay), 0.0f);
        for (int i = passDelay; i < output.getNumSamples(); ++i)
            ASSERT_NEAR(output.getSample(0, i), input.getSample(0, i - passDelay), 1e-6f) << "sample " << i;
    }
}

TEST(VocaformProcessor, ConvertingAllocatesNothingAfterWarmUp)
{
    if (!testing_support::AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is not available in this build";

    struct Case
    {
        double deviceRate;
        int block;
        double modelRate;
    };
    for (const auto& c :
         std::vector<Case>{{48000.0, 480, 44100.0}, {44100.0, 512, 16000.0}, {48000.0, 128, 16000.0}})
    {
        SCOPED_TRACE(testing::Message() << c.deviceRate << "/" << c.block << ", model " << c.modelRate);
        VocaformProcessor processor;
        OfflineProcessorRunner runner(processor, 1, 1);
        runner.prepare(c.deviceRate, c.block);
        auto package = makePackage(rates({c.modelRate}));
        processor.setModel(package.get());

        auto warmUp = sine(c.block * 50, c.deviceRate, 180.0, 0.3f);
        runner.process(warmUp);
        auto signal = sine(c.block * 400, c.deviceRate, 180.0, 0.3f);
        // Shorter blocks and a changed coefficient on the way.
        const std::vector<int> blocks = {c.block, c.block / 2, c.block};
        processor.getParameters()[VocaformProcessor::gvCoefficientIndex]->setValue(0.4f);
        testing_support::AllocationCounter counter;
        runner.process(signal, blocks);
        EXPECT_EQ(counter.allocations(), 0);
    }
}

namespace
{
/** How a block of the swap test came out. */
enum class BlockKind
{
    raw,       // as it went in: the block met a swap, which holds the lock
    passed,    // the voice through both resampling passes without a model (four samples late)
    silent,    // a freshly prepared engine filling its delay
    converted, // a zero-difference model's output at its known delay (possibly its first block)
    garbage
};

/** The voice of the swap test: a tone of four whole cycles per 512-sample block at 44100 Hz, so
    that every block is the same and each way a block may come out is known exactly. */
constexpr int swapBlock = 512;
constexpr double swapToneHz = 44100.0 / 128.0;
constexpr double swapToneAmplitude = 0.3;

double swapTone(double position)
{
    return swapToneAmplitude * std::sin(juce::MathConstants<double>::twoPi * swapToneHz * position / 44100.0);
}

/** Sorts one output block. `delays` are the zero-difference models' delays in device samples. */
BlockKind classify(const juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& source,
                   const std::vector<double>& delays)
{
    const float* out = block.getReadPointer(0);
    const float* in = source.getReadPointer(0);
    const int n = swapBlock;

    if (std::equal(out, out + n, in))
        return BlockKind::raw;

    // Both passes two samples late; right after a swap reset them, the first four samples are the
    // interpolators' silent history.
    bool passed = true;
    for (int i = 0; i < n && passed; ++i)
    {
        const float late = in[(i + n - 4) % n];
        passed = out[i] == late || (i < 4 && out[i] == 0.0f);
    }
    if (passed)
        return BlockKind::passed;

    const auto firstSound = std::find_if(out, out + n, [](float v) { return v != 0.0f; });
    if (firstSound == out + n)
        return BlockKind::silent;

    // Converted: the tone at the model's delay. In the block where a fresh engine's output begins,
    // silence up to that point, and a few samples while the up-sampling interpolator picks the
    // sound up (its step response may overshoot a little); never louder than that.
    const int start = static_cast<int>(firstSound - out);
    constexpr int pickUp = 16;
    constexpr double tolerance = 1e-3;
    for (const double delay : delays)
    {
        bool matches = true;
        for (int i = start; i < n && matches; ++i)
        {
            const double expected = swapTone(i - delay);
            if (start > 0 && i < start + pickUp)
                matches = std::abs(out[i]) <= 1.25 * swapToneAmplitude;
            else
                matches = std::abs(out[i] - expected) < tolerance;
        }
        if (matches)
            return BlockKind::converted;
    }
    return BlockKind::garbage;
}
} // namespace

TEST(VocaformProcessor, ModelSwapsWhileBlocksRunNeverGiveGarbage)
{
    // One thread converts blocks as the audio thread does, another swaps models as the message
    // thread does: two zero-difference models (44100 and 16000 Hz), one the engine refuses, and
    // none. Every block must be one of the known forms; a swap must have met blocks (the lock was
    // taken while a block came), and each form must have been seen.
    VocaformProcessor processor;
    OfflineProcessorRunner runner(processor, 1, 1);
    runner.prepare(44100.0, swapBlock);

    std::vector<std::unique_ptr<Pupack>> models;
    models.push_back(makePackage(rates({44100.0}, true)));
    models.push_back(makePackage(rates({16000.0}, true)));
    models.push_back(makeRefusedPackage());
    models.push_back(nullptr);

    // The known delays: the engine's own latency at its rate, through the two resampling passes.
    std::vector<double> delays;
    for (size_t m = 0; m < 2; ++m)
    {
        processor.setModel(models[m].get());
        tessel::ModelRateAdapter adapter;
        adapter.prepare(44100.0, processor.getConversionRate(), swapBlock);
        delays.push_back(adapter.latencySamples(processor.getEngineLatencySamples(), swapBlock));
    }
    ASSERT_EQ(delays[0], 2141.0 + 4.0);

    juce::AudioBuffer<float> source(1, swapBlock);
    for (int i = 0; i < swapBlock; ++i)
        source.setSample(0, i, static_cast<float>(swapTone(i)));

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0}, rawBlocks{0}, swaps{0};
    std::thread swapper(
        [&]
        {
            // At least three rounds of the four models, and on until a swap has met a block.
            for (int i = 0; i < 12 || (rawBlocks == 0 && i < 400); ++i)
            {
                processor.setModel(models[static_cast<size_t>(i) % models.size()].get());
                ++swaps;
                // Each model runs long enough to be heard: a fresh engine is silent for 11 blocks.
                const int seen = blocks;
                for (int wait = 0; blocks < seen + 30 && wait < 5000; ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            done = true;
        });

    std::map<BlockKind, int> counts;
    std::string firstGarbage;
    while (!done)
    {
        auto block = source;
        runner.process(block);
        const auto kind = classify(block, source, delays);
        ++counts[kind];
        if (kind == BlockKind::raw)
            ++rawBlocks;
        if (kind == BlockKind::garbage && firstGarbage.empty())
            firstGarbage = "block " + std::to_string(blocks.load()) + ", after swap " +
                           std::to_string(swaps.load()) + ": " + std::to_string(block.getSample(0, 0)) +
                           ", " + std::to_string(block.getSample(0, 100)) + ", ...";
        ++blocks;
    }
    swapper.join();

    EXPECT_GE(swaps, 12);
    EXPECT_EQ(counts[BlockKind::garbage], 0) << "first: " << firstGarbage;
    EXPECT_GT(counts[BlockKind::raw], 0) << "no swap met a block";
    EXPECT_GT(counts[BlockKind::passed], 0);
    EXPECT_GT(counts[BlockKind::silent], 0);
    EXPECT_GT(counts[BlockKind::converted], 0);
}

TEST(VocaformProcessor, AskingForTheModelNeverLetsABlockPassUnconverted)
{
    // The screens ask for the model, the rate and the latency on the message thread, as often as
    // they like. The answers must not take the lock that the audio thread only tries, or a block
    // that came at that moment would pass unconverted.
    VocaformProcessor processor;
    OfflineProcessorRunner runner(processor, 1, 1);
    runner.prepare(44100.0, swapBlock);
    auto model = makePackage(rates({44100.0}, true));
    processor.setModel(model.get());
    const std::vector<double> delay = {static_cast<double>(processor.getEngineLatencySamples()) + 4.0};

    juce::AudioBuffer<float> source(1, swapBlock);
    for (int i = 0; i < swapBlock; ++i)
        source.setSample(0, i, static_cast<float>(swapTone(i)));
    for (int i = 0; i < 12; ++i) // past the engine's silent start
    {
        auto block = source;
        runner.process(block);
    }

    std::atomic<bool> stop{false};
    std::atomic<long> answers{0};
    std::thread asking(
        [&]
        {
            while (!stop)
            {
                const bool right = processor.getModel() == model.get() &&
                                   processor.getConversionRate() == 44100.0 &&
                                   processor.getEngineLatencySamples() == 2141;
                answers += right ? 1 : 0;
            }
        });
    int converted = 0;
    const int blocks = 1000;
    for (int i = 0; i < blocks; ++i)
    {
        auto block = source;
        runner.process(block);
        converted += classify(block, source, delay) == BlockKind::converted ? 1 : 0;
    }
    stop = true;
    asking.join();
    EXPECT_GT(answers, 1000);
    EXPECT_EQ(converted, blocks);
}
