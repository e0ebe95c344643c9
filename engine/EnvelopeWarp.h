#pragma once

#include <vector>

namespace zo
{

/** Moves a spectral envelope, given as mel-cepstral coefficients c1..cm, along the frequency
    axis: the frequency transform of a cepstrum by a first-order all-pass of constant `delta` (c0
    does not enter c1..cm), as a matrix W so that a frame's c1..cm become W c. A positive delta
    moves the envelope's features up in frequency, by about 1 + 2 delta at low frequencies, as a
    shorter vocal tract would; a negative one moves them down; 0 leaves the envelope as it is.

    The pitch shifter transposes a voice by replaying it faster or slower, so it moves the
    formants with the pitch. A model trained on narrators each transposed to the target's F0 by
    their own ratio has each narrator's envelope moved back by `warpForPitch` of that ratio
    against the model's typical one, and the engine does the same to the speaker it hears.

    Allocates only at construction. */
class EnvelopeWarp
{
public:
    /** Warps beyond this in either direction are clamped to it. */
    static constexpr double largestDelta = 0.2;

    /** A warp of c1..c_order, at first by 0 (the identity). */
    explicit EnvelopeWarp(int order);

    /** Sets the warp (clamped to ±largestDelta; a value that is not a number is taken as 0).
        Computes the matrix: about order³ operations, no allocation. */
    void setDelta(double delta) noexcept;
    double delta() const noexcept { return current; }

    /** y = W x for c1..c_order; x and y must not overlap. */
    void apply(const double* x, double* y) const noexcept;

    /** The warp that moves an envelope transposed by `ratio` to where a transposition by
        `reference` would have put it: `perLogRatio` × ln(reference / ratio), clamped to
        ±largestDelta; 0 when either ratio is not a positive number. */
    static double warpForPitch(double perLogRatio, double reference, double ratio) noexcept;

private:
    int m;
    double current = 0.0;
    std::vector<double> w;
    std::vector<double> g, d;
};

} // namespace zo
