#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <vector>

namespace model_tool
{

/** Writes a WAV file of 32-bit integer PCM samples (format tag 1), which JUCE's own WAV writer
    cannot: it writes every 32-bit file as float.

    The header is written at construction with empty sizes and completed by the destructor (the
    stream must be able to seek back, as a file can). `write` takes the samples as they come,
    full-scale 32-bit integers; it refuses data beyond the 4 GiB a RIFF file can describe. */
class Int32WavWriter : public juce::AudioFormatWriter
{
public:
    /** Takes ownership of the stream (also when it returns a writer that failed, as JUCE's writers
        do). @param rate samples per second, @param channels interleaved channels (at least 1) */
    Int32WavWriter(juce::OutputStream* stream, double rate, unsigned int channels);
    ~Int32WavWriter() override;

    /** Interleaves and writes numSamples samples of every channel. */
    bool write(const int** samplesToWrite, int numSamples) override;

    bool flush() override;

private:
    bool writeHeader();

    std::uint64_t dataBytes = 0;
    bool failed = false;
    std::vector<char> interleaved;
};

} // namespace model_tool
