/*
 * Builds an m × m matrix that maps cepstral coefficients 1..m to their warped values for a factor
 * delta, and applies it to a vector. setDelta rebuilds the matrix, so apply uses the delta set
 * last; the constructor sets 0. warpForPitch turns a pitch ratio into a delta for setDelta.
 */
#include "engine/EnvelopeWarp.h"

#include "engine/EngineError.h"

#include <algorithm>
#include <cmath>

namespace zo
{

EnvelopeWarp::EnvelopeWarp(int order) : m(order)
{
    if (order < 1)
        raiseEngineError(EngineError::Kind::invalidArgument, 1, "EnvelopeWarp: order %d out of range\n",
                         order);
    const auto size = static_cast<std::size_t>(order);
    w.assign(size * size, 0.0);
    g.assign(size + 1, 0.0);
    d.assign(size + 1, 0.0);
    setDelta(0.0);
}

void EnvelopeWarp::setDelta(double delta) noexcept
{
    // NaN becomes 0; other values are held within ±largestDelta.
    current = std::isnan(delta) ? 0.0 : std::clamp(delta, -largestDelta, largestDelta);
    const double a = current;
    const double b = 1.0 - a * a;
    const auto size = static_cast<std::size_t>(m);
    for (std::size_t column = 0; column < size; ++column)
    {
        // The transform of the unit cepstrum e_(column + 1), coefficient by coefficient from the
        // highest down.
        std::fill(g.begin(), g.end(), 0.0);
        // Coefficient i enters while the state shifts one place up; only i = column + 1 feeds 1.
        // With delta 0 this is a plain shift, giving the identity matrix.
        for (std::size_t i = size + 1; i-- > 0;)
        {
            std::copy(g.begin(), g.end(), d.begin());
            const double c = i == column + 1 ? 1.0 : 0.0;
            g[0] = c + a * d[0];
            g[1] = b * d[0] + a * d[1];
            for (std::size_t j = 2; j <= size; ++j)
                g[j] = d[j - 1] + a * (d[j] - g[j - 1]);
        }
        // g[0] is dropped: row r holds warped coefficient r + 1.
        for (std::size_t row = 0; row < size; ++row)
            w[row * size + column] = g[row + 1];
    }
}

void EnvelopeWarp::apply(const double* x, double* y) const noexcept
{
    const auto size = static_cast<std::size_t>(m);
    for (std::size_t r = 0; r < size; ++r)
    {
        const double* row = w.data() + r * size;
        double v = 0.0;
        // y is written while x is still read, so they must not share storage.
        for (std::size_t c = 0; c < size; ++c)
            v += row[c] * x[c];
        y[r] = v;
    }
}

double EnvelopeWarp::warpForPitch(double perLogRatio, double reference, double ratio) noexcept
{
    // A nonpositive or non-finite input means no warp.
    if (!(reference > 0.0) || !(ratio > 0.0) || !std::isfinite(reference) || !std::isfinite(ratio) ||
        !std::isfinite(perLogRatio))
        return 0.0;
    // Example: perLogRatio 0.1, reference 2, ratio 1 gives 0.1 × ln 2 ≈ 0.069.
    return std::clamp(perLogRatio * std::log(reference / ratio), -largestDelta, largestDelta);
}

} // namespace zo
