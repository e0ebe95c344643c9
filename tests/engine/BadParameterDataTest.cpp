// Malformed model data and settings: every reader and setter refuses them with a clear line and
// an EngineError, never a crash, and a configured pipeline that refuses new data goes on
// converting exactly as before.

#include "engine/EngineError.h"
#include "engine/FEAT_CLASS.h"
#include "engine/RTVC_CLASS.h"

#include "EngineFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace engine_fixtures;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Every row uses the 16 kHz configuration; m is its order, which the post-filter messages below
// report as 24 values per row.
const RateConfig& rate = rate16000;
const int m = rate16000.order;

// A valid GMM image of 4 classes; the rows build each malformed image from this one, so it must
// itself be accepted.
std::vector<unsigned char> gmmBytes()
{
    return test_models::gmmParameters(m, 4, 9);
}

// Overwrites one double, counted in doubles rather than bytes, in a copy taken by value; the index
// is not bounds-checked, so it must lie inside the image.
std::vector<unsigned char> withDouble(std::vector<unsigned char> bytes, std::size_t index, double value)
{
    std::memcpy(bytes.data() + index * sizeof(double), &value, sizeof(double));
    return bytes;
}

// Cutting the image to `size` bytes drops its tail, so a reader meets the end of data partway
// through a value or a table.
std::vector<unsigned char> truncated(std::vector<unsigned char> bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

/** A memory image whose length field is `length` (with no data behind it). */
std::vector<unsigned char> imageWithLength(std::int64_t length)
{
    // The header is zero-filled, so only the tag and the length differ from an empty header.
    std::vector<unsigned char> image(MemoryFile::headerSize, 0);
    // Four bytes are copied, so the tag's terminating zero lands in byte 3 and the length starts
    // at byte 4.
    std::memcpy(image.data(), "mmp", 4);
    // The length is written low byte first into bytes 4..11; the cast to unsigned keeps the bit
    // pattern, so -8 becomes bytes F8 FF FF FF FF FF FF FF.
    for (int i = 0; i < 8; ++i)
        image[4 + i] = static_cast<unsigned char>(static_cast<std::uint64_t>(length) >> (8 * i));
    return image;
}

// Builds a pipeline from the 16 kHz settings, with only the window description, the lag and the
// iteration mode open to a row, so a row can vary exactly one of them.
RTVC_CLASS construct(const char* windows, std::int64_t lag = rate.lag, int iterations = 1)
{
    return RTVC_CLASS(rate.fftMin, m, lag, windows, rate.sampleRate, rate.frameMs, 5.0, rate.alpha,
                      iterations);
}

/** Builds a pipeline with these windows and sets a valid class GMM: where the windows are read. */
void setGmmWithWindows(const std::vector<unsigned char>& windowBytes)
{
    // The windows image is declared before the engine, so it is still alive when setGmm reads the
    // windows.
    const MemoryFile windows(windowBytes);
    RTVC_CLASS engine = construct(windows.name());
    engine.setGmm(MemoryFile(gmmBytes()).name());
}

struct Row
{
    // Label for SCOPED_TRACE, so a failure names its row.
    const char* what;
    /** Acts on a configured pipeline (may be ignored by rows that build their own objects). */
    std::function<void(RTVC_CLASS&)> action;
    const char* message; ///< expected in the error stream
};

TEST(BadParameterData, IsRefusedWithAClearMessage)
{
    // A path no file sits at; both the GMM row and the window row expect it echoed in their
    // message.
    const std::string missing = "/nonexistent/tavilo/44100.gmm";
    // 300 characters exceed the 255 that the window path copy may hold.
    const std::string longPath(300, 'x');
    // Each row is one malformed input with the stderr line it must produce; rows that build their
    // own objects ignore the configured pipeline they are handed and only have to throw.
    const std::vector<Row> rows = {
        // GMM members
        {"GMM of 7 bytes", [](RTVC_CLASS& e) { e.setGmm(MemoryFile(truncated(gmmBytes(), 7)).name()); },
         "Error GMM parameter; mmp\n"},
        {"empty GMM", [](RTVC_CLASS& e) { e.setIntraGmm(MemoryFile().name()); },
         "Error GMM parameter; mmp\n"},
        {"GMM one double short",
         [](RTVC_CLASS& e) { e.setDiffGmm(MemoryFile(truncated(gmmBytes(), gmmBytes().size() - 8)).name()); },
         "Error get_paramvec [963], class [3], dimension X[48] Y[48], all diag covs\n"},
        {"GMM with NaN",
         [](RTVC_CLASS& e) { e.setGmm(MemoryFile(withDouble(gmmBytes(), 5, std::nan(""))).name()); },
         "Error GMM parameter; mmp: value 5 is not a finite number\n"},
        {"GMM with an infinite covariance",
         [](RTVC_CLASS& e)
         { e.setIntraGmm(MemoryFile(withDouble(gmmBytes(), 4 + 3 * 4 * 48, HUGE_VAL)).name()); },
         "Error GMM parameter; mmp: value 580 is not a finite number\n"},
        // Source variances start at 4 + 2 x 4 x 48 = 388; class 1, dimension 5 is at 441.
        {"GMM with a zero source variance",
         [](RTVC_CLASS& e) { e.setIntraGmm(MemoryFile(withDouble(gmmBytes(), 441, 0.0)).name()); },
         "Error GMM parameter; mmp: class 1, dimension 5 has a degenerate variance\n"},
        {"class GMM with a denormal source variance",
         [](RTVC_CLASS& e) { e.setGmm(MemoryFile(withDouble(gmmBytes(), 388, 1e-310)).name()); },
         "Error GMM parameter; mmp: class 0, dimension 0 has a degenerate variance\n"},
        {"mapping GMM class of weight 0 with a zero variance that the class GMM chooses",
         [](RTVC_CLASS& e)
         { e.setDiffGmm(MemoryFile(withDouble(withDouble(gmmBytes(), 2, 0.0), 388 + 2 * 48, 0.0)).name()); },
         "GMM class 2 can be chosen, but a mapping GMM has a degenerate variance in it\n"},
        // Numbers that are finite but that no voice has: a mapping drives the synthesis filter
        // into NaN or far beyond full scale with them.
        {"GMM with a tiny source variance",
         [](RTVC_CLASS& e) { e.setIntraGmm(MemoryFile(withDouble(gmmBytes(), 441, 1e-19)).name()); },
         "Error GMM parameter; mmp: class 1, dimension 5 has a degenerate variance\n"},
        {"GMM with a negative source variance",
         [](RTVC_CLASS& e) { e.setDiffGmm(MemoryFile(withDouble(gmmBytes(), 441, -1.0)).name()); },
         "Error GMM parameter; mmp: class 1, dimension 5 has a negative source variance -1, below 0\n"},
        {"GMM with a huge source variance",
         [](RTVC_CLASS& e) { e.setGmm(MemoryFile(withDouble(gmmBytes(), 441, 1e19)).name()); },
         "Error GMM parameter; mmp: class 1, dimension 5 has a source variance of 1e+19, above 1e4\n"},
        {"GMM with a huge source mean",
         [](RTVC_CLASS& e) { e.setIntraGmm(MemoryFile(withDouble(gmmBytes(), 4, 1e19)).name()); },
         "Error GMM parameter; mmp: class 0, dimension 0 has a source mean of 1e+19, beyond +-100\n"},
        // Target means start at 4 + 4 x 48 = 196; class 1, dimension 2 is at 246.
        {"GMM with a huge negative target mean",
         [](RTVC_CLASS& e) { e.setDiffGmm(MemoryFile(withDouble(gmmBytes(), 246, -1e300)).name()); },
         "Error GMM parameter; mmp: class 1, dimension 2 has a target mean of -1e+300, beyond +-100\n"},
        // Cross covariances start at 580.
        {"GMM with a steep slope",
         [](RTVC_CLASS& e)
         { e.setIntraGmm(MemoryFile(withDouble(withDouble(gmmBytes(), 388, 1.0), 580, 250.0)).name()); },
         "Error GMM parameter; mmp: class 0, dimension 0 has a slope (cross covariance over source variance) "
         "of "
         "250, beyond +-100\n"},
        {"class GMM with every weight 0",
         [](RTVC_CLASS& e)
         {
             // A fresh valid image, whose first four doubles are the class weights.
             auto bytes = gmmBytes();
             // Zeroing indices 0..3 clears all four weights, so the class GMM has no class left to
             // choose.
             for (std::size_t k = 0; k < 4; ++k)
                 bytes = withDouble(bytes, k, 0.0);
             e.setGmm(MemoryFile(bytes).name());
         },
         "the class GMM has no usable class: every weight is 0 or below\n"},
        {"mapping GMM class of weight 0 with a huge mean that the class GMM chooses",
         [](RTVC_CLASS& e)
         { e.setIntraGmm(MemoryFile(withDouble(withDouble(gmmBytes(), 2, 0.0), 4 + 2 * 48, 1e19)).name()); },
         "GMM class 2 can be chosen, but a mapping GMM has a source mean of 1e+19, beyond +-100 in it\n"},
        {"GMM image with a negative length",
         [](RTVC_CLASS& e)
         {
             // A length of -8 must be refused as a bad GMM image rather than treated as a huge
             // unsigned size.
             const auto image = imageWithLength(-8);
             e.setGmm(reinterpret_cast<const char*>(image.data()));
         },
         "Error GMM parameter; mmp\n"},
        {"GMM path missing", [&](RTVC_CLASS& e) { e.setGmm(missing.c_str()); },
         "Error GMM parameter; /nonexistent/tavilo/44100.gmm\n"},
        // post-filters
        {"post-filter of 2m - 1 values",
         [](RTVC_CLASS& e)
         { e.setGvPostfilter(MemoryFile(truncated(test_models::postFilter(m), 8 * (2 * m - 1))).name()); },
         "wrong data format: mmp\nCan't read GV postfilter file: mmp\n"},
        {"post-filter of one row",
         [](RTVC_CLASS& e)
         { e.setGvPostfilter(MemoryFile(truncated(test_models::postFilter(m), 8 * m)).name()); },
         "GV postfilter mmp holds 1 row of 24 values; it needs scales and offsets\n"},
        {"post-filter with infinity",
         [](RTVC_CLASS& e)
         { e.setGvPostfilter(MemoryFile(withDouble(test_models::postFilter(m), 30, -HUGE_VAL)).name()); },
         "GV postfilter mmp: value 30 is not a finite number\n"},
        {"post-filter with a huge scale",
         [](RTVC_CLASS& e)
         { e.setGvPostfilter(MemoryFile(withDouble(test_models::postFilter(m), 13, 1e19)).name()); },
         "GV postfilter mmp: value 13 is 1e+19, beyond +-100\n"},
        {"empty post-filter", [](RTVC_CLASS& e) { e.setGvPostfilter(MemoryFile().name()); },
         "Can't read GV postfilter file: mmp\n"},
        // delta windows
        {"empty window description", [](RTVC_CLASS&) { setGmmWithWindows({}); }, "Error: file format mmp\n"},
        {"window with NaN",
         [](RTVC_CLASS&) {
             // The NaN sits at index 1 of the three coefficients, matching "coefficient 1" in the
             // message.
             setGmmWithWindows(test_models::toBytes({-0.5, std::nan(""), 0.0}));
         },
         "delta window mmp: coefficient 1 is not a finite number\n"},
        {"window with a huge coefficient",
         [](RTVC_CLASS&) {
             // 1e300 is finite, so this is refused by the +-100 range check rather than the
             // finiteness check.
             setGmmWithWindows(test_models::toBytes({-0.5, 1e300, 0.0}));
         },
         "delta window mmp: coefficient 1 is 1e+300, beyond +-100\n"},
        {"window reaching back beyond the lag",
         [](RTVC_CLASS&) { setGmmWithWindows(test_models::toBytes(std::vector<double>(9, 0.1))); },
         "delta window of 9 coefficients reaches 4 frames back, beyond the look-ahead of 3 frames\n"},
        {"window description larger than the copy buffer",
         [](RTVC_CLASS&) { construct(MemoryFile(std::vector<unsigned char>(245, 0)).name()); },
         "delta window description of 245 bytes does not fit the 244 bytes the engine keeps\n"},
        {"window image with a negative length",
         [](RTVC_CLASS&)
         {
             // The negative length is reported as it stands, -1 bytes, by the same size check as
             // an oversized description.
             const auto image = imageWithLength(-1);
             construct(reinterpret_cast<const char*>(image.data()));
         },
         "delta window description of -1 bytes does not fit the 244 bytes the engine keeps\n"},
        {"window path missing",
         [&](RTVC_CLASS&)
         {
             // A missing window path is refused only once setGmm reads the windows, so
             // constructing alone would raise nothing.
             RTVC_CLASS engine = construct(missing.c_str());
             engine.setGmm(MemoryFile(gmmBytes()).name());
         },
         "file /nonexistent/tavilo/44100.gmm not found\n"},
        {"window path longer than the copy buffer", [&](RTVC_CLASS&) { construct(longPath.c_str()); },
         "delta window path of 300 characters is longer than 255\n"},
        // settings and sizes
        {"coefficient NaN", [](RTVC_CLASS& e) { e.setGvCoefficient(std::nan("")); },
         "GV coefficient nan is not a finite number\n"},
        {"clipping level 0", [](RTVC_CLASS& e) { e.setClippingLevel(0.0); },
         "clipping level 0.000000 is not a number above 0\n"},
        {"gain NaN", [](RTVC_CLASS& e) { e.setGain(std::nan("")); }, "output gain is not a number\n"},
        {"lag beyond the delay line",
         [](RTVC_CLASS&) { construct(MemoryFile(test_models::deltaWindows()).name(), 20); },
         "RTVC_CLASS: lag 20 outside 0..19 frames\n"},
        {"unknown iteration mode",
         [](RTVC_CLASS&) { construct(MemoryFile(test_models::deltaWindows()).name(), 3, 3); },
         "RTVC_CLASS: iteration mode 3 outside 0..2\n"},
        {"frame of no samples", [](RTVC_CLASS&) { FEAT_CLASS(512, 24, 16000, 0.0, 5.0, 0.42); },
         "FEAT_CLASS: frame and shift must give 3 or more samples per frame and 1..frame length per shift\n"},
        {"warping factor of 1", [](RTVC_CLASS&) { FEAT_CLASS(512, 24, 16000, 25.0, 5.0, 1.0); },
         "FEAT_CLASS: the warping factor must lie strictly between -1 and 1\n"},
        {"window of one point", [](RTVC_CLASS&) { blackmanWindow(1); },
         "blackman window of 1 points: needs at least 2\n"},
        {"low-pass of odd order", [](RTVC_CLASS&) { lowpassSinc(3, 0.5); },
         "low-pass of order 3: the order must be even and at least 2\n"},
    };

    // One model and one 60-push stretch of speech (60 shifts of 80 samples) serve every row, so
    // the rows differ only in their action.
    const auto model = randomModel(rate, 4);
    const auto input = speechAt(rate.sampleRate);
    const std::vector<double> part(input.begin(), input.begin() + 60 * 80);
    auto untouched = makeEngine(rate, model);
    // The second run continues from the state the first one left, so `expected` is what a pipeline
    // that has already converted `part` once produces next.
    const auto before = run(*untouched, part);
    const auto expected = run(*untouched, part);

    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A fresh pipeline run once reaches the state `untouched` had before its second run.
        auto engine = makeEngine(rate, model);
        run(*engine, part);
        // Capture starts after the warm-up run, so only the lines the refused call prints are
        // compared.
        CaptureStderr();
        bool raised = false;
        try
        {
            row.action(*engine);
        }
        catch (const EngineError& error)
        {
            raised = true;
            // The exception text must be part of the expected message; for two-line messages it
            // may carry only one of the lines.
            EXPECT_NE(std::string(row.message).find(error.what()), std::string::npos) << error.what();
        }
        const std::string lines = GetCapturedStderr();
        EXPECT_TRUE(raised);
        // The stream may hold more than the message; only its presence is checked.
        EXPECT_NE(lines.find(row.message), std::string::npos) << lines;
        // Nothing was lost: the pipeline converts on as if the call had not been made.
        EXPECT_EQ(run(*engine, part), expected);
    }
    // Without this, equal outputs could come from a pipeline whose output does not depend on its
    // state.
    EXPECT_NE(before, expected); // the check above compares a running conversion
}

} // namespace
