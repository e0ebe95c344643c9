#pragma once

#include <cstdint>

/** The engine's hottest loops built a second time for processors with AVX2 and FMA (four doubles
    per instruction, fused multiply-add), beside the plain builds that run on any x86-64 processor
    (and on other architectures). The build itself asks for nothing beyond x86-64: the wide
    kernels are compiled for their instruction set alone and chosen at run time.

    The wide kernels compute the same recurrences as the plain ones, rearranged so that each step
    waits on fewer operations (a multiply-add where the plain form subtracts, multiplies and adds)
    and rounded by fused multiply-adds: their results agree with the plain ones to rounding, not
    bit for bit. */
/** Marks a function to be built twice, plainly and for AVX2 without FMA, the processor choosing
    at load time. Without fused multiply-adds both builds round alike: for loops whose lanes are
    independent, the AVX2 build gives bit-identical results, four lanes at a time. */
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TAVILO_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TAVILO_AVX2_CLONES
#endif

namespace wide_kernels
{
/** Whether this processor can run the wide kernels (and this build has them). */
bool available() noexcept;

/** One frame of the MLSA synthesis filter (Pade order 5), as FEAT_CLASS runs it: for each of
    `count` samples, output = MLSA(input) with the current coefficients, then every coefficient
    moves by its increment.

    The filter memory `delay` holds, in this order: stage 1's D1[0..5] and T1[0..5]; stage 2's
    five sections interleaved, element k of section i (0-based) at [12 + 5k + i] for k = 0..m + 1;
    and T2[0..5] after them (3 x 6 + 5 (m + 2) doubles in all). */
struct SynthesisFrame
{
    std::int64_t order = 0;          ///< m
    double alpha = 0.0;              ///< warping factor
    const double* pade = nullptr;    ///< A[0..5], the order-5 Pade row
    double* coefficients = nullptr;  ///< beta[0..m], moved in place
    const double* increments = nullptr; ///< per-sample steps of beta[0..m]
    double* delay = nullptr;         ///< the filter memory, laid out as above
    const double* input = nullptr;
    double* output = nullptr;
    std::int64_t count = 0;
};

/** The wide build of the synthesis frame. Call only when available(). */
void synthesizeFrame(const SynthesisFrame& frame) noexcept;

/** The wide build of the two frequency-warping recursions of FEAT_CLASS (warpCepstrum when
    `cepstrum`, warpAutocorrelation otherwise): c1[0..m1] into g[0..m2], g zero on entry with
    m2 + 1 + 32 doubles of room. Call only when available(). */
void warp(bool cepstrum, const double* c1, std::int64_t m1, double* g, std::int64_t m2, double a) noexcept;
} // namespace wide_kernels
