#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <vector>

namespace tessel
{

/** The audio side of making a model of the user's voice: plays a character's sentence on the
    device outputs ("Listen") and records the routed voice input ("Record"), beside the running
    chain, as a second callback of the device.

    The callback reads the voice input channel as the chain receives it (before the gate and the
    conversion) into a buffer allocated before recording starts, and adds the sentence to every
    output channel; it never allocates, never waits (a block that meets the message thread swapping
    buffers is skipped) and never touches the disk. A recording ends when the user stops it, when
    the buffer is full, or when a second of silence follows speech; the message thread then takes
    the take. Message thread for everything but the callback. */
class MyVoiceSession : private juce::AudioIODeviceCallback
{
public:
    /** Adds itself as a callback of the device manager; removes itself when destroyed. */
    explicit MyVoiceSession(juce::AudioDeviceManager& deviceManager);
    ~MyVoiceSession() override;

    /** The device's rate, 0 when no device runs. */
    double getDeviceRate() const noexcept { return deviceRate.load(); }

    /** Plays the samples (at `rate`, resampled to the device's) on every output, replacing what
        played. False when no device runs. */
    bool play(const std::vector<double>& samples, double rate);
    bool isPlaying() const noexcept { return mode.load() == playing; }

    /** Starts recording the active input channel at that position (0 = the first active input),
        for at most maxSeconds. False when no device runs or the channel is not there. */
    bool startRecording(int inputChannel, double maxSeconds = 30.0);
    /** Whether a recording runs (it may have ended itself: then isRecording() is false and
        takeRecording() gives it). */
    bool isRecording() const noexcept { return mode.load() == recording; }
    /** Ends playing or recording. */
    void stop();
    /** The recorded samples (empty when none), and forgets them. */
    std::vector<double> takeRecording();
    /** The rate of the last recording (the device's when it started). */
    double getRecordingRate() const noexcept { return recordingRate; }

    /** The level of the last blocks of the recording or the sound played, dBFS (RMS). */
    float getLevel() const noexcept { return level.load(); }

    /** Seconds of silence after speech that end a recording, and the level that counts as speech. */
    static constexpr double silenceAfterSpeechSeconds = 1.0;
    static constexpr float speechLevelDb = -42.0f;

private:
    enum Mode
    {
        idle,
        playing,
        recording
    };

    void audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                          float* const* outputChannelData, int numOutputChannels, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    juce::AudioDeviceManager& manager;
    juce::SpinLock bufferLock; // the message thread holds it while it swaps buffers
    std::vector<float> buffer; // the sound to play, or room for the recording
    std::size_t position = 0;  // audio thread: read or write position in buffer
    std::size_t recorded = 0;  // samples recorded (set by the audio thread, read under the lock)
    int channel = 0;
    double recordingRate = 0.0;
    bool heardSpeech = false;
    std::size_t silentSamples = 0;
    std::atomic<int> mode{idle};
    std::atomic<double> deviceRate{0.0};
    std::atomic<float> level{-100.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MyVoiceSession)
};

} // namespace tessel
