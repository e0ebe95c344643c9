/*
 * Frames a recording as the engine's real-time pipeline does and runs FEAT_CLASS over each frame,
 * giving a mel-cepstrum row and a dB level per frame shift. Before the cepstrum is taken, each
 * frame's power spectrum can be smoothed in place. The free functions work on those results:
 * levels without the analysis, static plus delta features, speech frames picked by level, and
 * chosen rows and columns. Within analyse the steps keep a fixed order per frame: shift in
 * samples, level, dither a copy, spectrum, optional smoothing, cepstrum.
 */
#include "tools/training/SpeechAnalysis.h"

#include "engine/FEAT_CLASS.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace training
{

namespace
{

// Energy over frameLength is the mean square. Zero energy gives -200 instead of the logarithm's
// minus infinity, and speechFrames treats -200 as silence.
double decibelLevel(double energy, std::size_t frameLength)
{
    return energy > 0.0 ? 10.0 * std::log10(energy / static_cast<double>(frameLength)) : -200.0;
}

/** Averages the power of an amplitude spectrum (n points, even about 0 and about n / 2) over a
    band `widthBins` wide around every bin, in place. */
void smoothPowerSpectrum(double* amplitude, std::int64_t n, double widthBins)
{
    const std::int64_t half = n / 2;
    // Running sums of the power over bins 0 .. n/2 extended by mirroring at both ends, bin i of
    // the extended axis covering [i, i + 1), so that a band of fractional edges sums in constant
    // time.
    const std::int64_t reach = static_cast<std::int64_t>(std::ceil(widthBins / 2.0)) + 1;
    const std::int64_t span = half + 1 + 2 * reach;
    std::vector<double> sums(static_cast<std::size_t>(span + 1), 0.0);
    for (std::int64_t i = 0; i < span; ++i)
    {
        std::int64_t k = std::llabs(i - reach);
        // Past n/2 the index reflects back (5 becomes 3, 6 becomes 2), because the spectrum is
        // even about n/2 as well as about 0.
        while (k > half)
            k = std::llabs(2 * half - k);
        sums[static_cast<std::size_t>(i + 1)] =
            sums[static_cast<std::size_t>(i)] + amplitude[k] * amplitude[k];
    }
    // The power summed from 0 up to a fractional position: whole bins from sums, plus the covered
    // part of the bin at floor(at). This requires 0 <= at < span, which reach guarantees.
    const auto sumUpTo = [&](double at)
    {
        const auto i = static_cast<std::size_t>(std::floor(at));
        return sums[i] + (at - std::floor(at)) * (sums[i + 1] - sums[i]);
    };
    std::vector<double> smoothed(static_cast<std::size_t>(half + 1));
    for (std::int64_t k = 0; k <= half; ++k)
    {
        // Bin k sits at the middle of extended bin k + reach. With reach 3 and width 3, bin 0 has
        // centre 3.5 and band [2, 5], which is the mean power of bins 1, 0 and 1.
        const double centre = static_cast<double>(k + reach) + 0.5;
        smoothed[static_cast<std::size_t>(k)] =
            (sumUpTo(centre + widthBins / 2.0) - sumUpTo(centre - widthBins / 2.0)) / widthBins;
    }
    for (std::int64_t k = 0; k <= half; ++k)
    {
        // The clamp stops a tiny negative value, left by subtracting two running sums, from
        // reaching sqrt. The mean power goes back to an amplitude.
        const double a = std::sqrt(std::max(smoothed[static_cast<std::size_t>(k)], 0.0));
        amplitude[k] = a;
        // The mirrored half is rewritten so that the spectrum stays even. Bins 0 and n/2 are their
        // own mirrors.
        if (k > 0 && k < half)
            amplitude[n - k] = a;
    }
}

} // namespace

SpeechAnalyser::SpeechAnalyser(const EngineConfiguration& configuration)
    : config(configuration),
      analysis(std::make_unique<FEAT_CLASS>(configuration.fftMin, configuration.order,
                                            configuration.sampleRate, configuration.frameMs,
                                            configuration.shiftMs, configuration.alpha))
{
}

SpeechAnalyser::~SpeechAnalyser() = default;

AnalysedSpeech SpeechAnalyser::analyse(const std::vector<double>& samples,
                                       const std::vector<double>& smoothingHz)
{
    // Frame length and shift come from FEAT_CLASS, not from the configuration's milliseconds. The
    // buffer indexing below needs 0 < shift <= framel.
    const auto framel = static_cast<std::size_t>(analysis->frameLength);
    const auto shift = static_cast<std::size_t>(analysis->frameShift);
    const auto width = static_cast<std::size_t>(config.order) + 1;
    // Ceiling division: 1000 samples with a shift of 160 give 7 frames, and an empty recording
    // gives none.
    const std::size_t frames = (samples.size() + shift - 1) / shift;

    AnalysedSpeech result;
    result.cepstra = FrameMatrix(frames, width);
    result.levelDb.resize(frames);
    // The buffer persists across frames and starts as zeros, so the first frames include silence
    // before the recording.
    std::vector<double> buffer(framel, 0.0);
    std::vector<double> frame(framel);
    for (std::size_t j = 0; j < frames; ++j)
    {
        // Shift in the next block as the pipeline does; past the end the input is silence.
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(shift), buffer.end(), buffer.begin());
        for (std::size_t i = 0; i < shift; ++i)
        {
            const std::size_t at = j * shift + i;
            buffer[framel - shift + i] = at < samples.size() ? samples[at] : 0.0;
        }
        double energy = 0.0;
        for (const double s : buffer)
            energy += s * s;
        // The level is measured before dithering, so a silent frame still reads -200.
        result.levelDb[j] = decibelLevel(energy, framel);

        // The pipeline dithers a copy: the next frame is built from the undithered samples.
        frame = buffer;
        analysis->ditherSilentFrame(frame.data());
        analysis->analyzeSpectrum(frame.data());
        if (j < smoothingHz.size() && smoothingHz[j] > 0.0)
        {
            // This converts Hz into FFT bins: 200 Hz with an FFT of 512 at 16000 Hz is 6.4 bins. A
            // band of at most one bin averages only the bin itself, so it is skipped.
            const double bins =
                smoothingHz[j] * static_cast<double>(analysis->fftLength) / analysis->sampleRate;
            if (bins > 1.0)
                smoothPowerSpectrum(analysis->spectrum->re, analysis->fftLength, bins);
        }
        // The cepstrum is written straight into row j of the result.
        analysis->analyzeMelCepstrum(result.cepstra.row(j), FEAT_CLASS::oneIteration);
    }
    return result;
}

// Computes the same window as analyse without running it: [end - frameLength, end) clipped to the
// recording. Samples outside the recording add nothing, but the divisor stays frameLength. A shift
// of zero gives no frames.
std::vector<double> frameLevelsDb(const std::vector<double>& samples, std::size_t frameLength,
                                  std::size_t shift)
{
    const std::size_t frames = shift == 0 ? 0 : (samples.size() + shift - 1) / shift;
    std::vector<double> levels(frames);
    for (std::size_t j = 0; j < frames; ++j)
    {
        const std::size_t end = (j + 1) * shift;
        double energy = 0.0;
        for (std::size_t i = end > frameLength ? end - frameLength : 0; i < end && i < samples.size(); ++i)
            energy += samples[i] * samples[i];
        levels[j] = decibelLevel(energy, frameLength);
    }
    return levels;
}

// Column c0 is dropped. The input needs at least one column.
FrameMatrix dynamicFeatures(const FrameMatrix& cepstra)
{
    const std::size_t m = cepstra.columns - 1;
    FrameMatrix features(cepstra.rows, 2 * m);
    for (std::size_t t = 0; t < cepstra.rows; ++t)
        for (std::size_t i = 0; i < m; ++i)
        {
            const double current = cepstra.at(t, i + 1);
            const double previous = t > 0 ? cepstra.at(t - 1, i + 1) : 0.0;
            features.at(t, i) = current;
            // Frame 0's delta is taken against zero, so it is half of c1..cm.
            features.at(t, m + i) = 0.5 * (current - previous);
        }
    return features;
}

std::vector<std::size_t> speechFrames(const std::vector<double>& levelDb, double belowLoudestDb)
{
    std::vector<std::size_t> indices;
    if (levelDb.empty())
        return indices;
    std::vector<double> sorted = levelDb;
    // This is the reference level's rank: with 100 frames it is index 98 of the sorted levels,
    // with 10 frames index 9, with one frame index 0. The selection runs on a copy, so levelDb
    // keeps its order.
    const std::size_t at =
        std::min(sorted.size() - 1, static_cast<std::size_t>(0.98 * static_cast<double>(sorted.size())));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
    const double threshold = sorted[at] - belowLoudestDb;
    for (std::size_t j = 0; j < levelDb.size(); ++j)
        if (levelDb[j] >= threshold && levelDb[j] > -200.0)
            indices.push_back(j);
    return indices;
}

FrameMatrix selectFrames(const FrameMatrix& m, const std::vector<std::size_t>& indices,
                         std::size_t firstColumn, std::size_t columnCount)
{
    // Rows come out in the order of indices. The caller keeps every index below m.rows and
    // firstColumn + columnCount within m.columns.
    FrameMatrix selected(indices.size(), columnCount);
    for (std::size_t r = 0; r < indices.size(); ++r)
        std::copy(m.row(indices[r]) + firstColumn, m.row(indices[r]) + firstColumn + columnCount,
                  selected.row(r));
    return selected;
}

} // namespace training
