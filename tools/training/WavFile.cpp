/*
 * Reads and writes WAV audio as a mono Recording of doubles. readWavFile loads the whole file into
 * memory and passes it to readWavBytes, which walks the RIFF chunks, keeps the last format and
 * data chunks it meets, checks the sample format, channel count and rate, then decodes each frame
 * by averaging its channels. wavFileBytes builds a fixed 44-byte header followed by 16-bit
 * little-endian samples, and writeWavFile puts those bytes on disk. Every failure throws a
 * TrainingError whose message starts with the path or name given.
 */
#include "tools/training/WavFile.h"

#include "tools/training/TrainingError.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace training
{

namespace
{

// Tags of the format chunk's first field; for the extensible tag the real tag is taken from the
// extension's sub-format, at offset 24 of the chunk body.
constexpr std::uint16_t formatPcm = 1;
constexpr std::uint16_t formatFloat = 3;
constexpr std::uint16_t formatExtensible = 0xFFFE;

// Little-endian assembly: the bytes 0x44 0xAC 0x00 0x00 give 44100.
std::uint32_t little32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t little16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void putLittle(std::vector<unsigned char>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

[[noreturn]] void fail(const std::string& path, const std::string& why)
{
    throw TrainingError(path + ": " + why);
}

// Integer PCM is scaled by 2^(bits-1), so full scale maps to -1 up to just under 1; 8-bit data is
// unsigned with 128 as zero, e.g. 0 gives -1.0 and 255 gives about 0.992. A float width other than
// 32 is read as a 64-bit double; readWavBytes only passes 32 or 64.
double decodeSample(const unsigned char* p, std::uint16_t format, int bits)
{
    if (format == formatFloat)
    {
        if (bits == 32)
        {
            const std::uint32_t u = little32(p);
            float f;
            std::memcpy(&f, &u, sizeof f);
            return f;
        }
        const std::uint64_t u =
            static_cast<std::uint64_t>(little32(p)) | static_cast<std::uint64_t>(little32(p + 4)) << 32;
        double d;
        std::memcpy(&d, &u, sizeof d);
        return d;
    }
    switch (bits)
    {
        case 8:
            return (static_cast<int>(p[0]) - 128) / 128.0;
        case 16:
            return static_cast<std::int16_t>(little16(p)) / 32768.0;
        case 24:
        {
            // Sign extension of 24 bits: the bytes 00 00 80 give 0x800000, minus 0x1000000 is
            // -8388608, which scales to -1.0.
            std::int32_t v = static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16);
            if (v & 0x800000)
                v -= 0x1000000;
            return v / 8388608.0;
        }
        default:
            // Reached only for 32 bits, since readWavBytes admits PCM of 8, 16, 24 or 32 bits.
            return static_cast<std::int32_t>(little32(p)) / 2147483648.0;
    }
}

} // namespace

Recording readWavFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(path, "cannot open the file");
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    if (in.bad())
        fail(path, "cannot read the file");
    return readWavBytes(path, bytes.data(), bytes.size());
}

Recording readWavBytes(const std::string& path, const unsigned char* bytes, std::size_t length)
{
    // The 12-byte header is "RIFF", a size that is not used, then "WAVE".
    if (length < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        fail(path, "not a WAV file (no RIFF/WAVE header)");

    std::uint16_t format = 0;
    int channels = 0;
    int bits = 0;
    double rate = 0.0;
    bool haveFormat = false;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;

    std::size_t at = 12;
    // Each chunk has an 8-byte header of id and size; the walk stops once fewer than 8 bytes
    // remain.
    while (at + 8 <= length)
    {
        const unsigned char* chunk = bytes + at;
        const std::size_t size = little32(chunk + 4);
        // The declared size is clamped to the bytes actually present, so a truncated file still
        // yields the data that exists and nothing is read past the end.
        const std::size_t available = std::min(size, length - at - 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (available < 16)
                fail(path, "the format chunk is too short");
            format = little16(chunk + 8);
            channels = little16(chunk + 10);
            // Offsets count from the chunk start, so the rate is body offset 4 and the bit depth
            // body offset 14; the block-align field is not used, the frame size is derived from
            // channels and bits instead.
            rate = little32(chunk + 12);
            bits = little16(chunk + 22);
            if (format == formatExtensible)
            {
                if (available < 40)
                    fail(path, "the extensible format chunk is too short");
                format = little16(chunk + 8 + 24);
            }
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            data = chunk + 8;
            dataSize = available;
        }
        // Chunks are padded to even length: a declared size of 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }

    if (!haveFormat)
        fail(path, "no format chunk");
    if (data == nullptr)
        fail(path, "no data chunk");
    const bool pcm = format == formatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floating = format == formatFloat && (bits == 32 || bits == 64);
    if (!pcm && !floating)
        fail(path, "unsupported sample format (format " + std::to_string(format) + ", " +
                       std::to_string(bits) + " bits); use PCM of 8 to 32 bits or floating point");
    if (channels < 1)
        fail(path, "the file declares no channels");
    // Written as a negated range test, so the rate must lie in 1000..768000 Hz inclusive.
    if (!(rate >= 1000.0 && rate <= 768000.0))
        fail(path, "implausible sample rate " + std::to_string(rate));

    // Stereo 16-bit gives 4 bytes per frame; a trailing partial frame is dropped by the division,
    // e.g. 10 data bytes yield 2 frames.
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * static_cast<std::size_t>(bits / 8);
    const std::size_t frames = dataSize / frameBytes;
    Recording recording;
    recording.sampleRate = rate;
    recording.samples.resize(frames);
    for (std::size_t f = 0; f < frames; ++f)
    {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
            sum +=
                decodeSample(data + f * frameBytes + static_cast<std::size_t>(c) * (bits / 8), format, bits);
        // Channels are averaged: left 0.5 and right -0.5 give 0.0.
        recording.samples[f] = sum / channels;
    }
    // Float formats can hold NaN or infinity; a single such sample rejects the whole file.
    for (const double s : recording.samples)
        if (!std::isfinite(s))
            fail(path, "the file holds samples that are not finite numbers");
    return recording;
}

std::vector<unsigned char> wavFileBytes(const Recording& recording)
{
    // The rate is rounded to a whole number of Hz, e.g. 44100.4 becomes 44100.
    const auto rate = static_cast<std::uint32_t>(std::lround(recording.sampleRate));
    // Two bytes per mono 16-bit sample: 1000 samples give 2000 data bytes and a RIFF size of 2036.
    const auto dataBytes = static_cast<std::uint32_t>(recording.samples.size() * 2);
    std::vector<unsigned char> out;
    out.reserve(44 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    putLittle(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // Format body: 16 bytes, PCM tag, 1 channel, rate, byte rate (rate × 2), block align 2, 16
    // bits.
    putLittle(out, 16, 4);
    putLittle(out, formatPcm, 2);
    putLittle(out, 1, 2);
    putLittle(out, rate, 4);
    putLittle(out, rate * 2, 4);
    putLittle(out, 2, 2);
    putLittle(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLittle(out, dataBytes, 4);
    for (const double s : recording.samples)
    {
        // The upper bound 32767/32768 makes 1.0 round to 32767 instead of overflowing int16; -1.0
        // maps to -32768.
        const double clamped = std::clamp(s, -1.0, 32767.0 / 32768.0);
        const auto v = static_cast<std::int16_t>(std::lround(clamped * 32768.0));
        putLittle(out, static_cast<std::uint16_t>(v), 2);
    }
    return out;
}

void writeWavFile(const std::string& path, const Recording& recording)
{
    const std::vector<unsigned char> out = wavFileBytes(recording);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        fail(path, "cannot create the file");
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // Checking the stream after close also catches failures that only appear when buffered data is
    // flushed.
    file.close();
    if (!file)
        fail(path, "cannot write the file");
}

} // namespace training
