#include "engine/WideKernels.h"

#include <cstring>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAVILO_WIDE_KERNELS 1
#define TAVILO_WIDE __attribute__((target("avx2,fma")))
#else
#define TAVILO_WIDE_KERNELS 0
#endif

namespace wide_kernels
{
bool available() noexcept
{
#if TAVILO_WIDE_KERNELS
    static const bool supported = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return supported;
#else
    return false;
#endif
}

#if TAVILO_WIDE_KERNELS
namespace
{
using V4 = double __attribute__((vector_size(32)));

TAVILO_WIDE inline V4 load4(const double* p) noexcept
{
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

TAVILO_WIDE inline void store4(double* p, V4 v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

/** One sample of the MLSA filter. Stage 2's five sections run side by side, four in a vector and
    the fifth beside it; each section's recurrence
        new[k] = old[k] + a (old[k + 1] - new[k - 1])
    is computed as (old[k] + a old[k + 1]) - a new[k - 1], whose first half does not wait for the
    previous element: each element then waits on one fused multiply-add only. */
TAVILO_WIDE inline double mlsaSample(double x, std::int64_t m, double a, const double* A, const double* beta,
                                     double* d) noexcept
{
    constexpr int pd = 5;
    constexpr int S = 5; // sections, interleaved
    const double aa = 1.0 - a * a;

    // Stage 1: beta[1] only (a chain of five, as in the plain filter).
    double out = 0.0;
    double* pt = d + pd + 1;
    for (int i = pd; i >= 1; --i)
    {
        d[i] = aa * pt[i - 1] + a * d[i];
        pt[i] = d[i] * beta[1];
        const double v = pt[i] * A[i];
        x += (i & 1) ? v : -v;
        out += v;
    }
    pt[0] = x;
    x = out + x;

    // Stage 2.
    double* f = d + 2 * (pd + 1);
    pt = f + S * (m + 2);
    const V4 u = load4(pt);
    const double u4 = pt[4];
    store4(f, u);
    f[4] = u4;
    V4 previous = aa * u + a * load4(f + S);
    double previous4 = aa * u4 + a * f[S + 4];
    store4(f + S, previous);
    f[S + 4] = previous4;

    V4 next = load4(f + 2 * S);
    double next4 = f[2 * S + 4];
    V4 y = {0.0, 0.0, 0.0, 0.0};
    double y4 = 0.0;
    for (std::int64_t k = 2; k <= m; ++k)
    {
        const V4 current = next;
        const double current4 = next4;
        next = load4(f + (k + 1) * S);
        next4 = f[(k + 1) * S + 4];
        const double bk = beta[k];
        const V4 value = (current + a * next) - a * previous;
        const double value4 = (current4 + a * next4) - a * previous4;
        y += value * bk;
        y4 += value4 * bk;
        store4(f + k * S, previous); // the shift: f[k] takes the new f[k - 1]
        f[k * S + 4] = previous4;
        previous = value;
        previous4 = value4;
    }
    store4(f + (m + 1) * S, previous);
    f[(m + 1) * S + 4] = previous4;

    const double sections[S] = {y[0], y[1], y[2], y[3], y4};
    out = 0.0;
    for (int i = pd; i >= 1; --i)
    {
        pt[i] = sections[i - 1];
        const double v = pt[i] * A[i];
        x += (i & 1) ? v : -v;
        out += v;
    }
    pt[0] = x;
    return out + x;
}
} // namespace

TAVILO_WIDE void synthesizeFrame(const SynthesisFrame& frame) noexcept
{
    const std::int64_t m = frame.order;
    double* beta = frame.coefficients;
    const double* increments = frame.increments;
    for (std::int64_t s = 0; s < frame.count; ++s)
    {
        frame.output[s] = mlsaSample(frame.input[s], m, frame.alpha, frame.pade, beta, frame.delay);
        for (std::int64_t i = 0; i <= m; ++i)
            beta[i] += increments[i];
    }
}

namespace
{
/** One pass of a warping recursion over g[0..m2] in place (see FEAT_CLASS::warpCepstrum). */
template <bool cepstrum>
TAVILO_WIDE inline void warpPass(double c1k, double* g, std::int64_t m2, double a, double b) noexcept
{
    const double d0 = g[0];
    g[0] = cepstrum ? c1k + a * d0 : c1k;
    double previous = d0; // the value of g[j - 1] before this pass
    std::int64_t j = 1;
    if (cepstrum && m2 >= 1)
    {
        previous = g[1];
        g[1] = b * d0 + a * previous;
        j = 2;
    }
    for (; j <= m2; ++j)
    {
        const double old = g[j];
        g[j] = (previous + a * old) - a * g[j - 1];
        previous = old;
    }
}

/** The lanes of a group of warping passes: for each pass, the old value of the element before
    (old[j - 1]), its own new value of the step before (new[j - 1]) and of two steps before. */
template <int V> struct WarpLanes
{
    V4 oldPrevious[V];
    V4 newPrevious[V];
    V4 newEarlier[V];
};

constexpr int warpStagger = 2; // elements between neighbouring passes

/** The general element of every lane at step s (see warpGroup), into value. */
template <int V>
[[gnu::always_inline]] TAVILO_WIDE inline void warpElements(const WarpLanes<V>& w, double gs, double a, V4 (&old)[V],
                                                            V4 (&value)[V]) noexcept
{
    old[0] = __builtin_shufflevector(w.newEarlier[V - 1], w.newEarlier[V - 1], 0, 0, 1, 2);
    old[0][0] = gs;
#pragma GCC unroll 8
    for (int v = 1; v < V; ++v)
        old[v] = w.newEarlier[v - 1];
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v)
        value[v] = (w.oldPrevious[v] + a * old[v]) - a * w.newPrevious[v];
}

template <int V>
[[gnu::always_inline]] TAVILO_WIDE inline void warpAdvance(WarpLanes<V>& w, const V4 (&old)[V], const V4 (&value)[V]) noexcept
{
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v)
    {
        w.oldPrevious[v] = old[v];
        w.newEarlier[v] = w.newPrevious[v];
        w.newPrevious[v] = value[v];
    }
}

/** Start-up step S of warpGroup: the general step, with the pass that reaches element 0 (every
    even step) or, for the cepstrum, element 1 (every odd step) given its own form. Lanes that have
    not started yet see only zeros and compute zeros. */
template <int V, bool cepstrum, int S>
[[gnu::always_inline]] TAVILO_WIDE inline void warpStartStep(WarpLanes<V>& w, const double* c1k, double* g, double a,
                                                             double b) noexcept
{
    constexpr int lanes = 4 * V;
    constexpr int q = S / warpStagger; // the pass at element 0 or 1
    constexpr int v = q % V;
    constexpr int l = q / V;
    V4 old[V];
    V4 value[V];
    warpElements<V>(w, g[S], a, old, value);
    if constexpr (S % warpStagger == 0 && q < lanes)
        value[v][l] = cepstrum ? c1k[-q] + a * old[v][l] : c1k[-q];
    if constexpr (cepstrum && S % warpStagger == 1 && q < lanes)
        value[v][l] = b * w.oldPrevious[v][l] + a * old[v][l];
    warpAdvance<V>(w, old, value);
    constexpr int lastPass = warpStagger * (lanes - 1);
    if constexpr (S >= lastPass)
        g[S - lastPass] = w.newPrevious[V - 1][3];
}

template <int V, bool cepstrum, int... S>
[[gnu::always_inline]] TAVILO_WIDE inline void warpStartSteps(WarpLanes<V>& w, const double* c1k, double* g, double a,
                                                              double b, std::integer_sequence<int, S...>) noexcept
{
    (warpStartStep<V, cepstrum, S>(w, c1k, g, a, b), ...);
}

/** 4V consecutive passes of a warping recursion over g[0..m2] in place, as a wavefront: pass q
    (of input c1[firstK - q]) works on element s - 2q at step s and takes its old values from pass
    q - 1, which is two elements ahead. Pass q = l V + v sits in lane l of vector v, so that its
    predecessor q - 1 is in the same lane of vector v - 1, and only vector 0 shifts its lanes
    (taking lane 0's old value from g). Each element is
        new[j] = (old[j - 1] + a old[j]) - a new[j - 1],
    so that it waits on one fused multiply-add of its own pass; the two elements between
    neighbouring passes leave room for the multiply-add and the shift that carry a value from one
    pass to the next. Needs m2 >= 8V + 1 and 8V doubles of padding after g[m2]. */
template <int V, bool cepstrum>
TAVILO_WIDE inline void warpGroup(const double* c1, std::int64_t firstK, double* g, std::int64_t m2, double a,
                                  double b) noexcept
{
    constexpr int lanes = 4 * V;
    constexpr int generic = cepstrum ? 2 : 1; // first element of the general form
    constexpr int startUp = warpStagger * (lanes - 1) + generic;
    WarpLanes<V> w;
    for (int v = 0; v < V; ++v)
        w.oldPrevious[v] = w.newPrevious[v] = w.newEarlier[v] = V4{0.0, 0.0, 0.0, 0.0};

    warpStartSteps<V, cepstrum>(w, c1 + firstK, g, a, b, std::make_integer_sequence<int, startUp>{});

    const std::int64_t lastStep = m2 + warpStagger * (lanes - 1);
    for (std::int64_t s = startUp; s <= lastStep; ++s)
    {
        V4 old[V];
        V4 value[V];
        warpElements<V>(w, g[s], a, old, value);
        warpAdvance<V>(w, old, value);
        g[s - warpStagger * (lanes - 1)] = w.newPrevious[V - 1][3];
    }
}

template <bool cepstrum>
TAVILO_WIDE inline void warpAll(const double* c1, std::int64_t m1, double* g, std::int64_t m2, double a) noexcept
{
    const double b = 1.0 - a * a;
    std::int64_t k = m1;
    if (m2 >= 33)
        for (; k - 15 >= 0; k -= 16)
            warpGroup<4, cepstrum>(c1, k, g, m2, a, b);
    if (m2 >= 17)
        for (; k - 7 >= 0; k -= 8)
            warpGroup<2, cepstrum>(c1, k, g, m2, a, b);
    if (m2 >= 9)
        for (; k - 3 >= 0; k -= 4)
            warpGroup<1, cepstrum>(c1, k, g, m2, a, b);
    for (; k >= 0; --k)
        warpPass<cepstrum>(c1[k], g, m2, a, b);
}
} // namespace

TAVILO_WIDE void warp(bool cepstrum, const double* c1, std::int64_t m1, double* g, std::int64_t m2, double a) noexcept
{
    if (cepstrum)
        warpAll<true>(c1, m1, g, m2, a);
    else
        warpAll<false>(c1, m1, g, m2, a);
}
#else
void synthesizeFrame(const SynthesisFrame&) noexcept {}
void warp(bool, const double*, std::int64_t, double*, std::int64_t, double) noexcept {}
#endif
} // namespace wide_kernels
