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
#include <functional>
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
        {"no model", {}, 44100.0, true},          {"44100 only", {44100.0}, 44100.0, true},
        {"16000 only", {16000.0}, 16000.0, true}, {"16000 and 44100", {16000.0, 44100.0}, 16000.0, true},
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

// The facade receives the model samples each block's share of the stream reaches: a whole count
// per block whose rounding is carried to the next, so that the engine runs at exactly its rate
// (a truncated count per block would run a 16000-Hz model at 15750 Hz on 128-sample blocks at
// 48000 Hz).
TEST(VocaformProcessor, SamplesPerBlockAtTheModelRate)
{
    struct Case
    {
        double deviceRate;
        int preparedBlock, block;
        double modelRate;
    };
    const std::vector<Case> cases = {
        {48000.0, 480, 480, 44100.0},  {44100.0, 512, 512, 16000.0}, {44100.0, 512, 512, 44100.0},
        {48000.0, 480, 100, 44100.0},  {48000.0, 480, 480, 16000.0}, {48000.0, 128, 128, 16000.0},
        {48000.0, 64, 64, 16000.0},    {44100.0, 256, 256, 16000.0},
        {44100.0, 512, 1024, 16000.0}, // longer than prepared: in pieces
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
        const double perBlock = c.block * c.modelRate / c.deviceRate;
        const int blocks = 2000;
        long total = 0;
        for (int b = 0; b < blocks; ++b)
        {
            auto signal = sine(c.block, c.deviceRate, 200.0, 0.3f);
            runner.process(signal, {c.block});
            const int handed = processor.getLastEngineBlockSamples();
            ASSERT_LE(std::abs(handed - perBlock), 1.0) << "block " << b;
            total += handed;
            for (int i = 0; i < signal.getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(signal.getSample(0, i)));
        }
        EXPECT_NEAR(static_cast<double>(total), blocks * perBlock, 1.0);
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
    EXPECT_EQ(latency, 1700) << "gate, one block and pipeline at 44100 Hz (the limiter adds none)";

    const auto input = sine(44100, 44100.0, 220.0, 0.3f);
    auto output = input;
    runner.process(output);

    // After the silent start, the output follows the input 1700 samples late, plus two samples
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

// A model the facade cannot use gives silence, never the voice unconverted: the user asked for a
// character. Only no model at all lets the voice through (both resampling passes give the samples
// back at 44100 Hz, each two samples late), as the chain's bypass would.
TEST(VocaformProcessor, AModelTheFacadeCannotUseGivesSilence)
{
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<Pupack>()> make;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"data the engine refuses", [] { return makeRefusedPackage(); }, false},
        {"no delta window",
         []
         {
             auto o = rates({44100.0});
             o.withWindows = false;
             return makePackage(o);
         },
         false},
        {"only a rate the device cannot use", [] { return makePackage(rates({48000.0})); }, false},
        {"not a package",
         []
         {
             static const char text[] = "not a tar archive";
             return std::make_unique<Pupack>(text, sizeof text);
         },
         false},
        {"no model", [] { return std::unique_ptr<Pupack>(); }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        VocaformProcessor processor;
        OfflineProcessorRunner runner(processor, 1, 1);
        runner.prepare(44100.0, 512);

        // Before any model the stage is silent as well.
        auto early = sine(1024, 44100.0, 300.0, 0.4f);
        runner.process(early);
        EXPECT_EQ(early.getMagnitude(0, 0, 1024), 0.0f);

        auto package = c.make();
        processor.setModel(package.get());
        EXPECT_EQ(processor.isSilencedWithoutEngine(), !c.passes);

        const auto input = sine(8192, 44100.0, 300.0, 0.4f);
        auto output = input;
        runner.process(output);
        if (!c.passes)
        {
            EXPECT_EQ(output.getMagnitude(0, 0, output.getNumSamples()), 0.0f);
            continue;
        }
        // After the silence before the model, the voice fades in over 5 ms.
        const int passDelay = 4;
        const int fadeIn = static_cast<int>(VocaformProcessor::fadeInSeconds * 44100.0);
        EXPECT_EQ(output.getMagnitude(0, 0, passDelay), 0.0f);
        for (int i = passDelay; i < output.getNumSamples(); ++i)
            if (i <= passDelay + fadeIn) // from the first sound (the sine starts at 0)
                ASSERT_LE(std::abs(output.getSample(0, i)), std::abs(input.getSample(0, i - passDelay)));
            else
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
    raw,        // as it went in: the speaker's own voice
    passed,     // the voice through both resampling passes without a model (four samples late)
    silent,     // no engine ready, or a freshly prepared engine filling its delay
    converted,  // a zero-difference model's output at its known delay, possibly fading in
    fadingOut,  // the same, faded out over the block: the old engine's last block of a swap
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

    // Both passes two samples late (after a swap reset them, the first four samples are the
    // interpolators' silent history), possibly fading in after silence or out for a swap away from
    // no model.
    const auto late = [in, n](int i) { return i < 4 ? 0.0f : in[i - 4]; };
    const auto lateInTurn = [in, n](int i) { return in[(i + n - 4) % n]; };
    for (const auto& expected : {std::function<float(int)>(late), std::function<float(int)>(lateInTurn)})
    {
        int from = n;
        while (from > 0 && out[from - 1] == expected(from - 1))
            --from;
        bool quieter = true;
        for (int i = 0; i < from && quieter; ++i)
            quieter = std::abs(out[i]) <= std::abs(expected(i)) + 1e-6f;
        if (quieter && from < n)
            return BlockKind::passed;
        bool fading = true;
        for (int i = 0; i < n && fading; ++i)
            fading = std::abs(out[i] - (1.0 - static_cast<double>(i) / n) * expected(i)) < 1e-6;
        if (fading)
            return BlockKind::passed;
    }

    if (std::all_of(out, out + n, [](float v) { return v == 0.0f; }))
        return BlockKind::silent;

    constexpr double tolerance = 1e-3;
    for (const double delay : delays)
    {
        // The old engine's last block, faded out over the block.
        bool fading = true;
        for (int i = 0; i < n && fading; ++i)
        {
            const double gain = 1.0 - static_cast<double>(i) / n;
            fading = std::abs(out[i] - gain * swapTone(i - delay)) < tolerance;
        }
        if (fading)
            return BlockKind::fadingOut;

        // Converted from some sample on; before it, silence or the fade-in of a new engine's first
        // sound, never louder than the converted voice itself.
        int from = n;
        while (from > 0 && std::abs(out[from - 1] - swapTone(from - 1 - delay)) < tolerance)
            --from;
        if (from == n)
            continue;
        bool quieter = true;
        for (int i = 0; i < from && quieter; ++i)
            quieter = std::abs(out[i]) <= std::abs(swapTone(i - delay)) + 0.02;
        if (quieter)
            return BlockKind::converted;
    }
    return BlockKind::garbage;
}
} // namespace

TEST(VocaformProcessor, ModelSwapsWhileBlocksRunNeverLetTheVoiceThrough)
{
    // One thread converts blocks as the audio thread does, another swaps models as the message
    // thread does: two zero-difference models (44100 and 16000 Hz), one the engine refuses, and
    // none. Every block must be one of the known forms, never the voice as it came in, and the
    // voice passes unconverted only while no model at all is set.
    VocaformProcessor processor;
    OfflineProcessorRunner runner(processor, 1, 1);
    runner.prepare(44100.0, swapBlock);

    std::vector<std::unique_ptr<Pupack>> models;
    models.push_back(makePackage(rates({44100.0}, true)));
    models.push_back(makePackage(rates({16000.0}, true)));
    models.push_back(makeRefusedPackage());
    models.push_back(nullptr);
    const int noModel = 3;

    // The known delays: the engine's own latency at its rate, through the two resampling passes.
    std::vector<double> delays;
    for (size_t m = 0; m < 2; ++m)
    {
        processor.setModel(models[m].get());
        tessel::ModelRateAdapter adapter;
        adapter.prepare(44100.0, processor.getConversionRate(), swapBlock);
        delays.push_back(adapter.latencySamples(processor.getEngineLatencySamples()));
    }
    ASSERT_EQ(delays[0], 1700.0 + 4.0);

    juce::AudioBuffer<float> source(1, swapBlock);
    for (int i = 0; i < swapBlock; ++i)
        source.setSample(0, i, static_cast<float>(swapTone(i)));

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0}, swaps{0};
    // The model set, or while a swap runs -1 - the model it leaves.
    std::atomic<int> settled{1};
    std::thread swapper(
        [&]
        {
            for (int i = 0; i < 16; ++i)
            {
                const int index = i % static_cast<int>(models.size());
                settled = -1 - settled;
                processor.setModel(models[static_cast<size_t>(index)].get());
                settled = index;
                ++swaps;
                // Each model runs long enough to be heard: a fresh engine is silent for 11 blocks.
                const int seen = blocks;
                for (int wait = 0; blocks < seen + 30 && wait < 5000; ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            done = true;
        });

    std::map<BlockKind, int> counts;
    int passedWithAModel = 0;
    std::string firstGarbage;
    while (!done)
    {
        const int before = settled;
        auto block = source;
        runner.process(block);
        const int after = settled;
        const auto kind = classify(block, source, delays);
        ++counts[kind];
        const auto withoutModel = [noModel](int state) { return state == noModel || state == -1 - noModel; };
        if (kind == BlockKind::passed && !withoutModel(before) && !withoutModel(after))
            ++passedWithAModel;
        if (kind == BlockKind::garbage && firstGarbage.empty())
            firstGarbage = "block " + std::to_string(blocks.load()) + ", after swap " +
                           std::to_string(swaps.load()) + ": " + std::to_string(block.getSample(0, 0)) +
                           ", " + std::to_string(block.getSample(0, 100)) + ", ...";
        ++blocks;
    }
    swapper.join();

    EXPECT_EQ(swaps, 16);
    EXPECT_EQ(counts[BlockKind::garbage], 0) << "first: " << firstGarbage;
    EXPECT_EQ(counts[BlockKind::raw], 0);
    EXPECT_EQ(passedWithAModel, 0);
    EXPECT_GT(counts[BlockKind::passed], 0);
    EXPECT_GT(counts[BlockKind::silent], 0);
    EXPECT_GT(counts[BlockKind::converted], 0);
    EXPECT_GT(counts[BlockKind::fadingOut], 0) << "a swap fades the old engine out";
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
                                   processor.getEngineLatencySamples() == 1700;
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
