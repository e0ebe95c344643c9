#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace tessel
{

/** The buffer between the device callback, which writes the output mix block by block, and
    PipeWire's data thread, which reads one quantum per cycle for the virtual microphone: a ring of
    preallocated floats with one writer and one reader and no lock.

    Reading keeps the delay constant:

    - Before it plays anything, the reader waits in silence until the ring holds enough that the
      oldest frame it plays was produced exactly one quantum plus one block before, and drops what
      is older. From then on every sample leaves the ring that many samples after it entered: both
      sides run at the same rate. The delay, measured from the device callback that produced a
      sample to the read that takes it, is therefore one quantum plus one block, the most the
      virtual microphone allows, and each block arrives a whole block before the reader needs it,
      which absorbs the wake-up jitter of both threads.
    - An underflow (the device fell behind by more than a block, or stopped) plays what is there
      and silence for the rest, is counted, and starts again at the same delay. The start is
      timed by when each block was due, not by when its callback ran: the writer keeps the line
      its blocks fall on (the earliest of the last few hundred milliseconds), and the reader the
      line of its own cycles, so that blocks that
      come late and then all at once are still known for late (what the reader played as silence
      in their place is dropped when they come), while blocks that were lost (the device stopped)
      move the line once the callbacks keep to the new one. The reader starts only when the
      newest block is on time.
    - An overflow (the reader fell behind: the ring is full when a block arrives, or it holds twice
      what it holds in steady state) drops the excess, is counted, and starts again at the same
      delay.

    `write` and `read` never block, never allocate and never fail. Times are monotonic nanoseconds
    given by the caller, which lets tests run both sides on any schedule. */
class VirtualMicrophoneBuffer
{
public:
    /** Frames the ring holds: PipeWire's largest quantum (8192) plus blocks of the largest
        device buffers, with room to spare. */
    static constexpr int capacityFrames = 32768;

    /** Counters since the last `resetStatistics()`. */
    struct Statistics
    {
        /** Times the ring ran empty while playing. */
        std::uint64_t underflows = 0;
        /** Times sound was dropped because the reader did not take it in time. */
        std::uint64_t overflows = 0;
        /** Extra delay, in microseconds: from the device callback that produced a sample to the
            read that takes it, measured with the times both threads actually ran (their wake-up
            jitter included). The last measurement, the mean, and the least and greatest (0 before
            any). */
        std::int64_t delayMicroseconds = 0;
        std::int64_t meanDelayMicroseconds = 0;
        std::int64_t minDelayMicroseconds = 0;
        std::int64_t maxDelayMicroseconds = 0;
        /** Reads that played sound from the ring. */
        std::uint64_t cycles = 0;
        /** Frames of the last read, and of the last block written. */
        int quantumFrames = 0;
        int blockFrames = 0;
    };

    VirtualMicrophoneBuffer();

    /** The rate of the samples (Hz), for the delay in microseconds. Before the reader starts. */
    void setSampleRate(double sampleRate) noexcept;

    /** Whether blocks are taken at all: off while nothing reads (the node is idle), so that the
        ring does not overflow for nothing. Switching it on also has the reader start afresh. Any
        thread. */
    void setAccepting(bool shouldAccept) noexcept;
    bool isAccepting() const noexcept;

    /** Writer: one block of the left and right channel (null for silence), `numSamples` long,
        produced at `nowNanoseconds`. */
    void write(const float* left, const float* right, int numSamples, std::int64_t nowNanoseconds) noexcept;

    /** Reader: fills `frames` interleaved stereo frames, at `nowNanoseconds`. */
    void read(float* interleaved, int frames, std::int64_t nowNanoseconds) noexcept;

    Statistics getStatistics() const noexcept;
    void resetStatistics() noexcept;

private:
    juce::AbstractFifo fifo{capacityFrames + 1};
    juce::AudioBuffer<float> ring{2, capacityFrames + 1};
    std::atomic<double> rate{48000.0};

    // Writer -> reader: whether to write at all, the block size, and the time of the last block
    // (with a sequence number, so that the reader takes the level and the time of the same block).
    std::atomic<bool> accepting{false};
    std::atomic<bool> flushRequested{true};
    std::atomic<int> blockFrames{0};
    std::atomic<std::uint32_t> writeSequence{0};
    std::atomic<std::int64_t> lastWriteNanoseconds{0};
    // When the newest block was due, and whether its callback ran on time (within a block of it).
    std::atomic<std::int64_t> lastDueNanoseconds{0};
    std::atomic<bool> lastWriteOnTime{false};

    /** The line a side's callbacks fall on when they run on time: callbacks of `frames` frames
        due `frames / rate` apart. For each callback it keeps how late it ran against the line
        through the first one, and the least of those over the last few hundred milliseconds (a
        monotonic queue of the callbacks that may still be the least), which is the line. Callbacks
        that run late and then catch up, one right after the other, leave the line where it was;
        callbacks that were lost (the side stopped) show as callbacks that come late at their
        usual pace, and a few of those start the line again. One thread only. */
    class CallbackLine
    {
    public:
        void reset() noexcept { size = 0; }

        /** Places a callback of `frames` frames that runs at `nowNanoseconds` and returns when it
            was due; `onTime` tells whether it ran within one callback's length of that. */
        std::int64_t place(int frames, std::int64_t nowNanoseconds, double sampleRate, bool& onTime) noexcept;

    private:
        static constexpr int maxWindow = 1024;
        struct Point
        {
            std::int64_t index = 0;
            double lateNanoseconds = 0.0;
        };
        std::array<Point, maxWindow> queue{};
        int head = 0, size = 0;
        std::int64_t index = 0, origin = 0, previousNanoseconds = 0;
        int pacedBehind = 0;
        int callbackFrames = 0;
        double callbackRate = 0.0;
    };

    // Writer state.
    CallbackLine writerLine;
    std::atomic<bool> writerLineResetRequested{true};

    // Reader state.
    bool priming = true;
    CallbackLine readerLine;

    // Figures: written by the reader (overflows also by the writer), read by anyone.
    std::atomic<std::uint64_t> underflows{0};
    std::atomic<std::uint64_t> overflows{0};
    std::atomic<std::uint64_t> cycles{0};
    std::atomic<std::int64_t> delayMicroseconds{0};
    std::atomic<std::int64_t> minDelayMicroseconds{0};
    std::atomic<std::int64_t> maxDelayMicroseconds{0};
    std::atomic<std::int64_t> delaySumMicroseconds{0};
    std::atomic<std::uint64_t> delayCount{0};
    std::atomic<int> quantumFrames{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VirtualMicrophoneBuffer)
};

} // namespace tessel
