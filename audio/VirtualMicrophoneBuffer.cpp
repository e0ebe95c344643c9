#include "audio/VirtualMicrophoneBuffer.h"

#include <algorithm>
#include <cmath>

namespace tessel
{

VirtualMicrophoneBuffer::VirtualMicrophoneBuffer()
{
    ring.clear();
}

void VirtualMicrophoneBuffer::setSampleRate(double sampleRate) noexcept
{
    if (sampleRate > 0.0)
        rate = sampleRate;
}

void VirtualMicrophoneBuffer::setAccepting(bool shouldAccept) noexcept
{
    // The ring may still hold sound from before the reader last stopped: it empties it before it
    // plays anything.
    if (shouldAccept)
    {
        flushRequested = true;
        writerLineResetRequested = true;
    }
    accepting.store(shouldAccept, std::memory_order_release);
}

bool VirtualMicrophoneBuffer::isAccepting() const noexcept
{
    return accepting.load(std::memory_order_acquire);
}

std::int64_t VirtualMicrophoneBuffer::CallbackLine::place(int frames, std::int64_t nowNanoseconds, double sampleRate,
                                                         bool& onTime) noexcept
{
    const double period = frames * 1.0e9 / sampleRate;
    if (size == 0 || frames != callbackFrames || sampleRate != callbackRate)
    {
        callbackFrames = frames;
        callbackRate = sampleRate;
        origin = nowNanoseconds;
        index = 0;
        head = 0;
        size = 0;
        pacedBehind = 0;
    }

    const std::int64_t current = index++;
    const double late = static_cast<double>(nowNanoseconds - origin) - static_cast<double>(current) * period;

    // Callbacks that come late and keep their pace (rather than catching up one after the other)
    // follow callbacks that were lost: after a few of them the line starts again from here.
    const bool behind = size > 0 && late - queue[static_cast<size_t>(head)].lateNanoseconds > period;
    const bool paced = static_cast<double>(nowNanoseconds - previousNanoseconds) >= 0.5 * period;
    previousNanoseconds = nowNanoseconds;
    pacedBehind = behind && paced ? pacedBehind + 1 : 0;
    if (pacedBehind >= 4)
    {
        size = 0;
        pacedBehind = 0;
    }

    // The window: longer than a server that fell behind takes to catch up.
    const auto window = static_cast<std::int64_t>(
        std::clamp(std::ceil(0.4 * sampleRate / frames), 8.0, static_cast<double>(maxWindow)));
    while (size > 0 && queue[static_cast<size_t>(head)].index <= current - window)
    {
        head = (head + 1) % maxWindow;
        --size;
    }
    while (size > 0 && queue[static_cast<size_t>((head + size - 1) % maxWindow)].lateNanoseconds >= late)
        --size;
    queue[static_cast<size_t>((head + size) % maxWindow)] = {current, late};
    ++size;

    const double least = queue[static_cast<size_t>(head)].lateNanoseconds;
    onTime = late - least <= period;
    return origin + static_cast<std::int64_t>(std::llround(least + static_cast<double>(current) * period));
}

void VirtualMicrophoneBuffer::write(const float* left, const float* right, int numSamples,
                                    std::int64_t nowNanoseconds) noexcept
{
    if (numSamples <= 0 || !accepting.load(std::memory_order_acquire))
        return;
    blockFrames.store(numSamples, std::memory_order_relaxed);
    if (writerLineResetRequested.exchange(false, std::memory_order_acq_rel))
        writerLine.reset();
    bool onTime = false;
    const auto due = writerLine.place(numSamples, nowNanoseconds, rate.load(std::memory_order_relaxed), onTime);

    if (fifo.getFreeSpace() < numSamples)
    {
        // The reader has not taken anything for a long while: this block is dropped. Right after
        // a restart the ring still holds old sound that the reader is about to drop anyway.
        if (!flushRequested.load(std::memory_order_relaxed))
            overflows.fetch_add(1, std::memory_order_relaxed);
        return;
    }

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite(numSamples, start1, size1, start2, size2);
    for (int channel = 0; channel < 2; ++channel)
    {
        const float* source = channel == 0 ? left : right;
        float* destination = ring.getWritePointer(channel);
        if (source == nullptr)
        {
            juce::FloatVectorOperations::clear(destination + start1, size1);
            juce::FloatVectorOperations::clear(destination + start2, size2);
            continue;
        }
        juce::FloatVectorOperations::copy(destination + start1, source, size1);
        juce::FloatVectorOperations::copy(destination + start2, source + size1, size2);
    }

    // The level and the time of the newest block change together for the reader, which reads
    // them between two even and equal sequence numbers.
    writeSequence.fetch_add(1, std::memory_order_acq_rel);
    fifo.finishedWrite(size1 + size2);
    lastWriteNanoseconds.store(nowNanoseconds, std::memory_order_relaxed);
    lastDueNanoseconds.store(due, std::memory_order_relaxed);
    lastWriteOnTime.store(onTime, std::memory_order_relaxed);
    writeSequence.fetch_add(1, std::memory_order_release);
}

void VirtualMicrophoneBuffer::read(float* interleaved, int frames, std::int64_t nowNanoseconds) noexcept
{
    if (frames <= 0)
        return;

    if (flushRequested.exchange(false))
    {
        fifo.finishedRead(fifo.getNumReady());
        priming = true;
        readerLine.reset();
    }
    // When this cycle was due: by the line of the reader's cycles while it keeps to it, by the
    // clock after it skipped cycles (which of them were late and which lost does not matter here:
    // the reader starts afresh from where it is).
    bool readerOnTime = false;
    const auto readerLineDue =
        readerLine.place(frames, nowNanoseconds, rate.load(std::memory_order_relaxed), readerOnTime);
    const auto readerDue = readerOnTime ? readerLineDue : nowNanoseconds;

    // A consistent snapshot of the level and the time of the block that came last.
    int level = 0;
    std::int64_t lastWrite = 0, lastDue = 0;
    bool onTime = false;
    std::uint32_t sequence = 0;
    bool consistent = false;
    for (int attempt = 0; attempt < 4 && !consistent; ++attempt)
    {
        const auto before = writeSequence.load(std::memory_order_acquire);
        sequence = before;
        level = fifo.getNumReady();
        lastWrite = lastWriteNanoseconds.load(std::memory_order_relaxed);
        lastDue = lastDueNanoseconds.load(std::memory_order_relaxed);
        onTime = lastWriteOnTime.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        consistent = (before & 1u) == 0 && writeSequence.load(std::memory_order_relaxed) == before;
    }
    if (!consistent)
        level = fifo.getNumReady();

    const int block = blockFrames.load(std::memory_order_relaxed);
    quantumFrames.store(frames, std::memory_order_relaxed);

    // The most the ring holds before a read in steady state is a quantum and three blocks; twice
    // the level it starts from means that the reader skipped cycles.
    if (!priming && level >= 2 * (frames + 2 * block))
    {
        // The excess goes, so that the delay does not grow.
        overflows.fetch_add(1, std::memory_order_relaxed);
        priming = true;
    }

    if (priming)
    {
        // The reader starts where the oldest frame it plays was produced exactly one quantum plus
        // one block before this cycle: then every frame it needs later is written a whole block
        // before it is read, whatever the phase between the two sides, and the delay is the
        // largest allowed. The newest block was due `phase` frames before this cycle was, both
        // taken from their lines, so that the wake-up jitter of either thread does not move the
        // start. While the device is behind (its newest block came late) the reader waits: the
        // blocks it owes are on their way, and the frames it played as silence in their place go
        // when they come.
        if (block <= 0 || !consistent || sequence == 0 || !onTime)
        {
            std::fill(interleaved, interleaved + 2 * frames, 0.0f);
            return;
        }
        const double sinceDue = static_cast<double>(readerDue - lastDue) * rate.load() / 1.0e9;
        // (Rounded up, less the nanoseconds the times are rounded to: the delay is never more. A
        // block may be due after the cycle that finds it, when the reader ran late.)
        const int phase = juce::jlimit(-(frames + block), 2 * block, static_cast<int>(std::ceil(sinceDue - 0.001)));
        const int target = frames + 2 * block - phase;
        if (level < target)
        {
            std::fill(interleaved, interleaved + 2 * frames, 0.0f);
            return;
        }
        fifo.finishedRead(level - target);
        level = target;
        priming = false;
    }

    if (consistent && sequence != 0 && level >= frames)
    {
        // The oldest frame in the ring was produced (level - block) frames before the first frame
        // of the newest block, whose callback ran at lastWrite. (Not measured on a cycle that runs
        // short: its newest block is late, and the delay of what it plays is not defined.)
        const auto nanoseconds =
            nowNanoseconds - lastWrite + static_cast<std::int64_t>((level - block) * 1.0e9 / rate.load());
        const auto micros = nanoseconds / 1000;
        delayMicroseconds.store(micros, std::memory_order_relaxed);
        delaySumMicroseconds.fetch_add(micros, std::memory_order_relaxed);
        delayCount.fetch_add(1, std::memory_order_relaxed);
        const auto least = minDelayMicroseconds.load(std::memory_order_relaxed);
        if (least == 0 || micros < least)
            minDelayMicroseconds.store(micros, std::memory_order_relaxed);
        if (micros > maxDelayMicroseconds.load(std::memory_order_relaxed))
            maxDelayMicroseconds.store(micros, std::memory_order_relaxed);
    }

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead(std::min(level, frames), start1, size1, start2, size2);
    const float* left = ring.getReadPointer(0);
    const float* right = ring.getReadPointer(1);
    float* out = interleaved;
    for (const auto& [start, size] : {std::pair{start1, size1}, std::pair{start2, size2}})
        for (int i = start; i < start + size; ++i)
        {
            *out++ = left[i];
            *out++ = right[i];
        }
    fifo.finishedRead(size1 + size2);

    if (const int missing = frames - (size1 + size2); missing > 0)
    {
        std::fill(out, out + 2 * missing, 0.0f);
        underflows.fetch_add(1, std::memory_order_relaxed);
        priming = true;
    }
    cycles.fetch_add(1, std::memory_order_relaxed);
}

VirtualMicrophoneBuffer::Statistics VirtualMicrophoneBuffer::getStatistics() const noexcept
{
    Statistics s;
    s.underflows = underflows.load();
    s.overflows = overflows.load();
    s.delayMicroseconds = delayMicroseconds.load();
    s.minDelayMicroseconds = minDelayMicroseconds.load();
    s.maxDelayMicroseconds = maxDelayMicroseconds.load();
    const auto count = delayCount.load();
    s.meanDelayMicroseconds = count > 0 ? delaySumMicroseconds.load() / static_cast<std::int64_t>(count) : 0;
    s.cycles = cycles.load();
    s.quantumFrames = quantumFrames.load();
    s.blockFrames = blockFrames.load();
    return s;
}

void VirtualMicrophoneBuffer::resetStatistics() noexcept
{
    underflows = 0;
    overflows = 0;
    cycles = 0;
    delayMicroseconds = 0;
    minDelayMicroseconds = 0;
    maxDelayMicroseconds = 0;
    delaySumMicroseconds = 0;
    delayCount = 0;
}

} // namespace tessel
