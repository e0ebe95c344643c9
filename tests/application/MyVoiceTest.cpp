// Making a model of your own voice in the main window on a private JACK server: the dialog opened
// by its key, the character's sentence heard on the outputs with the voice muted, takes recorded
// from the voice input while the test's client plays a speaker's recordings of the sentences (the
// first few: the rest are put in the takes folder, as an earlier session leaves them), a
// refused take, training with its progress and a cancel, the model installed into slot A with the
// conversion on, a second training replacing the first, and the takes and the model found again
// after a restart.

#include "MainWindowOnJack.h"

#include "app/CommandIds.h"
#include "audio/OstrelAudioService.h"
#include "library/PupackManager.h"
#include "library/PupackSelectorViewModel.h"
#include "package/Pupack.h"
#include "tools/training/ModelEvaluation.h"
#include "ui/MyVoiceDialog.h"

#include <cmath>
#include <cstdlib>

namespace tessel::test
{
namespace
{
using MyVoice = MainWindowOnJack;

juce::File takeData(const juce::String& name)
{
    return juce::File(TAVILO_TEST_DATA_DIR).getChildFile("myvoice").getChildFile(name);
}

/** A recording of the test data at the server's rate, followed by `silence` seconds of silence. */
std::vector<float> atServerRate(const juce::String& name, int rate, double silence)
{
    const auto recording = training::readWavFile(takeData(name).getFullPathName().toStdString());
    std::vector<float> input(recording.samples.begin(), recording.samples.end());
    const double ratio = recording.sampleRate / rate;
    std::vector<float> output(static_cast<std::size_t>(static_cast<double>(input.size()) / ratio));
    input.resize(input.size() + 8, 0.0f);
    juce::LagrangeInterpolator interpolator;
    interpolator.process(ratio, input.data(), output.data(), static_cast<int>(output.size()));
    output.resize(output.size() + static_cast<std::size_t>(silence * rate), 0.0f);
    return output;
}

double rmsOf(const std::vector<float>& signal)
{
    double sum = 0.0;
    for (const float s : signal)
        sum += static_cast<double>(s) * s;
    return signal.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(signal.size()));
}

/** Runs the message loop until `done` holds or `seconds` passed; whether it held. */
bool waitFor(const std::function<bool()>& done, double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (!done() && juce::Time::getMillisecondCounterHiRes() < end)
        testing_support::runMessageLoop(20);
    return done();
}

/** With TAVILO_SCREENSHOTS set to a folder, writes the dialog there as NAME.png (the README's
    pictures). */
void screenshot(MyVoiceDialog& dialog, const char* name)
{
    const char* folder = std::getenv("TAVILO_SCREENSHOTS");
    if (folder == nullptr)
        return;
    const auto image = dialog.createComponentSnapshot(dialog.getLocalBounds());
    const auto file = juce::File(folder).getChildFile(juce::String(name) + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

void press(MyVoiceDialog& dialog, juce::juce_wchar key)
{
    dialog.keyPressed(juce::KeyPress(key == juce::KeyPress::escapeKey ? key : 0, 0, key));
}
} // namespace

TEST_F(MyVoice, ListenRecordTrainInstallReplaceAndResume)
{
    constexpr int takesToRecord = 20;
    constexpr int takesRecordedLive = 4;
    const double started = juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = [started] { return (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0; };
    openWindow();
    invoke(CommandIds::makeMyVoiceModel);
    auto* dialog = MyVoiceDialog::getOpenDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->selectCharacter("Mira"));
    ASSERT_EQ(dialog->getTakes()->countSentences(), 30);
    EXPECT_EQ(dialog->getTakes()->countTakes(), 0);
    EXPECT_TRUE(settings->getFolder().getChildFile("VoiceKits/mira.kit").existsAsFile());

    // Listen: the character speaks on the outputs while the voice input is muted.
    ASSERT_FALSE(service().isMuted());
    press(*dialog, 'l');
    EXPECT_TRUE(service().isMuted());
    ASSERT_TRUE(client->record(sampleRate / 2));
    EXPECT_GT(rmsOf(client->recorded(0)), 0.01) << "the sentence plays on the outputs";
    EXPECT_TRUE(waitFor([this] { return !service().isMuted(); }, 10.0)) << "the mute ends with the sentence";

    // A take that is mostly silence is refused with its message; the user stops it by hand.
    press(*dialog, 'r');
    testing_support::runMessageLoop(1500);
    press(*dialog, 'r');
    testing_support::runMessageLoop(100);
    EXPECT_EQ(dialog->getTakes()->countTakes(), 0);
    EXPECT_FALSE(dialog->isRecordingTake());
    EXPECT_TRUE(dialog->getMessage().contains("record it again")) << dialog->getMessage();

    // The takes: the speaker says the first sentences while the dialog records; a take during
    // which the server lost cycles is recorded again.
    for (int s = 0; s < takesRecordedLive; ++s)
    {
        SCOPED_TRACE(s);
        const auto sentence = atServerRate("SM1_" + juce::String(100001 + s) + ".wav", sampleRate, 1.3);
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            dialog->goToSentence(s);
            press(*dialog, 'r');
            ASSERT_TRUE(client->playAndRecord({sentence}, static_cast<int>(sentence.size()), false));
            ASSERT_TRUE(waitFor([&] { return !dialog->isRecordingTake(); }, 3.0)) << "a second of silence ends the take";
            if (client->xrunsDuringRecording() == 0 && dialog->getTakes()->hasTake(s))
                break;
        }
        ASSERT_TRUE(dialog->getTakes()->hasTake(s)) << dialog->getMessage();
    }
    std::cout << "takes recorded after " << elapsed() << " s" << std::endl;
    EXPECT_EQ(dialog->getSentence(), takesRecordedLive);

    // The other takes are the speaker's recordings put where the dialog keeps its takes, as an
    // earlier session would have left them: the dialog opened again finds every take and goes on
    // after the last.
    for (int s = takesRecordedLive; s < takesToRecord; ++s)
        ASSERT_TRUE(takeData("SM1_" + juce::String(100001 + s) + ".wav").copyFileTo(dialog->getTakes()->getTakeFile(s)));
    press(*dialog, juce::KeyPress::escapeKey);
    testing_support::runMessageLoop(100);
    ASSERT_EQ(MyVoiceDialog::getOpenDialog(), nullptr);
    invoke(CommandIds::makeMyVoiceModel);
    dialog = MyVoiceDialog::getOpenDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->selectCharacter("Mira"));
    EXPECT_EQ(dialog->getSentence(), takesToRecord);
    dialog->goToSentence(takesToRecord - 1);
    screenshot(*dialog, "my-voice-takes");
    EXPECT_EQ(dialog->getTakes()->countTakes(), takesToRecord);
    EXPECT_EQ(dialog->getTakes()->getTakeFile(0).getParentDirectory(),
              settings->getFolder().getChildFile("MyVoice/Mira"));

    // A cancelled training installs nothing and keeps the takes.
    press(*dialog, 't');
    ASSERT_TRUE(dialog->isTraining());
    press(*dialog, juce::KeyPress::escapeKey);
    ASSERT_TRUE(waitFor([&] { return !dialog->isTraining(); }, 30.0));
    EXPECT_EQ(component().getLibrary()->findRecord("MiraMyVoice"), nullptr);
    EXPECT_EQ(dialog->getTakes()->countTakes(), takesToRecord);

    // Training: the audio keeps running, the model goes into slot A with the conversion on.
    service().setConversionBypassed(true);
    const auto cyclesBefore = client->cycles();
    press(*dialog, 't');
    const double trainingStarted = elapsed();
    testing_support::runMessageLoop(3000);
    screenshot(*dialog, "my-voice-training");
    ASSERT_TRUE(waitFor([&] { return !dialog->isTraining(); }, 180.0));
    std::cout << "trained in " << elapsed() - trainingStarted << " s" << std::endl;
    EXPECT_GT(client->cycles(), cyclesBefore + 100) << "the server ran while training";
    const auto record = component().getLibrary()->findRecord("MiraMyVoice");
    ASSERT_NE(record, nullptr) << dialog->getMessage();
    EXPECT_EQ(record->version, 1.0);
    EXPECT_EQ(viewModel().getSlotIdentifier(PupackSelectorViewModel::slotA), "MiraMyVoice");
    EXPECT_EQ(viewModel().getSelectedSlot(), PupackSelectorViewModel::slotA);
    EXPECT_FALSE(service().isConversionBypassed());
    ASSERT_NE(service().getModel(), nullptr);
    EXPECT_EQ(service().getModel()->displayName(), "MiraMyVoice");

    // The model converts the speaker's held-out sentences towards the character.
    {
        Pupack package(record->filePath.toStdString());
        std::vector<training::RecordingPair> heldOut;
        for (const char* sentence : {"100153", "100157", "100160"})
            heldOut.push_back({sentence, takeData("SM1_" + juce::String(sentence) + ".wav").getFullPathName().toStdString(),
                               takeData("TF1_" + juce::String(sentence) + ".wav").getFullPathName().toStdString()});
        const auto evaluation = training::evaluateModel(package, heldOut, {});
        const double improvement = evaluation.meanUnconvertedDb - evaluation.meanConvertedDb;
        std::cout << "held-out improvement " << improvement << " dB, F0 output / target "
                  << evaluation.convertedF0Hz / evaluation.targetF0Hz << std::endl;
        EXPECT_GT(improvement, 2.5);
        EXPECT_NEAR(evaluation.convertedF0Hz / evaluation.targetF0Hz, 1.0, 0.1);
    }

    // Training again replaces the model of this character (a newer version), nothing else.
    const auto recordsBefore = component().getLibrary()->getRecords().size();
    press(*dialog, 't');
    ASSERT_TRUE(waitFor([&] { return !dialog->isTraining(); }, 180.0));
    const auto second = component().getLibrary()->findRecord("MiraMyVoice");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->version, 2.0);
    EXPECT_EQ(component().getLibrary()->getRecords().size(), recordsBefore);
    EXPECT_EQ(component().getLibrary()->getAppendFolder().findChildFiles(juce::File::findFiles, false, "*.ppc").size(), 1);
    EXPECT_NE(component().getLibrary()->findRecord("MiraFemale"), nullptr);

    // After a restart the takes and the model are still there, and the dialog goes on where it
    // stopped.
    closeWindow();
    testing_support::runMessageLoop(200);
    EXPECT_EQ(MyVoiceDialog::getOpenDialog(), nullptr) << "the dialog closes with the window";
    commandManager = std::make_unique<juce::ApplicationCommandManager>();
    window = MainWindow::create("Tavilo", &settings->getFile(), *commandManager);
    window->open();
    testing_support::runMessageLoop(500);
    ASSERT_NE(component().getLibrary()->findRecord("MiraMyVoice"), nullptr);
    EXPECT_EQ(viewModel().getSlotIdentifier(PupackSelectorViewModel::slotA), "MiraMyVoice");
    invoke(CommandIds::makeMyVoiceModel);
    dialog = MyVoiceDialog::getOpenDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->selectCharacter("Mira"));
    EXPECT_EQ(dialog->getTakes()->countTakes(), takesToRecord);
    EXPECT_EQ(dialog->getSentence(), takesToRecord);
    press(*dialog, juce::KeyPress::escapeKey);
    testing_support::runMessageLoop(100);
    EXPECT_EQ(MyVoiceDialog::getOpenDialog(), nullptr);
}
} // namespace tessel::test
