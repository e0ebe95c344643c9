/*
 * Implements the engine's numeric kernel: owning vectors and matrices of doubles, offset arrays,
 * transforms, windows, a Gaussian noise source and the parameter readers. Every allocation goes
 * through helpers that raise EngineError rather than return null, and each container gets at least
 * one element, so destructors can free without checks. Transforms copy data into and out of a
 * caller-owned FftSetup. Noise values come from a process-wide table that noiseTable builds on
 * first use and prepareGaussianRandom can build ahead of time. Readers measure the data with
 * dataLength or the open file, then copy whole doubles from a memory image, a file or standard
 * input.
 */
#include "engine/Kernel.h"

#include "engine/EngineError.h"
#include "engine/Fft.h"
#include "engine/MemoryFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>
#include <sys/stat.h>

// The readers copy bytes straight into doubles; the swap flag's per-value byte reversal is the
// only conversion they apply.
static_assert(std::endian::native == std::endian::little,
              "parameter data is little-endian and is read without conversion");

namespace
{
constexpr double twoPi = 2.0 * std::numbers::pi;

// Uses nothrow new so that exhaustion is reported through raiseEngineError like the malloc
// helpers; T() value-initialises, so vectors and matrices start with null arrays and zero sizes.
template <typename T> std::unique_ptr<T> newObject()
{
    T* object = new (std::nothrow) T();
    if (object == nullptr)
        raiseEngineError(EngineError::Kind::outOfMemory, -1, "can't malloc %zu bytes\n", sizeof(T));
    return std::unique_ptr<T>(object);
}

// Never asks for fewer than one double, so a zero or negative n still yields a non-null array the
// destructors can free.
double* allocateDoubles(std::int64_t n)
{
    return static_cast<double*>(
        allocate(sizeof(double) * static_cast<std::size_t>(std::max<std::int64_t>(n, 1))));
}

// A negative n becomes length 0; the imaginary array exists only when complex is set, which is
// what isComplex tests. Neither array is initialised.
VectorPtr makeVector(std::int64_t n, bool complex)
{
    auto v = newObject<DoubleVector>();
    v->length = std::max<std::int64_t>(n, 0);
    v->re = allocateDoubles(v->length);
    if (complex)
        v->im = allocateDoubles(v->length);
    return v;
}
} // namespace

// Both arrays come from malloc through allocate, so free is the matching release; freeing a null
// im does nothing.
DoubleVector::~DoubleVector()
{
    std::free(re);
    std::free(im);
}

// All rows share one block starting at re[0], so freeing re[0] releases every row before the row
// array itself goes.
DoubleMatrix::~DoubleMatrix()
{
    if (re != nullptr)
        std::free(re[0]);
    std::free(re);
    if (im != nullptr)
        std::free(im[0]);
    std::free(im);
}

// ---- memory management ------------------------------------------------------------------------

void* allocate(std::size_t bytes)
{
    // A zero-byte request becomes one byte, so a null result can only mean failure and is raised,
    // never returned.
    void* p = std::malloc(std::max<std::size_t>(bytes, 1));
    if (p == nullptr)
        raiseEngineError(EngineError::Kind::outOfMemory, -1, "can't malloc %lld bytes\n",
                         static_cast<long long>(bytes));
    return p;
}

void* allocateZeroed(std::size_t count, std::size_t elementSize)
{
    void* p = nullptr;
    // calloc(1, 1) gives a real block for empty requests, so null again means only failure.
    if (count == 0 || elementSize == 0)
        p = std::calloc(1, 1);
    else
        p = std::calloc(count, elementSize);
    if (p == nullptr)
        raiseEngineError(EngineError::Kind::outOfMemory, 3, "Memory allocation error !\n");
    return p;
}

namespace
{
// A negative count raises; a count of 0 still gets one element, so every later free has a block to
// release.
void* allocateOffsetBlock(std::int64_t count, std::size_t elementSize)
{
    if (count < 0)
        raiseEngineError(EngineError::Kind::outOfMemory, 1, "Cannot Allocate Memory\n");
    void* p = std::calloc(static_cast<std::size_t>(std::max<std::int64_t>(count, 1)), elementSize);
    if (p == nullptr)
        raiseEngineError(EngineError::Kind::outOfMemory, 1, "Cannot Allocate Memory\n");
    return p;
}
} // namespace

double* allocateOffsetArray(std::int64_t count, std::int64_t origin)
{
    // Example: count 5, origin 2 returns start + 2, so p[-2] is the first element and p[2] the
    // last; freeOffsetArray subtracts the same origin to recover the start.
    return static_cast<double*>(allocateOffsetBlock(count, sizeof(double))) + origin;
}

void freeOffsetArray(double* array, std::int64_t origin) noexcept
{
    if (array != nullptr)
        std::free(array - origin);
}

double** allocateOffsetArray2D(std::int64_t rows, std::int64_t columns, std::int64_t rowOrigin,
                               std::int64_t columnOrigin)
{
    // Row pointers get one block and all rows share a second block of rows x columns doubles, so
    // freeing needs only the two starts.
    auto** rowArray = static_cast<double**>(allocateOffsetBlock(rows, sizeof(double*)));
    double* block = nullptr;
    // If the data block cannot be allocated, the row array is freed before the error propagates,
    // so nothing leaks.
    try
    {
        block = static_cast<double*>(
            allocateOffsetBlock(std::max<std::int64_t>(rows, 1) * columns, sizeof(double)));
    }
    catch (...)
    {
        std::free(rowArray);
        throw;
    }
    // Example: rows 3, columns 4, origins 1 and 1: row r points to block + 4r + 1 and the result
    // is rowArray + 1, so p[-1][-1] is block[0] and p[1][2] the last of the 12 doubles.
    for (std::int64_t r = 0; r < std::max<std::int64_t>(rows, 1); ++r)
        rowArray[r] = block + r * columns + columnOrigin;
    return rowArray + rowOrigin;
}

void freeOffsetArray2D(double** array, std::int64_t rowOrigin, std::int64_t columnOrigin) noexcept
{
    if (array == nullptr)
        return;
    // Undoing the row offset and then the column offset of row 0 recovers both block starts; both
    // origins must match the allocation.
    double** rowArray = array - rowOrigin;
    std::free(rowArray[0] - columnOrigin);
    std::free(rowArray);
}

double*** allocateOffsetArray3D(std::int64_t planes, std::int64_t rows, std::int64_t columns,
                                std::int64_t planeOrigin, std::int64_t rowOrigin, std::int64_t columnOrigin)
{
    // A plane count below one still builds one plane, matching the max(planes, 1) walk in
    // freeOffsetArray3D, so the free must get the same planes value.
    const std::int64_t planeCount = std::max<std::int64_t>(planes, 1);
    auto*** planeArray = static_cast<double***>(allocateOffsetBlock(planeCount, sizeof(double**)));
    // made counts fully built planes, so the catch block frees exactly those before releasing the
    // plane array and rethrowing.
    std::int64_t made = 0;
    try
    {
        for (; made < planeCount; ++made)
            planeArray[made] = allocateOffsetArray2D(rows, columns, rowOrigin, columnOrigin);
    }
    catch (...)
    {
        for (std::int64_t p = 0; p < made; ++p)
            freeOffsetArray2D(planeArray[p], rowOrigin, columnOrigin);
        std::free(planeArray);
        throw;
    }
    return planeArray + planeOrigin;
}

void freeOffsetArray3D(double*** array, std::int64_t planes, std::int64_t planeOrigin, std::int64_t rowOrigin,
                       std::int64_t columnOrigin) noexcept
{
    if (array == nullptr)
        return;
    double*** planeArray = array - planeOrigin;
    for (std::int64_t p = 0; p < std::max<std::int64_t>(planes, 1); ++p)
        freeOffsetArray2D(planeArray[p], rowOrigin, columnOrigin);
    std::free(planeArray);
}

// ---- vectors ----------------------------------------------------------------------------------

VectorPtr newVector(std::int64_t n)
{
    return makeVector(n, false);
}

VectorPtr newRangeVector(double start, double step, double end)
{
    double count = 0.0;
    if (step != 0.0)
    {
        if ((step > 0.0 && start > end) || (step < 0.0 && start < end))
        {
            std::fputs("bad increment value\n", stderr);
            return newVector(0);
        }
        // Example: start 0, step 0.5, end 2 gives trunc(4) + 1 = 5 elements 0 .. 2; step 0.3 to
        // end 1 truncates 3.33 to 3 and yields 4 elements ending near 0.9.
        count = std::fabs(std::trunc((end - start) / step)) + 1.0;
    }
    else
    {
        // With a zero step there is no span to divide, so end is read as the element count and
        // every element equals start.
        count = std::trunc(end);
    }
    // The negated test also rejects a NaN count, and the 9e15 cap keeps the value below 2^53, so
    // the cast to int64 is exact.
    if (!(count >= 1.0) || count > 9.0e15)
    {
        std::fputs("wrong value\n", stderr);
        return newVector(0);
    }
    auto v = newVector(static_cast<std::int64_t>(count));
    for (std::int64_t i = 0; i < v->length; ++i)
        v->re[i] = step == 0.0 ? start : start + static_cast<double>(i) * step;
    return v;
}

VectorPtr newComplexZeroVector(std::int64_t n)
{
    // makeVector leaves both arrays uninitialised; fftPadded relies on this zeroing for its
    // padding.
    auto v = makeVector(n, true);
    std::fill(v->re, v->re + v->length, 0.0);
    std::fill(v->im, v->im + v->length, 0.0);
    return v;
}

VectorPtr cloneVector(const DoubleVector& v)
{
    auto c = makeVector(v.length, v.isComplex());
    std::copy(v.re, v.re + v.length, c->re);
    if (v.isComplex())
        std::copy(v.im, v.im + v.length, c->im);
    return c;
}

void copyVector(DoubleVector& dst, const DoubleVector& src) noexcept
{
    // Elements of dst past the shorter length keep their values, and dst.im is untouched when
    // either side is real.
    const std::int64_t n = std::min(dst.length, src.length);
    std::copy(src.re, src.re + n, dst.re);
    if (dst.isComplex() && src.isComplex())
        std::copy(src.im, src.im + n, dst.im);
}

void pasteVector(DoubleVector& dst, const DoubleVector& src, std::int64_t at, std::int64_t count,
                 bool add) noexcept
{
    // Example: dst length 4, src length 5, at -2, count 0: count becomes 5, i 0 and 1 map to k -2
    // and -1 and are skipped, i 2..4 land on dst[0..2].
    if (count < 1 || count > src.length)
        count = src.length;
    const bool withImaginary = dst.isComplex() && src.isComplex();
    for (std::int64_t i = 0; i < count; ++i)
    {
        const std::int64_t k = at + i;
        if (k < 0 || k >= dst.length)
            continue;
        if (add)
        {
            dst.re[k] += src.re[i];
            if (withImaginary)
                dst.im[k] += src.im[i];
        }
        else
        {
            dst.re[k] = src.re[i];
            if (withImaginary)
                dst.im[k] = src.im[i];
        }
    }
}

void magnitude(DoubleVector& v) noexcept
{
    if (v.isComplex())
    {
        for (std::int64_t i = 0; i < v.length; ++i)
            v.re[i] = std::sqrt(v.re[i] * v.re[i] + v.im[i] * v.im[i]);
        // Freeing and nulling im turns isComplex false, so the destructor does not free it a
        // second time.
        std::free(v.im);
        v.im = nullptr;
    }
    else
    {
        for (std::int64_t i = 0; i < v.length; ++i)
            v.re[i] = std::fabs(v.re[i]);
    }
}

void dvoper(DoubleVector& v, const char* operation, const DoubleVector& w)
{
    // Only "*" is implemented; any other string, or null, raises invalidArgument with status 1.
    if (operation == nullptr || std::strcmp(operation, "*") != 0)
        raiseEngineError(EngineError::Kind::invalidArgument, 1, "dvoper: unknown operation %s\n",
                         operation == nullptr ? "(null)" : operation);
    // Promoting v first means a complex w always meets a complex v, so the last branch below runs
    // only when both are real.
    if (w.isComplex() && !v.isComplex())
    {
        v.im = allocateDoubles(v.length);
        std::fill(v.im, v.im + v.length, 0.0);
    }
    for (std::int64_t i = 0; i < v.length; ++i)
    {
        // Example: v length 5, w length 3: v[3] and v[4] become 0 in both parts, the first 3 are
        // multiplied.
        if (i >= w.length)
        {
            v.re[i] = 0.0;
            if (v.isComplex())
                v.im[i] = 0.0;
        }
        else if (v.isComplex() && w.isComplex())
        {
            // Both parts are saved before either is overwritten, since (a + bi)(c + di) = (ac -
            // bd) + (ad + bc)i needs the old real part for the new imaginary one.
            const double a = v.re[i];
            const double b = v.im[i];
            v.re[i] = a * w.re[i] - b * w.im[i];
            v.im[i] = a * w.im[i] + b * w.re[i];
        }
        else if (v.isComplex())
        {
            v.re[i] *= w.re[i];
            v.im[i] *= w.re[i];
        }
        else
        {
            v.re[i] *= w.re[i];
        }
    }
}

void dvscoper(DoubleVector& v, const char* operation, double s)
{
    if (operation == nullptr || std::strcmp(operation, "*") != 0)
        raiseEngineError(EngineError::Kind::invalidArgument, 1, "dvscoper: unknown operation %s\n",
                         operation == nullptr ? "(null)" : operation);
    for (std::int64_t i = 0; i < v.length; ++i)
        v.re[i] *= s;
    if (v.isComplex())
        for (std::int64_t i = 0; i < v.length; ++i)
            v.im[i] *= s;
}

// ---- matrices ---------------------------------------------------------------------------------

MatrixPtr newMatrix(std::int64_t rows, std::int64_t columns)
{
    auto m = newObject<DoubleMatrix>();
    m->rows = std::max<std::int64_t>(rows, 0);
    m->columns = std::max<std::int64_t>(columns, 0);
    const std::int64_t rowCount = std::max<std::int64_t>(m->rows, 1);
    const std::int64_t columnCount = std::max<std::int64_t>(m->columns, 1);
    m->re = static_cast<double**>(allocate(sizeof(double*) * static_cast<std::size_t>(rowCount)));
    // Set before the block is allocated: if that allocation raises, m's destructor sees re[0] null
    // and frees only the row array.
    m->re[0] = nullptr;
    double* block = allocateDoubles(rowCount * columnCount);
    for (std::int64_t r = 0; r < rowCount; ++r)
        m->re[r] = block + r * m->columns;
    return m;
}

MatrixPtr newFilledMatrix(std::int64_t rows, std::int64_t columns, double value)
{
    // newMatrix would accept such sizes; this builder refuses them with null instead of an empty
    // matrix.
    if (rows < 1 || columns < 1)
    {
        std::fputs("wrong value\n", stderr);
        return nullptr;
    }
    auto m = newMatrix(rows, columns);
    // One fill covers all rows because they lie back to back from re[0].
    std::fill(m->re[0], m->re[0] + rows * columns, value);
    return m;
}

MatrixPtr copyMatrix(const DoubleMatrix& source)
{
    auto m = newMatrix(source.rows, source.columns);
    for (std::int64_t r = 0; r < source.rows; ++r)
        std::copy(source.re[r], source.re[r] + source.columns, m->re[r]);
    return m;
}

// ---- transforms and spectra -------------------------------------------------------------------

int fft(FftSetup& setup, double* re, double* im, std::int64_t n, bool inverse)
{
    // n & (n - 1) is zero only for powers of two; n below 1 is rejected first, so n = 1 passes.
    if (n < 1 || (n & (n - 1)) != 0)
    {
        std::fputs("fft error: fft point must be a power of 2\n", stderr);
        return 0;
    }
    // The logarithm is taken as in the engine's tradition; for every power of two in use it is
    // the exact base-2 logarithm.
    const int log2n = static_cast<int>(std::log(static_cast<double>(n)) / 0.693);
    // The setup is grown only when empty or planned for fewer points; a larger plan is reused for
    // smaller n.
    if (setup.empty() || setup.log2Points() < log2n)
        setup.reserve(log2n);

    // One point is its own transform; the inverse only flips the imaginary sign, the n = 1 case of
    // dividing by -n.
    if (n == 1)
    {
        if (inverse)
            im[0] = im[0] / -1.0;
        return 1;
    }
    double* inRe = setup.real();
    double* inIm = setup.imag();
    // Callers may pass the setup's own input buffers, and then the copy is skipped; results are
    // always read from the output buffers.
    if (re != inRe)
        std::copy(re, re + n, inRe);
    if (im != inIm)
        std::copy(im, im + n, inIm);
    const double* outRe = setup.outputReal();
    const double* outIm = setup.outputImag();
    if (inverse)
    {
        setup.backward(n);
        const double scale = static_cast<double>(n);
        for (std::int64_t k = 0; k < n; ++k)
        {
            re[k] = outRe[k] / scale;
            im[k] = outIm[k] / -scale;
        }
    }
    else
    {
        setup.forward(n);
        std::copy(outRe, outRe + n, re);
        std::copy(outIm, outIm + n, im);
    }
    return 1;
}

VectorPtr fftPadded(FftSetup& setup, const DoubleVector& v, std::int64_t minLength)
{
    // Example: length 300 with minLength 256 gives ceilLog2(300) = 9 and 512 points; an empty v
    // with minLength 0 still gets 2 points, since ceilLog2 is at least 1.
    const std::int64_t n = std::int64_t{1} << ceilLog2(std::max(v.length, minLength));
    auto spectrum = newComplexZeroVector(n);
    std::copy(v.re, v.re + v.length, spectrum->re);
    if (v.isComplex())
        std::copy(v.im, v.im + v.length, spectrum->im);
    // n is a power of two by construction, so fft's check cannot fail here and its result is not
    // tested.
    fft(setup, spectrum->re, spectrum->im, n, false);
    return spectrum;
}

VectorPtr magnitudeSpectrum(FftSetup& setup, const DoubleVector& v, std::int64_t minLength)
{
    auto spectrum = fftPadded(setup, v, minLength);
    magnitude(*spectrum);
    return spectrum;
}

void completeConjugateSymmetric(DoubleVector& v) noexcept
{
    const std::int64_t n = v.length;
    // Example: N = 8 loops i 1..3 and sets re[7], re[6], re[5] from re[1], re[2], re[3], leaving
    // index 0 and the middle index 4; N = 7 fills re[6], re[5], re[4].
    for (std::int64_t i = 1; i < n - n / 2; ++i)
    {
        v.re[n - i] = v.re[i];
        if (v.isComplex())
            v.im[n - i] = -v.im[i];
    }
}

int ceilLog2(std::int64_t a) noexcept
{
    int k = 1;
    // Starting at 1 makes the result at least 1; the cap at 62 keeps the shift within int64.
    // Example: a = 5 tries 2, 4, 8 and returns 3.
    while (k < 62 && (std::int64_t{1} << k) < a)
        ++k;
    return k;
}

// ---- windows and filters ----------------------------------------------------------------------

VectorPtr blackmanWindow(std::int64_t n)
{
    // n - 1 divides the cosine arguments, so fewer than two points would divide by zero.
    if (n < 2)
        raiseEngineError(EngineError::Kind::invalidArgument, 1,
                         "blackman window of %lld points: needs at least 2\n", static_cast<long long>(n));
    auto w = newVector(n);
    // Example: n = 3 gives about 0, 1, 0, whose energy is 1, so normalising by its square root
    // leaves it unchanged.
    const double period = static_cast<double>(n - 1);
    double energy = 0.0;
    for (std::int64_t i = 0; i < n; ++i)
    {
        const double x = static_cast<double>(i);
        w->re[i] = 0.42 - 0.5 * std::cos(twoPi * x / period) + 0.08 * std::cos(2.0 * twoPi * x / period);
        energy += w->re[i] * w->re[i];
    }
    const double norm = std::sqrt(energy);
    for (std::int64_t i = 0; i < n; ++i)
        w->re[i] /= norm;
    return w;
}

VectorPtr lowpassSinc(std::int64_t order, double cutoff)
{
    // NaN is rejected here because std::clamp would pass it through unchanged.
    if (order < 2 || order % 2 != 0 || std::isnan(cutoff))
        raiseEngineError(EngineError::Kind::invalidArgument, 1,
                         "low-pass of order %lld: the order must be even and at least 2\n",
                         static_cast<long long>(order));
    const double c = std::clamp(cutoff, 0.0, 1.0);
    const std::int64_t half = order / 2;
    auto h = newVector(order + 1);
    for (std::int64_t i = 0; i <= order; ++i)
    {
        const double window =
            0.54 - 0.46 * std::cos(twoPi * static_cast<double>(i) / static_cast<double>(order));
        // At the middle tap x is 0, where sin(c x) / x tends to c, so the value is set directly
        // rather than dividing by zero.
        if (i == half)
        {
            h->re[i] = c * window;
        }
        else
        {
            // Example: order 2, cutoff 0.5 gives windows 0.08, 1, 0.08 and taps about 0.0255, 0.5,
            // 0.0255, since sin(±pi/2) / ±pi is 1/pi.
            const double x = std::numbers::pi * static_cast<double>(i - half);
            h->re[i] = window * std::sin(c * x) / x;
        }
    }
    return h;
}

// ---- random numbers ---------------------------------------------------------------------------

namespace
{
constexpr std::int64_t noiseModulus = 29282;

std::int64_t noiseStep(std::int64_t state) noexcept
{
    // A state in 0 .. modulus - 1 maps to another in that range.
    return (419 * state + 6173) % noiseModulus;
}

/** The unscaled Box-Muller value of the two generator steps a and b. */
double boxMuller(std::int64_t a, std::int64_t b) noexcept
{
    // The 1e-30 keeps the logarithm finite when a is 0.
    const double u = std::log(static_cast<double>(a) / static_cast<double>(noiseModulus) + 1e-30);
    return std::cos(twoPi * static_cast<double>(b) / static_cast<double>(noiseModulus)) * std::sqrt(-2.0 * u);
}

/** The generator's values in the order it gives them, computed once: a silent frame takes a value
    per sample, and a logarithm and a cosine each cost several times a lookup.

    The generator visits all its states in one cycle (its constants meet the full-period
    conditions), and each value takes two steps, so the values from any state lie every other place
    along that cycle. They are kept as two runs, the values from the even and from the odd places,
    so that the values of a frame are read one after the other. */
struct NoiseTable
{
    // The modulus is even, so each run holds exactly half the places.
    static constexpr std::int64_t runLength = noiseModulus / 2;
    std::vector<double> runs;               // run 0 then run 1, runLength values each
    std::vector<std::int32_t> placeOfState; // place along the cycle from state 0
    std::vector<std::int32_t> stateAtPlace;

    NoiseTable()
        : runs(static_cast<std::size_t>(noiseModulus)), placeOfState(static_cast<std::size_t>(noiseModulus), -1),
          stateAtPlace(static_cast<std::size_t>(noiseModulus))
    {
        std::int64_t state = 0;
        for (std::int64_t place = 0; place < noiseModulus; ++place)
        {
            stateAtPlace[static_cast<std::size_t>(place)] = static_cast<std::int32_t>(state);
            placeOfState[static_cast<std::size_t>(state)] = static_cast<std::int32_t>(place);
            state = noiseStep(state);
        }
        // gaussianRandom from the state at place p uses the states at p + 1 and p + 2, so that
        // pair fixes the value stored for p.
        for (std::int64_t place = 0; place < noiseModulus; ++place)
        {
            const std::int64_t a = stateAtPlace[static_cast<std::size_t>((place + 1) % noiseModulus)];
            const std::int64_t b = stateAtPlace[static_cast<std::size_t>((place + 2) % noiseModulus)];
            // Place p goes to run p % 2 at index p / 2, so places p and p + 2 are neighbours in
            // one run. Example: place 29280 is run 0's last entry and its successor, place 0, is
            // run 0's first.
            runs[static_cast<std::size_t>((place % 2) * runLength + place / 2)] = boxMuller(a, b);
        }
    }

    /** The value given at a place along the cycle. */
    double valueAt(std::int64_t place) const noexcept
    {
        return runs[static_cast<std::size_t>((place % 2) * runLength + place / 2)];
    }
};

const NoiseTable& noiseTable()
{
    // A function-local static is built on first call, and the language makes concurrent first
    // calls wait for that one construction.
    static const NoiseTable table;
    return table;
}

bool isGeneratorState(std::int64_t state) noexcept
{
    return state >= 0 && state < noiseModulus;
}
} // namespace

void prepareGaussianRandom()
{
    noiseTable();
}

double gaussianRandom(GaussianNoise& noise, double scale) noexcept
{
    // The state advances by the same two steps on both paths, so table and direct computation
    // leave identical states.
    const std::int64_t state = noise.state;
    const std::int64_t a = noiseStep(state);
    const std::int64_t b = noiseStep(a);
    noise.state = b;
    // Any state the generator reaches is in the table; a state set from outside may not be.
    if (isGeneratorState(state))
        return noiseTable().valueAt(noiseTable().placeOfState[static_cast<std::size_t>(state)]) * scale;
    return boxMuller(a, b) * scale;
}

void gaussianRandomFill(GaussianNoise& noise, double* values, std::int64_t n, double scale) noexcept
{
    // A state outside the generator's range falls back to one call per value.
    if (!isGeneratorState(noise.state))
    {
        for (std::int64_t i = 0; i < n; ++i)
            values[i] = gaussianRandom(noise, 1.0) * scale;
        return;
    }
    const NoiseTable& table = noiseTable();
    const std::int64_t place = table.placeOfState[static_cast<std::size_t>(noise.state)];
    const double* const run = table.runs.data() + (place % 2) * NoiseTable::runLength;
    std::int64_t index = place / 2;
    // Each pass copies up to the end of the run, then wraps to its start, since the run's last
    // place is followed two steps later by its first.
    for (std::int64_t i = 0; i < n;)
    {
        const std::int64_t count = std::min(n - i, NoiseTable::runLength - index);
        for (std::int64_t k = 0; k < count; ++k)
            values[i + k] = run[index + k] * scale;
        i += count;
        index = 0;
    }
    // Each value moves the place on by two, and runLength values return to the start, so only n
    // modulo runLength matters. Example: place 5 and n = 3 leave the state at place 11.
    noise.state = table.stateAtPlace[static_cast<std::size_t>((place + 2 * (n % NoiseTable::runLength)) % noiseModulus)];
}

VectorPtr gaussianVector(GaussianNoise& noise, std::int64_t n)
{
    auto v = newVector(n);
    for (std::int64_t i = 0; i < v->length; ++i)
        v->re[i] = gaussianRandom(noise, 1.0);
    return v;
}

// ---- parameter readers ------------------------------------------------------------------------

namespace
{
bool namesStandardInput(const char* name)
{
    // Only the last path component is compared, so "/dev/stdin" and "dir/-" both count as standard
    // input.
    const char* slash = std::strrchr(name, '/');
    const char* last = slash == nullptr ? name : slash + 1;
    return std::strcmp(last, "-") == 0 || std::strcmp(last, "stdin") == 0;
}

void swapBytes(double* values, std::int64_t count) noexcept
{
    for (std::int64_t i = 0; i < count; ++i)
    {
        unsigned char bytes[sizeof(double)];
        std::memcpy(bytes, &values[i], sizeof(double));
        // Reversing the eight bytes of each value converts between big- and little-endian order.
        std::reverse(bytes, bytes + sizeof(double));
        std::memcpy(&values[i], bytes, sizeof(double));
    }
}

/** Opens a path for reading: standard input for "-" and ".../stdin". */
std::FILE* openForReading(const char* name, bool& isStandardInput)
{
    // Standard input is returned as is and must not be closed, which is why readVectorData checks
    // the flag before fclose.
    isStandardInput = namesStandardInput(name);
    return isStandardInput ? stdin : std::fopen(name, "rb");
}

/** Size in bytes of an open file, or -1. */
long long openFileSize(std::FILE* file)
{
    struct stat status
    {
    };
    if (fstat(fileno(file), &status) != 0)
        return -1;
    return static_cast<long long>(status.st_size);
}

bool skipBytes(std::FILE* file, std::int64_t skip, bool isStandardInput)
{
    if (skip <= 0)
        return true;
    // A file seeks to the absolute offset; standard input is read and discarded byte by byte, and
    // reaching its end reports failure.
    if (!isStandardInput)
        return std::fseek(file, static_cast<long>(skip), SEEK_SET) == 0;
    for (std::int64_t i = 0; i < skip; ++i)
        if (std::fgetc(file) == EOF)
            return false;
    return true;
}
} // namespace

const char* printableName(const char* name) noexcept
{
    if (name == nullptr)
        return "(null)";
    return isMemoryFile(name) ? "mmp" : name;
}

std::int64_t dataLength(const char* name, std::int64_t skip)
{
    if (skip < 0)
        return 0;
    // A memory image is checked before null; its length is the byte count less skip, clamped at 0.
    if (isMemoryFile(name))
        return std::max<std::int64_t>(memoryFileLength(name) - skip, 0);
    if (name == nullptr)
    {
        std::fputs("can't stat file: (null)\n", stderr);
        return 0;
    }
    struct stat status
    {
    };
    if (namesStandardInput(name))
    {
        if (fstat(0, &status) != 0)
        {
            std::fputs("can't stat stdin\n", stderr);
            return 0;
        }
    }
    else if (stat(name, &status) != 0)
    {
        std::fprintf(stderr, "can't stat file: %s\n", name);
        return 0;
    }
    // Example: a 100-byte file with skip 20 gives 80; skip 120 gives 0 rather than -20.
    return std::max<std::int64_t>(static_cast<std::int64_t>(status.st_size) - skip, 0);
}

VectorPtr readVectorData(const char* name, std::int64_t skip, bool swap)
{
    if (skip < 0)
        return nullptr;
    if (isMemoryFile(name))
    {
        // Only whole doubles count: 20 bytes after skip give 2 values and the last 4 bytes are
        // ignored.
        const std::int64_t count = dataLength(name, skip) / static_cast<std::int64_t>(sizeof(double));
        if (count < 1)
            return nullptr;
        auto v = newVector(count);
        std::memcpy(v->re, memoryFileData(name) + skip, sizeof(double) * static_cast<std::size_t>(count));
        if (swap)
            swapBytes(v->re, count);
        return v;
    }
    if (name == nullptr)
    {
        std::fputs("can't open file: (null)\n", stderr);
        return nullptr;
    }
    bool isStandardInput = false;
    std::FILE* file = openForReading(name, isStandardInput);
    if (file == nullptr)
    {
        std::fprintf(stderr, "can't open file: %s\n", name);
        return nullptr;
    }
    // The count comes from the open file rather than from dataLength; a failed fstat gives count 0
    // and so a null result.
    const long long size = openFileSize(file);
    const std::int64_t count =
        size < 0 ? 0 : std::max<std::int64_t>(size - skip, 0) / static_cast<std::int64_t>(sizeof(double));
    VectorPtr v;
    if (count >= 1 && skipBytes(file, skip, isStandardInput))
    {
        v = newVector(count);
        // A short read discards the whole vector, so a partial result is never returned.
        if (std::fread(v->re, sizeof(double), static_cast<std::size_t>(count), file) !=
            static_cast<std::size_t>(count))
        {
            std::fprintf(stderr, "can't read file: %s\n", name);
            v.reset();
        }
        else if (swap)
        {
            swapBytes(v->re, count);
        }
    }
    if (!isStandardInput)
        std::fclose(file);
    return v;
}

MatrixPtr readMatrixData(const char* name, std::int64_t columns, bool swap)
{
    // After reading, data->length is compared with this count, so a read that yields a different
    // number of values gives null.
    const std::int64_t doubles = dataLength(name, 0) / static_cast<std::int64_t>(sizeof(double));
    if (doubles < 1)
        return nullptr;
    // Example: 12 doubles with 3 columns make 4 rows; with 5 columns they are refused.
    if (columns < 1 || doubles % columns != 0)
    {
        std::fprintf(stderr, "wrong data format: %s\n", printableName(name));
        return nullptr;
    }
    auto data = readVectorData(name, 0, swap);
    if (!data || data->length != doubles)
        return nullptr;
    auto m = newMatrix(doubles / columns, columns);
    // One copy fills every row because newMatrix lays rows back to back, so the data is taken row
    // by row.
    std::copy(data->re, data->re + doubles, m->re[0]);
    return m;
}

std::int64_t countRecords(const char* name, std::int64_t size)
{
    // Example: 96 bytes hold 12 doubles, so a record size of 4 gives 3 records and a size of 5
    // raises.
    const std::int64_t doubles = dataLength(name, 0) / static_cast<std::int64_t>(sizeof(double));
    if (doubles < 1)
        raiseEngineError(EngineError::Kind::corruptParameters, 1, "Error: file format %s\n",
                         printableName(name));
    if (size < 1 || doubles % size != 0)
        raiseEngineError(EngineError::Kind::corruptParameters, 1, "Error: file format: %s\n",
                         printableName(name));
    return doubles / size;
}
