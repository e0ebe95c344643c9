// Moving a spectral envelope along the frequency axis, which undoes the formant shift the pitch
// shifter makes for a speaker transposed by another ratio than the narrators.

#include "engine/EnvelopeWarp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr int order = 24;      // the engine's at 16000 Hz
constexpr double alpha = 0.42; // its all-pass constant there
constexpr double rate = 16000.0;

/** The frequency (radians) on the mel axis of the all-pass constant a. */
double warped(double a, double omega)
{
    return omega + 2.0 * std::atan(a * std::sin(omega) / (1.0 - a * std::cos(omega)));
}

/** c1..c_order of a log envelope with one formant-like bump at `hz`, on the engine's mel axis. */
std::vector<double> formantAt(double hz)
{
    const double centre = warped(alpha, 2.0 * std::numbers::pi * hz / rate);
    const double width = 0.15;
    std::vector<double> c(order, 0.0);
    const int steps = 4000;
    for (int k = 0; k < steps; ++k)
    {
        const double beta = (k + 0.5) * std::numbers::pi / steps;
        const double level = std::exp(-0.5 * std::pow((beta - centre) / width, 2.0));
        for (int m = 1; m <= order; ++m)
            c[m - 1] += 2.0 / steps * level * std::cos(m * beta);
    }
    return c;
}

/** Where the envelope c1..c_order peaks, in Hz (searched in 1 Hz steps up to 4 kHz). */
double peakHz(const std::vector<double>& c)
{
    double best = -1e300, where = 0.0;
    for (double hz = 50.0; hz <= 4000.0; hz += 1.0)
    {
        const double beta = warped(alpha, 2.0 * std::numbers::pi * hz / rate);
        double level = 0.0;
        for (int m = 1; m <= order; ++m)
            level += c[m - 1] * std::cos(m * beta);
        if (level > best)
        {
            best = level;
            where = hz;
        }
    }
    return where;
}
} // namespace

// A positive warp moves a formant up by about 1 + 2 delta, a negative one down; none leaves the
// envelope exactly as it is, and warps beyond the largest are clamped.
TEST(EnvelopeWarp, MovesFormantsAlongTheFrequencyAxis)
{
    zo::EnvelopeWarp warp(order);
    for (const double hz : {500.0, 1000.0, 2000.0})
    {
        const std::vector<double> envelope = formantAt(hz);
        ASSERT_NEAR(peakHz(envelope), hz, 2.0);
        std::vector<double> moved(order);
        warp.setDelta(0.0);
        warp.apply(envelope.data(), moved.data());
        EXPECT_EQ(moved, envelope);
        for (const double delta : {-0.1, -0.05, 0.05, 0.1})
        {
            SCOPED_TRACE(testing::Message() << hz << " Hz, warp " << delta);
            warp.setDelta(delta);
            warp.apply(envelope.data(), moved.data());
            const double scale = peakHz(moved) / hz;
            // About e^(2 delta) low down, a little less higher up, where the mel axis is coarser.
            EXPECT_GT(std::log(scale) / delta, 1.6);
            EXPECT_LT(std::log(scale) / delta, 2.1);
        }
    }
    warp.setDelta(0.7);
    EXPECT_EQ(warp.delta(), zo::EnvelopeWarp::largestDelta);
    warp.setDelta(NAN);
    EXPECT_EQ(warp.delta(), 0.0);
}

// The warp for a transposition: back from where the ratio put the formants to where the model's
// typical ratio would have, by the given share of the log ratio.
TEST(EnvelopeWarp, WarpForPitch)
{
    struct Case
    {
        double perLogRatio, reference, ratio, expected;
    };
    for (const Case c : {Case{0.3, 2.0, 2.0, 0.0}, Case{0.3, 2.19, 1.664, 0.3 * std::log(2.19 / 1.664)},
                         Case{0.3, 1.13, 1.303, 0.3 * std::log(1.13 / 1.303)}, Case{0.3, 4.0, 0.25, 0.2},
                         Case{0.3, 0.25, 4.0, -0.2}, Case{0.3, 0.0, 1.0, 0.0}, Case{0.3, 1.0, NAN, 0.0},
                         Case{0.0, 2.0, 1.0, 0.0}})
    {
        SCOPED_TRACE(testing::Message()
                     << c.perLogRatio << " x ln(" << c.reference << " / " << c.ratio << ")");
        EXPECT_DOUBLE_EQ(zo::EnvelopeWarp::warpForPitch(c.perLogRatio, c.reference, c.ratio), c.expected);
    }
}
