/*
 * Loads a joint-density Gaussian mixture and a delta window, checks every class that can be chosen
 * against fixed limits, and converts source feature frames into smoothed target frames.
 * loadPreparedGmm splits the flat parameter array into six blocks and precomputes, per class, a
 * log weight, source precisions, slopes and conditional (mapping) precisions. GMMMAP keeps that
 * model plus a dimension-major copy of source means and precisions for scoring. Per frame, a
 * caller picks a class with bestClass and then calls map, which forms that class's conditional
 * mean and precision and feeds them to TrajectoryGenerator::step. That generator holds a ring of
 * recent frames with per-lag covariances and corrects the past frames with each delta observation.
 */
#include "engine/GMMMAP.h"
#include "engine/WideKernels.h"

#include "engine/EngineError.h"
#include "engine/Kernel.h"
#include "engine/MemoryFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

namespace
{
// Used both as a saturated variance or precision and, as the lag-0 covariance of a ring slot, as
// the mark of a frame not yet fed.
constexpr double infinity = 1.0e38; // the engine's "no information" / "exact" marker

/** Inverse of a variance or precision with the generator's saturation: huge for (nearly) zero,
    zero for huge values. */
inline double finv(double v) noexcept
{
    // Examples: finv(0) gives 1e38, finv(-1e-20) gives -1e38, finv(1e20) gives 0 and finv(4) gives
    // 0.25.
    if (std::fabs(v) <= 1.0e-19)
        return v < 0.0 ? -infinity : infinity;
    if (std::fabs(v) >= 1.0e19)
        return 0.0;
    return 1.0 / v;
}

// Index of the first NaN or infinite element, or -1 when there is none, including for an empty
// vector.
std::int64_t firstNonFinite(const DoubleVector& v)
{
    for (std::int64_t i = 0; i < v.length; ++i)
        if (!std::isfinite(v.re[i]))
            return i;
    return -1;
}
} // namespace

// With no limit only `what` is returned; otherwise the form is "what value, limit", e.g. "a source
// mean of 250, beyond +-100". Longer text is cut to fit the 160-byte buffer.
std::string ClassProblem::text() const
{
    if (what == nullptr)
        return {};
    if (limit == nullptr)
        return what;
    char line[160];
    std::snprintf(line, sizeof line, "%s %g, %s", what, value, limit);
    return line;
}

// Dimensions are tested in order and the first failing test is returned, so the order of the tests
// decides which fault is reported for a class that breaks several.
ClassProblem classProblem(const PreparedGmm& gmm, std::int64_t k)
{
    const std::int64_t n = gmm.dimension;
    for (std::int64_t j = 0; j < n; ++j)
    {
        const auto at = static_cast<std::size_t>(k * n + j);
        const double precision = gmm.sourcePrecision[at];
        // Recovered from the stored precision; a zero precision gives an infinite variance here.
        const double variance = 1.0 / precision;
        // A zero or denormal variance gives an infinite precision and slope; a tiny one, numbers
        // as large; a tiny conditional variance an infinite mapping precision.
        if (!std::isfinite(precision) || precision == 0.0 || !std::isfinite(gmm.slope[at]) ||
            !std::isfinite(gmm.mappingPrecision[at]) ||
            (precision > 0.0 && variance < GmmLimits::minimumVariance))
            return {"a degenerate variance", variance, nullptr, j};
        // Only a finite, nonzero negative precision gets this far. Example: a variance of -2 is
        // stored as precision -0.5 and reported as -2.
        if (precision < 0.0)
            return {"a negative source variance", variance, "below 0", j};
        // Example: a variance of 2e4 passes the tests above (precision 5e-5) and is caught here.
        if (variance > GmmLimits::maximumVariance)
            return {"a source variance of", variance, "above 1e4", j};
        if (std::fabs(gmm.slope[at]) > GmmLimits::slope)
            return {"a slope (cross covariance over source variance) of", gmm.slope[at], "beyond +-100", j};
        if (std::fabs(gmm.sourceMean[at]) > GmmLimits::mean)
            return {"a source mean of", gmm.sourceMean[at], "beyond +-100", j};
        if (std::fabs(gmm.targetMean[at]) > GmmLimits::mean)
            return {"a target mean of", gmm.targetMean[at], "beyond +-100", j};
    }
    // A null `what` marks the class as usable.
    return {};
}

PreparedGmm loadPreparedGmm(const char* parameters, std::int64_t n)
{
    if (n < 1)
        raiseEngineError(EngineError::Kind::invalidArgument, 1, "GMM dimension %lld: must be at least 1\n",
                         static_cast<long long>(n));
    const auto data = readVectorData(parameters, 0, false);
    if (!data)
        raiseEngineError(EngineError::Kind::corruptParameters, 1, "Error GMM parameter; %s\n",
                         printableName(parameters));
    const std::int64_t doubles = data->length;
    // One weight plus five blocks of n values per class. Example: n = 4 gives 21 doubles per
    // class, so 63 doubles give K = 3, while 64 fail the multiple test below.
    const std::int64_t perClass = 5 * n + 1;
    const std::int64_t K = doubles / perClass;
    if (K * perClass != doubles)
        raiseEngineError(EngineError::Kind::corruptParameters, 1,
                         "Error get_paramvec [%ld], class [%ld], dimension X[%ld] Y[%ld], all diag covs\n",
                         static_cast<long>(doubles), static_cast<long>(K), static_cast<long>(n),
                         static_cast<long>(n));
    // Every value is rejected before any is used, and the index reported is the one in the flat
    // array.
    if (const std::int64_t bad = firstNonFinite(*data); bad >= 0)
        raiseEngineError(EngineError::Kind::corruptParameters, 1,
                         "Error GMM parameter; %s: value %ld is not a finite number\n",
                         printableName(parameters), static_cast<long>(bad));

    PreparedGmm gmm;
    try
    {
        const auto size = static_cast<std::size_t>(K * n);
        gmm.classes = K;
        gmm.dimension = n;
        gmm.logWeight.resize(static_cast<std::size_t>(K));
        gmm.sourceMean.resize(size);
        gmm.targetMean.resize(size);
        gmm.sourcePrecision.resize(size);
        gmm.slope.resize(size);
        gmm.mappingPrecision.resize(size);
    }
    catch (const std::bad_alloc&)
    {
        // The byte count covers the five K x n arrays; logWeight is not counted.
        raiseEngineError(EngineError::Kind::outOfMemory, -1, "can't malloc %lld bytes\n",
                         static_cast<long long>(sizeof(double) * 5 * K * n));
    }

    // Block layout: K weights, then source means, target means, source variances, cross
    // covariances and target variances, K x n each. Example: K = 2, n = 4 puts meanX at offset 2,
    // meanY at 10, varX at 18, covYX at 26 and varY at 34, for 42 values in all.
    const double* weights = data->re;
    const double* meanX = weights + K;
    const double* meanY = meanX + K * n;
    const double* varX = meanY + K * n;
    const double* covYX = varX + K * n;
    const double* varY = covYX + K * n;
    for (std::int64_t k = 0; k < K; ++k)
    {
        double logDeterminant = 0.0;
        for (std::int64_t j = 0; j < n; ++j)
        {
            // A zero variance gives log 0 = -inf. The clamp holds the sum at about -1e38, so the
            // test below sends that class to the -1e38 weight.
            logDeterminant += std::log(varX[k * n + j]);
            if (logDeterminant < -infinity)
                logDeterminant = -infinity;
        }
        // A negative variance gives NaN here, which fails the test as a degenerate class should.
        gmm.logWeight[k] = (weights[k] > 0.0 && logDeterminant > -infinity)
                               ? std::log(weights[k]) - 0.5 * logDeterminant
                               : -infinity;
        for (std::int64_t j = 0; j < n; ++j)
        {
            const std::int64_t at = k * n + j;
            gmm.sourceMean[at] = meanX[at];
            gmm.targetMean[at] = meanY[at];
            // No saturation here: a zero variance yields an infinite precision, which classProblem
            // rejects for a class of positive weight.
            gmm.sourcePrecision[at] = 1.0 / varX[at];
            // Example: var_x = 2, cov = 1, var_y = 1 gives slope 0.5, conditional variance 1 - 0.5
            // x 1 = 0.5, and mapping precision 2.
            const double a = covYX[at] / varX[at];
            gmm.slope[at] = a;
            const double conditional = varY[at] - a * covYX[at];
            // A conditional variance that is not positive is treated as exact, with precision
            // 1e38.
            gmm.mappingPrecision[at] = conditional > 0.0 ? 1.0 / conditional : infinity;
        }
        // A zero or denormal source variance gives an infinite precision or slope (and a tiny
        // conditional variance an infinite mapping precision); mapped once, such a value stays in
        // the generator and the synthesis filter for good. Values far beyond any mel-cepstrum
        // overflow there just the same. A class that can be chosen must hold neither.
        if (weights[k] > 0.0)
            if (const ClassProblem problem = classProblem(gmm, k); problem.what != nullptr)
                raiseEngineError(EngineError::Kind::corruptParameters, 1,
                                 "Error GMM parameter; %s: class %ld, dimension %ld has %s\n",
                                 printableName(parameters), static_cast<long>(k),
                                 static_cast<long>(problem.dimension), problem.text().c_str());
    }
    return gmm;
}

DeltaWindows readDeltaWindows(const char* windows)
{
    // For a path, opening it first gives a missing file its own message; the handle is closed at
    // once and the data are read by name afterwards.
    if (!isMemoryFile(windows))
    {
        std::FILE* file = windows == nullptr ? nullptr : std::fopen(windows, "rb");
        if (file == nullptr)
            raiseEngineError(EngineError::Kind::corruptParameters, 1, "file %s not found\n",
                             printableName(windows));
        std::fclose(file);
    }
    const std::int64_t q = countRecords(windows, 1);
    const auto data = readVectorData(windows, 0, false);
    // The record count and the length read must agree; otherwise the data count as a bad format.
    if (!data || data->length != q)
        raiseEngineError(EngineError::Kind::corruptParameters, 1, "Error: file format %s\n",
                         printableName(windows));
    if (const std::int64_t bad = firstNonFinite(*data); bad >= 0)
        raiseEngineError(EngineError::Kind::corruptParameters, 1,
                         "delta window %s: coefficient %ld is not a finite number\n", printableName(windows),
                         static_cast<long>(bad));
    // Each coefficient must lie within +-maximumWindowCoefficient.
    for (std::int64_t i = 0; i < q; ++i)
        if (std::fabs(data->re[i]) > maximumWindowCoefficient)
            raiseEngineError(EngineError::Kind::corruptParameters, 1,
                             "delta window %s: coefficient %ld is %g, beyond +-100\n", printableName(windows),
                             static_cast<long>(i), data->re[i]);

    DeltaWindows w;
    w.count = q;
    // Examples: q = 3 gives offsets -1..1, q = 2 gives -1..0, q = 4 gives -2..1 and q = 1 gives
    // 0..0.
    w.left = -(q / 2);
    w.right = (q % 2 == 0) ? q / 2 - 1 : q / 2;
    // Not below 0, since the implicit static window sits at offset 0.
    w.maxRight = std::max<std::int64_t>(0, w.right);
    w.coefficients.assign(data->re, data->re + q);
    return w;
}

TrajectoryGenerator::TrajectoryGenerator(DeltaWindows windows, std::int64_t dimension, std::int64_t lag)
    : deltaWindows(std::move(windows)), d(dimension), lagFrames(lag), ring(8), lagExtent(0), time(lag - 1)
{
    // Time starts at lag - 1, so the first step works on t = lag.
    if (d < 1 || lagFrames < 0 || lagFrames > 64)
        raiseEngineError(EngineError::Kind::invalidArgument, 1,
                         "trajectory generator: dimension %lld, lag %lld not supported\n",
                         static_cast<long long>(d), static_cast<long long>(lagFrames));
    const std::int64_t left = deltaWindows.left;
    const std::int64_t maxRight = deltaWindows.maxRight;
    // A step reads frames from t - lag onward, so the window may not reach further back than that.
    if (-left > lagFrames)
        raiseEngineError(
            EngineError::Kind::corruptParameters, 1,
            "delta window of %ld coefficients reaches %ld frames back, beyond the look-ahead of %ld "
            "frames\n",
            static_cast<long>(deltaWindows.count), static_cast<long>(-left), static_cast<long>(lagFrames));

    // A step touches frames t - lag .. t + maxRight; the ring must hold all of them at once.
    while (ring < lagFrames + maxRight + 1)
        ring *= 2;
    // Covariances are kept for lags -2 lag..2 lag, and at least as far as a step reads.
    lagExtent = std::max(2 * lagFrames, lagFrames + maxRight);

    try
    {
        const auto frames = static_cast<std::size_t>(ring);
        const auto dims = static_cast<std::size_t>(d);
        meanRing.assign(frames * 2 * dims, 0.0);
        precisionRing.assign(frames * 2 * dims, 0.0);
        output.assign(frames * dims, 0.0);
        covarianceStore.assign(static_cast<std::size_t>(2 * lagExtent + 1) * frames * dims, 0.0);
        // Every slot starts marked unseen, so no window is applied across frames that were never
        // fed.
        for (std::int64_t s = 0; s < ring; ++s)
            for (std::int64_t i = 0; i < d; ++i)
                covariance(0, s, i) = infinity; // a frame not yet seen
        // One row per offset u in -lag..maxRight, stored at index u + lag.
        const auto rows = static_cast<std::size_t>(lagFrames + maxRight + 1);
        pi.assign(rows * dims, 0.0);
        gain.assign(rows * dims, 0.0);
        error.assign(dims, 0.0);
    }
    catch (const std::bad_alloc&)
    {
        raiseEngineError(EngineError::Kind::outOfMemory, 1, "Cannot Allocate Memory\n");
    }
}

TAVILO_AVX2_CLONES const double* TrajectoryGenerator::step(const double* mean, const double* precision) noexcept
{
    const std::int64_t L = lagFrames;
    const std::int64_t left = deltaWindows.left;
    const std::int64_t right = deltaWindows.right;
    const std::int64_t maxRight = deltaWindows.maxRight;

    // The new frame goes to t + maxRight, so by the time the window at t is applied, every frame
    // up to t + right has arrived.
    ++time;
    const std::int64_t t = time;
    const std::int64_t s = t + maxRight;
    // Clears every lag of the reused slot, so covariances left by the frame that held it ring
    // steps earlier do not leak in.
    for (std::int64_t u = -lagExtent; u <= lagExtent; ++u)
        std::fill_n(&covariance(u, s, 0), d, 0.0);
    std::copy(mean, mean + 2 * d, row(meanRing, s, 2 * d));
    std::copy(precision, precision + 2 * d, row(precisionRing, s, 2 * d));
    double* newest = row(output, s, d);
    for (std::int64_t i = 0; i < d; ++i)
    {
        newest[i] = mean[i];
        // The prior is the static mean with variance 1 / precision. A static precision of about 0
        // gives 1e38, which matches the unseen marker, so windows spanning that frame are skipped.
        covariance(0, s, i) = finv(precision[i]);
    }

    // The delta window is applied once every frame it spans has been seen.
    const double* lambda = row(precisionRing, t, 2 * d) + d;
    bool apply = lambda[0] != 0.0;
    for (std::int64_t j = left; apply && j <= right; ++j)
        apply = covariance(0, t + j, 0) != infinity;
    if (apply)
    {
        const auto piRow = [&](std::int64_t u) { return pi.data() + (u + L) * d; };
        const auto gainRow = [&](std::int64_t u) { return gain.data() + (u + L) * d; };

        // pi[u] = sum_j w_j cov(u - j, t + j): the covariance of frame t + u with the delta
        // observation at t.
        for (std::int64_t u = -L; u <= maxRight; ++u)
        {
            double* p = piRow(u);
            std::fill_n(p, d, 0.0);
            for (std::int64_t j = left; j <= right; ++j)
            {
                const double w = deltaWindows.coefficient(j);
                const double* c = &covariance(u - j, t + j, 0);
                for (std::int64_t i = 0; i < d; ++i)
                    p[i] += c[i] * w;
            }
        }
        // Kalman-style gain of the delta observation, per dimension.
        double* x = error.data();
        std::fill_n(x, d, 0.0);
        for (std::int64_t j = left; j <= right; ++j)
        {
            const double w = deltaWindows.coefficient(j);
            const double* p = piRow(j);
            for (std::int64_t i = 0; i < d; ++i)
                x[i] += w * p[i];
        }
        for (std::int64_t u = -L; u <= maxRight; ++u)
        {
            const double* p = piRow(u);
            double* g = gainRow(u);
            for (std::int64_t i = 0; i < d; ++i)
                g[i] = lambda[i] / (x[i] * lambda[i] + 1.0) * p[i];
        }
        // Only lags v >= u are computed; the mirror copy keeps cov(u - v, t + v) equal, so reads
        // from either side agree.
        for (std::int64_t u = -L; u <= maxRight; ++u)
        {
            const double* p = piRow(u);
            for (std::int64_t v = u; v <= maxRight; ++v)
            {
                const double* g = gainRow(v);
                double* c = &covariance(v - u, t + u, 0);
                for (std::int64_t i = 0; i < d; ++i)
                    c[i] -= g[i] * p[i];
                if (v != u)
                {
                    double* mirror = &covariance(u - v, t + v, 0);
                    for (std::int64_t i = 0; i < d; ++i)
                        mirror[i] = c[i];
                }
            }
        }
        // Innovation of the delta observation, then the update of every frame in reach.
        const double* deltaMean = row(meanRing, t, 2 * d) + d;
        double* e = error.data();
        std::fill_n(e, d, 0.0);
        for (std::int64_t j = left; j <= right; ++j)
        {
            const double w = deltaWindows.coefficient(j);
            const double* o = row(output, t + j, d);
            for (std::int64_t i = 0; i < d; ++i)
                e[i] += w * o[i];
        }
        // Innovation: the delta mean minus the delta of the current outputs.
        for (std::int64_t i = 0; i < d; ++i)
            e[i] = deltaMean[i] - e[i];
        // Every frame from t - lag to t + maxRight moves by its gain times the innovation.
        for (std::int64_t u = -L; u <= maxRight; ++u)
        {
            const double* g = gainRow(u);
            double* o = row(output, t + u, d);
            for (std::int64_t i = 0; i < d; ++i)
                o[i] += g[i] * e[i];
        }
    }
    // The returned frame trails the newest input by lag + maxRight steps, and it gets no further
    // update from later steps.
    return row(output, t - L, d);
}

// The generator has dimension `order` and takes 2 x order values per step, matching the n = 2
// order GMM features. The function-try-block turns an allocation failure in any member into
// outOfMemory.
GMMMAP::GMMMAP(std::int64_t order, std::int64_t lag, const char* parameters, const char* windows)
try : m(order), n(2 * order), gmm(loadPreparedGmm(parameters, 2 * order)),
    generator(readDeltaWindows(windows), order, lag), mappedMean(static_cast<std::size_t>(2 * order)),
    mappedPrecision(static_cast<std::size_t>(2 * order)), meanByDimension(gmm.sourceMean.size()),
    precisionByDimension(gmm.sourcePrecision.size()), scoreSums(static_cast<std::size_t>(gmm.classes))
{
    const std::int64_t K = gmm.classes;
    for (std::int64_t k = 0; k < K; ++k)
        for (std::int64_t j = 0; j < n; ++j)
        {
            // Transposes from class-major to dimension-major. Example: with K = 3 and n = 4, class
            // 1, dimension 2 moves from index 6 to 2 x 3 + 1 = 7.
            meanByDimension[j * K + k] = gmm.sourceMean[k * n + j];
            precisionByDimension[j * K + k] = gmm.sourcePrecision[k * n + j];
        }
}
catch (const std::bad_alloc&)
{
    raiseEngineError(EngineError::Kind::outOfMemory, 1, "Cannot Allocate Memory\n");
}

GMMMAP::~GMMMAP()
{
    // Written on every destruction.
    std::fputs("GMMMAP was destructed.\n", stderr);
}

TAVILO_AVX2_CLONES std::int64_t GMMMAP::bestClass(const double* x) noexcept
{
    // Each class's sum runs over the dimensions in order, as sum_j p_kj (x_j - mu_kj)^2; taking
    // the classes side by side (dimension-major data) lets them advance together.
    const std::int64_t K = gmm.classes;
    double* sums = scoreSums.data();
    std::fill_n(sums, K, 0.0);
    for (std::int64_t j = 0; j < n; ++j)
    {
        const double xj = x[j];
        const double* mean = meanByDimension.data() + j * K;
        const double* precision = precisionByDimension.data() + j * K;
        for (std::int64_t k = 0; k < K; ++k)
        {
            const double diff = xj - mean[k];
            sums[k] += precision[k] * (diff * diff);
        }
    }
    std::int64_t best = 0;
    // Starting at -HUGE_VAL lets the first finite score win. The strict comparison keeps the
    // lowest index on ties, and a NaN score never wins, so all-NaN scores return 0.
    double bestScore = -HUGE_VAL;
    for (std::int64_t k = 0; k < K; ++k)
    {
        // The log-determinant term is already in logWeight, and terms equal for every class are
        // left out because they do not change the ranking.
        const double score = gmm.logWeight[k] - 0.5 * sums[k];
        if (score > bestScore)
        {
            bestScore = score;
            best = k;
        }
    }
    return best;
}

void GMMMAP::map(std::int64_t k, const double* x, double* out) noexcept
{
    const double* sourceMean = gmm.sourceMean.data() + k * n;
    const double* targetMean = gmm.targetMean.data() + k * n;
    const double* slope = gmm.slope.data() + k * n;
    const double* precision = gmm.mappingPrecision.data() + k * n;
    for (std::int64_t j = 0; j < n; ++j)
    {
        // Conditional mean: target mean plus slope times the source deviation.
        mappedMean[j] = (x[j] - sourceMean[j]) * slope[j] + targetMean[j];
        mappedPrecision[j] = precision[j];
    }
    const double* generated = generator.step(mappedMean.data(), mappedPrecision.data());
    // Only the m generated static values are written, at out[1..m].
    std::copy(generated, generated + m, out + 1);
}
