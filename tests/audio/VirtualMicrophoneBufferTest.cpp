// The buffer between the device callback and PipeWire's data thread, driven on simulated clocks:
// the device writes blocks of B frames every B / rate seconds, PipeWire reads quanta of Q frames
// every Q / rate seconds, at any phase between the two. Every frame written carries its own index,
// so the frames read tell exactly how late each one left: the delay must be constant and one
// quantum plus one block, through the stalls of either side and the wake-up jitter of both.

#include "audio/VirtualMicrophoneBuffer.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using tessel::VirtualMicrophoneBuffer;

namespace
{
constexpr double rate = 48000.0;

std::int64_t nanosecondsAt(double seconds)
{
    return 1 + static_cast<std::int64_t>(std::llround(seconds * 1.0e9));
}

/** Both sides of the buffer on one simulated timeline. Frame n of the mix is the value n + 1 on
    the left and -(n + 1) on the right (0 is silence); the device plays frame j of a block written
    at t from t + j / rate on, PipeWire frame i of a quantum read at t from t + i / rate on. */
struct Simulation
{
    /** `writeLateness` and `readLateness`: each callback of that side runs up to this share of
        its period after its due time (uniformly at random), as threads that wake up late do. */
    Simulation(int blockFrames, int quantumFrames, double readerPhase, double writeLateness = 0.0,
               double readLateness = 0.0)
        : block(blockFrames), quantum(quantumFrames), phase(readerPhase), writeJitter(writeLateness),
          readJitter(readLateness)
    {
        buffer.setSampleRate(rate);
        buffer.setAccepting(true);
    }

    /** Runs until `seconds`; the device skips the blocks due in [stallFrom, stallTo) (their
        content is lost, as in an xrun), PipeWire the cycles due in [skipFrom, skipTo). */
    void run(double seconds, double stallFrom = -1, double stallTo = -1, double skipFrom = -1, double skipTo = -1)
    {
        run(seconds, Late{}, stallFrom, stallTo, skipFrom, skipTo);
    }

    /** The device's blocks due in [from, to) run only at `to`, one after the other: nothing is
        lost, the device catches up (a server whose own thread woke up late). */
    struct Late
    {
        double from = -1, to = -1;
    };

    void run(double seconds, Late late, double stallFrom = -1, double stallTo = -1, double skipFrom = -1,
             double skipTo = -1)
    {
        std::vector<float> left(static_cast<size_t>(block)), right(left.size());
        std::vector<float> out(2 * static_cast<size_t>(quantum));
        double writeLate = 0.0, readLate = 0.0;
        for (;;)
        {
            // Due times: the device plays a block from its due time on, PipeWire a quantum from its
            // cycle's. The threads run a little after them and take the time when they run.
            const double writeAt = static_cast<double>(writes) * block / rate;
            const double readAt = (static_cast<double>(reads) + phase) * quantum / rate;
            if (std::min(writeAt, readAt) >= seconds)
                return;
            const double writeRunsAt = writeAt >= late.from && writeAt < late.to ? late.to : writeAt + writeLate;
            if (writeRunsAt <= readAt + readLate)
            {
                ++writes;
                if (writeAt >= stallFrom && writeAt < stallTo)
                    continue;
                for (int j = 0; j < block; ++j)
                {
                    writtenAt[next] = writeAt + static_cast<double>(j) / rate;
                    left[static_cast<size_t>(j)] = static_cast<float>(next + 1);
                    right[static_cast<size_t>(j)] = -static_cast<float>(next + 1);
                    ++next;
                }
                buffer.write(left.data(), right.data(), block, nanosecondsAt(writeRunsAt));
                writeLate = random.nextDouble() * writeJitter * block / rate;
            }
            else
            {
                ++reads;
                if (readAt >= skipFrom && readAt < skipTo)
                    continue;
                buffer.read(out.data(), quantum, nanosecondsAt(readAt + readLate));
                readLate = random.nextDouble() * readJitter * quantum / rate;
                for (int i = 0; i < quantum; ++i)
                {
                    const float l = out[2 * static_cast<size_t>(i)];
                    const float r = out[2 * static_cast<size_t>(i) + 1];
                    if (l == 0.0f)
                    {
                        ++silentFrames;
                        continue;
                    }
                    ASSERT_EQ(r, -l) << "the channels stay together";
                    const auto index = static_cast<long>(l) - 1;
                    ASSERT_GT(index, lastIndex) << "frames leave in order";
                    lastIndex = index;
                    delays.push_back(readAt + static_cast<double>(i) / rate - writtenAt.at(index));
                    readTimes.push_back(readAt);
                }
            }
        }
    }

    /** When the first read at or after `from` that played sound ran. */
    double firstSoundFrom(double from) const
    {
        for (const double t : readTimes)
            if (t >= from)
                return t;
        return 1e9;
    }

    double minDelay(double from = 0) const { return extreme(from, true); }
    double maxDelay(double from = 0) const { return extreme(from, false); }

    double extreme(double from, bool least) const
    {
        double result = least ? 1e9 : -1e9;
        for (size_t k = 0; k < delays.size(); ++k)
            if (readTimes[k] >= from)
                result = least ? std::min(result, delays[k]) : std::max(result, delays[k]);
        return result;
    }

    int block, quantum;
    double phase, writeJitter, readJitter;
    juce::Random random{42};
    VirtualMicrophoneBuffer buffer;
    long writes = 0, reads = 0, next = 0, lastIndex = -1;
    std::map<long, double> writtenAt;
    std::vector<double> delays, readTimes;
    long silentFrames = 0;
};

constexpr double oneFrame = 1.0 / rate;
} // namespace

TEST(VirtualMicrophoneBuffer, TheDelayIsConstantAndAtMostOneQuantumPlusOneBlock)
{
    const struct
    {
        int block, quantum;
        double phase;
    } cases[] = {
        {256, 256, 0.0},   {256, 256, 0.5},  {256, 256, 0.99}, {256, 1024, 0.3}, {256, 1024, 0.9},
        {1024, 256, 0.4},  {480, 1024, 0.1}, {441, 1024, 0.7}, {128, 2048, 0.5}, {64, 64, 0.25},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "block " << c.block << ", quantum " << c.quantum << ", phase " << c.phase);
        Simulation s(c.block, c.quantum, c.phase);
        s.run(3.0);
        ASSERT_FALSE(s.delays.empty());
        EXPECT_LT(s.maxDelay() - s.minDelay(), oneFrame / 100) << "constant";
        // One quantum plus one block, to the frame the start was rounded to.
        EXPECT_LE(s.maxDelay(), (c.quantum + c.block) * oneFrame + oneFrame / 100);
        EXPECT_GT(s.minDelay(), (c.quantum + c.block - 1) * oneFrame);

        const auto figures = s.buffer.getStatistics();
        EXPECT_EQ(figures.underflows, 0u);
        EXPECT_EQ(figures.overflows, 0u);
        // Its own measurement, of the first frame of each read, is the same delay.
        EXPECT_NEAR(static_cast<double>(figures.minDelayMicroseconds), s.minDelay() * 1e6, 1.0);
        EXPECT_NEAR(static_cast<double>(figures.maxDelayMicroseconds), s.maxDelay() * 1e6, 1.0);
        EXPECT_EQ(figures.quantumFrames, c.quantum);
        EXPECT_EQ(figures.blockFrames, c.block);
    }
}

TEST(VirtualMicrophoneBuffer, ThreadsThatWakeUpLateCauseNoUnderflow)
{
    // The device's callback up to 0.9 of a block late, PipeWire's up to half a quantum late: every
    // block still arrives before it is needed, and the delay of the sound stays what it was.
    for (const double phase : {0.0, 0.3, 0.6, 0.95})
    {
        SCOPED_TRACE(phase);
        Simulation s(256, 235, phase, 0.9, 0.5);
        s.run(5.0);
        const auto figures = s.buffer.getStatistics();
        EXPECT_EQ(figures.underflows, 0u);
        EXPECT_EQ(figures.overflows, 0u);
        EXPECT_LT(s.maxDelay() - s.minDelay(), oneFrame / 100) << "constant";
        EXPECT_LE(s.maxDelay(), (235 + 256 + 0.9 * 256) * oneFrame) << "a start late by its jitter at most";
    }
}

TEST(VirtualMicrophoneBuffer, StallsOfEitherSideAreCountedOnceAndTheDelayComesBack)
{
    const struct
    {
        const char* what;
        double stallFrom, stallTo, skipFrom, skipTo;
        std::uint64_t underflows, overflows;
    } cases[] = {
        // The device loses 50 ms of blocks (an xrun): one underflow, silence, then the same delay.
        {"device stall", 1.0, 1.05, -1, -1, 1, 0},
        // PipeWire skips 50 ms of cycles: the ring holds too much once, the excess goes.
        {"PipeWire stall", -1, -1, 1.0, 1.05, 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Simulation s(256, 256, 0.37);
        s.run(2.0, c.stallFrom, c.stallTo, c.skipFrom, c.skipTo);
        const auto figures = s.buffer.getStatistics();
        EXPECT_EQ(figures.underflows, c.underflows);
        EXPECT_EQ(figures.overflows, c.overflows);
        const double before = s.maxDelay();
        EXPECT_NEAR(s.minDelay(1.2), s.maxDelay(1.2), oneFrame / 100) << "constant again";
        EXPECT_NEAR(s.minDelay(1.2), s.minDelay(), oneFrame) << "as before the stall";
        EXPECT_LE(before, 512 * oneFrame + oneFrame / 100) << "never more than a quantum and a block";
        EXPECT_LT(s.firstSoundFrom(1.05), 1.05 + 0.04) << "the sound comes back at once";
    }
}

TEST(VirtualMicrophoneBuffer, ADeviceThatFallsBehindAndCatchesUpKeepsItsDelay)
{
    // The device's blocks come 20 to 115 ms late and then all at once (nothing is lost): what
    // PipeWire needed in the meantime is played as silence (one underflow), and the sound that
    // came late is not played late: the delay after is the delay before, to the frame when the
    // threads wake up on time, and to the precision their wake-up jitter leaves otherwise, never
    // more than a quantum and a block.
    for (const double lateness : {0.020, 0.060, 0.115})
        for (const double phase : {0.1, 0.5, 0.9})
            for (const double jitter : {0.0, 0.5})
            {
                SCOPED_TRACE(testing::Message() << "late " << lateness << " s, phase " << phase << ", jitter " << jitter);
                Simulation s(256, 256, phase, jitter, jitter);
                s.run(2.5, Simulation::Late{1.0, 1.0 + lateness});
                const auto figures = s.buffer.getStatistics();
                EXPECT_EQ(figures.underflows, 1u);
                EXPECT_EQ(figures.overflows, 0u);
                EXPECT_NEAR(s.minDelay(1.5), s.maxDelay(1.5), oneFrame / 100) << "constant again";
                EXPECT_NEAR(s.minDelay(1.5), s.minDelay(), jitter > 0 ? 256 * oneFrame / 10 : oneFrame / 100)
                    << "as before";
                EXPECT_LE(s.maxDelay(), 512 * oneFrame + oneFrame / 100);
            }
}

TEST(VirtualMicrophoneBuffer, NothingIsTakenWhileIdleAndReadingStartsWithFreshSound)
{
    VirtualMicrophoneBuffer buffer;
    buffer.setSampleRate(rate);
    std::vector<float> left(256, 0.5f), right(256, -0.5f), out(2 * 256);

    // Not accepting (no program records): blocks are ignored, nothing overflows.
    for (int i = 0; i < 1000; ++i)
        buffer.write(left.data(), right.data(), 256, i + 1);
    EXPECT_EQ(buffer.getStatistics().overflows, 0u);

    // Accepting, but the reader stopped after its first cycle: the ring fills, then each further
    // block is dropped and counted.
    buffer.setAccepting(true);
    buffer.read(out.data(), 256, 1);
    const int fits = VirtualMicrophoneBuffer::capacityFrames / 256;
    for (int i = 0; i < fits + 10; ++i)
        buffer.write(left.data(), right.data(), 256, i + 1);
    EXPECT_EQ(buffer.getStatistics().overflows, 10u);

    // A program starts recording again: what waited in the ring is dropped (a block that finds it
    // still full is no overflow), and the reader plays silence until it holds new sound for one
    // quantum plus two blocks (the newest block came just now: nothing of it has been due yet).
    buffer.setAccepting(false);
    buffer.setAccepting(true);
    buffer.write(left.data(), right.data(), 256, 1);
    EXPECT_EQ(buffer.getStatistics().overflows, 10u);
    std::fill(left.begin(), left.end(), 0.25f);
    std::int64_t now = 2;
    buffer.read(out.data(), 256, now++);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    for (int block = 1; block <= 2; ++block)
    {
        buffer.write(left.data(), right.data(), 256, now++);
        buffer.read(out.data(), 256, now++);
        EXPECT_EQ(out[0], 0.0f) << block << " blocks are not enough yet";
    }
    buffer.write(left.data(), right.data(), 256, now++);
    buffer.read(out.data(), 256, now++);
    EXPECT_EQ(out[0], 0.25f) << "only sound written after the restart";
    EXPECT_EQ(buffer.getStatistics().underflows, 0u) << "waiting for sound is no underflow";

    // Silence for missing channels: after the two blocks still in the ring.
    buffer.write(nullptr, nullptr, 256, now++);
    for (int block = 0; block < 2; ++block)
    {
        buffer.read(out.data(), 256, now++);
        EXPECT_EQ(out[0], 0.25f);
    }
    buffer.read(out.data(), 256, now++);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(buffer.getStatistics().underflows, 0u);
}
