#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace testing_support
{
/** A recording's first channel resampled to `rate`; empty when it cannot be read. */
inline std::vector<float> readRecordingAtRate(const juce::File& file, double rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer(1, static_cast<int>(reader->lengthInSamples));
    reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, false);

    const double ratio = reader->sampleRate / rate;
    std::vector<float> result(static_cast<size_t>(buffer.getNumSamples() / ratio));
    juce::LagrangeInterpolator interpolator;
    interpolator.process(ratio, buffer.getReadPointer(0), result.data(), static_cast<int>(result.size()));
    return result;
}

/** A recording of the test data's speech folder (TAVILO_TEST_DATA_DIR/speech/`name`), its first
    channel resampled to `rate`; empty when it cannot be read. */
inline std::vector<float> readTestSpeech(const char* name, double rate)
{
    return readRecordingAtRate(juce::File(TAVILO_TEST_DATA_DIR).getChildFile("speech").getChildFile(name), rate);
}
} // namespace testing_support
