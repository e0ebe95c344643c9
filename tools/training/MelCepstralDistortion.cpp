/*
 * Measures mel-cepstral distortion between recordings. DistortionMeter resamples each recording to
 * one fixed analysis rate, analyses it with the SpeechAnalyser it owns, and keeps only the frames
 * that speechFrames marks as speech. It then either aligns two frame sets and averages the
 * per-frame distortion along the path (measure), or averages each test frame's distance to its
 * nearest reference frame (measureNearest). The free functions work on a column range, and both
 * measure methods use it to leave out c0.
 */
#include "tools/training/MelCepstralDistortion.h"

#include "tools/training/SincResampler.h"
#include "tools/training/SpeechAnalysis.h"
#include "tools/training/TrainingError.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace training
{

namespace
{
// Every recording is brought to this rate before analysis, whatever rate it was recorded at, so
// that distortions of models running at different rates are measured alike.
constexpr double analysisRate = 16000.0;
}

double frameDistortionDb(const double* a, const double* b, std::size_t count) noexcept
{
    double sum = 0.0;
    for (std::size_t d = 0; d < count; ++d)
    {
        const double e = a[d] - b[d];
        sum += e * e;
    }
    // The factor 10/ln 10 turns the cepstral distance into dB. For one coefficient differing by
    // 0.1, sum is 0.01 and the result is 4.343 × sqrt(0.02) ≈ 0.614 dB.
    return 10.0 / std::log(10.0) * std::sqrt(2.0 * sum);
}

double meanDistortionDb(const FrameMatrix& a, const FrameMatrix& b, const Alignment& alignment,
                        std::size_t firstColumn, std::size_t count)
{
    // An empty path gives 0 instead of dividing by zero below.
    if (alignment.path.empty())
        return 0.0;
    double sum = 0.0;
    for (const AlignedFrames& step : alignment.path)
        sum += frameDistortionDb(a.row(step.first) + firstColumn, b.row(step.second) + firstColumn, count);
    return sum / static_cast<double>(alignment.path.size());
}

double nearestFrameDistortionDb(const FrameMatrix& test, const FrameMatrix& reference, std::size_t firstColumn,
                                std::size_t count)
{
    // An empty reference leaves no nearest frame to measure against, whereas an empty test just
    // has nothing to average.
    if (reference.rows == 0)
        throw TrainingError("no reference frames to compare with");
    if (test.rows == 0)
        return 0.0;
    // The reference's columns copied together, so that the inner loop runs over one block.
    std::vector<double> block(reference.rows * count);
    for (std::size_t r = 0; r < reference.rows; ++r)
        std::copy(reference.row(r) + firstColumn, reference.row(r) + firstColumn + count,
                  block.begin() + static_cast<std::ptrdiff_t>(r * count));
    double sum = 0.0;
    for (std::size_t t = 0; t < test.rows; ++t)
    {
        const double* const a = test.row(t) + firstColumn;
        // Starting at infinity makes the first reference frame the nearest until a closer one is
        // found.
        double nearest = std::numeric_limits<double>::infinity();
        for (std::size_t r = 0; r < reference.rows; ++r)
        {
            const double* const b = block.data() + r * count;
            double squares = 0.0;
            for (std::size_t d = 0; d < count; ++d)
                squares += (a[d] - b[d]) * (a[d] - b[d]);
            // Only the smallest squared sum is kept. The square root and dB scaling are applied
            // once per test frame afterwards, which matches frameDistortionDb of the nearest frame
            // because both steps are increasing.
            nearest = std::min(nearest, squares);
        }
        sum += 10.0 / std::log(10.0) * std::sqrt(2.0 * nearest);
    }
    return sum / static_cast<double>(test.rows);
}

// The analyser is configured once for the analysis rate and reused by every call.
DistortionMeter::DistortionMeter()
    : analyser(std::make_unique<SpeechAnalyser>(engineConfigurationFor(analysisRate)))
{
}

DistortionMeter::~DistortionMeter() = default;

FrameMatrix DistortionMeter::speechCepstra(const Recording& recording)
{
    const AnalysedSpeech speech =
        analyser->analyse(resampleKeepingBandEdge(recording.samples, recording.sampleRate, analysisRate));
    const std::vector<std::size_t> frames = speechFrames(speech.levelDb);
    if (frames.empty())
        throw TrainingError("a recording to compare holds no speech");
    // All columns, c0 included, are returned; each caller picks its own column range.
    return selectFrames(speech.cepstra, frames, 0, speech.cepstra.columns);
}

DistortionMeasurement DistortionMeter::measure(const Recording& test, const Recording& reference)
{
    const FrameMatrix a = speechCepstra(test);
    const FrameMatrix b = speechCepstra(reference);
    // Column 0 is left out, so for 25-column frames the comparison covers columns 1..24.
    const std::size_t order = a.columns - 1;
    const Alignment alignment = alignByDynamicTimeWarping(a, b, 1, order);
    return {meanDistortionDb(a, b, alignment, 1, order), alignment.path.size()};
}

double DistortionMeter::measureNearest(const Recording& test, const FrameMatrix& referenceFrames)
{
    const FrameMatrix a = speechCepstra(test);
    // The test frames' column count sets the range, so referenceFrames needs at least that many
    // columns.
    return nearestFrameDistortionDb(a, referenceFrames, 1, a.columns - 1);
}

} // namespace training
