// An offline reference for a pair of speakers: how far the classic joint-density GMM conversion
// gets without the real-time engine's constraints, next to a model trained by `tavilo-model
// train` on the same sentences.
//
// The reference is the textbook method: a GMM with full covariance matrices on the joint vectors
// [x, dx, y, dy] (static mel-cepstra c1..cm and centred deltas 0.5 (c(t+1) - c(t-1)) of the
// transposed source and of the target, paired along the trained model's own final alignment), and
// conversion by maximum-likelihood parameter generation over the whole utterance, with the
// mixture of highest posterior per frame or with the posterior-weighted mixture. Its distortion is
// measured in the feature domain, the way the evaluation measures a recording: speech frames only,
// slope-limited dynamic time warping on c1..cm, mean distortion along the path.
//
// It also runs the trained model's own parameters through the same offline generation, and the same
// EM restricted to the per-dimension 2 x 2 blocks the package format stores, to tell the model's
// structure, its training and the real-time path apart.
//
// Usage: training_reference SOURCE_TRAIN TARGET_TRAIN SOURCE_HELDOUT TARGET_HELDOUT [CLASSES...]
//        [--flatten-harmonics]
// (folders or lists as `tavilo-model train` takes them; CLASSES defaults to 8 16 32;
// --flatten-harmonics trains the model as `tavilo-model train --harmonics flatten` does). For the
// built-in models' sentences, see scripts/offline-reference.sh.

#include "tools/training/DynamicTimeWarping.h"
#include "tools/training/MelCepstralDistortion.h"
#include "tools/training/ModelEvaluation.h"
#include "tools/training/ModelTrainer.h"
#include "tools/training/SpeechAnalysis.h"
#include "tools/training/TrainingError.h"
#include "tools/training/WavFile.h"

#include "package/Pupack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace
{
using namespace training;

// --- Small dense linear algebra on row-major square matrices -----------------------------------

/** Lower Cholesky factor of a symmetric positive definite n x n matrix, in place of a copy. */
std::vector<double> cholesky(const double* a, std::size_t n)
{
    std::vector<double> l(n * n, 0.0);
    for (std::size_t j = 0; j < n; ++j)
    {
        double d = a[j * n + j];
        for (std::size_t k = 0; k < j; ++k)
            d -= l[j * n + k] * l[j * n + k];
        if (!(d > 0.0))
            throw TrainingError("covariance matrix is not positive definite");
        const double s = std::sqrt(d);
        l[j * n + j] = s;
        for (std::size_t i = j + 1; i < n; ++i)
        {
            double v = a[i * n + j];
            for (std::size_t k = 0; k < j; ++k)
                v -= l[i * n + k] * l[j * n + k];
            l[i * n + j] = v / s;
        }
    }
    return l;
}

/** Solves L z = b in place. */
void forwardSubstitute(const std::vector<double>& l, std::size_t n, double* b)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        double v = b[i];
        for (std::size_t k = 0; k < i; ++k)
            v -= l[i * n + k] * b[k];
        b[i] = v / l[i * n + i];
    }
}

/** Solves L^T z = b in place. */
void backSubstitute(const std::vector<double>& l, std::size_t n, double* b)
{
    for (std::size_t i = n; i-- > 0;)
    {
        double v = b[i];
        for (std::size_t k = i + 1; k < n; ++k)
            v -= l[k * n + i] * b[k];
        b[i] = v / l[i * n + i];
    }
}

/** log w - (log det S + n log 2 pi) / 2: the log of a class's weight w and of its Gaussian's
    normalisation, for a covariance S = L L^T with Cholesky factor l. */
double logNormaliser(double weight, const std::vector<double>& l, std::size_t n)
{
    double logDeterminant = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        logDeterminant += 2.0 * std::log(l[i * n + i]);
    return std::log(weight) -
           0.5 * (logDeterminant + static_cast<double>(n) * std::log(2.0 * std::numbers::pi));
}

/** The squared Mahalanobis distance (x - mean)^T S^-1 (x - mean) for S = L L^T; `work` holds
    mean.size() values. */
double mahalanobis(const std::vector<double>& l, const std::vector<double>& mean, const double* x,
                   std::vector<double>& work)
{
    const std::size_t n = mean.size();
    for (std::size_t i = 0; i < n; ++i)
        work[i] = x[i] - mean[i];
    forwardSubstitute(l, n, work.data());
    double q = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        q += work[i] * work[i];
    return q;
}

// --- Features ---------------------------------------------------------------------------------

/** [c1..cm, centred deltas] per frame from cepstra rows c0..cm. */
FrameMatrix centredDynamicFeatures(const FrameMatrix& cepstra, std::size_t m)
{
    FrameMatrix f(cepstra.rows, 2 * m);
    for (std::size_t t = 0; t < cepstra.rows; ++t)
    {
        const std::size_t before = t == 0 ? 0 : t - 1;
        const std::size_t after = std::min(t + 1, cepstra.rows - 1);
        for (std::size_t i = 0; i < m; ++i)
        {
            f.at(t, i) = cepstra.at(t, i + 1);
            f.at(t, m + i) = 0.5 * (cepstra.at(after, i + 1) - cepstra.at(before, i + 1));
        }
    }
    return f;
}

struct Speech
{
    FrameMatrix cepstra;             // c0..cm per frame
    FrameMatrix features;            // the engine's [c, delta] (for its converter)
    FrameMatrix centred;             // [c, centred delta]
    std::vector<std::size_t> frames; // speech frames
};

Speech analyseSpeech(SpeechAnalyser& analyser, const std::vector<double>& samples, std::size_t m)
{
    Speech s;
    const AnalysedSpeech a = analyser.analyse(samples);
    s.cepstra = a.cepstra;
    s.features = dynamicFeatures(a.cepstra);
    s.centred = centredDynamicFeatures(a.cepstra, m);
    s.frames = speechFrames(a.levelDb);
    return s;
}

/** Feature-domain distortion of converted statics (m columns, every frame of the source) against
    the target's speech: source speech frames only, slope-limited warping. */
double featureDistortionDb(const FrameMatrix& converted, const Speech& source, const Speech& target,
                           std::size_t m)
{
    const FrameMatrix a = selectFrames(converted, source.frames, 0, m);
    const FrameMatrix b = selectFrames(target.cepstra, target.frames, 1, m);
    return meanDistortionDb(a, b, alignByDynamicTimeWarping(a, b, 0, m), 0, m);
}

// --- Full-covariance joint-density GMM --------------------------------------------------------

struct FullGmm
{
    std::size_t classes = 0;
    std::size_t dimension = 0;
    std::vector<double> weights;
    std::vector<std::vector<double>> means;       // dimension each
    std::vector<std::vector<double>> covariances; // dimension^2 each
};

/** Per-frame log-likelihood of each class (rows: frames). */
std::vector<double> classLogLikelihoods(const FullGmm& g, const FrameMatrix& z)
{
    const std::size_t n = g.dimension;
    std::vector<double> out(z.rows * g.classes);
    std::vector<double> d(n);
    for (std::size_t k = 0; k < g.classes; ++k)
    {
        const auto l = cholesky(g.covariances[k].data(), n);
        const double constant = logNormaliser(g.weights[k], l, n);
        for (std::size_t t = 0; t < z.rows; ++t)
            out[t * g.classes + k] = constant - 0.5 * mahalanobis(l, g.means[k], z.row(t), d);
    }
    return out;
}

/** Turns rows of log-likelihoods into posteriors; returns the mean log-likelihood per frame. */
double normalise(std::vector<double>& logs, std::size_t classes)
{
    double total = 0.0;
    const std::size_t frames = logs.size() / classes;
    for (std::size_t t = 0; t < frames; ++t)
    {
        double* row = logs.data() + t * classes;
        const double best = *std::max_element(row, row + classes);
        double sum = 0.0;
        for (std::size_t k = 0; k < classes; ++k)
            sum += (row[k] = std::exp(row[k] - best));
        for (std::size_t k = 0; k < classes; ++k)
            row[k] /= sum;
        total += best + std::log(sum);
    }
    return total / static_cast<double>(frames);
}

/** EM from a k-means start (centres at evenly spaced frames), with a variance floor of `floor`
    times each dimension's overall variance added to every class's diagonal. With `blocks`, each
    class keeps only the covariances the package format stores: per dimension j of x the 2 x 2
    block of x_j and y_j. */
FullGmm trainFullGmm(const FrameMatrix& z, std::size_t classes, int iterations, double floor,
                     bool blocks = false)
{
    const std::size_t n = z.columns, frames = z.rows;
    std::vector<double> globalMean(n, 0.0), globalVariance(n, 0.0);
    for (std::size_t t = 0; t < frames; ++t)
        for (std::size_t i = 0; i < n; ++i)
            globalMean[i] += z.at(t, i) / static_cast<double>(frames);
    for (std::size_t t = 0; t < frames; ++t)
        for (std::size_t i = 0; i < n; ++i)
            globalVariance[i] += std::pow(z.at(t, i) - globalMean[i], 2) / static_cast<double>(frames);

    // k-means
    std::vector<std::vector<double>> centres(classes);
    for (std::size_t k = 0; k < classes; ++k)
        centres[k].assign(z.row(k * frames / classes), z.row(k * frames / classes) + n);
    std::vector<std::size_t> owner(frames, 0);
    for (int pass = 0; pass < 10; ++pass)
    {
        for (std::size_t t = 0; t < frames; ++t)
        {
            double best = std::numeric_limits<double>::max();
            for (std::size_t k = 0; k < classes; ++k)
            {
                double d = 0.0;
                for (std::size_t i = 0; i < n; ++i)
                    d += std::pow(z.at(t, i) - centres[k][i], 2) / globalVariance[i];
                if (d < best)
                    best = d, owner[t] = k;
            }
        }
        std::vector<std::size_t> count(classes, 0);
        for (auto& c : centres)
            std::fill(c.begin(), c.end(), 0.0);
        for (std::size_t t = 0; t < frames; ++t)
        {
            ++count[owner[t]];
            for (std::size_t i = 0; i < n; ++i)
                centres[owner[t]][i] += z.at(t, i);
        }
        for (std::size_t k = 0; k < classes; ++k)
            for (double& v : centres[k])
                v = count[k] ? v / static_cast<double>(count[k]) : 0.0;
    }
    std::vector<double> posteriors(frames * classes, 0.0);
    for (std::size_t t = 0; t < frames; ++t)
        posteriors[t * classes + owner[t]] = 1.0;

    FullGmm g{classes, n, std::vector<double>(classes), std::vector<std::vector<double>>(classes),
              std::vector<std::vector<double>>(classes)};
    for (int it = 0; it <= iterations; ++it)
    {
        // M step
        for (std::size_t k = 0; k < classes; ++k)
        {
            double w = 0.0;
            std::vector<double> mean(n, 0.0), cov(n * n, 0.0);
            for (std::size_t t = 0; t < frames; ++t)
            {
                const double p = posteriors[t * classes + k];
                w += p;
                for (std::size_t i = 0; i < n; ++i)
                    mean[i] += p * z.at(t, i);
            }
            w = std::max(w, 1e-9);
            for (double& v : mean)
                v /= w;
            std::vector<double> d(n);
            for (std::size_t t = 0; t < frames; ++t)
            {
                const double p = posteriors[t * classes + k];
                if (p < 1e-8)
                    continue;
                for (std::size_t i = 0; i < n; ++i)
                    d[i] = z.at(t, i) - mean[i];
                for (std::size_t i = 0; i < n; ++i)
                    for (std::size_t j = 0; j <= i; ++j)
                        cov[i * n + j] += p * d[i] * d[j];
            }
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j <= i; ++j)
                    cov[j * n + i] = cov[i * n + j] =
                        blocks && i != j && i != j + n / 2 ? 0.0 : cov[i * n + j] / w;
            for (std::size_t i = 0; i < n; ++i)
                cov[i * n + i] += floor * globalVariance[i];
            g.weights[k] = std::max(w / static_cast<double>(frames), 1e-12);
            g.means[k] = std::move(mean);
            g.covariances[k] = std::move(cov);
        }
        if (it == iterations)
            break;
        // E step
        posteriors = classLogLikelihoods(g, z);
        const double ll = normalise(posteriors, classes);
        std::fprintf(stderr, "  EM %zu classes, iteration %d: log-likelihood %.4f\n", classes, it + 1, ll);
    }
    return g;
}

/** What conversion needs of each class: the source marginal and the conditional of the target. */
struct ClassMapping
{
    std::vector<double> sourceFactor; // Cholesky factor of the source block (s x s)
    double logConstant = 0.0;         // log weight - 0.5 log det - (s/2) log 2 pi
    std::vector<double> sourceMean;   // s
    std::vector<double> targetMean;   // s
    std::vector<double> slope;        // s x s: Syx Sxx^-1
    std::vector<double> precision;    // per static dimension: the inverse of the conditional
                                      // covariance's 2 x 2 block (static, delta): a, b, c
};

std::vector<ClassMapping> mappings(const FullGmm& g)
{
    const std::size_t n = g.dimension, s = n / 2, m = s / 2;
    std::vector<ClassMapping> out(g.classes);
    for (std::size_t k = 0; k < g.classes; ++k)
    {
        ClassMapping& c = out[k];
        const auto& cov = g.covariances[k];
        std::vector<double> sxx(s * s);
        for (std::size_t i = 0; i < s; ++i)
            for (std::size_t j = 0; j < s; ++j)
                sxx[i * s + j] = cov[i * n + j];
        c.sourceFactor = cholesky(sxx.data(), s);
        c.logConstant = logNormaliser(g.weights[k], c.sourceFactor, s);
        c.sourceMean.assign(g.means[k].begin(), g.means[k].begin() + static_cast<long>(s));
        c.targetMean.assign(g.means[k].begin() + static_cast<long>(s), g.means[k].end());
        // slope^T = Sxx^-1 Sxy, column by column
        c.slope.assign(s * s, 0.0);
        std::vector<double> column(s);
        for (std::size_t j = 0; j < s; ++j) // target dimension j
        {
            for (std::size_t i = 0; i < s; ++i)
                column[i] = cov[i * n + s + j];
            forwardSubstitute(c.sourceFactor, s, column.data());
            backSubstitute(c.sourceFactor, s, column.data());
            for (std::size_t i = 0; i < s; ++i)
                c.slope[j * s + i] = column[i];
        }
        // conditional covariance D = Syy - slope Sxy, only its (static, delta) blocks
        auto conditional = [&](std::size_t a, std::size_t b)
        {
            double v = cov[(s + a) * n + s + b];
            for (std::size_t i = 0; i < s; ++i)
                v -= c.slope[a * s + i] * cov[i * n + s + b];
            return v;
        };
        c.precision.resize(3 * m);
        for (std::size_t d = 0; d < m; ++d)
        {
            const double a = conditional(d, d), b = conditional(d, m + d), e = conditional(m + d, m + d);
            const double det = a * e - b * b;
            c.precision[3 * d] = e / det;
            c.precision[3 * d + 1] = -b / det;
            c.precision[3 * d + 2] = a / det;
        }
    }
    return out;
}

/** Converts one utterance's [x, centred dx] frames: per frame and static dimension the
    conditional mean of (y, dy) and its precision, from the best class or the posterior mixture,
    then maximum-likelihood generation of the static trajectory with the centred delta window. */
FrameMatrix convertOffline(const std::vector<ClassMapping>& classes, const FrameMatrix& x, bool mixture,
                           bool centredDelta = true)
{
    const std::size_t s = x.columns, m = s / 2, frames = x.rows, k = classes.size();
    std::vector<double> logs(frames * k), d(s);
    for (std::size_t c = 0; c < k; ++c)
        for (std::size_t t = 0; t < frames; ++t)
            logs[t * k + c] = classes[c].logConstant -
                              0.5 * mahalanobis(classes[c].sourceFactor, classes[c].sourceMean, x.row(t), d);
    normalise(logs, k);

    // Per frame and dimension: precision-weighted means (P mu) and precisions (a, b, c).
    std::vector<double> pm(frames * s, 0.0), prec(frames * 3 * m, 0.0), mean(s);
    for (std::size_t t = 0; t < frames; ++t)
    {
        const double* post = logs.data() + t * k;
        const std::size_t best = static_cast<std::size_t>(std::max_element(post, post + k) - post);
        for (std::size_t c = 0; c < k; ++c)
        {
            const double w = mixture ? post[c] : (c == best ? 1.0 : 0.0);
            if (w < 1e-6)
                continue;
            const ClassMapping& cl = classes[c];
            for (std::size_t i = 0; i < s; ++i)
                d[i] = x.at(t, i) - cl.sourceMean[i];
            for (std::size_t j = 0; j < s; ++j)
            {
                double v = cl.targetMean[j];
                for (std::size_t i = 0; i < s; ++i)
                    v += cl.slope[j * s + i] * d[i];
                mean[j] = v;
            }
            for (std::size_t dim = 0; dim < m; ++dim)
            {
                const double a = cl.precision[3 * dim], b = cl.precision[3 * dim + 1],
                             e = cl.precision[3 * dim + 2];
                pm[t * s + dim] += w * (a * mean[dim] + b * mean[m + dim]);
                pm[t * s + m + dim] += w * (b * mean[dim] + e * mean[m + dim]);
                prec[(t * m + dim) * 3] += w * a;
                prec[(t * m + dim) * 3 + 1] += w * b;
                prec[(t * m + dim) * 3 + 2] += w * e;
            }
        }
    }

    // Per dimension: (W^T P W) y = W^T P mu, W the static row and the delta row
    // 0.5 (y(t+1) - y(t-1)) with the edges clamped as in the features; a banded system of
    // half-bandwidth 2, solved densely in bands.
    FrameMatrix y(frames, m);
    const std::size_t band = 2;
    for (std::size_t dim = 0; dim < m; ++dim)
    {
        std::vector<double> a(frames * (2 * band + 1), 0.0), r(frames, 0.0);
        auto at = [&](std::size_t i, std::size_t j) -> double&
        { return a[i * (2 * band + 1) + (j + band - i)]; };
        for (std::size_t t = 0; t < frames; ++t)
        {
            const double pa = prec[(t * m + dim) * 3], pb = prec[(t * m + dim) * 3 + 1],
                         pe = prec[(t * m + dim) * 3 + 2];
            // row of W for the static: e_t; for the delta: 0.5 (e_after - e_before)
            const std::size_t before = t == 0 ? 0 : t - 1, after = std::min(t + 1, frames - 1);
            std::vector<std::pair<std::size_t, double>> sRow{{t, 1.0}};
            // The engine's delta is 0.5 (c(t) - c(t-1)) with c(-1) = 0.
            std::vector<std::pair<std::size_t, double>> dRow =
                centredDelta ? std::vector<std::pair<std::size_t, double>>{{after, 0.5}, {before, -0.5}}
                : t == 0     ? std::vector<std::pair<std::size_t, double>>{{t, 0.5}}
                             : std::vector<std::pair<std::size_t, double>>{{t, 0.5}, {before, -0.5}};
            auto add = [&](const auto& u, const auto& v, double p)
            {
                for (const auto& [i, wi] : u)
                    for (const auto& [j, wj] : v)
                        at(i, j) += wi * p * wj;
            };
            add(sRow, sRow, pa);
            add(sRow, dRow, pb);
            add(dRow, sRow, pb);
            add(dRow, dRow, pe);
            for (const auto& [i, wi] : sRow)
                r[i] += wi * pm[t * s + dim];
            for (const auto& [i, wi] : dRow)
                r[i] += wi * pm[t * s + m + dim];
        }
        // Banded Gaussian elimination without pivoting (the matrix is symmetric positive definite).
        for (std::size_t i = 0; i < frames; ++i)
        {
            const double pivot = at(i, i);
            for (std::size_t j = i + 1; j <= std::min(i + band, frames - 1); ++j)
            {
                const double f = at(j, i) / pivot;
                for (std::size_t c = i; c <= std::min(i + band, frames - 1); ++c)
                    at(j, c) -= f * at(i, c);
                r[j] -= f * r[i];
            }
        }
        for (std::size_t i = frames; i-- > 0;)
        {
            double v = r[i];
            for (std::size_t c = i + 1; c <= std::min(i + band, frames - 1); ++c)
                v -= at(i, c) * y.at(c, dim);
            y.at(i, dim) = v / at(i, i);
        }
    }
    return y;
}

/** The trained model's joint density (per class and dimension a 2 x 2 block) as a full matrix. */
FullGmm asFullGmm(const JointDensityGmm& joint)
{
    const auto half = static_cast<std::size_t>(joint.dimension), n = 2 * half;
    FullGmm g{static_cast<std::size_t>(joint.classes), n, joint.weights, {}, {}};
    for (int k = 0; k < joint.classes; ++k)
    {
        std::vector<double> mean(n), cov(n * n, 0.0);
        for (std::size_t j = 0; j < half; ++j)
        {
            const std::size_t q = joint.at(k, static_cast<int>(j));
            mean[j] = joint.sourceMeans[q];
            mean[half + j] = joint.targetMeans[q];
            cov[j * n + j] = joint.sourceVariances[q];
            cov[(half + j) * n + half + j] = joint.targetVariances[q];
            cov[j * n + half + j] = cov[(half + j) * n + j] = joint.crossCovariances[q];
        }
        g.means.push_back(std::move(mean));
        g.covariances.push_back(std::move(cov));
    }
    return g;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf(stderr,
                     "usage: %s SOURCE_TRAIN TARGET_TRAIN SOURCE_HELDOUT TARGET_HELDOUT [CLASSES...] "
                     "[--flatten-harmonics]\n",
                     argv[0]);
        return 2;
    }
    try
    {
        const auto trainPairs = pairRecordings(listRecordings(argv[1]), listRecordings(argv[2]));
        const auto testPairs = pairRecordings(listRecordings(argv[3]), listRecordings(argv[4]));
        std::vector<std::size_t> classCounts;
        TrainingSettings settings;
        for (int a = 5; a < argc; ++a)
            if (std::string(argv[a]) == "--flatten-harmonics")
                settings.keepSourceHarmonics = false;
            else if (std::atoi(argv[a]) > 0)
                classCounts.push_back(static_cast<std::size_t>(std::atoi(argv[a])));
            else
                throw TrainingError(std::string("unknown argument ") + argv[a]);
        if (classCounts.empty())
            classCounts = {8, 16, 32};

        // The model the application would ship, for its pitch, its alignment and its figures.
        TrainedModel model = trainModel(trainPairs, settings);
        const EngineConfiguration& config = model.configuration;
        const auto m = static_cast<std::size_t>(config.order);
        std::printf("trained model: pitch %.2f, %d classes\n", model.summary.pitch, model.joint.classes);

        SpeechAnalyser analyser(config);
        EnvelopeConverter converter(config, model.members);
        auto load = [&](const std::string& path, bool source)
        {
            const Recording r = readWavFile(path);
            if (r.sampleRate != config.sampleRate)
                throw TrainingError(path + ": expected a recording at the model's rate");
            return analyseSpeech(
                analyser,
                source ? transposeAsTheFacadeDoes(r.samples, model.summary.pitch, config) : r.samples, m);
        };

        // Training pairs along the trained model's alignment: its converted source against the
        // target, slope-limited.
        FrameMatrix joint(0, 4 * m);
        for (const RecordingPair& pair : trainPairs)
        {
            const Speech x = load(pair.source, true), y = load(pair.target, false);
            const FrameMatrix converted =
                selectFrames(converter.convert(x.features).converted, x.frames, 0, m);
            const FrameMatrix target = selectFrames(y.cepstra, y.frames, 1, m);
            const Alignment path = alignByDynamicTimeWarping(converted, target, 0, m);
            std::vector<double> row(4 * m);
            for (const AlignedFrames& step : path.path)
            {
                const double* xs = x.centred.row(x.frames[step.first]);
                const double* ys = y.centred.row(y.frames[step.second]);
                std::copy(xs, xs + 2 * m, row.begin());
                std::copy(ys, ys + 2 * m, row.begin() + static_cast<long>(2 * m));
                joint.appendRow(row.data());
            }
        }
        std::printf("training frame pairs: %zu\n", joint.rows);

        // Held-out sentences: unconverted, the trained model's envelope, and the real-time path.
        std::vector<Speech> sources, targets, plain;
        double unconverted = 0.0, engineEnvelope = 0.0;
        for (const RecordingPair& pair : testPairs)
        {
            sources.push_back(load(pair.source, true));
            targets.push_back(load(pair.target, false));
            plain.push_back(load(pair.source, false));
            const Speech& x = sources.back();
            unconverted += featureDistortionDb(plain.back().centred, plain.back(), targets.back(), m);
            engineEnvelope +=
                featureDistortionDb(converter.convert(x.features).converted, x, targets.back(), m);
        }
        const double count = static_cast<double>(testPairs.size());
        const auto bytes = buildPackage(model, ModelDescription{}, {});
        Pupack package(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        EvaluationSettings evaluation;
        evaluation.sampleRate = config.sampleRate;
        evaluation.gvCoefficient = 0.0;
        const ModelEvaluation realTime = evaluateModel(package, testPairs, evaluation);
        std::printf("held-out MCD, feature domain: unconverted %.2f dB; trained model's envelope %.2f dB\n",
                    unconverted / count, engineEnvelope / count);
        std::printf(
            "held-out MCD, real-time path at GV 0: %.2f dB (unconverted %.2f dB, improvement %.2f dB)\n",
            realTime.meanConvertedDb, realTime.meanUnconvertedDb,
            realTime.meanUnconvertedDb - realTime.meanConvertedDb);

        // Mean held-out distortion of an offline conversion; the trained model's parameters map
        // the engine's features (backward deltas), the references the centred ones.
        auto offline = [&](const std::vector<ClassMapping>& maps, bool mixture, bool engineFeatures)
        {
            double total = 0.0;
            for (std::size_t u = 0; u < sources.size(); ++u)
                total += featureDistortionDb(
                    convertOffline(maps, engineFeatures ? sources[u].features : sources[u].centred, mixture,
                                   !engineFeatures),
                    sources[u], targets[u], m);
            return total / count;
        };
        auto generation = [](bool mixture) { return mixture ? "posterior mixture" : "best class"; };

        const auto trained = mappings(asFullGmm(model.joint));
        for (bool mixture : {false, true})
            std::printf("trained model's parameters, MLPG over whole sentences with the %s: %.2f dB\n",
                        generation(mixture), offline(trained, mixture, true));
        // The same method within the package's structure: per-dimension 2 x 2 blocks.
        const auto blocks = mappings(trainFullGmm(joint, 32, 20, 1e-3, true));
        for (bool mixture : {false, true})
            std::printf(
                "offline GMM with per-dimension 2 x 2 blocks, 32 classes, MLPG with the %s: %.2f dB\n",
                generation(mixture), offline(blocks, mixture, false));
        std::fflush(stdout);
        for (std::size_t classes : classCounts)
        {
            const auto full = mappings(trainFullGmm(joint, classes, 20, 1e-3));
            for (bool mixture : {false, true})
            {
                const double mcd = offline(full, mixture, false);
                std::printf("offline full-covariance GMM, %zu classes, MLPG with the %s: %.2f dB "
                            "(improvement %.2f dB over the unconverted %.2f dB)\n",
                            classes, generation(mixture), mcd, unconverted / count - mcd,
                            unconverted / count);
            }
            std::fflush(stdout);
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "training_reference: %s\n", e.what());
        return 1;
    }
    return 0;
}
