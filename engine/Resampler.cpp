/*
 * Changes the sample rate of one or more channels by linear interpolation, reading at a 32.32
 * fixed-point position that grows by positionStep (2^32 / ratio, so the ratio is outputs per
 * input) for each output. Each channel has a history buffer whose first two slots keep the last
 * two inputs of the previous piece, with the new inputs copied behind them. process cuts a request
 * into pieces of at most maxProcSamples outputs and asks inputNeeded how many inputs a piece takes
 * before processPiece moves the position. All channels share the one position and step, so they
 * advance together.
 */
#include "engine/Resampler.h"

#include "engine/EngineError.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace zo
{

namespace
{
// One input sample in position units: the upper 32 bits index the history and the lower 32 bits
// are the interpolation fraction.
constexpr std::uint64_t one = std::uint64_t{1} << 32;
constexpr std::uint64_t fractionMask = one - 1;
constexpr double lowestRatio = 1.0 / 64.0;
constexpr double highestRatio = 2147483648.0;
} // namespace

Resampler::Resampler(int channelCountIn, int maxProcSamplesIn, int modeIn, int halfWidthIn, double ratioIn)
    : channelCount(channelCountIn), maxProcSamples(maxProcSamplesIn), mode(modeIn), halfWidth(halfWidthIn),
      resampleRatio(ratioIn), positionStep(0), position(one)
{
    if (maxProcSamples > maximumProcSamples)
    {
        // The traditional line goes to standard output; the caller gets an exception instead of
        // the process ending.
        const char* line = "maxProcSamples has to be less than 8192.";
        std::printf("%s\n", line);
        std::fflush(stdout);
        throw EngineError(EngineError::Kind::invalidArgument, -1, line);
    }
    if (maxProcSamples < 1)
        raiseEngineError(EngineError::Kind::invalidArgument, 1, "Resampler: maxProcSamples %d is below 1\n",
                         maxProcSamples);
    if (channelCount < 1)
        raiseEngineError(EngineError::Kind::invalidArgument, 1, "Resampler: %d channels\n", channelCount);
    if (mode != linear)
        raiseEngineError(EngineError::Kind::invalidArgument, 1, "Resampler: unsupported mode %d\n", mode);
    if (halfWidth < 0)
        raiseEngineError(EngineError::Kind::invalidArgument, 1, "Resampler: negative halfWidth %d\n",
                         halfWidth);
    if (!std::isfinite(resampleRatio) || resampleRatio < lowestRatio || resampleRatio > highestRatio)
        raiseEngineError(EngineError::Kind::invalidArgument, 1, "Resampler: ratio %f out of range\n",
                         resampleRatio);

    // Truncation keeps the step at or below the exact value. At ratio 2 the step is half of one,
    // so two outputs are made per input.
    positionStep = static_cast<std::uint64_t>(static_cast<double>(one) / resampleRatio);

    // One call of maxProcSamples outputs consumes at most ceil(maxProcSamples × step / 2^32) inputs
    // (the position never reaches step + 1); the history keeps two more in front of them.
    const std::uint64_t mostConsumed =
        (static_cast<std::uint64_t>(maxProcSamples) * positionStep + fractionMask) >> 32;
    const std::size_t length = std::max<std::size_t>(static_cast<std::size_t>(halfWidth) +
                                                         8 * static_cast<std::size_t>(maxProcSamples),
                                                     static_cast<std::size_t>(mostConsumed) + 2);
    // Every channel's history starts at zero, so the first output, read at position 1.0, is h[1] =
    // 0.
    history.assign(static_cast<std::size_t>(channelCount), std::vector<double>(length, 0.0));
}

Resampler::~Resampler() = default;

void Resampler::reset(double ratio) noexcept
{
    setRatio(ratio);
    // Position 1.0 puts the next output exactly on h[1]. Clearing only h[0] and h[1] is enough
    // because every later slot is written with new input before it is read.
    position = one;
    for (auto& h : history)
        std::fill(h.begin(), h.begin() + 2, 0.0);
}

void Resampler::setRatio(double ratio) noexcept
{
    // A ratio that is not finite keeps the previous ratio and step, so reset then only rewinds the
    // position.
    if (!std::isfinite(ratio))
        return;
    // The history holds halfWidth + 8 x maxProcSamples samples: a call may read at most that
    // many less the two kept in front.
    const std::size_t length = history.front().size();
    // Raising the lowest allowed ratio to this bound limits the inputs that maxProcSamples outputs
    // can consume, so the copy and the reads stay inside the history.
    const double fewestOutputsPerInput =
        static_cast<double>(maxProcSamples) / static_cast<double>(length - 3);
    resampleRatio = std::clamp(ratio, std::max(lowestRatio, fewestOutputsPerInput), highestRatio);
    positionStep = static_cast<std::uint64_t>(static_cast<double>(one) / resampleRatio);
}

std::int64_t Resampler::inputNeeded(std::int64_t outputCount) const noexcept
{
    if (outputCount <= 0)
        return 0;
    // Integer part of the last output's position, which is also the number of inputs processPiece
    // copies. For 4 outputs at ratio 2 from position 1.0, 3 × 0.5 + 1.0 = 2.5 gives 2.
    return static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(outputCount - 1) * positionStep + position) >> 32);
}

void Resampler::process(double* const* outputs, int outputStride, const double* const* inputs,
                        int inputStride, std::int64_t count) noexcept
{
    std::int64_t inputOffset = 0;
    std::int64_t outputOffset = 0;
    while (count > 0)
    {
        const std::int64_t piece = std::min<std::int64_t>(count, maxProcSamples);
        // Must be taken before processPiece, because processPiece moves the position and would
        // change the count.
        const std::int64_t consumed = inputNeeded(piece);
        processPiece(outputs, outputStride, inputs, inputStride, inputOffset, outputOffset, piece);
        inputOffset += consumed;
        outputOffset += piece;
        count -= piece;
    }
}

void Resampler::process(double* output, int outputStride, const double* input, int inputStride,
                        std::int64_t count) noexcept
{
    double* outputs[1] = {output};
    const double* inputs[1] = {input};
    process(outputs, outputStride, inputs, inputStride, count);
}

void Resampler::processPiece(double* const* outputs, int outputStride, const double* const* inputs,
                             int inputStride, std::int64_t inputOffset, std::int64_t outputOffset,
                             std::int64_t count) noexcept
{
    // The read at this last position touches h[consumed + 1], which is exactly the last input
    // copied.
    const std::uint64_t last = static_cast<std::uint64_t>(count - 1) * positionStep + position;
    const std::size_t consumed = static_cast<std::size_t>(last >> 32);
    constexpr double fractionScale = 1.0 / 4294967296.0;

    for (int c = 0; c < channelCount; ++c)
    {
        double* h = history[static_cast<std::size_t>(c)].data();
        const double* in = inputs[c] + inputOffset * inputStride;
        double* out = outputs[c] + outputOffset * outputStride;

        // New input goes behind the two samples kept from the previous call.
        for (std::size_t j = 0; j < consumed; ++j)
            h[2 + j] = in[static_cast<std::ptrdiff_t>(j) * inputStride];

        std::uint64_t p = position;
        for (std::int64_t i = 0; i < count; ++i)
        {
            // With 4 outputs at ratio 2, the positions 1.0, 1.5, 2.0 and 2.5 give h[1], the mean
            // of h[1] and h[2], h[2], and the mean of h[2] and h[3].
            const std::size_t k = static_cast<std::size_t>(p >> 32);
            const double e = static_cast<double>(p & fractionMask) * fractionScale;
            out[i * outputStride] = h[k] * (1.0 - e) + h[k + 1] * e;
            p += positionStep;
        }

        // The last two inputs move to the front so the next piece can interpolate across the
        // boundary; the old index consumed becomes 0.
        h[0] = h[consumed];
        h[1] = h[consumed + 1];
    }

    // Drops the consumed whole samples from the position after count steps, leaving the fraction
    // plus one step. In the example, 1.0 + 2.0 − 2.0 = 1.0 again.
    position = position + static_cast<std::uint64_t>(count) * positionStep - (last & ~fractionMask);
}

} // namespace zo
