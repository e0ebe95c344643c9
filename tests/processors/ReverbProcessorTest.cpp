/*
 * Tests the reverb stage's six named programs and shows that choosing one rewrites only room size,
 * damping and width, while out-of-range or repeated choices change nothing. It also runs impulses
 * through mono, stereo and four-channel layouts. Finally it compares long runs of processBlock, in
 * device-sized blocks, against a plain juce::Reverb with the same settings. That comparison checks
 * that the processor reports resting in a long silent pause unless frozen, never rests while sound
 * goes in, and differs from the plain reverb by less than one 16-bit step.
 */
#include "processors/ReverbProcessor.h"
#include "harness/OfflineProcessorRunner.h"
#include "support/JuceTestEnvironment.h"

using testing_harness::OfflineProcessorRunner;

namespace
{
// Returns the normalised value; every reverb parameter spans 0 to 1, so this equals the real
// value.
float valueOf(ReverbProcessor& reverb, int index)
{
    return reverb.getParameters()[index]->getValue();
}

// Positions in getParameters(), in the order the framework test checks them: dry level at 0
// through freeze mode at 5.
enum
{
    dry = 0,
    wet = 1,
    room = 2,
    damping = 3,
    width = 4,
    freeze = 5
};
} // namespace

TEST(ReverbProcessor, OffersSixProgramsByPosition)
{
    ReverbProcessor reverb;
    EXPECT_EQ(reverb.getNumPrograms(), 6);
    const char* names[] = {"ROOM S", "ROOM M", "HALL S", "HALL M", "HALL L", "PLATE"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(reverb.getProgramName(i), names[i]);
    // Indices outside 0..5 return an empty name rather than failing.
    EXPECT_EQ(reverb.getProgramName(6), "");
    EXPECT_EQ(reverb.getProgramName(-1), "");
    EXPECT_EQ(reverb.getCurrentProgram(), 0);
}

TEST(ReverbProcessor, ProgramsSetRoomDampingAndWidthOnly)
{
    const struct
    {
        int program;
        float room, damping, width;
    } cases[] = {{1, 0.6f, 0.1f, 0.8f},
                 {2, 0.7f, 0.3f, 0.8f},
                 {3, 0.8f, 0.3f, 1.0f},
                 {4, 0.95f, 0.3f, 1.0f},
                 {5, 0.8f, 0.0f, 1.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.program);
        ReverbProcessor reverb;
        // Wet is moved off its 0.3 default before the program change, to show that a program
        // leaves it alone; dry must stay at its default 1 and freeze at 0.
        reverb.getParameters()[wet]->setValue(0.7f);
        reverb.setCurrentProgram(c.program);
        EXPECT_EQ(reverb.getCurrentProgram(), c.program);
        EXPECT_FLOAT_EQ(valueOf(reverb, room), c.room);
        EXPECT_FLOAT_EQ(valueOf(reverb, damping), c.damping);
        EXPECT_FLOAT_EQ(valueOf(reverb, width), c.width);
        EXPECT_FLOAT_EQ(valueOf(reverb, wet), 0.7f);
        EXPECT_FLOAT_EQ(valueOf(reverb, dry), 1.0f);
        EXPECT_FLOAT_EQ(valueOf(reverb, freeze), 0.0f);
    }

    // Program 0 is "ROOM S" (0.4, 0.1, 0.5), reached from another program.
    ReverbProcessor reverb;
    // Going through program 3 first is needed because selecting program 0 while it is current
    // changes nothing, so its own values only appear after a real change.
    reverb.setCurrentProgram(3);
    reverb.setCurrentProgram(0);
    EXPECT_FLOAT_EQ(valueOf(reverb, room), 0.4f);
    EXPECT_FLOAT_EQ(valueOf(reverb, damping), 0.1f);
    EXPECT_FLOAT_EQ(valueOf(reverb, width), 0.5f);
}

TEST(ReverbProcessor, SelectingTheCurrentOrAMissingProgramChangesNoParameter)
{
    ReverbProcessor reverb;
    reverb.setCurrentProgram(0); // already current: the defaults stay
    EXPECT_FLOAT_EQ(valueOf(reverb, room), 0.5f);
    EXPECT_FLOAT_EQ(valueOf(reverb, damping), 0.3f);
    EXPECT_FLOAT_EQ(valueOf(reverb, width), 0.3f);

    // The out-of-range index is still reported as current, yet no parameter changes.
    reverb.setCurrentProgram(9);
    EXPECT_EQ(reverb.getCurrentProgram(), 9);
    EXPECT_FLOAT_EQ(valueOf(reverb, room), 0.5f);
    reverb.setCurrentProgram(-1);
    EXPECT_EQ(reverb.getCurrentProgram(), -1);
    EXPECT_FLOAT_EQ(valueOf(reverb, width), 0.3f);
}

TEST(ReverbProcessor, ProcessesStereoAndMonoAndPassesOtherChannelCounts)
{
    // An impulse: with a wet level the reverb leaves a tail long after it.
    juce::AudioBuffer<float> impulse(4, 8192);
    impulse.clear();
    for (int c = 0; c < 4; ++c)
        impulse.setSample(c, 0, 1.0f);

    for (const int channels : {1, 2, 4})
    {
        SCOPED_TRACE(channels);
        ReverbProcessor reverb;
        OfflineProcessorRunner runner(reverb, channels, channels);
        runner.prepare(44100.0, 512);
        auto output = impulse;
        runner.process(output);
        // Peak of channel 0 over samples 4000 to 7999, well after the impulse at sample 0.
        const float tail = output.getMagnitude(0, 4000, 4000);
        if (channels == 4)
        {
            // With four channels the stage passes audio through: sample 0 stays 1 and every later
            // sample stays 0 on each channel.
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(output.getMagnitude(c, 1, 8191), 0.0f);
            EXPECT_EQ(output.getSample(0, 0), 1.0f);
        }
        else
        {
            EXPECT_GT(tail, 1e-4f);
            if (channels == 2)
            {
                // In stereo the second channel must carry a tail as well.
                EXPECT_GT(output.getMagnitude(1, 4000, 4000), 1e-4f);
            }
        }

        // reset() clears the tail: silence in gives silence out.
        reverb.reset();
        juce::AudioBuffer<float> silence(4, 2048);
        silence.clear();
        runner.process(silence);
        // A leftover tail would show up here as non-zero output from silent input.
        EXPECT_EQ(silence.getMagnitude(0, 0, 2048), 0.0f);
    }
}

TEST(ReverbProcessor, RestsInSilenceOnceTheTailHasDiedAndSoundsAsBefore)
{
    // Words of a tone with pauses of digital silence, through the processor and through a plain
    // juce::Reverb with the same settings, in device-sized blocks; the largest room and no damping
    // give the longest tail, and freezing after the first word a tail that never dies.
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    struct Case
    {
        const char* name;
        float roomSize;
        bool freezesAfterFirstWord;
        bool rests;
    };
    for (const Case c : {Case{"default room", 0.5f, false, true}, Case{"largest room", 1.0f, false, true},
                         Case{"frozen", 0.5f, true, false}})
    {
        SCOPED_TRACE(c.name);
        ReverbProcessor reverb;
        // Room gets the case's normalised size and damping is set to 0; the plain reverb's wet
        // 0.3, dry 1 and width 0.3 below mirror the processor's defaults.
        reverb.getParameters()[room]->setValue(c.roomSize);
        reverb.getParameters()[damping]->setValue(0.0f);
        reverb.prepareToPlay(rate, block);
        juce::Reverb plain;
        plain.setSampleRate(rate);
        juce::Reverb::Parameters parameters;
        parameters.roomSize = c.roomSize;
        parameters.damping = 0.0f;
        parameters.wetLevel = 0.3f;
        parameters.dryLevel = 1.0f;
        parameters.width = 0.3f;
        plain.setParameters(parameters);

        // 0.3 s word, 30 s pause (the largest room takes 20 s to die away), 0.3 s word, 5 s pause.
        const auto seconds = [](double s) { return static_cast<int>(s * rate); };
        // At 48000 Hz these are 14400, 1454400 and 1708800 samples; 1708800 is exactly 6675 blocks
        // of 256, so the loop covers the whole run.
        const int wordEnd = seconds(0.3), secondWord = seconds(30.3), total = seconds(35.6);
        bool restedInFirstPause = false, restedInWord = false;
        float largestDifference = 0.0f;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer(2, block), expected(2, block);
        for (int start = 0; start + block <= total; start += block)
        {
            for (int i = 0; i < block; ++i)
            {
                const int n = start + i;
                const bool inWord = n < wordEnd || (n >= secondWord && n < secondWord + wordEnd);
                const float v = inWord ? 0.5f * std::sin(2.0f * 3.14159265f * 220.0f * float(n) / float(rate)) : 0.0f;
                buffer.setSample(0, i, v);
                buffer.setSample(1, i, 0.8f * v);
            }
            // Freeze is set once, on the first block starting at or after sample 14400 (the block
            // at 14592). The freezeMode check keeps it from being set again.
            if (c.freezesAfterFirstWord && start >= wordEnd && parameters.freezeMode == 0.0f)
            {
                reverb.getParameters()[freeze]->setValue(1.0f);
                parameters.freezeMode = 1.0f;
                plain.setParameters(parameters);
            }
            // The copy is taken after any freeze change and before processing, so both reverbs get
            // identical input and settings.
            expected.makeCopyOf(buffer);
            reverb.processBlock(buffer, midi);
            plain.processStereo(expected.getWritePointer(0), expected.getWritePointer(1), block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    largestDifference =
                        std::max(largestDifference, std::abs(buffer.getSample(ch, i) - expected.getSample(ch, i)));
            // Only blocks lying wholly between 29 s and the start of the second word count, i.e.
            // the last second of the pause.
            if (start + block <= secondWord && start > seconds(29.0))
                restedInFirstPause = restedInFirstPause || reverb.isResting();
            // Blocks starting inside the second word must never report resting while tone is going
            // in.
            if (start >= secondWord && start < secondWord + wordEnd)
                restedInWord = restedInWord || reverb.isResting();
        }
        // Resting is required in the first pause for the two unfrozen cases and forbidden for the
        // frozen one. The 2.0e-5 bound below is under one 16-bit step, 1/32768 ≈ 3.05e-5.
        EXPECT_EQ(restedInFirstPause, c.rests);
        EXPECT_FALSE(restedInWord);
        // What resting leaves out is below the last bit of 16-bit audio.
        EXPECT_LT(largestDifference, 2.0e-5f);
    }
}
