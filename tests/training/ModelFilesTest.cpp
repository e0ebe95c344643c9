// The files a model package is made of besides the parameters: the description, the artwork
// and the recordings it is trained from.

#include "tools/training/Artwork.h"
#include "tools/training/ModelDescription.h"
#include "tools/training/TrainingError.h"
#include "tools/training/WavFile.h"

#include "TrainingTestData.h"

#include "package/PackageWriter.h"
#include "package/Pupack.h"

#include <gtest/gtest.h>
#include <picojson.h>
#include <png.h>

#include <cmath>
#include <fstream>

using training::ModelDescription;

// Builds a description with every field set, writes it with toJson and parses the result with
// picojson, so the writer's output must be valid JSON and each value must come back unchanged.
TEST(ModelDescription, JsonParsesBackWithEveryField)
{
    ModelDescription d;
    d.version = 2;
    d.targetIdentifier = "tavilo.mira";
    d.narratorIdentifier = "female";
    // The texts hold a quote, a newline, a tab and a backslash, so the checks on title and
    // description below only pass if the writer escapes each of them.
    d.texts = {"Mira \"the quiet\"", "Mira", "Female narrator", "Line one\nline two\t\\ end"};
    // "zh" has no texts at all, and the check below expects it to get no object; "ja" keeps an
    // empty fourth text and still gets one.
    d.localised = {{"ja", {"ミラ", "ミラ", "女性話者", ""}}, {"zh", {}}};
    d.pitch = 1.19;
    const std::string json = d.toJson();

    picojson::value root;
    // picojson::parse returns an empty error string when the whole input parsed.
    ASSERT_EQ(picojson::parse(root, json), "");
    ASSERT_TRUE(root.is<picojson::object>());
    const auto& o = root.get<picojson::object>();
    EXPECT_EQ(o.at("version").get<double>(), 2.0);
    EXPECT_EQ(o.at("formatVersion").get<double>(), 3.0);
    // Pitch is compared with ==, so it must be written with enough digits to read back as the very
    // same double.
    EXPECT_EQ(o.at("pitch").get<double>(), 1.19);
    EXPECT_EQ(o.at("volume").get<double>(), 1.0);
    EXPECT_EQ(o.at("targetIdentifier").get<std::string>(), "tavilo.mira");
    EXPECT_EQ(o.at("title").get<std::string>(), d.texts.title);
    EXPECT_EQ(o.at("description").get<std::string>(), d.texts.description);
    EXPECT_EQ(o.at("ja").get<picojson::object>().at("narrator").get<std::string>(), "女性話者");
    EXPECT_EQ(o.count("zh"), 0u); // no texts, no object
    EXPECT_NE(json.find("\"pitch\": 1.19,"), std::string::npos);
    // Volume is written as "1.0" with no comma after it, so nothing follows it in its object.
    EXPECT_NE(json.find("\"volume\": 1.0\n"), std::string::npos);
    EXPECT_EQ(o.count("targetF0"), 0u); // a fixed pitch ratio
}

// The target's typical F0 goes into the description and the package reads it back; without it
// the key is left out and the package's pitch is fixed.
TEST(ModelDescription, TargetF0RoundTripsThroughThePackage)
{
    // A positive F0 and 0.0; the second stands for no F0, and both must come back from the package
    // as given.
    for (const double f0 : {223.4, 0.0})
    {
        SCOPED_TRACE(f0);
        ModelDescription d;
        d.targetIdentifier = "tavilo.mira";
        d.pitch = 2.1;
        d.targetF0 = f0;
        const std::string json = d.toJson();
        // The key is written exactly when the F0 is above zero.
        EXPECT_EQ(json.find("targetF0") != std::string::npos, f0 > 0.0);
        zo::PackageWriter writer;
        // The package holds only this one member, so the F0 and pitch read back can only come from
        // model.json.
        ASSERT_EQ(writer.addMember("model.json", std::vector<std::uint8_t>(json.begin(), json.end())), 0);
        const auto bytes = writer.toBytes();
        Pupack package(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        ASSERT_EQ(package.status(), 0);
        // For the 0.0 case the package must give 0.0 when the key is absent.
        EXPECT_EQ(package.targetF0(), f0);
        EXPECT_EQ(package.pitch(), 2.1);
    }
}

// The narrators' mean envelope goes into the description under its rate, number for number, and
// the package gives it for that rate only; without it the key is left out.
TEST(ModelDescription, NarratorMeanEnvelopeRoundTripsThroughThePackage)
{
    // Thirteen significant digits and a tiny negative value must come back exactly, since the
    // vectors are compared with ==; the empty case checks that the key is then left out.
    for (const std::vector<double>& mean : {std::vector<double>{0.1234567890123, -1e-7, 3.5}, std::vector<double>{}})
    {
        SCOPED_TRACE(mean.size());
        ModelDescription d;
        d.narratorMeanCepstrum = mean;
        d.narratorMeanRate = 16000.0;
        const std::string json = d.toJson();
        EXPECT_EQ(json.find("narratorMeanCepstrum") != std::string::npos, !mean.empty());
        zo::PackageWriter writer;
        ASSERT_EQ(writer.addMember("model.json", std::vector<std::uint8_t>(json.begin(), json.end())), 0);
        const auto bytes = writer.toBytes();
        Pupack package(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        ASSERT_EQ(package.status(), 0);
        EXPECT_EQ(package.narratorMeanCepstrum(16000.0), mean);
        // Any rate other than the stored one gives an empty envelope.
        EXPECT_TRUE(package.narratorMeanCepstrum(44100.0).empty());
    }
}

TEST(ModelDescription, RefusesTextThatIsNotUtf8)
{
    ModelDescription d;
    // Both titles are bytes that are not valid UTF-8; toJson must throw for each instead of
    // writing them.
    d.texts.title = "bad \xC3(";
    EXPECT_THROW(d.toJson(), training::TrainingError);
    d.texts.title = "surrogate \xED\xA0\x80";
    EXPECT_THROW(d.toJson(), training::TrainingError);
}

namespace
{

/** Decodes PNG bytes with libpng into 8-bit RGB. */
bool decodePng(const std::vector<std::uint8_t>& bytes, training::RgbImage& out)
{
    // libpng's simplified API needs the struct zeroed and its version set before reading begins.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return false;
    // Set after the header is read so that finish_read converts any stored format to 8-bit RGB;
    // PNG_IMAGE_SIZE then counts width × height × 3 bytes.
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, the layout RgbImage pixels are compared in.
    return png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
}

} // namespace

// The encoder's output must be a PNG that another decoder reads back pixel for pixel.
TEST(Artwork, PortraitEncodesToAPngThatDecodesToTheSamePixels)
{
    // The portrait depends only on size and identifier: the same identifier gives the same PNG
    // bytes and another one gives other pixels.
    const auto portrait = training::drawPortrait(256, "tavilo.mira");
    const auto png = training::encodePng(portrait);
    training::RgbImage decoded;
    ASSERT_TRUE(decodePng(png, decoded));
    EXPECT_EQ(decoded.width, 256);
    EXPECT_EQ(decoded.height, 256);
    EXPECT_EQ(decoded.pixels, portrait.pixels);
    int w = 0, h = 0;
    ASSERT_TRUE(training::readPngSize(png, w, h));
    EXPECT_EQ(w, 256);
    EXPECT_LT(png.size(), 40000u); // small enough to ship in every package
    EXPECT_EQ(training::encodePng(training::drawPortrait(256, "tavilo.mira")), png);
    EXPECT_NE(training::drawPortrait(256, "tavilo.tobin").pixels, portrait.pixels);
    // Bytes without a PNG signature must be refused rather than given a size.
    EXPECT_FALSE(training::readPngSize({'G', 'I', 'F', '8'}, w, h));
}

TEST(WavFile, WrittenRecordingReadsBack)
{
    training_test::TemporaryFolder folder("wav");
    training::Recording r{16000.0, {0.0, 0.5, -0.5, 0.999, -1.0, 0.25}};
    training::writeWavFile(folder.path("a.wav"), r);
    const auto back = training::readWavFile(folder.path("a.wav"));
    EXPECT_EQ(back.sampleRate, 16000.0);
    ASSERT_EQ(back.samples.size(), r.samples.size());
    // Each sample may move by at most 1/32768, one step of the stored resolution.
    for (std::size_t i = 0; i < r.samples.size(); ++i)
        EXPECT_NEAR(back.samples[i], r.samples[i], 1.0 / 32768);

    // The same bytes in memory read the same.
    const auto bytes = training::wavFileBytes(r);
    const auto fromMemory = training::readWavBytes("a.wav", bytes.data(), bytes.size());
    EXPECT_EQ(fromMemory.sampleRate, back.sampleRate);
    EXPECT_EQ(fromMemory.samples, back.samples);
    // Only 8 bytes, a cut header, must throw rather than read past the buffer.
    EXPECT_THROW(training::readWavBytes("cut.wav", bytes.data(), 8), training::TrainingError);
}

// A 24-bit stereo file with an extra chunk before the data: channels are averaged.
TEST(WavFile, ReadsStereo24BitAndSkipsUnknownChunks)
{
    std::vector<unsigned char> b = {'R', 'I', 'F',  'F', 0, 0,   0,    0,   'W', 'A',  'V', 'E',  'f',
                                    'm', 't', ' ',  16,  0, 0,   0,    1,   0,   2,    0,   0x44, 0xAC,
                                    0,   0,   0,    0,   0, 0,   6,    0,   24,  0,    'L', 'I',  'S',
                                    'T', 3,   0,    0,   0, 'a', 'b',  'c', 0,   'd',  'a', 't',  'a',
                                    12,  0,   0,    0,   0, 0,   0x40, 0,   0,   0x20, // 0.5 and 0.25
                                    0,   0,   0xC0, 0,   0, 0xC0};                     // -0.5 and -0.5
    training_test::TemporaryFolder folder("wav24");
    // Binary mode writes the bytes unchanged.
    std::ofstream(folder.path("s.wav"), std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    const auto r = training::readWavFile(folder.path("s.wav"));
    EXPECT_EQ(r.sampleRate, 44100.0);
    ASSERT_EQ(r.samples.size(), 2u);
    // Each sample is the mean of its two channels: (0.5 + 0.25) / 2 = 0.375, and (-0.5 + -0.5) / 2
    // = -0.5.
    EXPECT_DOUBLE_EQ(r.samples[0], 0.375);
    EXPECT_DOUBLE_EQ(r.samples[1], -0.5);
}

TEST(WavFile, UnreadableFilesNameThePathAndTheProblem)
{
    training_test::TemporaryFolder folder("wavbad");
    std::ofstream(folder.path("text.wav")) << "not a recording";
    // One path does not exist and one holds text; both must throw a TrainingError.
    for (const std::string& path : {folder.path("missing.wav"), folder.path("text.wav")})
    {
        try
        {
            training::readWavFile(path);
            // Reached only if the read did not throw.
            ADD_FAILURE() << path << " was read";
        }
        catch (const training::TrainingError& e)
        {
            // The message must contain the full path so the user can tell which file failed.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}
