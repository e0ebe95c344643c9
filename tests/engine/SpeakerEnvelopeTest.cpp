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

/** Talk: in every 100 ms, 80 ms of the voice and a 20 ms gap where the room is heard, its level
    moving by up to 3 dB from frame to frame as a fan's or a street's does. */
void talk(zo::SpeakerEnvelopeTracker& tracker, const std::vector<double>& voice, double voiceDb,
          const std::vector<double>& room, double roomDb, double seconds)
{
    constexpr double roomWobbleDb[] = {0.0, 3.0, -3.0, 1.5};
    for (int f = 0; f < static_cast<int>(seconds * perSecond); ++f)
    {
        if (f % 20 < 16)
            tracker.hear(voice.data(), voiceDb);
        else
            tracker.hear(room.data(), roomDb + roomWobbleDb[f % 4]);
    }
}

/** The room alone, as it is heard while the speaker says nothing. */
void pause(zo::SpeakerEnvelopeTracker& tracker, const std::vector<double>& room, double roomDb,
           double seconds)
{
    for (int f = 0; f < static_cast<int>(seconds * perSecond); ++f)
        tracker.hear(room.data(), roomDb + (f % 2 == 0 ? 3.0 : -3.0));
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
// followed within a minute and a half, and a voice that stops is not replaced by a quiet room.
TEST(SpeakerEnvelope, FollowsAVoiceThatGetsQuieterButNotTheRoom)
{
    zo::SpeakerEnvelopeTracker tracker(order, frameSeconds);
    const std::vector<double> voice = {1.0, 0.0, 0.0, 0.0};
    const std::vector<double> room = {-1.0, 0.0, 0.0, 0.0};
    pause(tracker, room, -78.0, 0.1);
    talk(tracker, voice, -15.0, room, -78.0, 5.0);
    const auto counted = tracker.countedFrames();
    EXPECT_EQ(counted, 800);
    pause(tracker, room, -55.0, 8.0); // a louder moment of the room between two sentences
    EXPECT_EQ(tracker.countedFrames(), counted);
    talk(tracker, voice, -55.0, room, -78.0, 90.0);
    EXPECT_GT(tracker.countedFrames(), counted + 1000);
    EXPECT_NEAR(tracker.mean()[0], 1.0, 1e-12);
}

// A noisy room, 22 dB below the voice (within the 30 dB of the loudest that may still be a quiet
// syllable), is heard in every gap between words and through a two-minute pause; it never counts,
// and the voice counts again when it comes back. A steady sound at one level, which has nothing
// quieter around it, does not count either.
TEST(SpeakerEnvelope, ANoisyRoomNeverCountsHoweverLongThePause)
{
    zo::SpeakerEnvelopeTracker tracker(order, frameSeconds);
    const std::vector<double> voice = {1.0, -0.5, 0.25, 0.0};
    const std::vector<double> room = {-3.0, 2.0, 1.0, 4.0};
    pause(tracker, room, -42.0, 0.1);
    talk(tracker, voice, -20.0, room, -42.0, 10.0);
    const auto counted = tracker.countedFrames();
    EXPECT_EQ(counted, 1600);
    pause(tracker, room, -42.0, 120.0);
    EXPECT_EQ(tracker.countedFrames(), counted);
    talk(tracker, voice, -20.0, room, -42.0, 1.0);
    EXPECT_GT(tracker.countedFrames(), counted + 150);
    for (int i = 0; i < order; ++i)
        EXPECT_NEAR(tracker.mean()[i], voice[i], 1e-12) << i;

    zo::SpeakerEnvelopeTracker steady(order, frameSeconds);
    hearFor(steady, room, -30.0, 20.0);
    EXPECT_EQ(steady.countedFrames(), 0);
}

// After its memory the mean forgets the oldest speech: a new speaker at the same microphone
// replaces the last one within a minute or so. Training's unbounded memory averages everything.
TEST(SpeakerEnvelope, ForgetsAfterItsMemoryUnlessUnbounded)
{
    const std::vector<double> first = {1.0, 1.0, 1.0, 1.0};
    const std::vector<double> second = {-1.0, 0.0, 0.0, 0.0};
    zo::SpeakerEnvelopeTracker live(order, frameSeconds);
    zo::SpeakerEnvelopeTracker training(order, frameSeconds, zo::SpeakerEnvelopeTracker::unboundedMemory);
    const std::vector<double> room = {0.0, 0.0, 0.0, 0.0};
    for (auto* tracker : {&live, &training})
    {
        // 75 s of talk each, 60 s of it voice.
        pause(*tracker, room, -60.0, 0.1);
        talk(*tracker, first, -20.0, room, -60.0, 75.0);
        talk(*tracker, second, -20.0, room, -60.0, 75.0);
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
