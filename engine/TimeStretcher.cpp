#include "engine/TimeStretcher.h"

#include "engine/EngineError.h"

#include <algorithm>
#include <cmath>

namespace zo
{

namespace
{
constexpr double crossfadePi = 3.14159265;
constexpr double unityTolerance = 1e-5;

/** A requested ratio as the stretcher can run it: within 0.5..2, and exactly 1 near 1. */
double runnableRatio(double ratio)
{
    ratio = std::clamp(ratio, 0.5, 2.0);
    return std::fabs(1.0 - ratio) < unityTolerance ? 1.0 : ratio;
}
} // namespace

TimeStretcher::TimeStretcher(int blockSizeIn, int lagStep, double sampleRate, double ratioIn,
                             double lowestFrequency, double highestFrequency)
    : stretchRatio(std::fabs(1.0 - ratioIn) < unityTolerance ? 1.0 : ratioIn),
      detector(lagStep, sampleRate, lowestFrequency, highestFrequency), window(detector.windowLength()),
      half(window / 2), lookAhead(detector.maxPeriod()), blockSize(blockSizeIn), ringCapacity(0)
{
    if (blockSize < 1)
        raiseEngineError(EngineError::Kind::invalidArgument, 1, "TimeStretcher: block size %d\n", blockSize);
    // Beyond a factor of two the splice offsets would leave the buffered signal: one cycle can drop
    // or repeat at most one period.
    if (!std::isfinite(stretchRatio) || stretchRatio < 0.5 || stretchRatio > 2.0)
        raiseEngineError(EngineError::Kind::invalidArgument, 1, "TimeStretcher: ratio %f outside 0.5..2\n",
                         ratioIn);

    ringCapacity = blockSize + 2 * window + 65535;
    ring.assign(static_cast<std::size_t>(ringCapacity) + 1, 0.0);
    writePosition = startingLevel(); // the ring starts holding zeros, and zeros lie behind them

    analysis.assign(static_cast<std::size_t>(window), 0.0);
    segmentA.assign(2 * static_cast<std::size_t>(blockSize), 0.0);
    segmentB.assign(2 * static_cast<std::size_t>(blockSize), 0.0);

    startPhase();
}

TimeStretcher::~TimeStretcher() = default;

int TimeStretcher::startingLevel() const noexcept
{
    // Lengthening keeps the period it may repeat behind the output, so its output starts `half`
    // samples past the read position; otherwise the output is at the read position.
    return stretchRatio < 1.0 ? half + lookAhead : lookAhead;
}

void TimeStretcher::startPhase() noexcept
{
    segmentPosition = 0;
    if (stretchRatio < 1.0)
    {
        // As if half a window had just been repeated: a crossfade from `half` samples ahead back to
        // the read position, which leaves the output where copying keeps it.
        copying = false;
        segmentLength = half;
        offsetA = 0;
        offsetB = half;
    }
    else
    {
        // At the end of a copy: the first read starts a splice, with `lookAhead` samples (and the
        // block just written) ahead, which is what every later splice finds.
        copying = true;
        segmentLength = 0;
        offsetA = 0;
        offsetB = 0;
    }
}

void TimeStretcher::restart(double newRatio) noexcept
{
    if (std::isfinite(newRatio))
        stretchRatio = runnableRatio(newRatio);
    // The ring holds zeros, as after construction, and so does the history behind them that the
    // first splice's pitch detection reads.
    const int level = startingLevel();
    std::fill(ring.begin(), ring.begin() + level, 0.0);
    std::fill(ring.end() - half, ring.end(), 0.0);
    readPosition = 0;
    writePosition = level;
    pending = false;
    lengthCarry = 0.0;
    alignOnset = true;
    leadIn = 0;
    leadInInput = 0;
    startPhase();
}

void TimeStretcher::setRatio(double newRatio) noexcept
{
    if (!std::isfinite(newRatio))
        return;
    pendingRatio = runnableRatio(newRatio);
    pending = pendingRatio != stretchRatio;
    // A plain ring is between splices all the time.
    if (pending && stretchRatio == 1.0)
        takePendingRatio();
}

bool TimeStretcher::takePendingRatio() noexcept
{
    pending = false;
    const double from = stretchRatio;
    const double to = pendingRatio;
    stretchRatio = to;
    lengthCarry = 0.0;
    copying = true;
    segmentLength = 0;
    segmentPosition = 0;
    // While lengthening, the output runs `offsetA` samples ahead of the read position: the samples
    // between are kept for repeating a period. Otherwise the output is at the read position.
    const int behind = from < 1.0 ? offsetA : 0;
    if (to == 1.0)
    {
        consume(behind);
        offsetA = 0;
        offsetB = 0;
        return true;
    }
    // Both ways of splicing keep the same input ahead of the output as a new stretcher has at its
    // first read: the look-ahead and a block (when lengthening, the output runs half a window
    // ahead of the read position). The output moves to that point, repeating or skipping what
    // lies between, which is silence while the voice pauses.
    const int ahead = buffered() - behind;
    const int wanted = lookAhead + blockSize;
    const int output = behind + ahead - wanted; // the output's new offset from the read position
    const int read = to > 1.0 ? output : output - half;
    if (read >= 0)
        consume(read);
    else
        unconsume(-read);
    offsetA = to > 1.0 ? 0 : half;
    offsetB = 0;
    return false;
}

void TimeStretcher::rewindWithZeros(int count) noexcept
{
    const int before = readPosition;
    unconsume(count);
    const int slots = ringCapacity + 1;
    for (int position = readPosition; position != before; position = (position + 1) % slots)
        ring[static_cast<std::size_t>(position)] = 0.0;
}

void TimeStretcher::unconsume(int count) noexcept
{
    // The samples behind the read position are still in the ring (or its initial zeros) until
    // the writer comes round: it is more than 65535 samples ahead.
    const int n = std::clamp(count, 0, ringCapacity - buffered());
    const int slots = ringCapacity + 1;
    readPosition = (readPosition - n % slots + slots) % slots;
}

int TimeStretcher::readPlain(double* output, int stride, int count) noexcept
{
    const int n = std::min(count, buffered());
    const int slots = ringCapacity + 1;
    for (int j = 0; j < n; ++j)
    {
        output[static_cast<std::ptrdiff_t>(j) * stride] = ring[static_cast<std::size_t>(readPosition)];
        if (++readPosition == slots)
            readPosition = 0;
    }
    return n;
}

int TimeStretcher::buffered() const noexcept
{
    const int slots = ringCapacity + 1;
    return (writePosition - readPosition + slots) % slots;
}

int TimeStretcher::write(const double* samples, int stride, int count) noexcept
{
    const int slots = ringCapacity + 1;
    const int accepted = std::clamp(ringCapacity - buffered(), 0, std::max(count, 0));
    for (int j = 0; j < accepted; ++j)
    {
        ring[static_cast<std::size_t>(writePosition)] = samples[static_cast<std::ptrdiff_t>(j) * stride];
        if (++writePosition == slots)
            writePosition = 0;
    }
    return accepted;
}

int TimeStretcher::peek(int offset, double* destination, int count) const noexcept
{
    const int slots = ringCapacity + 1;
    const int n = std::clamp(buffered() - offset, 0, std::max(count, 0));
    // A negative offset reads history: the samples behind the read position stay in the ring until
    // the writer comes round, more than 65535 samples later.
    int position = ((readPosition + offset) % slots + slots) % slots;
    for (int i = 0; i < n; ++i)
    {
        destination[i] = ring[static_cast<std::size_t>(position)];
        if (++position == slots)
            position = 0;
    }
    return n;
}

void TimeStretcher::consume(int count) noexcept
{
    const int n = std::clamp(count, 0, buffered());
    readPosition = (readPosition + n) % (ringCapacity + 1);
}

void TimeStretcher::startCopying() noexcept
{
    const int t = segmentLength;
    copying = true;
    segmentPosition = 0;
    if (stretchRatio < 1.0)
    {
        const double length = t * stretchRatio / (1.0 - stretchRatio) + lengthCarry;
        segmentLength = std::max(0, static_cast<int>(std::floor(length + 0.5)));
        lengthCarry = length - segmentLength;
    }
    else
    {
        // Drop the period just crossfaded over.
        consume(offsetA);
        const double length = t / (stretchRatio - 1.0) - t + lengthCarry;
        segmentLength = std::max(0, static_cast<int>(std::floor(length + 0.5)));
        lengthCarry = length - segmentLength;
    }
}

bool TimeStretcher::startCrossfade() noexcept
{
    if (pending && takePendingRatio())
        return true;
    // The period is detected on a window centred on the output: the longest period before it and
    // the longest period after it. Lengthening keeps the one before it in the buffer (the output
    // runs `half` ahead of the read position); shortening reads it from the ring's history.
    const int start = stretchRatio < 1.0 ? 0 : -half;
    if (buffered() < start + window)
        return false;
    peek(start, analysis.data(), window);
    const int t = detector.detect(analysis.data() + half, -1);
    copying = false;
    segmentPosition = 0;
    if (stretchRatio < 1.0)
    {
        offsetB = offsetA;
        offsetA = offsetA - t;
    }
    else
    {
        offsetB = 0;
        offsetA = t;
    }
    segmentLength = t;
    return true;
}

bool TimeStretcher::onlySilenceBuffered() const noexcept
{
    const int slots = ringCapacity + 1;
    const int n = buffered();
    int position = readPosition;
    for (int i = 0; i < n; ++i)
    {
        if (ring[static_cast<std::size_t>(position)] != 0.0)
            return false;
        if (++position == slots)
            position = 0;
    }
    return true;
}

void TimeStretcher::restartInSilence() noexcept
{
    // As constructed, the first cycle about to start; a ratio asked for is taken now, with nothing
    // to splice.
    if (pending)
    {
        stretchRatio = pendingRatio;
        pending = false;
    }
    const int level = startingLevel();
    const int extra = buffered() - level;
    if (extra >= 0)
        consume(extra);
    else
        rewindWithZeros(-extra);
    lengthCarry = 0.0;
    startPhase();
    alignOnset = true;
    leadIn = 0;
    leadInInput = 0;
}

void TimeStretcher::alignToOnset() noexcept
{
    // The first sound after silence may come anywhere in its block. The zeros in front of it
    // beyond those of the starting state pass straight through before the first cycle begins, so
    // that the cycles meet the sound exactly as they meet the first sound of the stream.
    const int slots = ringCapacity + 1;
    const int n = buffered();
    int zeros = 0;
    for (int position = readPosition; zeros < n && ring[static_cast<std::size_t>(position)] == 0.0;)
    {
        ++zeros;
        if (++position == slots)
            position = 0;
    }
    // They pass at the stretcher's ratio, as any input does: k input samples make k / ratio output
    // samples, so that the sound keeps the delay of the stream's start.
    leadInInput = std::max(0, zeros - startingLevel());
    leadIn = static_cast<int>(std::lround(leadInInput / stretchRatio));
    alignOnset = false;
}

int TimeStretcher::read(double* output, int stride, int count) noexcept
{
    if (count <= 0)
        return 0;

    if (stretchRatio != 1.0 && onlySilenceBuffered())
    {
        // Digital silence (the engine's gate gives it between utterances): which samples are
        // repeated or dropped makes no difference to what comes out, so the stretcher keeps its
        // buffer where it started instead of splicing zeros. The next utterance then meets the
        // delay the first one met, however long the pause, and a pause can never run it dry.
        restartInSilence();
        for (int j = 0; j < count; ++j)
            output[static_cast<std::ptrdiff_t>(j) * stride] = 0.0;
        return count;
    }
    if (alignOnset && stretchRatio != 1.0)
        alignToOnset();
    int produced = 0;
    if ((leadIn > 0 || leadInInput > 0) && stretchRatio != 1.0)
    {
        produced = std::min(count, leadIn);
        for (int j = 0; j < produced; ++j)
            output[static_cast<std::ptrdiff_t>(j) * stride] = 0.0;
        leadIn -= produced;
        if (leadIn > 0)
            return produced;
        consume(leadInInput);
        leadInInput = 0;
    }

    const int segmentCapacity = static_cast<int>(segmentA.size());
    while (produced < count)
    {
        double* out = output + static_cast<std::ptrdiff_t>(produced) * stride;
        if (stretchRatio == 1.0)
            return produced + readPlain(out, stride, count - produced);
        // A copy can end at any sample: a new ratio starts at once instead of after a copy that,
        // near a ratio of 1, lasts many periods.
        if (copying && pending)
            segmentLength = segmentPosition;
        // Longer requests than the work buffers are taken in pieces; the result is the same.
        const int f = std::min({count - produced, segmentLength - segmentPosition, segmentCapacity});

        if (!copying)
        {
            const int available = buffered();
            const int g = std::clamp(std::min({f, available - offsetA, available - offsetB}), 0, f);
            peek(offsetA, segmentA.data(), g);
            peek(offsetB, segmentB.data(), g);
            consume(g);
            for (int i = 0; i < g; ++i)
            {
                const double theta = crossfadePi * (segmentPosition + i) / segmentLength;
                const double w = 0.5 + 0.5 * std::cos(theta);
                out[static_cast<std::ptrdiff_t>(i) * stride] =
                    w * segmentB[static_cast<std::size_t>(i)] +
                    (1.0 - w) * segmentA[static_cast<std::size_t>(i)];
            }
            produced += g;
            segmentPosition += g;
            if (g < f)
                return produced;
            if (segmentPosition >= segmentLength)
                startCopying();
        }
        else
        {
            int copied = 0;
            if (stretchRatio < 1.0)
            {
                copied = peek(offsetA, segmentA.data(), f);
                offsetA += copied;
                if (offsetA > half)
                {
                    consume(offsetA - half);
                    offsetA = half;
                }
            }
            else
            {
                copied = peek(0, segmentA.data(), f);
                consume(copied);
            }
            for (int i = 0; i < copied; ++i)
                out[static_cast<std::ptrdiff_t>(i) * stride] = segmentA[static_cast<std::size_t>(i)];
            produced += copied;
            segmentPosition += copied;
            if (copied < f)
                return produced;
            if (segmentPosition >= segmentLength && !startCrossfade())
                return produced;
        }
    }
    return produced;
}

} // namespace zo
