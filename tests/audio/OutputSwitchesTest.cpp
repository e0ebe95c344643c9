// The output side of the audio service: the monitor switch, which silences the device outputs
// only, and the virtual microphone's switch, both stored in the settings. The device only reports
// its configuration; the test calls the player as the device would. The microphone's PipeWire side
// is tested with a real server in the chain's real-time test and the acceptance test.

#include "audio/OstrelAudioService.h"
#include "audio/OutputSetup.h"
#include "support/JuceTestEnvironment.h"
#include "support/ReportingAudioDevice.h"
#include "support/ScopedSettingsStore.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>

using tessel::OstrelAudioService;
using tessel::OutputSetup;
using tessel::PropertiesFileManager;
using tessel::VirtualMicrophone;

namespace
{
/** Points PipeWire clients of this process at an empty folder (no server) while it lives. */
class NoPipeWireServer
{
public:
    // Keeps any previous PIPEWIRE_RUNTIME_DIR for the destructor, then points the variable at a
    // newly created empty folder and overwrites any value already set.
    NoPipeWireServer()
    {
        if (const char* old = std::getenv("PIPEWIRE_RUNTIME_DIR"))
            previous = old;
        folder.createDirectory();
        setenv("PIPEWIRE_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~NoPipeWireServer()
    {
        // A previous value that was empty is treated as absent, so the variable is unset rather
        // than restored empty.
        if (previous.isNotEmpty())
            setenv("PIPEWIRE_RUNTIME_DIR", previous.toRawUTF8(), 1);
        else
            unsetenv("PIPEWIRE_RUNTIME_DIR");
        folder.deleteRecursively();
    }

private:
    juce::String previous;
    // A temporary file name not yet in use; the constructor creates it as a directory.
    juce::File folder = juce::File::createTempFile("no-pipewire");
};

// RMS of channel 0 over the whole file, read in one buffer; it returns 0.0 when the file can't be
// read or has no samples, so a greater-than check fails on either.
double fileRms(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr || reader->lengthInSamples == 0)
        return 0.0;
    juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer.getRMSLevel(0, 0, buffer.getNumSamples());
}
} // namespace

// Both switches are on unless the tree stores them off; a stored value such as "off" counts as
// off, and each expected setup must also survive toXml followed by fromXml.
TEST(OutputSetup, SwitchesAreOnUnlessStoredOff)
{
    const struct
    {
        const char* xml;
        OutputSetup expected;
    } cases[] = {
        {nullptr, {true, true}},
        {"<OUTPUTSETUP/>", {true, true}},
        {"<OUTPUTSETUP Monitor=\"0\" VirtualMicrophone=\"1\"/>", {false, true}},
        {"<OUTPUTSETUP Monitor=\"1\" VirtualMicrophone=\"0\"/>", {true, false}},
        {"<OUTPUTSETUP Monitor=\"off\"/>", {false, true}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.xml != nullptr ? c.xml : "no element");
        const auto element = c.xml != nullptr ? juce::parseXML(juce::String(c.xml)) : nullptr;
        EXPECT_EQ(OutputSetup::fromXml(element.get()), c.expected);
        EXPECT_EQ(OutputSetup::fromXml(c.expected.toXml().get()), c.expected) << "round trip";
    }
}

TEST(OutputSwitches, StoredSwitchesAreAppliedAndStoredAgain)
{
    NoPipeWireServer noServer;
    testing_support::ScopedSettingsStore settings;
    // Stored before construction, so the service starts with both switches off and the microphone
    // status off.
    settings.store().setXml(PropertiesFileManager::audioOutputSetupKey,
                            OutputSetup{false, false}.toXml());
    {
        OstrelAudioService service;
        EXPECT_FALSE(service.isMonitoring());
        EXPECT_FALSE(service.isVirtualMicrophoneEnabled());
        EXPECT_EQ(service.getVirtualMicrophone().getStatus(), VirtualMicrophone::Status::off);
        // Changes only the monitor switch, so the reloaded tree must hold it on with the
        // microphone still off.
        service.setMonitoring(true);
    }
    settings.saveAndReload();
    const auto stored =
        OutputSetup::fromXml(settings.store().getXml(PropertiesFileManager::audioOutputSetupKey));
    EXPECT_EQ(stored, (OutputSetup{true, false}));
}

TEST(OutputSwitches, WithoutPipeWireTheMicrophoneSaysSoAndNothingElseChanges)
{
    NoPipeWireServer noServer;
    testing_support::ScopedSettingsStore settings;
    OstrelAudioService service;
    EXPECT_TRUE(service.isVirtualMicrophoneEnabled()) << "on by default";

    // 48 kHz with blocks of 480 frames; the tests that run audio use one input and two outputs, as
    // their buffers do.
    testing_support::ReportingAudioDevice device(48000.0, 480, 1, 2);
    auto& player = service.getPlayer();
    // Detached from the device manager so that only the test calls the player, beginning with the
    // start call the device would make.
    service.getDeviceManager().removeAudioCallback(&player);
    player.audioDeviceAboutToStart(&device);
    // Gives the message loop time before the microphone's status is read.
    testing_support::runMessageLoop(200);

    auto& microphone = service.getVirtualMicrophone();
    EXPECT_EQ(microphone.getStatus(), VirtualMicrophone::Status::unavailable);
    EXPECT_FALSE(microphone.getError().isEmpty());
    EXPECT_TRUE(service.isVirtualMicrophoneEnabled()) << "the user's choice is kept for when PipeWire runs";

    // Switched off, it is off whatever the server does.
    service.setVirtualMicrophoneEnabled(false);
    EXPECT_EQ(microphone.getStatus(), VirtualMicrophone::Status::off);
    // Pairs with the start call made above.
    player.audioDeviceStopped();
}

TEST(OutputSwitches, MonitorOffSilencesTheDeviceOutputsButNotTheRecordingOrTheAudioLog)
{
    NoPipeWireServer noServer;
    testing_support::ScopedSettingsStore settings;
    // Routes the voice from input 0. With conversion bypassed and reverb at 0, the test tone
    // reaches the outputs without passing through either processor.
    settings.store().setXml(PropertiesFileManager::audioRoutingSetupKey, tessel::RoutingOrders{0, -1, -1, 0}.toXml());
    auto values = ProcessorSettings::firstRun();
    values.voiceVocaformBypass = 1.0f;
    values.reverbLevel = 0.0f;
    settings.store().setXml(PropertiesFileManager::audioProcessorParametersKey, values.toXml());
    OstrelAudioService service;
    const auto folder = settings.getFolder().getChildFile("recordings");
    service.setRecordingDirectory(folder);

    constexpr int block = 480;
    testing_support::ReportingAudioDevice device(48000.0, block, 1, 2);
    auto& player = service.getPlayer();
    service.getDeviceManager().removeAudioCallback(&player);
    player.audioDeviceAboutToStart(&device);
    // Rebuilt after the player has been given the device's configuration.
    service.rebuildGraph();

    juce::AudioBuffer<float> in(1, block), out(2, block);
    // A 300 Hz sine of amplitude 0.3: 480 samples at 48 kHz hold exactly 3 periods, so a block's
    // RMS is about 0.3 / √2 ≈ 0.21, above the 0.1 thresholds.
    for (int i = 0; i < block; ++i)
        in.setSample(0, i, 0.3f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 300.0 * i / 48000.0)));
    const auto run = [&]
    {
        out.clear();
        player.audioDeviceIOCallbackWithContext(in.getArrayOfReadPointers(), 1, out.getArrayOfWritePointers(), 2,
                                                block, {});
    };
    // Twenty blocks (200 ms) pass through the chain before the level is checked.
    for (int i = 0; i < 20; ++i)
        run();
    ASSERT_GT(out.getRMSLevel(0, 0, block), 0.1f) << "the voice reaches the device outputs";

    // Recording and the audio log are started while monitoring is on, so both files cover the time
    // the outputs are off.
    service.toggleRecording();
    service.toggleAudioLogging();
    ASSERT_TRUE(service.isRecording());

    // Off: the outputs fade out within the first block (10 ms, 480 samples) and stay silent.
    service.setMonitoring(false);
    run();
    // The first two samples are still nonzero, yet the last 10 samples of the same block are below
    // 0.01.
    EXPECT_GT(std::abs(out.getSample(0, 0)) + std::abs(out.getSample(0, 1)), 0.0f) << "a fade, not a cut";
    EXPECT_LT(out.getMagnitude(0, block - 10, 10), 0.01f);
    // A further 100 blocks (1 s) must be exactly zero on both outputs.
    for (int i = 0; i < 100; ++i)
    {
        run();
        ASSERT_EQ(out.getMagnitude(0, 0, block), 0.0f);
        ASSERT_EQ(out.getMagnitude(1, 0, block), 0.0f);
    }

    service.toggleRecording();
    service.toggleAudioLogging();
    const auto recordings = folder.findChildFiles(juce::File::findFiles, false, "Ostrel_*.wav");
    const auto logs = OstrelAudioService::audioLogFolder().findChildFiles(juce::File::findFiles, false,
                                                                         "Tavilo_Output_*.wav");
    // Exactly one file each, so each pair of toggles wrote a single file.
    ASSERT_EQ(recordings.size(), 1);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_GT(fileRms(recordings[0]), 0.1) << "the recording keeps the mix";
    EXPECT_GT(fileRms(logs[0]), 0.1) << "the output log keeps the mix";

    // On again: the mix is heard again.
    service.setMonitoring(true);
    // The level is measured on the second block after monitoring is switched back on.
    run();
    run();
    EXPECT_GT(out.getRMSLevel(0, 0, block), 0.1f);
    player.audioDeviceStopped();
}
