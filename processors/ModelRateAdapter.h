#pragma once

#include "processors/StreamResampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <concepts>
#include <cstdint>

class Vocaform;

namespace tessel
{

/** Runs a conversion facade at its model's rate inside a stream at the device's rate.

    The device samples are resampled to the model's rate by one `StreamResampler` (fourth-order
    Lagrange interpolation at the constant speed deviceRate / modelRate), converted in place by the
    facade in double precision, and resampled back by a second one. The first hands the facade
    every model sample the block's input reaches, so the count per block follows the block's share
    of the stream (42 or 43 model samples in turn for 128 device samples at 48000 Hz and a
    16000-Hz model) and the engine runs at exactly the model's rate; the second gives exactly the
    block's device samples from one model sample of reserve (primed as silence when the rates
    differ), which the counts never exhaust. At equal rates both copy, two samples late each.

    All buffers are sized by `prepare`; `process` allocates nothing. The adapter has no lock: its
    owner serialises `prepare` and `process` with every call on the facade. */
class ModelRateAdapter
{
public:
    ModelRateAdapter();
    ~ModelRateAdapter();

    ModelRateAdapter(const ModelRateAdapter&) = delete;
    ModelRateAdapter& operator=(const ModelRateAdapter&) = delete;

    /** Sizes the buffers for blocks of up to maxBlockSize device samples and resets the stream.
        Rates in Hz; a rate or block size that is not positive leaves the adapter unprepared
        (`process` then leaves the samples as they are). */
    void prepare(double deviceRate, double modelRate, int maxBlockSize);

    /** Forgets the stream (both resamplers' history and reserve), as after `prepare`. */
    void reset() noexcept;

    /** Converts n device samples in place through the facade. Blocks longer than the prepared
        size are taken in pieces of that size. */
    void process(float* samples, int n, Vocaform& facade) noexcept;

    /** Converts n device samples in place, handing the model-rate samples to `convert(double*
        samples, int count)`, which works on them in place (the facade's `process`, or a test's
        spy): one call per piece of up to the prepared size that reaches at least one model sample,
        with every model sample the piece's input reaches. */
    template <typename Convert>
    requires std::invocable<Convert&, double*, int>
    void process(float* samples, int n, Convert&& convert) noexcept
    {
        if (!prepared || samples == nullptr)
            return;
        // Blocks beyond the prepared size would need bigger buffers; pieces of the prepared size
        // keep the audio thread free of allocations.
        for (int done = 0; done < n;)
        {
            const int piece = std::min(maxBlock, n - done);
            const int m = toModelRate(samples + done, piece);
            if (m > 0)
                convert(modelBuffer.getWritePointer(0), m);
            toDeviceRate(samples + done, piece, m);
            done += piece;
        }
    }

    /** Delay in device samples of the whole path, given the facade's latency in model samples
        (`Vocaform::latencySamples`): two input samples in each resampler, the reserve model
        sample, and the facade's delay, at the speed deviceRate / modelRate. Fractional in general;
        the same for every block length. */
    double latencySamples(std::int64_t facadeLatency) const noexcept;

    bool isPrepared() const noexcept { return prepared; }
    double deviceRate() const noexcept { return deviceSampleRate; }
    double modelRate() const noexcept { return modelSampleRate; }
    int maxBlockSize() const noexcept { return maxBlock; }

    /** Model samples that are primed as a reserve in front of the way back: 1 when the rates
        differ, 0 when they are equal. */
    int reserveSamples() const noexcept;

private:
    /** Resamples n device samples to the model rate into the model buffer (double precision);
        the number of model samples. */
    int toModelRate(const float* samples, int n) noexcept;
    /** Hands the m converted model samples to the way back and writes the next n device samples. */
    void toDeviceRate(float* samples, int n, int m) noexcept;

    bool prepared = false;
    double deviceSampleRate = 0.0;
    double modelSampleRate = 0.0;
    int maxBlock = 0;

    StreamResampler down;
    StreamResampler up;
    juce::AudioBuffer<float> downBuffer;   // model samples of one piece
    juce::AudioBuffer<double> modelBuffer; // the same, converted in place by the facade
    juce::AudioBuffer<float> convertedBuffer;
    float lastOutput = 0.0f;
};

} // namespace tessel
