#pragma once

#include "engine/Resampler.h"
#include "engine/TimeStretcher.h"

#include <optional>
#include <vector>

namespace zo
{

/** Transposes a mono signal by a fixed ratio without changing its duration.

    A TimeStretcher changes the duration by the pitch ratio p (its ratio is 1/p), and a linear
    Resampler plays the stretched signal back p times faster, so n samples in give n samples out,
    transposed by p. The stretcher drops or repeats at most one period per cycle, so one such
    stage moves the pitch by 0.5..2; ratios beyond that (down to 0.25, up to 4) run two stages of
    √p each, the second looking for the voice's pitch in the range moved by the first. Each stage
    delays by about one longest pitch period (sampleRate / lowest frequency looked for), a little
    more when raising (`averageDelaySamples`). All buffers are allocated at construction;
    `process` never allocates. */
class PitchShifter
{
public:
    /** Result of `process`: all samples produced. */
    static constexpr int resultOk = 0;
    /** Result of `process`: the stretcher's input ring was full and input was dropped. */
    static constexpr int resultOverrun = 13;
    /** Result of `process`: the stretcher produced less than the resampler needed. */
    static constexpr int resultUnderrun = 14;

    /** Lowest and highest pitch ratio. */
    static constexpr double lowestRatio = 0.25;
    static constexpr double highestRatio = 4.0;

    /** @param blockSize         samples per `process` call (at least 1)
        @param lagStep           the pitch detector's lag step in samples
        @param sampleRate        Hz
        @param pitchRatio        frequency factor, 0.25..4; outside that range, or not finite,
                                 EngineError is thrown
        @param lowestFrequency   lowest voice pitch looked for, Hz
        @param highestFrequency  highest voice pitch looked for, Hz */
    PitchShifter(int blockSize, int lagStep, double sampleRate, double pitchRatio, double lowestFrequency,
                 double highestFrequency);

    /** Tag of the constructor of a shifter whose ratio can change while it runs. */
    struct Adjustable
    {
    };

    /** A shifter whose ratio `setPitchRatio` can change while it runs; arguments as above. Both of
        its stages look for the voice's pitch in lowestFrequency..highestFrequency (a second stage
        set for the ratio it starts with would look in the wrong range after a change). Buffers are
        sized for any ratio in 0.25..4. */
    PitchShifter(Adjustable, int blockSize, int lagStep, double sampleRate, double pitchRatio,
                 double lowestFrequency, double highestFrequency);

    virtual ~PitchShifter();

    /** Moves an adjustable shifter to a new ratio (clamped to 0.25..4; a shifter built with a fixed
        ratio ignores it). Within a stage the new ratio takes effect at the stage's next splice,
        within a period or two, with nothing dropped or repeated beyond the splices. Ratios beyond
        0.5..2 need the second stage: it starts as a new stage would (silence as long as its
        delay, then the voice) when a ratio first leaves 0.5..2, and is let go, with what
        it holds, when the ratio comes back within 0.53..1.9 (the margins keep a ratio near a limit
        from switching back and forth). Change the ratio only while the voice pauses. */
    void setPitchRatio(double newRatio) noexcept;

    /** Whether the ratio can change while the shifter runs. */
    bool isAdjustable() const noexcept { return adjustable; }

    /** Shifts count samples from input[j × inputStride] to output[j × outputStride] (they may be
        the same array). Calls longer than the block size are processed block by block.
        @return 0, or 13 after "buffer overrun" / 14 after "buffer underrun" for standard output
                (DiagnosticQueue: printed later, off this thread); processing goes on with what
                was produced (an underrun's missing stretched samples repeat the last one). */
    int process(double* output, int outputStride, const double* input, int inputStride, int count) noexcept;

    double pitchRatio() const noexcept { return ratio; }
    int blockSize() const noexcept { return block; }
    double sampleRate() const noexcept { return rate; }

    /** Number of internal stages in use: 1 for ratios in 0.5..2, else 2. */
    int stageCount() const noexcept { return secondInUse ? 2 : 1; }

    /** The average delay on speech in samples, the sum over the stages in use. Each stage's time
        stretcher keeps one longest pitch period (W/2, W being its detector's window) of input
        ahead of its output and splices whole periods: its delay averages about 5/8 W when raising
        the pitch and W/2 when lowering it (or at a ratio of 1), within W/8 either way. */
    std::int64_t averageDelaySamples() const noexcept;

private:
    /** One time stretcher and the resampler that plays its output back at the stage's ratio. */
    class Stage
    {
    public:
        /** `mostRatio`: the highest ratio the stage will run (its buffers are sized for it). */
        Stage(int blockSize, int lagStep, double sampleRate, double pitchRatio, double lowestFrequency,
              double highestFrequency, double mostRatio);
        int process(double* output, int outputStride, const double* input, int inputStride,
                    int count) noexcept;
        /** A new ratio, 0.5..2, at the stretcher's next splice. */
        void setRatio(double pitchRatio) noexcept;
        /** Starts over with a new ratio, as if just built. */
        void restart(double pitchRatio) noexcept;
        std::int64_t averageDelaySamples() const noexcept;

    private:
        double ratio;
        TimeStretcher stretcher;
        Resampler resampler;
        std::vector<double> intermediate;
        double lastStretched = 0.0;
    };

    int processBlock(double* output, int outputStride, const double* input, int inputStride,
                     int count) noexcept;

    double rate;
    double ratio;
    int block;
    bool adjustable = false;
    Stage first;
    std::optional<Stage> second;
    bool secondInUse = false;
};

} // namespace zo
