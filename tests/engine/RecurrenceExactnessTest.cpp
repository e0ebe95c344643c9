// The engine evaluates its recurrences (frequency warping, the MLSA filter, class scores) in a
// reordered form that runs faster. These tests hold it to the plain textbook form: the plain
// kernels (those of any processor) operation for operation, bit-identical; the wide kernels
// (AVX2 and FMA, where the processor has them), which rearrange the recurrences around fused
// multiply-adds, to rounding.

#include "engine/FEAT_CLASS.h"
#include "engine/GMMMAP.h"
#include "engine/MemoryFile.h"
#include "engine/WideKernels.h"

#include "models/SyntheticModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
// Checks the engine's frequency warping, MLSA synthesis and class scoring against reference forms
// written out here. The two warping functions and PlainMlsa compute expected outputs from the same
// random inputs given to FEAT_CLASS. ClassScoresAreTheirPlainSums recomputes the best class from
// GMMMAP's prepared parameters. Each FEAT_CLASS test runs once per entry of kernelSets, switching
// with useWideKernels first, and matches gives the verdict. PlainMlsa keeps filter state between
// frames, so it must get the same frames in the same order as synthesizeFrame.
std::vector<double> warpCepstrumPlain(const std::vector<double>& c1, int m1, int m2, double a)
{
    // g holds the warped output and d the previous pass's g; both start at zero, so the first pass
    // (k = m1) sees no history.
    std::vector<double> g(m2 + 1, 0.0);
    std::vector<double> d(m2 + 1, 0.0);
    const double b = 1.0 - a * a;
    // Coefficients enter from the highest index down, one per pass; each d[j] is copied before
    // g[j] is overwritten, so g[j-1] is already this pass's value while d holds the last pass's.
    // Example: m1 = 0, m2 = 5 runs one pass with zero history, giving g = {c1[0], 0, 0, 0, 0, 0}.
    for (int k = m1; k >= 0; --k)
    {
        d[0] = g[0];
        g[0] = c1[k] + a * d[0];
        // Guards m2 = 0, where g has a single slot.
        if (m2 >= 1)
        {
            d[1] = g[1];
            g[1] = b * d[0] + a * d[1];
        }
        for (int j = 2; j <= m2; ++j)
        {
            d[j] = g[j];
            g[j] = d[j - 1] + a * (d[j] - g[j - 1]);
        }
    }
    return g;
}

std::vector<double> warpAutocorrelationPlain(const std::vector<double>& c1, int m1, int m2, double a)
{
    std::vector<double> g(m2 + 1, 0.0);
    std::vector<double> d(m2 + 1, 0.0);
    for (int k = m1; k >= 0; --k)
    {
        d[0] = g[0];
        // Unlike the cepstrum form, g[0] takes c1[k] with no a * d[0] term, and g[1] follows the
        // general rule rather than the (1 - a * a) factor.
        g[0] = c1[k];
        for (int j = 1; j <= m2; ++j)
        {
            d[j] = g[j];
            g[j] = d[j - 1] + a * (d[j] - g[j - 1]);
        }
    }
    return g;
}

/** The MLSA filter as written: two stages, Pade order 5, coefficients moving per sample. */
class PlainMlsa
{
public:
    // d holds both stages' state: 6 slots for d1, 6 for t1, five fir delay lines of order + 2
    // each, then 6 for t2, matching the offsets taken in sample.
    PlainMlsa(int order, double alpha, int shift)
        : m(order), a(alpha), period(shift), c(order + 1), target(order + 1), increment(order + 1),
          d(3 * 6 + 5 * (order + 2), 0.0)
    {
    }

    int frame(const double* x, const double* mc, double* y)
    {
        // Turns mc into filter coefficients from the top index down: target[i] = mc[i] - a *
        // target[i + 1].
        target[m] = mc[m];
        for (int i = m - 1; i >= 0; --i)
            target[i] = mc[i] - a * target[i + 1];
        // The first frame only sets the coefficients and writes no samples, returning 0.
        if (!started)
        {
            c = target;
            started = true;
            return 0;
        }
        // Coefficients move linearly from the last frame's to this frame's over period samples; c
        // is then set to target, so rounding in the increments does not carry into the next frame.
        for (int i = 0; i <= m; ++i)
            increment[i] = (target[i] - c[i]) * 1.0 / period;
        for (int s = 0; s < period; ++s)
        {
            y[s] = sample(x[s]);
            for (int i = 0; i <= m; ++i)
                c[i] += increment[i];
        }
        c = target;
        return period;
    }

private:
    // One warped delay line: f[0] takes the input, f[1] its first-order warp, and f[2..m] the
    // update weighted by c[2..m]; the closing shift moves each tap up one slot, which is why f
    // needs m + 2 entries.
    double fir(double u, double* f)
    {
        const double aa = 1.0 - a * a;
        f[0] = u;
        f[1] = aa * f[0] + a * f[1];
        double y = 0.0;
        for (int i = 2; i <= m; ++i)
        {
            f[i] = f[i] + a * (f[i + 1] - f[i - 1]);
            y += f[i] * c[i];
        }
        for (int i = m + 1; i > 1; --i)
            f[i] = f[i - 1];
        return y;
    }

    double sample(double x)
    {
        const double A[6] = {1.0, 0.4999391, 0.1107098, 0.01369984, 0.0009564853, 0.00003041721};
        const double aa = 1.0 - a * a;
        double* d1 = d.data();
        double* t1 = d1 + 6;
        double out = 0.0;
        // Descending i reads t1[i - 1] before iteration i - 1 overwrites it, so each term uses the
        // previous sample's value. Odd terms are added to the input and even ones subtracted,
        // while out sums them all.
        for (int i = 5; i >= 1; --i)
        {
            d1[i] = aa * t1[i - 1] + a * d1[i];
            t1[i] = d1[i] * c[1];
            const double v = t1[i] * A[i];
            x += (i & 1) ? v : -v;
            out += v;
        }
        t1[0] = x;
        // This first stage uses only c[1]; the second stage below runs the five fir delay lines on
        // c[2..m].
        x = out + x;
        double* f = d.data() + 12;
        double* t2 = f + 5 * (m + 2);
        out = 0.0;
        for (int i = 5; i >= 1; --i)
        {
            t2[i] = fir(t2[i - 1], f + (i - 1) * (m + 2));
            const double v = t2[i] * A[i];
            x += (i & 1) ? v : -v;
            out += v;
        }
        t2[0] = x;
        return out + x;
    }

    int m;
    double a;
    int period;
    bool started = false;
    std::vector<double> c, target, increment, d;
};

/** The kernel sets this processor runs: the plain one, and the wide one where it has AVX2 and FMA. */
std::vector<bool> kernelSets()
{
    // The plain set is always tested; the wide set only where wide_kernels::available() reports
    // it.
    std::vector<bool> sets{false};
    if (wide_kernels::available())
        sets.push_back(true);
    return sets;
}

/** Plain kernels: bit-identical. Wide kernels: within `tolerance` of the largest expected value
    (the rounding of a few operations per element, carried through the recurrence). */
testing::AssertionResult matches(const std::vector<double>& actual, const std::vector<double>& expected, bool wide,
                                 double tolerance)
{
    // Vector equality also requires equal sizes.
    if (!wide)
        return actual == expected ? testing::AssertionSuccess()
                                  : testing::AssertionFailure() << "not bit-identical to the plain form";
    double scale = 0.0;
    double error = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        scale = std::max(scale, std::fabs(expected[i]));
        error = std::max(error, std::fabs(actual[i] - expected[i]));
    }
    // The bound is relative: with a largest expected magnitude of 50 and tolerance 1e-13,
    // differences up to 5e-12 pass; an all-zero expectation allows no difference.
    if (actual.size() == expected.size() && error <= tolerance * scale)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "largest difference " << error << " of " << scale;
}

TEST(RecurrenceExactness, WideKernelsRunWhereTheProcessorHasThem)
{
    FEAT_CLASS analysis(1024, 60, 44100, 20, 5, 0.5);
    EXPECT_EQ(analysis.usesWideKernels(), wide_kernels::available());
    analysis.useWideKernels(false);
    EXPECT_FALSE(analysis.usesWideKernels());
}

TEST(RecurrenceExactness, FrequencyWarpingFollowsThePlainRecurrence)
{
    FEAT_CLASS analysis(1024, 60, 44100, 20, 5, 0.5);
    // One seeded generator serves every case and both kernel sets, so each case gets fresh inputs
    // while runs stay reproducible.
    std::mt19937 random(17);
    std::normal_distribution<double> normal(0.0, 1.0);
    struct Case
    {
        int m1, m2;
        double a;
    };
    // The sizes the analysis uses, and odd ones around the kernels' groups of passes.
    const Case cases[] = {{512, 60, 0.5},   {60, 512, -0.5}, {512, 120, 0.5},  {256, 24, 0.42}, {24, 256, -0.42},
                          {0, 5, 0.3},      {5, 0, 0.3},     {1, 1, 0.7},      {2, 3, -0.2},    {7, 9, 0.45},
                          {13, 2, 0.1},     {3, 17, 0.9},    {100, 101, 0.5},  {101, 100, -0.5}, {70, 40, 0.45},
                          {30, 12, -0.3},   {47, 33, 0.5},   {31, 16, 0.6}};
    for (const bool wide : kernelSets())
    {
        analysis.useWideKernels(wide);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.m1) + " -> " + std::to_string(c.m2) + (wide ? ", wide" : ", plain"));
            std::vector<double> c1(c.m1 + 1);
            for (double& v : c1)
                v = normal(random);
            std::vector<double> out(c.m2 + 1);
            analysis.warpCepstrum(c1.data(), c.m1, out.data(), c.m2, c.a);
            EXPECT_TRUE(matches(out, warpCepstrumPlain(c1, c.m1, c.m2, c.a), wide, 1e-13));
            analysis.warpAutocorrelation(c1.data(), c.m1, out.data(), c.m2, c.a);
            EXPECT_TRUE(matches(out, warpAutocorrelationPlain(c1, c.m1, c.m2, c.a), wide, 1e-13));
        }
    }
}

TEST(RecurrenceExactness, SynthesisFilterFollowsThePlainFilter)
{
    struct Case
    {
        int order;
        double alpha;
        double sampleRate;
    };
    for (const bool wide : kernelSets())
    for (const Case c : {Case{60, 0.5, 44100}, Case{24, 0.42, 16000}, Case{65, 0.5, 48000},
                         Case{2, 0.3, 16000}, Case{1, 0.3, 16000}})
    {
        SCOPED_TRACE(std::to_string(c.order) + (wide ? ", wide" : ", plain"));
        FEAT_CLASS analysis(512, c.order, c.sampleRate, 25, 5, c.alpha);
        analysis.useWideKernels(wide);
        // PlainMlsa gets the analysis's own frame shift so both return the same count per frame,
        // which the ASSERT_EQ below checks.
        const int shift = static_cast<int>(analysis.frameShift);
        PlainMlsa plain(c.order, c.alpha, shift);
        std::mt19937 random(c.order);
        std::normal_distribution<double> normal(0.0, 1.0);
        std::vector<double> mc(c.order + 1);
        std::vector<double> x(shift);
        std::vector<double> fast(shift);
        std::vector<double> expected(shift);
        for (int frame = 0; frame < 40; ++frame)
        {
            for (int i = 0; i <= c.order; ++i)
                mc[i] = 0.3 * normal(random) / (1 + i);
            for (double& v : x)
                v = 10000.0 * normal(random);
            ASSERT_EQ(analysis.synthesizeFrame(x.data(), mc.data(), fast.data()),
                      plain.frame(x.data(), mc.data(), expected.data()));
            // PlainMlsa writes no samples on frame 0, so expected holds nothing to compare yet.
            if (frame > 0)
            {
                ASSERT_TRUE(matches(fast, expected, wide, 1e-12)) << "frame " << frame;
            }
        }
    }
}

TEST(RecurrenceExactness, ClassScoresAreTheirPlainSums)
{
    for (const int classes : {1, 3, 8, 32, 37, 128})
    {
        SCOPED_TRACE(classes);
        const int m = 24;
        const int n = 2 * m;
        const auto g = test_models::randomGmm(m, classes, 99);
        const MemoryFile parameters(g.bytes());
        const MemoryFile windows(test_models::deltaWindows());
        GMMMAP map(m, 3, parameters.name(), windows.name());
        const PreparedGmm& p = map.prepared();
        std::mt19937 random(classes);
        std::normal_distribution<double> normal(0.0, 0.3);
        for (int trial = 0; trial < 50; ++trial)
        {
            std::vector<double> x(n);
            for (double& v : x)
                v = normal(random);
            // Strict > keeps the lowest index on equal scores; best stays 0 when no score beats
            // -HUGE_VAL.
            std::int64_t best = 0;
            double bestScore = -HUGE_VAL;
            for (int k = 0; k < classes; ++k)
            {
                double sum = 0.0;
                for (int j = 0; j < n; ++j)
                {
                    // The prepared arrays are read class by class: class k's n values start at k *
                    // n.
                    const double diff = x[j] - p.sourceMean[k * n + j];
                    sum += p.sourcePrecision[k * n + j] * (diff * diff);
                }
                const double score = p.logWeight[k] - 0.5 * sum;
                if (score > bestScore)
                {
                    bestScore = score;
                    best = k;
                }
            }
            EXPECT_EQ(map.bestClass(x.data()), best);
        }
    }
}

} // namespace
