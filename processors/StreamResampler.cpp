#include "processors/StreamResampler.h"

#include <algorithm>
#include <cmath>

namespace tessel
{

StreamResampler::StreamResampler() = default;

StreamResampler::~StreamResampler() = default;

void StreamResampler::prepare(double inputRate, double outputRate, int channels, int maxInputBlock)
{
    prepared = inputRate > 0.0 && outputRate > 0.0 && channels > 0 && maxInputBlock > 0;
    speedRatio = prepared ? inputRate / outputRate : 1.0;
    channelCount = prepared ? channels : 0;
    // A block, what the last output of the block before could not reach (less than one output's
    // worth), and room for priming.
    storeCapacity = prepared ? maxInputBlock + static_cast<int>(std::ceil(speedRatio)) + 16 : 0;
    interpolators = std::make_unique<juce::LagrangeInterpolator[]>(static_cast<std::size_t>(std::max(channelCount, 1)));
    store.setSize(std::max(channelCount, 1), std::max(storeCapacity, 1));
    store.clear();
    reset();
}

void StreamResampler::reset() noexcept
{
    for (int c = 0; c < channelCount; ++c)
        interpolators[static_cast<std::size_t>(c)].reset();
    position = 1.0;
    storedCount = 0;
}

void StreamResampler::prime(int count) noexcept
{
    const int n = std::clamp(count, 0, storeCapacity - storedCount);
    for (int c = 0; c < channelCount; ++c)
        std::fill_n(store.getWritePointer(c, storedCount), n, 0.0f);
    storedCount += n;
}

int StreamResampler::push(const float* const* inputs, int n) noexcept
{
    const int accepted = std::clamp(n, 0, storeCapacity - storedCount);
    if (accepted == 0)
        return 0;
    for (int c = 0; c < channelCount; ++c)
        std::copy_n(inputs[c], accepted, store.getWritePointer(c, storedCount));
    storedCount += accepted;
    return accepted;
}

int StreamResampler::countOutputs(double from, int inputs, int limit, int* used, double* after) const noexcept
{
    // The same steps in the same order as the interpolator's: before each output it takes input
    // samples while its position is at least 1, subtracting 1 each time; after each output it adds
    // the speed. Equal floating-point operations give equal counts.
    double p = from;
    int u = 0;
    int k = 0;
    while (k < limit)
    {
        double q = p;
        int takes = 0;
        while (q >= 1.0)
        {
            q -= 1.0;
            ++takes;
        }
        if (u + takes > inputs)
            break;
        u += takes;
        p = q + speedRatio;
        ++k;
    }
    *used = u;
    *after = p;
    return k;
}

int StreamResampler::available() const noexcept
{
    if (!prepared)
        return 0;
    int used = 0;
    double after = 0.0;
    // Never more than the stored input could give at the slowest speed: a bound on the loop.
    const int limit = static_cast<int>(std::ceil((storedCount + 1) / speedRatio)) + 1;
    return countOutputs(position, storedCount, limit, &used, &after);
}

int StreamResampler::mostOutputsFor(int n) const noexcept
{
    if (!prepared)
        return 0;
    return static_cast<int>(std::ceil((n + static_cast<int>(std::ceil(speedRatio)) + 17) / speedRatio)) + 1;
}

int StreamResampler::read(float* const* outputs, int count) noexcept
{
    if (!prepared || count <= 0)
        return 0;
    int used = 0;
    double after = 0.0;
    const int k = countOutputs(position, storedCount, count, &used, &after);
    if (k == 0)
        return 0;
    for (int c = 0; c < channelCount; ++c)
    {
        [[maybe_unused]] const int taken =
            interpolators[static_cast<std::size_t>(c)].process(speedRatio, store.getReadPointer(c), outputs[c], k);
        jassert(taken == used);
    }
    position = after;

    // What the outputs did not reach moves to the front for the next block.
    const int left = storedCount - used;
    for (int c = 0; c < channelCount; ++c)
    {
        float* data = store.getWritePointer(c);
        std::copy(data + used, data + storedCount, data);
    }
    storedCount = left;
    return k;
}

} // namespace tessel
