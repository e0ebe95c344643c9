#include "engine/PitchShifter.h"

#include "engine/DiagnosticQueue.h"
#include "engine/EngineError.h"

#include <algorithm>
#include <cmath>

namespace zo
{

namespace
{
double checkedPitchRatio(double pitchRatio)
{
    if (!std::isfinite(pitchRatio) || pitchRatio < PitchShifter::lowestRatio ||
        pitchRatio > PitchShifter::highestRatio)
        raiseEngineError(EngineError::Kind::invalidArgument, 1,
                         "PitchShifter: pitch ratio %f outside 0.25..4\n", pitchRatio);
    return pitchRatio;
}

int checkedBlockSize(int blockSize)
{
    if (blockSize < 1 || blockSize > Resampler::maximumProcSamples)
        raiseEngineError(EngineError::Kind::invalidArgument, 1, "PitchShifter: block size %d outside 1..%d\n",
                         blockSize, Resampler::maximumProcSamples);
    return blockSize;
}

bool needsTwoStages(double pitchRatio)
{
    return pitchRatio < 0.5 || pitchRatio > 2.0;
}

/** The ratio of each stage: the whole ratio for one stage, its square root for two. */
double stageRatio(double pitchRatio)
{
    return needsTwoStages(pitchRatio) ? std::sqrt(pitchRatio) : pitchRatio;
}
} // namespace

PitchShifter::Stage::Stage(int blockSize, int lagStep, double sampleRate, double pitchRatio,
                           double lowestFrequency, double highestFrequency, double mostRatio)
    : ratio(pitchRatio), stretcher(blockSize, lagStep, sampleRate, 1.0 / pitchRatio, lowestFrequency,
                                   highestFrequency),
      resampler(1, blockSize, Resampler::linear, 21, 1.0 / pitchRatio)
{
    // A block consumes at most ceil(blockSize × step / 2^32) stretched samples: 2 × blockSize at a
    // ratio of 2.
    const std::int64_t mostNeeded = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(blockSize) * resampler.step() + 0xffffffffu) >> 32);
    const auto forMostRatio = static_cast<std::int64_t>(std::ceil(blockSize * mostRatio));
    intermediate.assign(
        static_cast<std::size_t>(std::max({std::int64_t{2} * blockSize, mostNeeded, forMostRatio})), 0.0);
}

void PitchShifter::Stage::setRatio(double pitchRatio) noexcept
{
    ratio = pitchRatio;
    stretcher.setRatio(1.0 / pitchRatio);
    resampler.setRatio(1.0 / pitchRatio);
}

void PitchShifter::Stage::restart(double pitchRatio) noexcept
{
    ratio = pitchRatio;
    stretcher.restart(1.0 / pitchRatio);
    resampler.reset(1.0 / pitchRatio);
    lastStretched = 0.0;
}

int PitchShifter::Stage::process(double* output, int outputStride, const double* input, int inputStride,
                                 int count) noexcept
{
    int result = resultOk;
    const int needed = static_cast<int>(resampler.inputNeeded(count));

    if (stretcher.write(input, inputStride, count) < count)
    {
        DiagnosticQueue::post(DiagnosticQueue::Stream::output, "buffer overrun\n");
        result = resultOverrun;
    }

    const int produced = stretcher.read(intermediate.data(), 1, needed);
    if (produced < needed)
    {
        DiagnosticQueue::post(DiagnosticQueue::Stream::output, "buffer underrun\n");
        result = resultUnderrun;
        // The resampler still reads `needed` samples. The shortfall is a sample or a few; holding
        // the last sample produced bridges it more quietly than silence or the previous block's
        // samples left in the buffer would.
        const double hold =
            produced > 0 ? intermediate[static_cast<std::size_t>(produced - 1)] : lastStretched;
        std::fill(intermediate.begin() + produced, intermediate.begin() + needed, hold);
    }

    if (needed > 0)
        lastStretched = intermediate[static_cast<std::size_t>(needed - 1)];
    resampler.process(output, outputStride, intermediate.data(), 1, count);
    return result;
}

std::int64_t PitchShifter::Stage::averageDelaySamples() const noexcept
{
    // At a ratio of 1 the stretcher is a plain ring holding its look-ahead. Lowering splices at
    // the output with the look-ahead buffered and falls below it while a crossfade drops a period:
    // measured on speech, 0.8 .. 1.0 of the look-ahead at ratios of 0.5 .. 0.97. Raising keeps
    // the look-ahead in front of the output and falls behind while it repeats a period.
    if (stretcher.requestedRatio() == 1.0 || ratio < 1.0)
        return stretcher.lookAheadLength();
    return static_cast<std::int64_t>(stretcher.windowLength()) * 5 / 8;
}

PitchShifter::PitchShifter(int blockSize, int lagStep, double sampleRate, double pitchRatio,
                           double lowestFrequency, double highestFrequency)
    : rate(sampleRate), ratio(checkedPitchRatio(pitchRatio)), block(checkedBlockSize(blockSize)),
      first(blockSize, lagStep, sampleRate, stageRatio(pitchRatio), lowestFrequency, highestFrequency,
            stageRatio(pitchRatio))
{
    // The second stage hears the voice already moved by the first, so it looks for the pitch in
    // the range moved as well.
    if (needsTwoStages(pitchRatio))
    {
        const double step = stageRatio(pitchRatio);
        second.emplace(blockSize, lagStep, sampleRate, step, lowestFrequency * step, highestFrequency * step,
                       step);
        secondInUse = true;
    }
    DiagnosticQueue::startPrinter(); // process() posts its overrun and underrun lines
}

PitchShifter::PitchShifter(Adjustable, int blockSize, int lagStep, double sampleRate, double pitchRatio,
                           double lowestFrequency, double highestFrequency)
    : rate(sampleRate), ratio(checkedPitchRatio(pitchRatio)), block(checkedBlockSize(blockSize)),
      adjustable(true), first(blockSize, lagStep, sampleRate, stageRatio(pitchRatio), lowestFrequency,
                              highestFrequency, 2.0)
{
    // Built now, used while the ratio lies beyond 0.5..2.
    second.emplace(blockSize, lagStep, sampleRate, stageRatio(pitchRatio), lowestFrequency, highestFrequency,
                   2.0);
    secondInUse = needsTwoStages(pitchRatio);
    DiagnosticQueue::startPrinter();
}

void PitchShifter::setPitchRatio(double newRatio) noexcept
{
    if (!adjustable || !std::isfinite(newRatio))
        return;
    newRatio = std::clamp(newRatio, lowestRatio, highestRatio);
    // Two stages from beyond 0.5..2 on, one again only well within it.
    const bool twoStages = secondInUse ? newRatio < 0.53 || newRatio > 1.9 : needsTwoStages(newRatio);
    if (twoStages)
    {
        const double step = std::sqrt(newRatio);
        first.setRatio(step);
        if (secondInUse)
            second->setRatio(step);
        else
            second->restart(step);
    }
    else
        first.setRatio(newRatio);
    secondInUse = twoStages;
    ratio = newRatio;
}

PitchShifter::~PitchShifter() = default;

std::int64_t PitchShifter::averageDelaySamples() const noexcept
{
    return secondInUse ? first.averageDelaySamples() + second->averageDelaySamples()
                       : first.averageDelaySamples();
}

int PitchShifter::process(double* output, int outputStride, const double* input, int inputStride,
                          int count) noexcept
{
    int result = resultOk;
    for (int done = 0; done < count; done += block)
    {
        const int n = std::min(block, count - done);
        const int code =
            processBlock(output + static_cast<std::ptrdiff_t>(done) * outputStride, outputStride,
                         input + static_cast<std::ptrdiff_t>(done) * inputStride, inputStride, n);
        if (code != resultOk)
            result = code;
    }
    return result;
}

int PitchShifter::processBlock(double* output, int outputStride, const double* input, int inputStride,
                               int count) noexcept
{
    int result = first.process(output, outputStride, input, inputStride, count);
    if (secondInUse)
    {
        // In place on the first stage's output: a stage reads all its input before writing.
        const int code = second->process(output, outputStride, output, outputStride, count);
        if (code != resultOk)
            result = code;
    }
    return result;
}

} // namespace zo
