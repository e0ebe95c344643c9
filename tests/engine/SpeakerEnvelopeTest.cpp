// The speaker's average envelope, which a model trained on narrators moved to their common one
// uses to move a voice it never heard there too.

#include "engine/SpeakerEnvelopeTracker.h"

#include "engine/EngineError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double frameSeconds = 0.005;
constexpr int order = 4;

/** Frames per second of speech. */
constexpr int perSecond = 200;

void hearFor(zo::SpeakerEnvelopeTracker& tracker, const std::vector<double>& envelope, double levelDb,
             double seconds)
{
    for (int f = 0; f < static_cast<int>(seconds * perSecond); ++f)
        tracker.hear(envelope.data(), levelDb);
}
} // namespace

// Speech is averaged; silence, a quiet background, a frame far below the voice and a frame that
// is not a number never count, and the weight rises with the speech heard.
TEST(SpeakerEnvelope, AveragesSpeechAndNothingElse)
{
    zo::SpeakerEnvelopeTracker tracker(order, frameSeconds);
    const std::vector<double> voice = {1.0, -0.5, 0.25, 0.0};
    const std::vector<double> other = {-3.0, 2.0, 1.0, 4.0};
    const std::vector<double> broken = {NAN, 0.0, 0.0, 0.0};
    EXPECT_EQ(tracker.weight(), 0.0);

    hearFor(tracker, other, -200.0, 5.0); // digital silence
    hearFor(tracker, other, -75.0, 5.0);  // below the floor
    EXPECT_EQ(tracker.countedFrames(), 0);

    hearFor(tracker, voice, -20.0, 1.0);
    EXPECT_NEAR(tracker.weight(), 0.5, 1e-9);
    const struct
    {
        const std::vector<double>* envelope;
        double levelDb;
        bool counts;
    } cases[] = {
        {&other, -55.0, false},  // 35 dB below the voice: breath, the room
        {&broken, -20.0, false}, // an analysis that is not a number
        {&voice, -45.0, true},   // a quiet syllable
        {&voice, -10.0, true},   // louder than before
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.levelDb);
        EXPECT_EQ(tracker.hear(c.envelope->data(), c.levelDb), c.counts);
    }
    hearFor(tracker, voice, -20.0, 1.5);
    EXPECT_EQ(tracker.weight(), 1.0);
    for (int i = 0; i < order; ++i)
        EXPECT_NEAR(tracker.mean()[i], voice[i], 1e-12) << i;

    tracker.reset();
    EXPECT_EQ(tracker.countedFrames(), 0);
    EXPECT_EQ(tracker.weight(), 0.0);
}

// The loudest level falls slowly: a speaker who moves away from the microphone by 40 dB is
// followed within a minute and a half, and a voice that stops is not replaced by the room within
// the pauses of a conversation.
TEST(SpeakerEnvelope, FollowsAVoiceThatGetsQuieterButNotTheRoom)
{
    zo::SpeakerEnvelopeTracker tracker(order, frameSeconds);
    const std::vector<double> voice = {1.0, 0.0, 0.0, 0.0};
    const std::vector<double> room = {-1.0, 0.0, 0.0, 0.0};
    hearFor(tracker, voice, -15.0, 5.0);
    const auto counted = tracker.countedFrames();
    hearFor(tracker, room, -52.0, 8.0); // 8 s of room between two sentences
    EXPECT_EQ(tracker.countedFrames(), counted);
    hearFor(tracker, voice, -55.0, 90.0);
    EXPECT_GT(tracker.countedFrames(), counted + 1000);
}

// After its memory the mean forgets the oldest speech: a new speaker at the same microphone
// replaces the last one within a minute or so. Training's unbounded memory averages everything.
TEST(SpeakerEnvelope, ForgetsAfterItsMemoryUnlessUnbounded)
{
    const std::vector<double> first = {1.0, 1.0, 1.0, 1.0};
    const std::vector<double> second = {-1.0, 0.0, 0.0, 0.0};
    zo::SpeakerEnvelopeTracker live(order, frameSeconds);
    zo::SpeakerEnvelopeTracker training(order, frameSeconds, zo::SpeakerEnvelopeTracker::unboundedMemory);
    for (auto* tracker : {&live, &training})
    {
        hearFor(*tracker, first, -20.0, 60.0);
        hearFor(*tracker, second, -20.0, 60.0);
    }
    // Two memories of the second speaker leave e^-2 of the first.
    EXPECT_NEAR(live.mean()[0], -1.0 + 2.0 * std::exp(-2.0), 0.01);
    EXPECT_NEAR(training.mean()[0], 0.0, 1e-9);
    EXPECT_NEAR(training.mean()[1], 0.5, 1e-9);
}

TEST(SpeakerEnvelope, RefusesSettingsOutOfRange)
{
    EXPECT_THROW(zo::SpeakerEnvelopeTracker(0, frameSeconds), EngineError);
    EXPECT_THROW(zo::SpeakerEnvelopeTracker(order, 0.0), EngineError);
    EXPECT_THROW(zo::SpeakerEnvelopeTracker(order, NAN), EngineError);
    EXPECT_THROW(zo::SpeakerEnvelopeTracker(order, frameSeconds, 0.0), EngineError);
}
