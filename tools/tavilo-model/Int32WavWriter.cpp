#include "Int32WavWriter.h"

#include <limits>

namespace model_tool
{

namespace
{
constexpr int headerBytes = 44;
// RIFF sizes are 32-bit: the data may not take the whole file past 4 GiB.
constexpr std::uint64_t mostDataBytes = std::numeric_limits<std::uint32_t>::max() - (headerBytes - 8);
} // namespace

Int32WavWriter::Int32WavWriter(juce::OutputStream* stream, double rate, unsigned int channels)
    : juce::AudioFormatWriter(stream, "WAV file", rate, channels, 32)
{
    usesFloatingPointData = false;
    failed = output == nullptr || channels < 1 || !writeHeader();
}

Int32WavWriter::~Int32WavWriter()
{
    // Complete the sizes; the base class then deletes the stream, which flushes it.
    if (output != nullptr && !failed && output->setPosition(0))
        writeHeader();
}

bool Int32WavWriter::writeHeader()
{
    const auto frameBytes = static_cast<int>(4 * numChannels);
    bool ok = output->write("RIFF", 4);
    ok = ok && output->writeInt(static_cast<int>(static_cast<std::uint32_t>(headerBytes - 8 + dataBytes)));
    ok = ok && output->write("WAVEfmt ", 8);
    ok = ok && output->writeInt(16);
    ok = ok && output->writeShort(1); // WAVE_FORMAT_PCM
    ok = ok && output->writeShort(static_cast<short>(numChannels));
    ok = ok && output->writeInt(static_cast<int>(sampleRate));
    ok = ok && output->writeInt(static_cast<int>(sampleRate) * frameBytes); // bytes per second
    ok = ok && output->writeShort(static_cast<short>(frameBytes));          // block alignment
    ok = ok && output->writeShort(32);
    ok = ok && output->write("data", 4);
    ok = ok && output->writeInt(static_cast<int>(static_cast<std::uint32_t>(dataBytes)));
    return ok;
}

bool Int32WavWriter::write(const int** samplesToWrite, int numSamples)
{
    if (failed || numSamples < 0)
        return false;
    const std::uint64_t bytes = static_cast<std::uint64_t>(numSamples) * 4 * numChannels;
    if (dataBytes + bytes > mostDataBytes)
        return false;
    // The channel list ends at the first null pointer, as for JUCE's writers; missing channels are
    // silent.
    unsigned int present = 0;
    while (present < numChannels && samplesToWrite[present] != nullptr)
        ++present;
    interleaved.resize(static_cast<std::size_t>(bytes));
    char* to = interleaved.data();
    for (int i = 0; i < numSamples; ++i)
        for (unsigned int c = 0; c < numChannels; ++c)
        {
            const auto value = static_cast<std::uint32_t>(c < present ? samplesToWrite[c][i] : 0);
            for (int b = 0; b < 4; ++b)
                *to++ = static_cast<char>((value >> (8 * b)) & 0xff); // little-endian
        }
    if (!output->write(interleaved.data(), interleaved.size()))
    {
        failed = true;
        return false;
    }
    dataBytes += bytes;
    return true;
}

bool Int32WavWriter::flush()
{
    if (failed)
        return false;
    output->flush();
    return true;
}

} // namespace model_tool
