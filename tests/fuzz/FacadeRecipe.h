#pragma once

// The input language of the facade fuzzer: a few bytes of settings, then a list of edits that put
// chosen numbers into the parameter members and the description of an otherwise valid 16000-Hz
// model package. The archive is always well formed; only its numbers change, so what the fuzzer
// exercises is the engine's own validation of parameter data and the conversion behind it.
//
// Layout (a missing byte reads as 0):
//   byte 0  settings: bit 0 gate off, bit 1 limiter off, bits 2-3 GV strength (gvStrengths),
//           bits 4-6 the length of the blocks handed to `process` (chunkLengths), bit 7 the model
//           the edits start from: a small trained one (TrainedModel.h, 2 classes) or random,
//           valid GMMs (with a post-filter of scale 1.1, offset 0.01, and the window -0.5, 0.5, 0)
//   byte 1  classes of the random GMMs: bits 0-1 the class GMM's class count - 1; bits 2-3 and
//           4-5 how the intra and the diff GMM's count differ from it (classOffsets)
//   byte 2  seed of the random GMMs
//   then edits, each a target byte (Target) and its operands:
//     GMM member   group byte (GmmGroup), scope byte (Scope), the class and/or dimension bytes the
//                  scope needs, a value
//     postFilter   half byte (0 scales, 1 offsets, 2 both), scope byte (even: one value, odd:
//                  all), index byte, a value
//     windows      count byte (1 + b % 8 coefficients, new ones 0), index byte, a value for that
//                  coefficient (index b % 9: 8 sets them all)
//     description  key byte (DescriptionKey), a value, written as a JSON number (infinities as
//                  1e999, NaN as null)
//     length       member byte (0..4: the three GMMs, post-filter, windows), operation byte
//                  (LengthEdit), a value for appendValue
//     trigger      a value for the gate's trigger level
//     envelope     index byte (b % 26: 0..23 one coefficient of the narrators' mean envelope,
//                  24 all of them, 25 drops the last one), a value (none for 25); the first
//                  envelope edit adds "narratorMeanCepstrum" with 24 zeros
//   A value is a byte v: v < extremes().size() picks that number; valueRaw takes the next 8 bytes
//   as a little-endian double; valueScaled multiplies the value already there by the extreme
//   picked by the next byte; valueNegated negates it; any other byte picks extremes()[v % size].

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace facade_fuzz
{

/** Mel-cepstral order of the engine at 16000 Hz, and the GMM dimension (static and delta). */
constexpr int order = 24;
constexpr int dimension = 2 * order;

/** Edits read from one input at most. */
constexpr int maxEdits = 24;

enum Target : std::uint8_t
{
    targetClassGmm,
    targetIntraGmm,
    targetDiffGmm,
    targetPostFilter,
    targetWindows,
    targetDescription,
    targetLength,
    targetTrigger,
    targetEnvelope,
    targetCount
};

enum GmmGroup : std::uint8_t
{
    groupWeights,
    groupSourceMeans,
    groupTargetMeans,
    groupSourceVariances,
    groupCrossCovariances,
    groupTargetVariances,
    groupCount
};

enum Scope : std::uint8_t
{
    scopeOne,       ///< class byte, dimension byte
    scopeClass,     ///< class byte: every dimension of that class
    scopeDimension, ///< dimension byte: that dimension in every class
    scopeAll,       ///< the whole group
    scopeCount
};

enum DescriptionKey : std::uint8_t
{
    keyPitch,
    keyVolume,
    keyVersion,
    keyFormatVersion,
    keyCount
};

enum LengthEdit : std::uint8_t
{
    lengthDropLast,    ///< one double less
    lengthAppendValue, ///< one double more
    lengthDropClass,   ///< 5n + 1 doubles less
    lengthAddClass,    ///< the last 5n + 1 doubles once more
    lengthSevenBytes,  ///< cut to 7 bytes
    lengthEmpty,       ///< no bytes (the reader then ignores the member)
    lengthCount
};

/** GV strengths of settings bits 2-3. */
constexpr double gvStrengths[4] = {1.0, 0.0, 0.5, 0.3};

/** Lengths of the blocks handed to `process`, settings bits 4-6. */
constexpr int chunkLengths[8] = {80, 1, 37, 160, 256, 512, 79, 2880};

/** How the intra and diff GMMs' class counts differ from the class GMM's (0 at the least is 1). */
constexpr int classOffsets[4] = {0, 1, -1, 2};

/** Numbers an edit puts in: zeros, tiny, denormal, huge, negative, NaN and infinities, and the
    edges of the pitch and volume ranges. */
inline const std::vector<double>& extremes()
{
    static const std::vector<double> values = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.5,
        2.0,
        -2.0,
        10.0,
        -10.0,
        1e-5,
        1e-10,
        1e-19,
        1e-100,
        1e-300,
        std::numeric_limits<double>::min(),        // smallest normal
        1e-310,                                    // denormal
        std::numeric_limits<double>::denorm_min(), // smallest denormal
        -std::numeric_limits<double>::denorm_min(),
        -1e-300,
        1e5,
        1e10,
        1e19,
        1e38,
        1e100,
        1e300,
        std::numeric_limits<double>::max(),
        -1e10,
        -1e38,
        -1e300,
        -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        5.0,
        5.000001,
        0.25,
        0.2499999,
        4.0,
        4.0000001,
        3.0,
        1e6,
        100.0,
        -100.0,
    };
    return values;
}

/** Value bytes beyond the table's indices. */
inline std::uint8_t valueRaw()
{
    return static_cast<std::uint8_t>(extremes().size());
}
inline std::uint8_t valueScaled()
{
    return static_cast<std::uint8_t>(extremes().size() + 1);
}
inline std::uint8_t valueNegated()
{
    return static_cast<std::uint8_t>(extremes().size() + 2);
}

/** Index of a number in extremes() (NaN matches NaN of either sign as the first one); -1 when it
    is not there. */
inline int extremeIndex(double value)
{
    const auto& values = extremes();
    for (std::size_t i = 0; i < values.size(); ++i)
        if ((std::isnan(value) && std::isnan(values[i])) ||
            (value == values[i] && std::signbit(value) == std::signbit(values[i])))
            return static_cast<int>(i);
    return -1;
}

} // namespace facade_fuzz
