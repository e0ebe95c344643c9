#include "tools/training/SpeechAnalysis.h"

#include "TrainingTestData.h"
#include "tools/training/EngineConfiguration.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

/** The log amplitude (dB) of a mel-cepstrum c0..cm at f Hz: the cepstrum on the warped axis. */
double envelopeDb(const double* c, int order, double alpha, double f, double sampleRate)
{
    const double w = training_test::twoPi * f / sampleRate;
    const double warped = w + 2.0 * std::atan(alpha * std::sin(w) / (1.0 - alpha * std::cos(w)));
    double sum = 0.0;
    for (int i = 0; i <= order; ++i)
        sum += c[i] * std::cos(i * warped);
    return sum * 20.0 / std::log(10.0);
}

/** The largest difference between the envelope at the lowest harmonics and halfway between
    them, over the middle frame of a steady tone's analysis. */
double harmonicRippleDb(const training::AnalysedSpeech& speech, const training::EngineConfiguration& c,
                        double f0)
{
    const double* frame = speech.cepstra.row(speech.cepstra.rows / 2);
    double ripple = 0.0;
    for (int h = 1; h <= 3; ++h)
        ripple = std::max(
            ripple, envelopeDb(frame, static_cast<int>(c.order), c.alpha, h * f0, c.sampleRate) -
                        envelopeDb(frame, static_cast<int>(c.order), c.alpha, (h + 0.5) * f0, c.sampleRate));
    return ripple;
}

} // namespace

// At a high F0 the engine's mel-cepstrum takes up the lowest harmonics as peaks; averaging the
// power over a band of F0 leaves the envelope without them. At a low F0 the order cannot resolve
// the harmonics, and the averaged analysis stays close to the plain one.
TEST(SpeechAnalysis, AveragingOverTheF0BandRemovesTheHarmonicPeaks)
{
    const auto& config = training::engineConfigurationFor(16000.0);
    training::SpeechAnalyser analyser(config);
    const double high = 380.0;
    const auto highTone = training_test::harmonicTone(high, 16000.0, 0.3);
    const auto plain = analyser.analyse(highTone);
    const auto smooth = analyser.analyse(highTone, std::vector<double>(plain.cepstra.rows, high));
    EXPECT_GT(harmonicRippleDb(plain, config, high), 20.0);
    EXPECT_LT(harmonicRippleDb(smooth, config, high), 3.0);
    EXPECT_EQ(smooth.levelDb, plain.levelDb);

    const double low = 120.0;
    const auto lowTone = training_test::harmonicTone(low, 16000.0, 0.3);
    const auto lowPlain = analyser.analyse(lowTone);
    const auto lowSmooth = analyser.analyse(lowTone, std::vector<double>(lowPlain.cepstra.rows, low));
    const std::size_t middle = lowPlain.cepstra.rows / 2;
    double largest = 0.0;
    for (std::size_t i = 1; i < lowPlain.cepstra.columns; ++i)
        largest =
            std::max(largest, std::fabs(lowPlain.cepstra.row(middle)[i] - lowSmooth.cepstra.row(middle)[i]));
    EXPECT_LT(largest, 0.05) << largest;
}
