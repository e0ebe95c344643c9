// Pitch that follows the speaker: the estimate of the speaker's typical F0, and the facade's shift
// towards the target's F0 for packages that give it.

#include "engine/SpeakerPitchTracker.h"

#include "EngineFixtures.h"
#include "ToolsTestSignals.h"
#include "engine/DiagnosticQueue.h"
#include "engine/EnvelopeWarp.h"
#include "engine/PitchShifter.h"
#include "engine/Vocaform.h"
#include "models/TestPackage.h"
#include "package/Pupack.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

/** A synthetic talker: "words" of voiced sound (harmonics up to 3.5 kHz falling as 1/h, F0 with a
    3 % vibrato at 4 Hz around `f0`, 20 ms ramps) separated by silent pauses. */
struct Talker
{
    double f0;
    double rate;
    double wordSeconds = 0.3;
    double pauseSeconds = 0.15;
    double amplitude = 0.3;

    double period() const { return wordSeconds + pauseSeconds; }

    /** Whether the sample at time t (s) lies within a word. */
    bool inWord(double t) const { return std::fmod(t, period()) < wordSeconds; }

    /** `seconds` of talk, starting with a word. */
    std::vector<double> talk(double seconds) const
    {
        const auto count = static_cast<std::size_t>(seconds * rate);
        std::vector<double> x(count, 0.0);
        double phase = 0.0;
        const int harmonics = static_cast<int>(3500.0 / (f0 * 1.03));
        for (std::size_t i = 0; i < count; ++i)
        {
            const double t = static_cast<double>(i) / rate;
            const double f = f0 * (1.0 + 0.03 * std::sin(tools_test::twoPi * 4.0 * t));
            phase += tools_test::twoPi * f / rate;
            const double within = std::fmod(t, period());
            if (within >= wordSeconds)
                continue;
            const double ramp = std::min({1.0, within / 0.02, (wordSeconds - within) / 0.02});
            double v = 0.0;
            for (int h = 1; h <= harmonics; ++h)
                v += std::sin(h * phase) / h;
            x[i] = amplitude * ramp * v / 2.0;
        }
        return x;
    }

    /** Seconds of talk that hold `voiced` seconds of words. */
    double secondsFor(double voiced) const { return std::ceil(voiced / wordSeconds) * period(); }
};

std::vector<double> whiteNoise(std::size_t count, double rms, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::normal_distribution<double> normal(0.0, rms);
    std::vector<double> x(count);
    for (double& v : x)
        v = normal(generator);
    return x;
}

void feed(zo::SpeakerPitchTracker& tracker, const std::vector<double>& x, int block = 80)
{
    for (std::size_t at = 0; at < x.size(); at += static_cast<std::size_t>(block))
        tracker.process(x.data() + at, static_cast<int>(std::min<std::size_t>(block, x.size() - at)));
}

} // namespace

// Within 3 s of voiced speech the estimate lies within 5 % of the voice's F0, for low and high
// voices at both engine rates; silence and noise afterwards neither count nor move it.
TEST(SpeakerPitchTracker, SettlesOnTheVoiceAndIgnoresNoiseAndSilence)
{
    for (const double rate : {16000.0, 44100.0})
        for (const double f0 : {85.0, 130.0, 220.0, 340.0})
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, voice at " << f0 << " Hz");
            const Talker talker{f0, rate};
            zo::SpeakerPitchTracker tracker(rate);
            feed(tracker, talker.talk(talker.secondsFor(3.0)));
            ASSERT_TRUE(tracker.hasEstimate()) << tracker.countedFrames() << " frames counted";
            EXPECT_NEAR(tracker.typicalF0Hz() / f0, 1.0, 0.05);

            const std::int64_t counted = tracker.countedFrames();
            const double estimate = tracker.typicalF0Hz();
            const auto samples = static_cast<std::size_t>(4.0 * rate);
            for (const double rms : {0.1, 0.01, 0.0003})
                feed(tracker, whiteNoise(samples, rms, static_cast<std::uint32_t>(f0)));
            feed(tracker, std::vector<double>(samples, 0.0));
            EXPECT_EQ(tracker.countedFrames(), counted);
            EXPECT_EQ(tracker.typicalF0Hz(), estimate);
            EXPECT_TRUE(tracker.inPause());
        }

    // Noise and silence alone never give an estimate.
    zo::SpeakerPitchTracker tracker(16000.0);
    feed(tracker, whiteNoise(16000 * 10, 0.05, 7));
    feed(tracker, std::vector<double>(16000 * 2, 0.0));
    EXPECT_EQ(tracker.countedFrames(), 0);
    EXPECT_EQ(tracker.typicalF0Hz(), 0.0);
}

// The speaker pauses once a word has ended at least 100 ms ago, and the pause ends within 10 ms of
// the next word's start. A loud, steady background that never counts as silence still gives
// pauses, later, which end some 30 ms into the next word (a frame must be voiced for that).
TEST(SpeakerPitchTracker, PausesLieBetweenWords)
{
    const double rate = 16000.0;
    const Talker talker{150.0, rate, 0.3, 0.35};
    for (const auto& [background, lateEnd] : {std::pair{0.0, 0.01}, std::pair{0.02, 0.04}})
    {
        SCOPED_TRACE(background);
        auto x = talker.talk(6.0);
        const auto noise = whiteNoise(x.size(), background, 3);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] += noise[i];
        zo::SpeakerPitchTracker tracker(rate);
        int pausedBlocks = 0;
        for (std::size_t at = 0; at + 80 <= x.size(); at += 80)
        {
            tracker.process(x.data() + at, 80);
            const double end = static_cast<double>(at + 80) / rate;
            if (tracker.inPause())
            {
                ++pausedBlocks;
                // The last 100 ms held no word, but for the start of one that has not ended the
                // pause yet.
                for (double t = end - 0.1; t < end - lateEnd; t += 0.001)
                    ASSERT_FALSE(talker.inWord(t)) << "a pause reported within a word at " << end << " s";
            }
        }
        EXPECT_GT(pausedBlocks, 0);
    }
}

namespace
{

std::unique_ptr<Pupack> followingPackage(double rate, double pitch, double targetF0,
                                         double narratorWarp = 0.0)
{
    test_models::TestPackageOptions options;
    options.rates = {rate};
    options.pitch = pitch;
    options.targetF0 = targetF0;
    options.narratorWarp = narratorWarp;
    options.zeroDifference = true; // the engine passes the voice as it is shifted
    const auto bytes = test_models::testPackageBytes(options);
    return std::make_unique<Pupack>(bytes.data(), bytes.size());
}

std::unique_ptr<Vocaform> prepared(Pupack& package, double rate)
{
    auto facade = std::make_unique<Vocaform>();
    facade->setPupack(&package);
    facade->setSampleRate(rate);
    facade->setParameter(Vocaform::ParamNoiseGateEnabled, false);
    facade->setParameter(Vocaform::ParamLimiterEnabled, false);
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ(facade->prepare(), 0);
    GetCapturedStderr();
    GetCapturedStdout();
    return facade;
}

/** F0 of the voice in x over [start, start + 40 ms), by autocorrelation. */
double f0At(const std::vector<double>& x, double rate, std::size_t start)
{
    const auto length = static_cast<std::size_t>(0.04 * rate);
    return rate / tools_test::periodByAutocorrelation(x, start, length, static_cast<int>(rate / 500.0),
                                                      static_cast<int>(rate / 60.0));
}

} // namespace

// A package that gives the target's F0 shifts by its "pitch" until the speaker has been heard,
// then by target / speaker, reached in steps of at most two semitones, one per pause, never within
// a word; the voice comes out at the target's F0. Ratios beyond 0.5 .. 2 run two stages.
TEST(Vocaform, PitchFollowsTheSpeakerBetweenWords)
{
    struct Case
    {
        double rate;
        double speaker;
        double target;
        double pitch; ///< the package's, for a speaker it has not heard
    };
    for (const Case c : {Case{16000.0, 100.0, 200.0, 1.5}, Case{16000.0, 95.0, 235.0, 2.0},
                         Case{44100.0, 240.0, 110.0, 0.5}, Case{16000.0, 180.0, 190.0, 1.0}})
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz: speaker " << c.speaker << " Hz, target " << c.target
                                        << " Hz, pitch " << c.pitch);
        auto package = followingPackage(c.rate, c.pitch, c.target);
        ASSERT_EQ(package->targetF0(), c.target);
        auto facade = prepared(*package, c.rate);
        ASSERT_TRUE(facade->followsSpeakerPitch());
        EXPECT_EQ(facade->pitchRatioInUse(), c.pitch);

        const Talker talker{c.speaker, c.rate};
        auto x = talker.talk(12.0);
        const auto block = static_cast<std::size_t>(facade->blockSize());
        double ratio = c.pitch;
        int changes = 0;
        CaptureStdout();
        for (std::size_t at = 0; at + block <= x.size(); at += block)
        {
            facade->process(x.data() + at, static_cast<std::int32_t>(block));
            const double now = facade->pitchRatioInUse();
            if (now == ratio)
                continue;
            ++changes;
            const double end = static_cast<double>(at + block) / c.rate;
            for (double t = end - 0.1; t < end; t += 0.005)
                ASSERT_FALSE(talker.inWord(t)) << "the ratio changed within a word at " << end << " s";
            EXPECT_LE(std::fabs(std::log2(now / ratio)) * 12.0, 2.0 + 1e-9);
            ratio = now;
        }
        DiagnosticQueue::flush();
        GetCapturedStdout();
        EXPECT_GT(changes, 0);
        EXPECT_NEAR(facade->speakerF0Hz() / c.speaker, 1.0, 0.05);
        const double expected = c.target / facade->speakerF0Hz();
        EXPECT_NEAR(facade->pitchRatioInUse() / expected, 1.0, 0.011);

        // The last word, as it comes out (a word ends 0.3 s into each 0.45 s; the output is late by
        // the latency).
        const double lastWord = std::floor(12.0 / talker.period() - 1.0) * talker.period();
        const auto start =
            static_cast<std::size_t>((lastWord + 0.1) * c.rate) + static_cast<std::size_t>(facade->latencySamples());
        EXPECT_NEAR(f0At(x, c.rate, start) / c.target, 1.0, 0.04);
    }
}

// What the engine has heard carries over to the next model: it starts at the followed ratio.
// Noise and silence alone leave the package's "pitch" in place.
TEST(Vocaform, TheNextModelStartsFromTheSpeakerHeardSoFar)
{
    const double rate = 16000.0;
    auto first = followingPackage(rate, 1.5, 200.0);
    auto second = followingPackage(rate, 1.5, 240.0);
    auto facade = prepared(*first, rate);
    const Talker talker{120.0, rate};
    auto x = talker.talk(talker.secondsFor(2.0));
    CaptureStdout();
    facade->process(x.data(), static_cast<std::int32_t>(x.size()));
    GetCapturedStdout();
    const double heard = facade->speakerF0Hz();
    ASSERT_GT(heard, 0.0);

    facade->setPupack(second.get());
    CaptureStdout();
    CaptureStderr();
    ASSERT_EQ(facade->prepare(), 0);
    GetCapturedStderr();
    GetCapturedStdout();
    EXPECT_DOUBLE_EQ(facade->pitchRatioInUse(), 240.0 / heard);

    auto fresh = prepared(*second, rate);
    auto noise = whiteNoise(static_cast<std::size_t>(5 * rate), 0.05, 11);
    noise.resize(noise.size() + static_cast<std::size_t>(2 * rate), 0.0);
    CaptureStdout();
    fresh->process(noise.data(), static_cast<std::int32_t>(noise.size()));
    GetCapturedStdout();
    EXPECT_EQ(fresh->speakerF0Hz(), 0.0);
    EXPECT_EQ(fresh->pitchRatioInUse(), 1.5);
}

// A package whose narrators' envelopes were warped back from their transposition has the engine
// warp the speaker's by the same rule from the ratio in use: none while the speaker is unheard,
// then moving with the ratio, in the same pauses. Without the key, or without "targetF0", nothing
// is warped.
TEST(Vocaform, TheEnvelopeWarpFollowsTheRatio)
{
    const double rate = 16000.0;
    struct Case
    {
        double speaker, target, pitch, narratorWarp;
        bool followed;
    };
    for (const Case c : {Case{100.0, 200.0, 1.5, 0.3, true}, Case{150.0, 110.0, 0.5, 0.5, true},
                         Case{100.0, 200.0, 1.5, 0.0, true}, Case{100.0, 0.0, 1.5, 0.3, false}})
    {
        SCOPED_TRACE(testing::Message() << "speaker " << c.speaker << " Hz, target " << c.target
                                        << " Hz, pitch " << c.pitch << ", narratorWarp " << c.narratorWarp);
        auto package = followingPackage(rate, c.pitch, c.target, c.narratorWarp);
        auto facade = prepared(*package, rate);
        EXPECT_EQ(facade->envelopeWarpInUse(), 0.0);
        auto x = Talker{c.speaker, rate}.talk(8.0);
        const auto block = static_cast<std::size_t>(facade->blockSize());
        int changes = 0;
        int mismatches = 0;
        double ratio = facade->pitchRatioInUse();
        CaptureStdout();
        for (std::size_t at = 0; at + block <= x.size(); at += block)
        {
            facade->process(x.data() + at, static_cast<std::int32_t>(block));
            const double now = facade->pitchRatioInUse();
            const double expected =
                c.followed ? zo::EnvelopeWarp::warpForPitch(c.narratorWarp, c.pitch, now) : 0.0;
            mismatches += std::fabs(facade->envelopeWarpInUse() - expected) > 1e-12;
            changes += now != ratio;
            ratio = now;
        }
        DiagnosticQueue::flush();
        GetCapturedStdout();
        EXPECT_EQ(mismatches, 0) << "blocks whose warp is not the rule at the ratio in use";
        if (c.followed)
        {
            EXPECT_GT(changes, 0);
        }
        if (c.followed && c.narratorWarp > 0.0)
        {
            EXPECT_GT(std::fabs(facade->envelopeWarpInUse()), 0.04);
        }
    }
}

// Following the speaker, ratio changes, stage switches and the envelope's warp included,
// allocates nothing.
TEST(Vocaform, FollowingThePitchAllocatesNothing)
{
    if (!testing_support::AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is not available in this build";
    const double rate = 16000.0;
    auto package = followingPackage(rate, 1.0, 210.0, 0.3);
    auto facade = prepared(*package, rate);
    // A speaker at 140 Hz (one stage), then one at 90 Hz (two stages).
    auto x = Talker{140.0, rate}.talk(6.0);
    const auto low = Talker{90.0, rate}.talk(12.0);
    x.insert(x.end(), low.begin(), low.end());
    std::int64_t allocations = 0;
    CaptureStdout();
    {
        testing_support::AllocationCounter counter;
        for (std::size_t at = 0; at + 256 <= x.size(); at += 256)
            facade->process(x.data() + at, 256);
        allocations = counter.allocations();
    }
    DiagnosticQueue::flush();
    GetCapturedStdout();
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(facade->pitchRatioInUse(), 2.0);
}
