/*
 * Drives OstrelAudioService with no audio device: each test fills or empties a temporary settings
 * store, builds the service, and checks what the service applied and what it wrote back. The store
 * has to be filled before the service is constructed, because construction reads it. Values come
 * back to the store when the service is destroyed or the store saved. The tests also check that
 * the values survive rebuildGraph, and that an empty recording directory falls back to the
 * documents folder.
 */
#include "audio/OstrelAudioService.h"
#include "app/ErrorMessageManager.h"
#include "processors/DuckingProcessor.h"
#include "processors/GainProcessor.h"
#include "processors/MixerProcessor.h"
#include "processors/ReverbProcessor.h"
#include "processors/VocaformProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedSettingsStore.h"

using tessel::ErrorMessageManager;
using tessel::OstrelAudioService;
using tessel::PropertiesFileManager;

// These tests run without an audio server: the device manager finds no device, so the chain is
// built and wired against an audio input without channels. The device paths are tested against a
// real JACK server in the audio device suite.

namespace
{
// Returns the normalised value (0 to 1) of the processor's parameter at `index`, not its value in
// the parameter's own unit, so expectations below are in that range.
float parameter(const juce::AudioProcessorGraph::Node::Ptr& node, int index)
{
    return node->getProcessor()->getParameters()[index]->getValue();
}

/** Equal up to the rounding of a parameter's normalised value. */
void expectSettingsNear(const ProcessorSettings& a, const ProcessorSettings& b)
{
    // Floats are compared within a tolerance because they pass through parameters' normalised
    // values; the reverb program is an int and is compared exactly.
    const float tolerance = 1e-6f;
    EXPECT_NEAR(a.voiceMuteState, b.voiceMuteState, tolerance);
    EXPECT_NEAR(a.bgmMuteState, b.bgmMuteState, tolerance);
    EXPECT_NEAR(a.duckingChoice, b.duckingChoice, tolerance);
    EXPECT_NEAR(a.reverbLevel, b.reverbLevel, tolerance);
    EXPECT_EQ(a.reverbProgram, b.reverbProgram);
    EXPECT_NEAR(a.voiceVocaformBypass, b.voiceVocaformBypass, tolerance);
    EXPECT_NEAR(a.voiceVocaformCoefficientGV, b.voiceVocaformCoefficientGV, tolerance);
    EXPECT_NEAR(a.voiceOffsetGainLevel, b.voiceOffsetGainLevel, tolerance);
    EXPECT_NEAR(a.noiseGateLevel, b.noiseGateLevel, tolerance);
    EXPECT_NEAR(a.mixerInputBLevel, b.mixerInputBLevel, tolerance);
    EXPECT_NEAR(a.mixerOutputLevel, b.mixerOutputLevel, tolerance);
}

// The message manager is a singleton that outlives each service, so codes 2 to 5 raised by an
// earlier test would otherwise still read as raised here.
void clearMessages()
{
    auto* messages = ErrorMessageManager::getInstance();
    for (int code = 2; code <= 5; ++code)
        messages->clearMessage(code);
}
} // namespace

TEST(OstrelAudioService, FirstStartWithoutSettings)
{
    testing_support::ScopedSettingsStore settings;
    // Cleared before the service exists, so the raised messages checked below are the ones this
    // construction raised.
    clearMessages();
    {
        // Scoped so that the service is destroyed, and its trees stored, before the store is
        // inspected after the block.
        OstrelAudioService service;
        testing_support::runMessageLoop(100);

        // The stored tree below holds the same values: Voice as -1 and BGMInputAsStereo as 0.
        EXPECT_EQ(service.getRouting(), (tessel::RoutingOrders{-1, -1, -1, 0}));
        EXPECT_FALSE(service.isVoiceConnected());
        auto* messages = ErrorMessageManager::getInstance();
        EXPECT_TRUE(messages->isMessageRaised(ErrorMessageManager::noVoiceInputRouting));
        EXPECT_TRUE(messages->isMessageRaised(ErrorMessageManager::noInputDevice));
        EXPECT_TRUE(messages->isMessageRaised(ErrorMessageManager::noOutputDevice));

        // Called first so the settings compared next are read back from the live processors.
        service.gatherProcessorSettings();
        expectSettingsNear(service.getProcessorSettings(), ProcessorSettings::firstRun());
        EXPECT_EQ(service.getReverb()->getCurrentProgram(), 1);
        EXPECT_NEAR(parameter(service.getReverbNode(), 1), 0.1f, 1e-6f);
        EXPECT_EQ(service.getRecordingDirectory(), OstrelAudioService::defaultRecordingDirectory());
        // Holds 44100 even though there is neither a model nor a device.
        EXPECT_EQ(service.getVocaform()->getConversionRate(), 44100.0) << "prepared without a model";

        // Without a running device nothing can be recorded, and nothing claims otherwise.
        int stateChanges = 0;
        // Counts notifications, so the check below also shows that a refused toggle sends none.
        service.onStateChanged = [&] { ++stateChanges; };
        service.toggleRecording();
        EXPECT_FALSE(service.isRecording());
        EXPECT_FALSE(messages->isMessageRaised(ErrorMessageManager::recording));
        EXPECT_EQ(stateChanges, 0);
    }

    // Destroying the service stored its trees; without an opened device there is no device state.
    auto& store = settings.store();
    EXPECT_EQ(store.getXml(PropertiesFileManager::audioDeviceSetupKey), nullptr);
    const auto* routing = store.getXml(PropertiesFileManager::audioRoutingSetupKey);
    ASSERT_NE(routing, nullptr);
    // The fallback 99 is neither stored value, so a missing attribute fails the check instead of
    // passing as -1 or 0.
    EXPECT_EQ(routing->getIntAttribute("Voice", 99), -1);
    EXPECT_EQ(routing->getIntAttribute("BGMInputAsStereo", 99), 0);
    const auto* recorder = store.getXml(PropertiesFileManager::audioRecorderSetupKey);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->getStringAttribute("Directory"),
              OstrelAudioService::defaultRecordingDirectory().getFullPathName());
    expectSettingsNear(
        ProcessorSettings::fromXml(store.getXml(PropertiesFileManager::audioProcessorParametersKey)),
        ProcessorSettings::firstRun());
}

TEST(OstrelAudioService, StoredValuesAreAppliedAndSurviveRebuilds)
{
    testing_support::ScopedSettingsStore settings;
    auto& store = settings.store();
    // Worked values: DuckingChoice 0.5 reads as the choice "WEAK", and VoiceOffsetGainLevel 0.75
    // reads as 6 dB on the gain parameter.
    store.setXml(PropertiesFileManager::audioProcessorParametersKey,
                 juce::parseXML("<PROCESSORSETUP DuckingChoice=\"0.5\" VoiceOffsetGainLevel=\"0.75\" "
                                "ReverbProgram=\"2\" ReverbLevel=\"0.2\" VoiceVocaformBypass=\"1\" "
                                "MixerInputBLevel=\"0.4\" BGMMuteState=\"1\"/>"));
    const auto recordings = settings.getFolder().getChildFile("recordings");
    store.setXml(PropertiesFileManager::audioRecorderSetupKey,
                 juce::parseXML("<RECORDERSETUP Directory=\"" + recordings.getFullPathName() + "\"/>"));

    OstrelAudioService service;
    EXPECT_EQ(service.getRecordingDirectory(), recordings);

    // Shared by both phases, so construction and rebuildGraph must produce the same processor
    // state.
    const auto check = [&](const char* when)
    {
        SCOPED_TRACE(when);
        auto* ducking = dynamic_cast<juce::AudioParameterChoice*>(service.getDucking()->getParameters()[0]);
        EXPECT_EQ(ducking->getCurrentChoiceName(), "WEAK");
        auto* gain = dynamic_cast<juce::AudioParameterFloat*>(service.getGain()->getParameters()[0]);
        EXPECT_NEAR(gain->get(), 6.0f, 1e-4f);
        EXPECT_EQ(service.getReverb()->getCurrentProgram(), 2);
        EXPECT_NEAR(parameter(service.getReverbNode(), 1), 0.2f, 1e-6f);
        EXPECT_TRUE(service.isConversionBypassed());
        EXPECT_NEAR(parameter(service.getMixerNode(), 1), 0.4f, 1e-6f);
        EXPECT_EQ(parameter(service.getBgmMuteNode(), 0), 1.0f);
        EXPECT_EQ(parameter(service.getVoiceMuteNode(), 0), 0.0f);
        // After construction, mixer parameter 0 is 1.0; the next step sets it to 0.3, and the
        // check after the rebuild expects 1.0 again.
        EXPECT_EQ(parameter(service.getMixerNode(), 0), 1.0f) << "channel A gain is not kept";
    };
    check("after construction");

    service.getMixerNode()->getProcessor()->getParameters()[0]->setValue(0.3f);
    int rebuilt = 0, called = 0;
    service.onGraphRebuilt = [&] { ++rebuilt; };
    // Both counters are read right after the call, so here the rebuild and its callbacks complete
    // within rebuildGraph, once each.
    service.rebuildGraph([&] { ++called; });
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(called, 1);
    check("after a rebuild");

    // The operations of the commands.
    int stateChanges = 0;
    service.onStateChanged = [&] { ++stateChanges; };
    // setMuted acts on the BGM mute node: false gives 0 even though the stored BGMMuteState was 1,
    // and each call notifies once, hence 2.
    service.setMuted(true);
    EXPECT_TRUE(service.isMuted());
    EXPECT_EQ(parameter(service.getBgmMuteNode(), 0), 1.0f);
    service.setMuted(false);
    EXPECT_EQ(parameter(service.getBgmMuteNode(), 0), 0.0f);
    EXPECT_EQ(stateChanges, 2);
    service.setConversionBypassed(false);
    EXPECT_FALSE(service.isConversionBypassed());
    // Worked mapping: -6 dB writes 0.25 normalised and 6 dB reads from 0.75; 40 dB is held at the
    // top, 1.0.
    service.setOffsetDecibel(-6.0f);
    EXPECT_NEAR(parameter(service.getGainNode(), 0), 0.25f, 1e-6f);
    service.setOffsetDecibel(40.0f);
    EXPECT_EQ(parameter(service.getGainNode(), 0), 1.0f);

    // A save hands every tree to the store.
    store.save();
    // Reloaded from disk, so the values below come through the written file: the bypass now 0, the
    // offset held at 1.0, and the untouched ducking, reverb program and directory as stored.
    settings.saveAndReload();
    const auto saved =
        ProcessorSettings::fromXml(store.getXml(PropertiesFileManager::audioProcessorParametersKey));
    EXPECT_EQ(saved.voiceVocaformBypass, 0.0f);
    EXPECT_EQ(saved.voiceOffsetGainLevel, 1.0f);
    EXPECT_EQ(saved.duckingChoice, 0.5f);
    EXPECT_EQ(saved.reverbProgram, 2);
    EXPECT_EQ(store.getXml(PropertiesFileManager::audioRecorderSetupKey)->getStringAttribute("Directory"),
              recordings.getFullPathName());
}

// "ROOM S" is program 0, the program a new reverb names before any is applied: a stored 0 must
// still reach every new reverb (at the start and after each rebuild), or the screen shows "ROOM S"
// while the reverb runs its parameters' defaults.
TEST(OstrelAudioService, StoredRoomSmallReachesEveryNewReverb)
{
    testing_support::ScopedSettingsStore settings;
    settings.store().setXml(PropertiesFileManager::audioProcessorParametersKey,
                            juce::parseXML("<PROCESSORSETUP ReverbProgram=\"0\" ReverbLevel=\"0.2\"/>"));
    OstrelAudioService service;
    // Each pass checks first and rebuilds last, so the second and third passes see reverbs made by
    // a rebuild.
    for (const char* when : {"after construction", "after a rebuild", "after a second rebuild"})
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(service.getReverb()->getCurrentProgram(), 0);
        // Checking the program's parameters, and not only the program number, shows that program 0
        // was applied and not merely reported.
        EXPECT_FLOAT_EQ(parameter(service.getReverbNode(), 2), 0.4f); // room size
        EXPECT_FLOAT_EQ(parameter(service.getReverbNode(), 3), 0.1f); // damping
        EXPECT_FLOAT_EQ(parameter(service.getReverbNode(), 4), 0.5f); // width
        service.rebuildGraph();
    }
}

TEST(OstrelAudioService, EmptyRecordingDirectoryGivesTheDefaultFolder)
{
    testing_support::ScopedSettingsStore settings;
    settings.store().setXml(PropertiesFileManager::audioRecorderSetupKey,
                            juce::parseXML("<RECORDERSETUP Directory=\"\"/>"));
    OstrelAudioService service;
    // The user's documents folder itself, without a folder of the application's own.
    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    EXPECT_EQ(OstrelAudioService::defaultRecordingDirectory(), documents);
    EXPECT_EQ(service.getRecordingDirectory(), documents);
    // juce::Time takes zero-based months, so month 3 is April: the name holds 20200414, and the
    // log timestamp adds 01:59:07 as 015907.
    EXPECT_EQ(OstrelAudioService::recordingFileNameFor(juce::Time(2020, 3, 14, 1, 59, 7)),
              "Ostrel_20200414.wav");
    EXPECT_EQ(OstrelAudioService::audioLogTimestamp(juce::Time(2020, 3, 14, 1, 59, 7)), "20200414015907");
}
