#include "processors/ModelRateAdapter.h"

#include "engine/Vocaform.h"

#include <algorithm>

namespace tessel
{

ModelRateAdapter::ModelRateAdapter() = default;

ModelRateAdapter::~ModelRateAdapter() = default;

void ModelRateAdapter::prepare(double deviceRate, double modelRate, int maxBlockSize)
{
    prepared = deviceRate > 0.0 && modelRate > 0.0 && maxBlockSize > 0;
    deviceSampleRate = prepared ? deviceRate : 0.0;
    modelSampleRate = prepared ? modelRate : 0.0;
    maxBlock = prepared ? maxBlockSize : 0;
    if (!prepared)
    {
        down.prepare(0.0, 0.0, 0, 0);
        up.prepare(0.0, 0.0, 0, 0);
        return;
    }
    down.prepare(deviceRate, modelRate, 1, maxBlockSize);
    const int modelSamples = down.mostOutputsFor(maxBlockSize);
    up.prepare(modelRate, deviceRate, 1, modelSamples);
    downBuffer.setSize(1, modelSamples);
    modelBuffer.setSize(1, modelSamples);
    convertedBuffer.setSize(1, modelSamples);
    downBuffer.clear();
    modelBuffer.clear();
    convertedBuffer.clear();
    reset();
}

int ModelRateAdapter::reserveSamples() const noexcept
{
    return prepared && deviceSampleRate != modelSampleRate ? 1 : 0;
}

void ModelRateAdapter::reset() noexcept
{
    down.reset();
    up.reset();
    // At different rates the counts of the two ways can meet exactly at a block's end, where the
    // rounding of the interpolators' positions decides; one model sample in reserve keeps the way
    // back from ever running short.
    up.prime(reserveSamples());
    lastOutput = 0.0f;
}

double ModelRateAdapter::latencySamples(std::int64_t facadeLatency) const noexcept
{
    if (!prepared)
        return 0.0;
    const double speed = deviceSampleRate / modelSampleRate;
    return 2.0 + (static_cast<double>(facadeLatency) + 2.0 + reserveSamples()) * speed;
}

void ModelRateAdapter::process(float* samples, int n, Vocaform& facade) noexcept
{
    process(samples, n, [&facade](double* model, int m) { facade.process(model, m); });
}

int ModelRateAdapter::toModelRate(const float* samples, int n) noexcept
{
    down.push(samples, n);
    float* modelSamples = downBuffer.getWritePointer(0);
    const int m = down.read(modelSamples, downBuffer.getNumSamples());
    double* model = modelBuffer.getWritePointer(0);
    std::copy(modelSamples, modelSamples + m, model);
    return m;
}

void ModelRateAdapter::toDeviceRate(float* samples, int n, int m) noexcept
{
    const double* model = modelBuffer.getReadPointer(0);
    float* converted = convertedBuffer.getWritePointer(0);
    for (int i = 0; i < m; ++i)
        converted[i] = static_cast<float>(model[i]);
    up.push(converted, m);

    const int produced = up.read(samples, n);
    if (produced > 0)
        lastOutput = samples[produced - 1];
    // Never met while the counts hold (the tests run hours of blocks of every length through it);
    // should it happen, holding the last sample is quieter than a gap.
    std::fill(samples + produced, samples + n, lastOutput);
}

} // namespace tessel
