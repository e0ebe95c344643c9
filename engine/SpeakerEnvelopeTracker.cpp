/*
 * Gates each incoming frame on its level against three tests and folds the cepstra of frames that
 * pass into a running mean. The tests are an absolute floor, a peak that decays every frame, and
 * the minimum over a ring of recent stretches. The constructor turns the constants given in
 * seconds into per-frame quantities once. hear updates the peak and the quiet ring before it
 * tests, so rejected frames shape both. weight depends only on the count of accepted frames.
 */
#include "engine/SpeakerEnvelopeTracker.h"

#include "engine/EngineError.h"

#include <algorithm>
#include <cmath>

namespace zo
{

SpeakerEnvelopeTracker::SpeakerEnvelopeTracker(int order, double frameSeconds, double memorySeconds)
{
    if (order < 1 || !(frameSeconds > 0.0) || !std::isfinite(frameSeconds) || !(memorySeconds > 0.0))
        raiseEngineError(EngineError::Kind::invalidArgument, 1,
                         "SpeakerEnvelopeTracker: order %d, frame %g s, memory %g s out of range\n", order,
                         frameSeconds, memorySeconds);
    average.assign(static_cast<std::size_t>(order), 0.0);
    fallPerFrame = loudestFallDbPerSecond * frameSeconds;
    memoryFrames = memorySeconds / frameSeconds;
    // With 10 ms frames this is 200 frames, and fallPerFrame above is 0.005 dB.
    fullWeightFrames = fullWeightSeconds / frameSeconds;
    // Clamped before the conversion, which a vanishingly short frame would overflow.
    framesPerStretch =
        std::llround(std::clamp(quietestWindowSeconds / quietestStretches / frameSeconds, 1.0, 1e12));
    reset();
}

void SpeakerEnvelopeTracker::reset() noexcept
{
    std::fill(average.begin(), average.end(), 0.0);
    loudest = -std::numeric_limits<double>::infinity();
    quietest.fill(std::numeric_limits<double>::infinity());
    stretch = 0;
    stretchFrames = 0;
    counted = 0;
}

bool SpeakerEnvelopeTracker::hear(const double* cepstrum, double levelDb) noexcept
{
    loudest = std::max(loudest - fallPerFrame, levelDb);
    // Clearing the slot being entered forgets the oldest stretch, so the minimum spans between
    // four and five stretches.
    if (stretchFrames == framesPerStretch)
    {
        stretch = (stretch + 1) % quietestStretches;
        quietest[static_cast<std::size_t>(stretch)] = std::numeric_limits<double>::infinity();
        stretchFrames = 0;
    }
    ++stretchFrames;
    double& newest = quietest[static_cast<std::size_t>(stretch)];
    newest = std::min(newest, levelDb); // a level that is not a number leaves it as it was
    // The minimum includes this frame, so a frame that is itself the quietest in the window never
    // counts; the very first frame is always rejected.
    const double room = *std::min_element(quietest.begin(), quietest.end());
    if (!(levelDb > floorDb) || levelDb < loudest - belowLoudestDb || levelDb < room + aboveQuietestDb)
        return false;
    for (std::size_t i = 0; i < average.size(); ++i)
        if (!std::isfinite(cepstrum[i]))
            return false;
    ++counted;
    // Below memoryFrames the step is 1/n, an exact mean; after that it stays fixed, giving
    // exponential forgetting.
    const double step = 1.0 / std::min(static_cast<double>(counted), memoryFrames);
    for (std::size_t i = 0; i < average.size(); ++i)
        average[i] += step * (cepstrum[i] - average[i]);
    return true;
}

double SpeakerEnvelopeTracker::weight() const noexcept
{
    // For example, 100 counted frames against 200 full-weight frames give 0.5.
    return std::min(1.0, static_cast<double>(counted) / fullWeightFrames);
}

} // namespace zo
