#pragma once

#include "engine/PitchDetector.h"

#include <cstdint>
#include <vector>

namespace zo
{

/** Changes the duration of a mono signal by whole pitch periods, keeping its pitch.

    Output over input is 1/ratio in the long run. With ratio < 1 (a longer signal) each cycle
    crossfades from the current position back to one period earlier, repeating a period; with
    ratio > 1 (a shorter signal) it crossfades forward into the next period and drops one. Between
    crossfades the signal is copied, for as long as makes the cycle's output match 1/ratio; the
    rounding of each copy length to whole samples is carried into the next cycle, so that the
    long-run ratio is exact for any period and the buffered input neither drifts nor runs dry
    (through silence, where the detected period stays the same, a rounding of the same sign every
    cycle would move the delay by milliseconds a minute). The period of each splice comes from a
    PitchDetector run on a window centred on the output position: one longest period of the input
    already played (which the ring keeps) and one longest period ahead of it. So the stretcher keeps
    one longest period of input ahead of its output (its look-ahead), and a crossfade never needs
    more: lengthening crossfades back into the period behind the output, shortening forward into
    the next period, which the input reaches before the crossfade does.

    While everything buffered is digital silence, the output is silence and the stretcher stays in
    its starting state; the cycles start again the look-ahead before the first sound after it,
    wherever that falls in its block, as they do at the start. So the delay after any pause is the
    delay the voice met at the start. Ratios within 1e−5 of 1 make the stretcher a plain sample
    ring delayed by the look-ahead.

    The input ring holds blockSize + 2 × window + 65535 samples (window = 2 × the detector's
    longest period) and starts with the look-ahead in zeros, plus the half window behind the output
    that lengthening keeps. All buffers are allocated at construction; `write` and `read` never
    allocate. */
class TimeStretcher
{
public:
    /** @param blockSize         samples per call the stretcher is planned for (at least 1)
        @param lagStep           the detector's lag step in samples
        @param sampleRate        Hz
        @param ratio             input duration over output duration, 0.5..2 (a period at most is
                                 dropped or repeated per cycle); outside that range, or not
                                 finite, EngineError is thrown
        @param lowestFrequency   lowest pitch the detector looks for, Hz
        @param highestFrequency  highest pitch the detector looks for, Hz */
    TimeStretcher(int blockSize, int lagStep, double sampleRate, double ratio, double lowestFrequency,
                  double highestFrequency);
    virtual ~TimeStretcher();

    /** Appends count samples (samples[j × stride]) to the input ring, as many as fit.
        @return the samples accepted */
    int write(const double* samples, int stride, int count) noexcept;

    /** Produces up to count samples into output[j × stride]; fewer when the buffered input runs
        short. @return the samples produced */
    int read(double* output, int stride, int count) noexcept;

    /** The ratio in use (exactly 1 when the requested one was within 1e−5 of 1). */
    double ratio() const noexcept { return stretchRatio; }

    /** Asks for a new ratio (clamped to 0.5..2; within 1e−5 of 1 it is exactly 1). A stretcher in
        the middle of a crossfade finishes it at the old ratio and takes the new one at its end, one
        period at most later; while copying, in silence, or as a plain ring (ratio 1), it takes it
        at once. The buffered input carries over. Lengthening and shortening keep the same input
        ahead of the output, the look-ahead and a block (as a new stretcher has at its first read);
        at the new ratio the output moves to that point, repeating or skipping less than a longest
        period. Change the ratio while the signal is silent, and that is silence too. */
    void setRatio(double newRatio) noexcept;

    /** Starts over as if just constructed with this ratio (clamped to 0.5..2): the ring holds
        zeros again and whatever was buffered is dropped. */
    void restart(double newRatio) noexcept;

    /** The ratio asked for last (the one in use once the stretcher has taken it). */
    double requestedRatio() const noexcept { return pending ? pendingRatio : stretchRatio; }

    /** Samples the detector analyses: 2 × its longest period. */
    int windowLength() const noexcept { return window; }

    /** Input samples the stretcher keeps ahead of its output: the detector's longest period. */
    int lookAheadLength() const noexcept { return lookAhead; }

    /** Input samples waiting in the ring. */
    int buffered() const noexcept;

    /** Capacity of the input ring in samples. */
    int capacity() const noexcept { return ringCapacity; }

private:
    int peek(int offset, double* destination, int count) const noexcept;
    void consume(int count) noexcept;
    bool startCrossfade() noexcept;
    void startCopying() noexcept;
    bool onlySilenceBuffered() const noexcept;
    void restartInSilence() noexcept;
    void alignToOnset() noexcept;
    /** Takes the pending ratio at a boundary between splices; true when the stretcher then goes on
        copying or as a plain ring (it needs no period yet). */
    bool takePendingRatio() noexcept;
    int readPlain(double* output, int stride, int count) noexcept;
    /** Moves the read position back over samples already read (at most as many as the ring can
        hold besides what is buffered). */
    void unconsume(int count) noexcept;
    /** Moves the read position back and fills the samples it moves over with zeros. */
    void rewindWithZeros(int count) noexcept;
    /** Samples buffered in the starting state at the current ratio. */
    int startingLevel() const noexcept;
    /** The phase and offsets of a new stretcher at the current ratio. */
    void startPhase() noexcept;

    double stretchRatio;
    double pendingRatio = 1.0;
    bool pending = false;
    double lengthCarry = 0.0; // rounding of the copy lengths so far
    PitchDetector detector;
    int window;
    int half;
    int lookAhead;
    int blockSize;

    int ringCapacity;
    std::vector<double> ring; // ringCapacity + 1 slots: one stays free to tell full from empty
    int readPosition = 0;
    int writePosition = 0;

    std::vector<double> analysis;
    std::vector<double> segmentA;
    std::vector<double> segmentB;

    bool alignOnset = true; // at the start and after silence: the cycles wait for the first sound
    int leadIn = 0;         // output zeros still to give before the cycles start
    int leadInInput = 0;    // input zeros in front of the first sound beyond `window`, consumed then
    bool copying = false;
    int segmentLength = 0;
    int segmentPosition = 0;
    int offsetA = 0;
    int offsetB = 0;
};

} // namespace zo
