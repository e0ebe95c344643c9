// Making a model of your own voice in the real Tavilo program, as a user does it: a private JACK
// server whose device is this test's client, the program under the virtual display with a prepared
// home folder, the dialog opened with Ctrl+Y and worked with its keys (xdotool), a corpus speaker
// (SM1, a man) standing in for the user, who hears each of the character Mira's sentences and says
// it after her. The trained model's output, recorded from the program's output through JACK, is
// measured against Mira's own recordings of held-out sentences. Every process the test starts is
// ended by its id.

#include "ProgramUnderTest.h"
#include "SignalMeasures.h"
#include "TestSpeech.h"
#include "support/JackTestServer.h"
#include "support/display/WindowClose.h"

#include "app/PropertiesFileManager.h"
#include "processors/ProcessorSettings.h"
#include "tools/training/FundamentalFrequency.h"
#include "tools/training/MelCepstralDistortion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>

namespace
{
using namespace testing_support;

constexpr int sampleRate = 44100;
constexpr int periodSize = 256;
/** The takes: the dialog's Train threshold (of 30 sentences), to keep the test short. */
constexpr int takeCount = 20;
/** Sentences of the speaker and of the character that no model was trained on. */
constexpr const char* heldOutSentences[] = {"100153", "100157", "100160"};
const juce::String dialogTitle("Make a Model of Your Voice");

juce::File myVoiceData(const juce::String& name)
{
    return juce::File(TAVILO_TEST_DATA_DIR).getChildFile("myvoice").getChildFile(name);
}

training::Recording atDeviceRate(const std::vector<float>& samples)
{
    return {static_cast<double>(sampleRate), std::vector<double>(samples.begin(), samples.end())};
}

double secondsSince(double startMs)
{
    return (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
}

/** Waits until `done` holds, checking every 100 ms; whether it held within `seconds`. */
bool waitUntil(const std::function<bool()>& done, double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (!done() && juce::Time::getMillisecondCounterHiRes() < end)
        juce::Thread::sleep(100);
    return done();
}

class MyVoiceProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(internWindowManagerAtoms());
        server = std::make_unique<PrivateJackServer>(PrivateJackServer::Options{sampleRate, periodSize, 1, 2});
        ASSERT_TRUE(server->isRunning()) << server->getError();
        client = std::make_unique<JackTestClient>("tavilo_my_voice", 1, 2);
        ASSERT_TRUE(client->isOpen());
        // A user who chose this test's client as the JACK device, the voice on its input, the
        // conversion bypassed and no reverb.
        ASSERT_TRUE(writeVoiceOnlySettings(settingsFile, juce::String(client->getName()), sampleRate, periodSize, true));
    }

    void TearDown() override
    {
        program.reset();
        client.reset();
        server.reset();
        home.deleteRecursively();
    }

    juce::String log(int run) const { return home.getChildFile("tavilo-" + juce::String(run) + ".log").loadFileAsString(); }

    /** Starts the program and waits for its window and for its outputs to reach this test's client. */
    void start(int run)
    {
        program = std::make_unique<ProgramUnderTest>(juce::File(TAVILO_PROGRAM), home,
                                                     home.getChildFile("tavilo-" + juce::String(run) + ".log"));
        window = waitForWindow("Tavilo", 40000);
        ASSERT_TRUE(window.isNotEmpty()) << "no window; log:\n" << log(run);
        // Without a network the update check leaves a warning; the user closes it.
        ASSERT_TRUE(closeUpdateWarning()) << "the update warning did not close";
        ASSERT_TRUE(waitUntil([this] { return client->allSinksConnected(); }, 10.0))
            << "the program's outputs never reached the test client; log:\n" << log(run);
    }

    /** Closes the main window as a window manager's close button does and waits for the program. */
    void quit(int run)
    {
        int status = -1;
        bool ended = false;
        for (int attempt = 0; attempt < 3 && !ended; ++attempt)
        {
            ASSERT_TRUE(requestWindowClose(static_cast<unsigned long>(window.getLargeIntValue())));
            ended = program->waitForExit(10000, status);
        }
        ASSERT_TRUE(ended) << "the program did not end; log:\n" << log(run);
        EXPECT_EQ(status, 0);
        program.reset();
    }

    /** Types keys into a window (focused first: there is no window manager to focus it). */
    static void key(const juce::String& target, const char* keys)
    {
        runCommand({"xdotool", "windowfocus", target});
        runCommand({"xdotool", "key", keys});
    }

    /** Plays `signal` into the voice input and records the left output, as long as the signal, from
        the same cycle on; again (at most three times) when the server lost cycles meanwhile. */
    std::vector<float> playAndRecord(const std::vector<float>& signal)
    {
        std::vector<float> left;
        runWithoutXruns(
            [&]
            {
                EXPECT_TRUE(client->playAndRecord({signal}, static_cast<int>(signal.size()), false));
                left = client->recorded(0);
                return client->xrunsDuringRecording();
            },
            3);
        return left;
    }

    /** The slot A model and whether the conversion is on, as the program stored them. */
    std::pair<juce::String, bool> storedSlotAndConversion() const
    {
        juce::PropertiesFile file(settingsFile, tessel::PropertiesFileManager::createOptions());
        const auto slots = file.getXmlValue(tessel::PropertiesFileManager::pupackSelectorSlotKey);
        const auto values = ProcessorSettings::fromXml(
            file.getXmlValue(tessel::PropertiesFileManager::audioProcessorParametersKey).get());
        const auto* slotA = slots != nullptr ? slots->getChildByName("SLOT_A") : nullptr;
        return {slotA != nullptr ? slotA->getStringAttribute("Identifier") : juce::String(),
                values.voiceVocaformBypass == 0.0f};
    }

    juce::Array<juce::File> takes() const
    {
        return home.getChildFile(".config/Tavilo/MyVoice/Mira").findChildFiles(juce::File::findFiles, false, "*.wav");
    }
    juce::Array<juce::File> installedModels() const
    {
        return home.getChildFile(".config/Tavilo/AppendData").findChildFiles(juce::File::findFiles, false, "*.ppc");
    }

    std::unique_ptr<PrivateJackServer> server;
    std::unique_ptr<JackTestClient> client;
    std::unique_ptr<ProgramUnderTest> program;
    juce::File home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("tavilo-my-voice-" + juce::String::toHexString(juce::Random().nextInt64()));
    juce::File settingsFile = home.getChildFile(".config/Tavilo/Tavilo.settings");
    juce::String window;
};

/** Figures of held-out sentences through the program, against the character's recordings. */
struct HeldOutMeasure
{
    double convertedDb = 0.0, unconvertedDb = 0.0, convertedF0Hz = 0.0, characterF0Hz = 0.0;
};

TEST_F(MyVoiceProgram, TheUserRecordsTakesTrainsAndConvertsTheirVoiceIntoTheCharacters)
{
    const double started = juce::Time::getMillisecondCounterHiRes();
    start(1);

    // Ctrl+Y opens the dialog; the user chooses Mira in its character list (the first is Bram).
    key(window, "ctrl+y");
    const auto dialog = waitForWindow(dialogTitle, 10000);
    ASSERT_TRUE(dialog.isNotEmpty()) << "Ctrl+Y opened no dialog; log:\n" << log(1);
    // The window has its size once it is shown.
    WindowGeometry geometry;
    waitUntil([&] { return (geometry = windowGeometry(dialog)).width > 200; }, 5.0);
    runCommand({"xdotool", "windowfocus", dialog});
    runCommand({"xdotool", "mousemove", juce::String(geometry.x + 206), juce::String(geometry.y + 79), "click", "1"});
    juce::Thread::sleep(500);
    runCommand({"xdotool", "key", "Down", "Return"});
    juce::Thread::sleep(300);

    // For each sentence: "Listen" plays Mira saying it on the outputs, then "Record" records the
    // speaker saying it after her. The first takes end by themselves after a second of silence,
    // the others when the user presses R (Stop) after the sentence; each is stored at once and the
    // dialog goes on to the next sentence. A take during which the server lost cycles is recorded
    // once more ("Redo", after going back with P).
    const auto takeFolder = home.getChildFile(".config/Tavilo/MyVoice/Mira");
    const int endingBySilence = 3;
    int redone = 0;
    for (int s = 0; s < takeCount; ++s)
    {
        SCOPED_TRACE(s);
        const auto name = juce::String(100001 + s);
        const auto sentence = readRecordingAtRate(myVoiceData("SM1_" + name + ".wav"), sampleRate);
        ASSERT_FALSE(sentence.empty());
        const auto take = takeFolder.getChildFile(name + ".wav");
        const auto written = [&]
        {
            std::error_code error;
            return std::filesystem::last_write_time(take.getFullPathName().toStdString(), error);
        };
        bool dialogWentOn = false;
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            const auto before = written();
            if (dialogWentOn)
            {
                key(dialog, "p");
                ++redone;
            }
            key(dialog, "l");
            if (s == 0 && attempt == 0)
            {
                ASSERT_TRUE(client->record(sampleRate / 2));
                EXPECT_GT(rms(client->recorded(0)), 0.01) << "Mira's sentence plays on the outputs";
            }
            else
                juce::Thread::sleep(300);
            key(dialog, "r");
            juce::Thread::sleep(250);
            ASSERT_TRUE(client->playAndRecord({sentence}, static_cast<int>(sentence.size()) + sampleRate / 10, false));
            const int xruns = client->xrunsDuringRecording();
            if (s >= endingBySilence)
                key(dialog, "r");
            dialogWentOn = waitUntil([&] { return take.existsAsFile() && written() != before; },
                                     s >= endingBySilence ? 1.0 : 2.0);
            if (dialogWentOn && xruns == 0)
                break;
        }
        ASSERT_TRUE(take.existsAsFile()) << "no take stored; log:\n" << log(1);
        if (!dialogWentOn)
            key(dialog, "n"); // an earlier take of the sentence stays
    }
    EXPECT_EQ(takes().size(), takeCount);
    EXPECT_FALSE(home.getChildFile(".config/Tavilo/MyVoice/Bram").exists()) << "the takes are Mira's";
    std::cout << "takes recorded after " << secondsSince(started) << " s, " << redone
              << " of them again after lost cycles" << std::endl;

    // "Train": the model is trained while the audio keeps running, installed and put into slot A
    // with the conversion on.
    const auto cyclesBefore = client->cycles();
    const auto xrunsBefore = client->xruns();
    const double trainingStarted = juce::Time::getMillisecondCounterHiRes();
    key(dialog, "t");
    ASSERT_TRUE(waitUntil([this] { return installedModels().size() == 1; }, 180.0)) << "no model; log:\n" << log(1);
    const double trainingSeconds = secondsSince(trainingStarted);
    const double serverSeconds = static_cast<double>(client->cycles() - cyclesBefore) * periodSize / sampleRate;
    std::cout << "trained in " << trainingSeconds << " s; the server ran " << serverSeconds << " s of audio with "
              << client->xruns() - xrunsBefore << " xruns meanwhile" << std::endl;
    EXPECT_GT(serverSeconds, 0.8 * trainingSeconds) << "the audio kept running";

    // The speaker's held-out sentences come out of the program closer to Mira's recordings of them:
    // the model is in the slot and converts. Each sentence is heard once first (the model's pitch
    // follows the speaker and settles on theirs), then played again and the output recorded.
    const auto measureHeldOut = [&](std::initializer_list<const char*> sentences)
    {
        std::vector<std::vector<float>> played;
        for (const char* sentence : sentences)
        {
            played.push_back(readRecordingAtRate(myVoiceData("SM1_" + juce::String(sentence) + ".wav"), sampleRate));
            played.back().resize(played.back().size() + sampleRate / 2, 0.0f);
            playAndRecord(played.back());
        }
        training::DistortionMeter meter;
        std::vector<double> convertedF0, characterF0;
        HeldOutMeasure measure;
        std::size_t index = 0;
        for (const char* sentence : sentences)
        {
            const auto output = atDeviceRate(playAndRecord(played[index++]));
            const auto source = training::readWavFile(myVoiceData("SM1_" + juce::String(sentence) + ".wav").getFullPathName().toStdString());
            const auto character = training::readWavFile(myVoiceData("TF1_" + juce::String(sentence) + ".wav").getFullPathName().toStdString());
            const double converted = meter.measure(output, character).distortionDb;
            const double unconverted = meter.measure(source, character).distortionDb;
            std::cout << sentence << ": " << unconverted << " dB unconverted, " << converted << " dB converted" << std::endl;
            measure.convertedDb += converted / static_cast<double>(sentences.size());
            measure.unconvertedDb += unconverted / static_cast<double>(sentences.size());
            const auto c = training::estimateFundamentalFrequency(output.samples, output.sampleRate);
            const auto t = training::estimateFundamentalFrequency(character.samples, character.sampleRate);
            convertedF0.insert(convertedF0.end(), c.begin(), c.end());
            characterF0.insert(characterF0.end(), t.begin(), t.end());
        }
        measure.convertedF0Hz = training::voicedMedian(convertedF0);
        measure.characterF0Hz = training::voicedMedian(characterF0);
        return measure;
    };
    const auto heldOut = measureHeldOut({heldOutSentences[0], heldOutSentences[1], heldOutSentences[2]});
    const double improvement = heldOut.unconvertedDb - heldOut.convertedDb;
    std::cout << "held-out improvement " << improvement << " dB, F0 of the output " << heldOut.convertedF0Hz
              << " Hz, of Mira " << heldOut.characterF0Hz << " Hz" << std::endl;
    EXPECT_GE(improvement, 3.0) << "a man's voice as a woman's: at least 3 dB closer to her recordings";
    EXPECT_NEAR(heldOut.convertedF0Hz / heldOut.characterF0Hz, 1.0, 0.1);

    // After a restart the takes and the model are still there, and the voice still comes out as Mira's.
    quit(1);
    EXPECT_EQ(storedSlotAndConversion(), std::make_pair(juce::String("MiraMyVoice"), true))
        << "slot A holds \"" << storedSlotAndConversion().first << "\"";
    EXPECT_EQ(takes().size(), takeCount);
    ASSERT_EQ(installedModels().size(), 1);
    start(2);
    EXPECT_EQ(storedSlotAndConversion(), std::make_pair(juce::String("MiraMyVoice"), true));
    const auto restarted = measureHeldOut({heldOutSentences[0]});
    std::cout << "after the restart: " << restarted.unconvertedDb - restarted.convertedDb << " dB" << std::endl;
    EXPECT_GT(restarted.unconvertedDb - restarted.convertedDb, 2.0) << "the model still converts";
    quit(2);
    EXPECT_EQ(takes().size(), takeCount);
    std::cout << "test took " << secondsSince(started) << " s" << std::endl;
}
} // namespace
