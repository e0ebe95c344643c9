#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace zo
{

/** Learns the average spectral envelope (mean mel-cepstrum c1..cm) of the voice that speaks into
    the engine, so that a model trained on several narrators, each moved to their common average
    envelope, can move a voice it never heard there too.

    Fed one analysis frame at a time with the frame's level (10 log10 of the mean square of its
    samples, full scale 1). A frame counts when it is louder than `floorDb`, at most
    `belowLoudestDb` below the loudest level heard, which falls by `loudestFallDbPerSecond` so that
    a voice that gets quieter is followed, and at least `aboveQuietestDb` above the quietest frame
    of the last `quietestWindowSeconds` (about), which is the room between words: silence, a quiet
    background and a noisy room never count, however long the speaker pauses. The mean
    runs over all counted frames until `memorySeconds` of them, then forgets the oldest
    exponentially with that time constant. `weight()` rises from 0 to 1 over the first
    `fullWeightSeconds` of counted frames: the shift a caller applies is
    weight × (reference − mean), so that the first few words move the voice little.

    The training of a model uses the same rule (with an unbounded memory) to measure each
    narrator's average. Allocates only at construction. */
class SpeakerEnvelopeTracker
{
public:
    static constexpr double floorDb = -70.0;
    static constexpr double belowLoudestDb = 30.0;
    static constexpr double loudestFallDbPerSecond = 0.5;
    static constexpr double aboveQuietestDb = 12.0;
    static constexpr double quietestWindowSeconds = 10.0;
    static constexpr double defaultMemorySeconds = 30.0;
    static constexpr double fullWeightSeconds = 2.0;
    static constexpr double unboundedMemory = std::numeric_limits<double>::infinity();

    /** @param order         coefficients c1..c_order are tracked
        @param frameSeconds  time between two frames
        @param memorySeconds time constant of the mean once that much speech was counted */
    SpeakerEnvelopeTracker(int order, double frameSeconds, double memorySeconds = defaultMemorySeconds);

    /** Takes one frame: cepstrum points at c1..c_order. Returns whether the frame counted. */
    bool hear(const double* cepstrum, double levelDb) noexcept;

    /** The mean of the counted frames' c1..c_order (zeros before the first). */
    const std::vector<double>& mean() const noexcept { return average; }

    /** 0 before any frame counted, 1 from `fullWeightSeconds` of counted frames on. */
    double weight() const noexcept;

    std::int64_t countedFrames() const noexcept { return counted; }
    int order() const noexcept { return static_cast<int>(average.size()); }

    void reset() noexcept;

private:
    std::vector<double> average;
    double fallPerFrame;
    double memoryFrames;
    double fullWeightFrames;
    double loudest;
    /** The quietest level of each of the last few stretches of `quietestWindowSeconds` /
        `quietestStretches`, the newest (still filling) at `stretch`. */
    static constexpr int quietestStretches = 5;
    std::array<double, quietestStretches> quietest{};
    int stretch = 0;
    std::int64_t stretchFrames = 0;
    std::int64_t framesPerStretch;
    std::int64_t counted = 0;
};

} // namespace zo
