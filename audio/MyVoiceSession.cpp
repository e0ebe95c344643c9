/*
 * Plays a resampled sentence on every device output or records one input channel into a
 * preallocated buffer, as a device callback beside the chain. The message thread prepares or takes
 * the buffer under bufferLock in play(), startRecording() and takeRecording(); the callback only
 * try-locks it and reads the atomic mode, returning when idle. The callback ends playing when the
 * buffer runs out and ends recording when it is full or after silence that follows speech;
 * takeRecording() then copies what was written.
 */
#include "audio/MyVoiceSession.h"

#include <cmath>

namespace tessel
{

MyVoiceSession::MyVoiceSession(juce::AudioDeviceManager& deviceManager) : manager(deviceManager)
{
    // A device already running when the session is made sends no aboutToStart, so its rate is read
    // here.
    if (auto* device = manager.getCurrentAudioDevice(); device != nullptr && device->isPlaying())
        deviceRate = device->getCurrentSampleRate();
    manager.addAudioCallback(this);
}

MyVoiceSession::~MyVoiceSession()
{
    manager.removeAudioCallback(this);
}

void MyVoiceSession::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    deviceRate = device->getCurrentSampleRate();
}

void MyVoiceSession::audioDeviceStopped()
{
    // A device change ends what ran: the rate of a buffer no longer matches.
    deviceRate = 0.0;
    // Either branch leaves the session idle; a recording's buffer and count are kept.
    if (mode.load() == playing)
        mode = idle;
    else if (mode.load() == recording)
        mode = idle; // what was recorded stays for takeRecording()
}

bool MyVoiceSession::play(const std::vector<double>& samples, double rate)
{
    const double device = deviceRate.load();
    if (device <= 0.0 || samples.empty())
        return false;

    // Resampled here, on the message thread: a Lagrange interpolator over the whole sentence.
    std::vector<float> input(samples.begin(), samples.end());
    const double ratio = rate / device;
    // The output length follows from the rate ratio: 1000 samples at 22050 Hz on a 44100 Hz device
    // give ratio 0.5 and 2000 output samples.
    std::vector<float> output(static_cast<std::size_t>(static_cast<double>(input.size()) / ratio));
    // Padded after the output length is fixed, so the interpolator has zeros to read past the last
    // sample.
    input.resize(input.size() + 8, 0.0f);
    juce::LagrangeInterpolator interpolator;
    interpolator.process(ratio, input.data(), output.data(), static_cast<int>(output.size()));

    const juce::SpinLock::ScopedLockType lock(bufferLock);
    buffer = std::move(output);
    position = 0;
    mode = playing;
    return true;
}

bool MyVoiceSession::startRecording(int inputChannel, double maxSeconds)
{
    const double device = deviceRate.load();
    auto* current = manager.getCurrentAudioDevice();
    // The index counts active inputs only, the same channels the callback receives, so 0 is the
    // first active input.
    if (device <= 0.0 || current == nullptr || inputChannel < 0 ||
        inputChannel >= current->getActiveInputChannels().countNumberOfSetBits())
        return false;

    // Allocated here so the callback never allocates: 30 s at 48000 Hz is 1,440,000 samples.
    std::vector<float> room(static_cast<std::size_t>(maxSeconds * device), 0.0f);
    const juce::SpinLock::ScopedLockType lock(bufferLock);
    buffer = std::move(room);
    position = 0;
    recorded = 0;
    channel = inputChannel;
    recordingRate = device;
    heardSpeech = false;
    silentSamples = 0;
    mode = recording;
    return true;
}

void MyVoiceSession::stop()
{
    const juce::SpinLock::ScopedLockType lock(bufferLock);
    mode = idle;
}

std::vector<double> MyVoiceSession::takeRecording()
{
    const juce::SpinLock::ScopedLockType lock(bufferLock);
    // A running recording is left untouched and its count stays for a later take.
    if (mode.load() == recording)
        return {};
    std::vector<double> take;
    if (recorded > 0 && recorded <= buffer.size())
        take.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(recorded));
    recorded = 0;
    return take;
}

void MyVoiceSession::audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                                      float* const* outputChannelData, int numOutputChannels,
                                                      int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // The device manager sums the callbacks' outputs: this one adds nothing unless it plays.
    for (int c = 0; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            juce::FloatVectorOperations::clear(outputChannelData[c], numSamples);

    const int current = mode.load();
    if (current == idle)
        return;
    // A block that finds the message thread holding the lock is skipped rather than waited for;
    // the mode is checked again because it may have changed before the lock was taken.
    const juce::SpinLock::ScopedTryLockType lock(bufferLock);
    if (!lock.isLocked() || mode.load() != current)
        return;

    const auto count = static_cast<std::size_t>(numSamples);
    double sum = 0.0;
    if (current == playing)
    {
        // The inner min keeps the subtraction from wrapping when position is past the end.
        const std::size_t n = std::min(count, buffer.size() - std::min(position, buffer.size()));
        for (int c = 0; c < numOutputChannels; ++c)
            if (outputChannelData[c] != nullptr && n > 0)
                juce::FloatVectorOperations::copy(outputChannelData[c], buffer.data() + position, static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i)
            sum += buffer[position + i] * buffer[position + i];
        position += n;
        if (position >= buffer.size())
            mode = idle;
    }
    else
    {
        if (channel >= numInputChannels || inputChannelData[channel] == nullptr)
            return;
        const float* in = inputChannelData[channel];
        const std::size_t n = std::min(count, buffer.size() - std::min(position, buffer.size()));
        for (std::size_t i = 0; i < n; ++i)
        {
            buffer[position + i] = in[i];
            sum += in[i] * in[i];
        }
        position += n;
        recorded = position;

        // Mean-square level of this block; the 1e-12 floor puts silence at -120 dB. RMS 0.01 gives
        // -40 dB, above -42, so it counts as speech.
        const float blockLevel = static_cast<float>(10.0 * std::log10(sum / std::max<std::size_t>(n, 1) + 1e-12));
        if (blockLevel > speechLevelDb)
        {
            heardSpeech = true;
            silentSamples = 0;
        }
        else if (heardSpeech)
            silentSamples += n;
        // At 48000 Hz, 48000 silent samples after speech end the recording.
        if (position >= buffer.size() ||
            (heardSpeech && static_cast<double>(silentSamples) >= silenceAfterSpeechSeconds * deviceRate.load()))
            mode = idle;
    }
    // Divided by the full block length, so a final part-block reads lower than its samples alone
    // would.
    level = static_cast<float>(10.0 * std::log10(sum / static_cast<double>(count) + 1e-12));
}

} // namespace tessel
