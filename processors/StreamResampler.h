#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace tessel
{

/** Resamples a continuous stream by a fixed ratio, one fourth-order Lagrange interpolator per
    channel, for blocks of any length.

    The interpolators run at one constant speed, input rate / output rate, and every input sample is
    used exactly once: the samples a block's last output did not reach wait here for the next block
    instead of being skipped or squeezed into the block. So the output keeps exactly the ratio of
    the rates in the long run, however the device's block length divides by it (a block of 128
    samples at 48000 Hz is 42.67 samples at 16000 Hz: blocks give 42 or 43 samples in turn, never
    42 for ever), and the time base has no per-block jitter.

    An output sample k sits at input position k × speed − 2 (the interpolator's five-sample history
    puts it two input samples late); `prime` puts silent samples in front of the stream, which
    delays it by as many input samples.

    Use: `push` the block, then `read` what it allows (`available`), or a fixed count that
    `prime` made sure is always there. All buffers are sized by `prepare`; `push`, `available` and
    `read` allocate nothing and take no lock. */
class StreamResampler
{
public:
    StreamResampler();
    ~StreamResampler();

    StreamResampler(const StreamResampler&) = delete;
    StreamResampler& operator=(const StreamResampler&) = delete;

    /** Sets the rates (Hz) and the channel count, sizes the store for blocks of up to
        maxInputBlock input samples, and resets. Rates or sizes that are not positive leave it
        unprepared: it then takes and gives nothing. */
    void prepare(double inputRate, double outputRate, int channels, int maxInputBlock);

    /** Forgets the stream: the interpolators' history and the waiting input. */
    void reset() noexcept;

    /** Puts `count` silent input samples in front of whatever comes next. */
    void prime(int count) noexcept;

    /** Appends n input samples per channel (inputs[c][i]); a single channel may pass its pointer.
        Returns how many were stored: all of them unless more is pushed than was prepared for
        without reading in between. */
    int push(const float* const* inputs, int n) noexcept;
    int push(const float* input, int n) noexcept { return push(&input, n); }

    /** Output samples the stored input gives now. */
    int available() const noexcept;

    /** Produces min(count, available()) samples per channel into outputs[c][0..] and returns that
        number; the input they used leaves the store. */
    int read(float* const* outputs, int count) noexcept;
    int read(float* output, int count) noexcept { return read(&output, count); }

    /** Input samples consumed per output sample. */
    double speed() const noexcept { return speedRatio; }
    bool isPrepared() const noexcept { return prepared; }
    /** Input samples waiting in the store. */
    int stored() const noexcept { return storedCount; }
    /** Most output samples `push` of n inputs can make available at once. */
    int mostOutputsFor(int n) const noexcept;

private:
    /** Outputs that `inputs` stored samples give from interpolator position `position`, at most
        `limit`; the input they use and the position after them through the pointers. Mirrors the
        interpolator's own stepping exactly, so that the interpolator uses what this counts. */
    int countOutputs(double position, int inputs, int limit, int* used, double* positionAfter) const noexcept;

    bool prepared = false;
    double speedRatio = 1.0;
    int channelCount = 0;
    int storeCapacity = 0;
    int storedCount = 0;
    double position = 1.0; // the interpolators' sub-sample position (they all step alike)
    std::unique_ptr<juce::LagrangeInterpolator[]> interpolators; // channelCount of them
    juce::AudioBuffer<float> store;
};

} // namespace tessel
