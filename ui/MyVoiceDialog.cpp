/*
 * Runs the dialog where a user records the sentences of a built-in voice kit and trains a personal
 * voice model from those takes. The constructor loads the kits, and choosing a character creates
 * the MyVoiceTakes that store and report the recordings; buttons, keys and a 20 Hz timer drive the
 * recording and playback session, and refresh re-derives every label and enabled state after each
 * change. Training runs in TrainingThread, which writes progress into an atomic owned by the
 * dialog and posts its result back to trainingEnded on the message thread; the dialog then
 * installs the package through the library and selects it. At most one dialog window exists,
 * tracked by openWindow.
 */
#include "ui/MyVoiceDialog.h"

#include "audio/MyVoiceSession.h"
#include "audio/OstrelAudioService.h"
#include "library/AtomicFileWrite.h"
#include "library/PupackManager.h"
#include "library/PupackSelectorViewModel.h"
#include "resources/EmbeddedVoiceKits.h"
#include "tools/training/TrainingError.h"

#include <cmath>
#include <stdexcept>

namespace tessel
{

namespace
{
// The one open dialog window; a SafePointer, so it reads as null once the window has deleted
// itself.
juce::Component::SafePointer<juce::DocumentWindow> openWindow;

juce::String utf8(const std::string& text)
{
    return juce::String::fromUTF8(text.c_str());
}

/** The built-in kits, read once per dialog; each is also written into "VoiceKits" in the settings
    folder when missing there or different, as the built-in packages are, so that the command line
    can train from it. */
std::vector<std::shared_ptr<const training::VoiceKit>> loadKits(const juce::File& settingsFolder)
{
    // A kit that fails to parse is left out (asserting in debug builds), so the list can be
    // shorter than the embedded set.
    std::vector<std::shared_ptr<const training::VoiceKit>> kits;
    const auto folder = settingsFolder.getChildFile("VoiceKits");
    for (const auto& embedded : tavilo::embeddedVoiceKits())
    {
        try
        {
            kits.push_back(std::make_shared<const training::VoiceKit>(
                training::readVoiceKit(embedded.fileName, embedded.data, embedded.size)));
        }
        catch (const training::TrainingError&)
        {
            jassertfalse;
            continue;
        }
        const auto file = folder.getChildFile(embedded.fileName);
        // Only the byte count is compared: a missing file reports size 0 and is written, but a
        // file of the same length is left as it is. A folder that cannot be created skips the
        // write and keeps the kit in the list.
        if (file.getSize() != static_cast<juce::int64>(embedded.size) && folder.createDirectory().wasOk())
            writeFileAtomically(file, embedded.data, embedded.size);
    }
    return kits;
}
} // namespace

//==============================================================================
/** The take as a waveform (the peaks of each pixel column) with its level. */
class MyVoiceDialog::Waveform : public juce::Component
{
public:
    // Shares ownership of the take, so the waveform stays valid even if the takes set drops or
    // replaces it.
    void setTake(std::shared_ptr<const training::Recording> newTake)
    {
        take = std::move(newTake);
        repaint();
    }

    void paint(juce::Graphics& g) override
    {
        const auto area = getLocalBounds().toFloat();
        g.setColour(juce::Colour(0xff1e2228));
        g.fillRoundedRectangle(area, 4.0f);
        g.setColour(juce::Colour(0xff3a4048));
        // Centre line, drawn under the waveform and also shown when there is no take.
        g.drawHorizontalLine(getHeight() / 2, 0.0f, area.getWidth());
        if (take == nullptr || take->samples.empty())
        {
            g.setColour(juce::Colours::grey);
            g.drawText(TRANS("MyVoice_NoTake"), getLocalBounds(), juce::Justification::centred);
            return;
        }
        g.setColour(juce::Colour(0xff5ec8a0));
        const auto& samples = take->samples;
        // At least one column, so that a zero-width component does not divide by zero below.
        const int width = std::max(1, getWidth());
        // Full scale (±1.0) reaches 45% of the height above or below the centre, leaving a margin
        // inside the rounded box.
        const float middle = area.getCentreY(), half = area.getHeight() * 0.45f;
        for (int x = 0; x < width; ++x)
        {
            // Each column covers samples [from, to). With 1000 samples over 400 columns, column 0
            // covers samples 0 to 1 and column 1 covers samples 2 to 4. With fewer samples than
            // columns, to is forced to from + 1, so neighbouring columns repeat a sample rather
            // than drawing nothing.
            const std::size_t from = samples.size() * static_cast<std::size_t>(x) / static_cast<std::size_t>(width);
            const std::size_t to =
                std::max(from + 1, samples.size() * static_cast<std::size_t>(x + 1) / static_cast<std::size_t>(width));
            // Starting both at 0 makes each line include the centre, so a column whose samples are
            // all positive still reaches the middle.
            double low = 0.0, high = 0.0;
            for (std::size_t i = from; i < to && i < samples.size(); ++i)
            {
                low = std::min(low, samples[i]);
                high = std::max(high, samples[i]);
            }
            // The extra pixel gives a flat (silent) column a visible one-pixel line.
            g.drawVerticalLine(x, middle - static_cast<float>(high) * half, middle - static_cast<float>(low) * half + 1.0f);
        }
    }

private:
    std::shared_ptr<const training::Recording> take;
};

//==============================================================================
/** Trains on a thread of its own at the lowest priority, so that the window stays responsive and
    the audio threads come first. */
class MyVoiceDialog::TrainingThread : public juce::Thread
{
public:
    // The progress reference points into the dialog; the dialog's destructor stops this thread
    // before that member goes away.
    TrainingThread(juce::Component::SafePointer<MyVoiceDialog> dialog, std::shared_ptr<const training::VoiceKit> kit,
                   std::vector<training::UserTake> takes, std::string userName, double version,
                   std::atomic<double>& progress)
        : juce::Thread("My Voice Training"), owner(dialog), voiceKit(std::move(kit)), userTakes(std::move(takes)),
          name(std::move(userName)), modelVersion(version), sharedProgress(progress)
    {
    }

    // Set from the message thread (cancel button, Escape, destructor) and polled by the training
    // through the monitor.
    std::atomic<bool> cancel{false};

    void run() override
    {
        // Lowers itself to background priority as soon as it starts, whatever priority it was
        // started with.
        training::lowerThisThreadToBackgroundPriority();
        std::vector<std::uint8_t> package;
        juce::String error;
        bool cancelled = false;
        training::TrainingMonitor monitor;
        monitor.cancel = &cancel;
        // Called on this thread; the dialog's timer reads the value on the message thread.
        monitor.progress = [this](double share) { sharedProgress = share; };
        try
        {
            package = training::trainMyVoiceModel(*voiceKit, userTakes, name, modelVersion, monitor);
        }
        catch (const training::TrainingCancelled&)
        {
            // A cancel is reported with no error text and an empty package.
            cancelled = true;
        }
        catch (const std::exception& e)
        {
            error = utf8(e.what());
        }
        // The result goes back on the message thread. The captured SafePointer is null if the
        // dialog was deleted meanwhile, in which case the result is dropped.
        juce::MessageManager::callAsync(
            [dialog = owner, bytes = std::move(package), error, cancelled]() mutable
            {
                if (dialog != nullptr)
                    dialog->trainingEnded(std::move(bytes), error, cancelled);
            });
    }

private:
    juce::Component::SafePointer<MyVoiceDialog> owner;
    std::shared_ptr<const training::VoiceKit> voiceKit;
    std::vector<training::UserTake> userTakes;
    std::string name;
    double modelVersion;
    std::atomic<double>& sharedProgress;
};

//==============================================================================
MyVoiceDialog::MyVoiceDialog(std::weak_ptr<OstrelAudioService> service, std::weak_ptr<PupackManager> modelLibrary)
    : audioService(std::move(service)), library(std::move(modelLibrary)), waveform(std::make_unique<Waveform>())
{
    // Keyboard focus lets keyPressed handle the single-letter shortcuts.
    setWantsKeyboardFocus(true);
    const auto lib = library.lock();
    // Without a live audio service there is no session, and record and listen do nothing; without
    // a library there are no kits.
    if (const auto audio = audioService.lock())
        session = std::make_unique<MyVoiceSession>(audio->getDeviceManager());
    if (lib != nullptr)
        kits = loadKits(lib->getBundleFolder().getParentDirectory());

    intro.setText(TRANS("MyVoice_Intro"), juce::dontSendNotification);
    intro.setJustificationType(juce::Justification::topLeft);
    characterLabel.setText(TRANS("MyVoice_Character"), juce::dontSendNotification);
    nameLabel.setText(TRANS("MyVoice_YourName"), juce::dontSendNotification);
    // Item IDs are the index plus one, because a ComboBox ID of 0 is not allowed. Each name is
    // asked for in the first two letters of the current translation's language name, lower-cased,
    // or with an empty string when no translation is loaded.
    for (std::size_t k = 0; k < kits.size(); ++k)
        characterBox.addItem(utf8(kits[k]->nameIn(juce::LocalisedStrings::getCurrentMappings() != nullptr
                                                      ? juce::LocalisedStrings::getCurrentMappings()
                                                            ->getLanguageName()
                                                            .substring(0, 2)
                                                            .toLowerCase()
                                                            .toStdString()
                                                      : std::string())),
                             static_cast<int>(k) + 1);
    characterBox.onChange = [this] { chooseCharacter(characterBox.getSelectedItemIndex()); };

    previousButton.setButtonText(TRANS("MyVoice_Previous"));
    nextButton.setButtonText(TRANS("MyVoice_Next"));
    listenButton.setButtonText(TRANS("MyVoice_Listen"));
    recordButton.setButtonText(TRANS("MyVoice_Record"));
    redoButton.setButtonText(TRANS("MyVoice_Redo"));
    trainButton.setButtonText(TRANS("MyVoice_Train"));
    cancelButton.setButtonText(TRANS("MyVoice_Cancel"));
    previousButton.onClick = [this] { goToSentence(sentence - 1); };
    nextButton.onClick = [this] { goToSentence(sentence + 1); };
    listenButton.onClick = [this] { listen(); };
    recordButton.onClick = [this] { recordOrStop(); };
    // Redo shares recordOrStop: it records over the current sentence's take.
    redoButton.onClick = [this] { recordOrStop(); };
    trainButton.onClick = [this] { train(); };
    cancelButton.onClick = [this] { cancelTraining(); };
    messageLabel.setJustificationType(juce::Justification::topLeft);

    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &intro, &characterLabel, &characterBox, &nameLabel, &nameEditor, &sentenceLabel, &previousButton,
             &nextButton, &listenButton, &recordButton, &redoButton, waveform.get(), &levelLabel, &messageLabel,
             &progressLabel, &trainButton, &cancelButton, &progressBar})
        addAndMakeVisible(c);
    // Buttons must not take focus from the dialog, or the shortcut keys would stop reaching
    // keyPressed after a click.
    for (juce::Button* b : {&previousButton, &nextButton, &listenButton, &recordButton, &redoButton, &trainButton,
                            &cancelButton})
        b->setWantsKeyboardFocus(false);

    setSize(640, 520);
    // The synchronous notification runs chooseCharacter(0) now, so takes and sentence are set
    // before the first refresh.
    if (!kits.empty())
        characterBox.setSelectedItemIndex(0, juce::sendNotificationSync);
    refresh();
    startTimerHz(20);
}

MyVoiceDialog::~MyVoiceDialog()
{
    // The timer stops first, so that no callback runs on a half-destroyed dialog.
    stopTimer();
    if (trainingThread != nullptr)
    {
        trainingThread->cancel = true;
        // Waits without limit for run to return. Its posted result then finds the SafePointer null
        // and is dropped.
        trainingThread->stopThread(-1);
    }
    if (session != nullptr)
        session->stop();
    // Last, so the voice input is given back its mute state even if this dialog muted it for
    // playback.
    restoreMute();
}

void MyVoiceDialog::show(std::weak_ptr<OstrelAudioService> audioService, std::weak_ptr<PupackManager> library)
{
    // Only one dialog at a time: a second request brings the existing window to the front.
    if (openWindow != nullptr)
    {
        openWindow->toFront(true);
        return;
    }
    class Window : public juce::DocumentWindow
    {
    public:
        Window() : juce::DocumentWindow(TRANS("MyVoice_Title"), juce::Colour(0xff2a2e35), closeButton) {}
        // The window deletes itself and, since it owns its content, the dialog with it, which
        // clears openWindow.
        void closeButtonPressed() override { delete this; }
    };
    auto* window = new Window();
    window->setUsingNativeTitleBar(true);
    window->setContentOwned(new MyVoiceDialog(std::move(audioService), std::move(library)), true);
    // The window has taken its size from the 640 by 520 content, and is centred at that size.
    window->centreWithSize(window->getWidth(), window->getHeight());
    window->setVisible(true);
    window->getContentComponent()->grabKeyboardFocus();
    openWindow = window;
}

void MyVoiceDialog::closeOpenDialog()
{
    // Deleting a null pointer does nothing, so this is harmless when no dialog is open.
    delete openWindow.getComponent();
}

MyVoiceDialog* MyVoiceDialog::getOpenDialog()
{
    // Null when no window is open or its content is not a MyVoiceDialog.
    return openWindow != nullptr ? dynamic_cast<MyVoiceDialog*>(openWindow->getContentComponent()) : nullptr;
}

void MyVoiceDialog::resized()
{
    // Rows are cut from the top in order: intro, character and name, sentence navigation, the
    // three take buttons, waveform, level, message, progress text, then the training row. Whatever
    // is left at the bottom stays empty.
    auto area = getLocalBounds().reduced(16);
    intro.setBounds(area.removeFromTop(44));
    area.removeFromTop(6);
    auto row = area.removeFromTop(26);
    characterLabel.setBounds(row.removeFromLeft(100));
    characterBox.setBounds(row.removeFromLeft(180));
    row.removeFromLeft(16);
    nameLabel.setBounds(row.removeFromLeft(150));
    nameEditor.setBounds(row);
    area.removeFromTop(12);
    row = area.removeFromTop(28);
    previousButton.setBounds(row.removeFromLeft(100));
    nextButton.setBounds(row.removeFromRight(100));
    sentenceLabel.setBounds(row);
    sentenceLabel.setJustificationType(juce::Justification::centred);
    area.removeFromTop(10);
    row = area.removeFromTop(32);
    // Listen and record each get a third of the row; redo takes the rest, so any rounding
    // remainder goes to it.
    const int third = row.getWidth() / 3;
    listenButton.setBounds(row.removeFromLeft(third).reduced(4, 0));
    recordButton.setBounds(row.removeFromLeft(third).reduced(4, 0));
    redoButton.setBounds(row.reduced(4, 0));
    area.removeFromTop(10);
    waveform->setBounds(area.removeFromTop(120));
    levelLabel.setBounds(area.removeFromTop(22));
    messageLabel.setBounds(area.removeFromTop(48));
    progressLabel.setBounds(area.removeFromTop(40));
    area.removeFromTop(6);
    row = area.removeFromTop(30);
    trainButton.setBounds(row.removeFromLeft(120));
    row.removeFromLeft(8);
    cancelButton.setBounds(row.removeFromRight(150));
    row.removeFromRight(8);
    progressBar.setBounds(row);
}

void MyVoiceDialog::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff2a2e35));
}

bool MyVoiceDialog::keyPressed(const juce::KeyPress& key)
{
    // While the name is being typed, every key except Escape goes to the editor, so letters are
    // not taken as shortcuts.
    if (nameEditor.hasKeyboardFocus(true) && key != juce::KeyPress::escapeKey)
        return false;
    // Compared in lower case, so shortcuts work with Shift or Caps Lock as well.
    const auto c = juce::CharacterFunctions::toLowerCase(key.getTextCharacter());
    if (c == 'l')
        listen();
    else if (c == 'r')
        recordOrStop();
    else if (c == 'n')
        goToSentence(sentence + 1);
    else if (c == 'p')
        goToSentence(sentence - 1);
    else if (c == 't')
        train();
    else if (key == juce::KeyPress::escapeKey)
    {
        // Escape cancels training first; only when nothing is training does it close the window,
        // and then only if this dialog is the one in it.
        if (isTraining())
            cancelTraining();
        else if (openWindow != nullptr && openWindow->getContentComponent() == this)
            delete openWindow.getComponent();
        return true;
    }
    else
        return false;
    return true;
}

bool MyVoiceDialog::selectCharacter(const juce::String& character)
{
    for (std::size_t k = 0; k < kits.size(); ++k)
        if (utf8(kits[k]->character) == character)
        {
            characterBox.setSelectedItemIndex(static_cast<int>(k), juce::sendNotificationSync);
            return takes != nullptr;
        }
    return false;
}

void MyVoiceDialog::chooseCharacter(int index)
{
    // Ignored while training, so the takes the thread was started from stay in place.
    if (index < 0 || index >= static_cast<int>(kits.size()) || isTraining())
        return;
    if (session != nullptr)
        session->stop();
    const auto lib = library.lock();
    if (lib == nullptr)
        return;
    // Replaces the previous character's takes; the folder is derived from the library bundle
    // folder's parent.
    takes = std::make_unique<MyVoiceTakes>(lib->getBundleFolder().getParentDirectory(),
                                           kits[static_cast<std::size_t>(index)]);
    // Where the user stopped last time.
    sentence = std::min(takes->firstSentenceWithoutTake(), takes->countSentences() - 1);
    showMessage({}, false);
    refresh();
}

void MyVoiceDialog::goToSentence(int index)
{
    // Out-of-range indexes are ignored, which makes Previous at the first sentence and Next at the
    // last do nothing; no moves are allowed during a recording.
    if (takes == nullptr || index < 0 || index >= takes->countSentences() || (session != nullptr && session->isRecording()))
        return;
    sentence = index;
    showMessage({}, false);
    refresh();
}

void MyVoiceDialog::listen()
{
    if (takes == nullptr || session == nullptr || session->isRecording())
        return;
    // Plays the kit's reference recording of the current sentence, not the user's take.
    const auto& recording = takes->getKit().sentences[static_cast<std::size_t>(sentence)].recording;
    if (!session->play(recording->samples, recording->sampleRate))
    {
        showMessage(TRANS("MyVoice_Msg_NoDevice"), true);
        return;
    }
    // The voice input is muted while the character speaks, so that the speakers are not heard.
    if (const auto audio = audioService.lock(); audio != nullptr && !mutedForListening)
    {
        wasMuted = audio->isMuted();
        audio->setMuted(true);
        mutedForListening = true;
    }
    showMessage(TRANS("MyVoice_Listening"), false);
    refresh();
}

void MyVoiceDialog::restoreMute()
{
    if (!mutedForListening)
        return;
    // The flag is cleared before unmuting, so the state is restored at most once per listen.
    mutedForListening = false;
    if (const auto audio = audioService.lock())
        audio->setMuted(wasMuted);
}

void MyVoiceDialog::recordOrStop()
{
    if (takes == nullptr || session == nullptr)
        return;
    // A second press while recording stops and keeps the take.
    if (session->isRecording())
    {
        session->stop();
        finishRecording();
        return;
    }
    if (session->isPlaying())
        session->stop();
    // Playback is stopped and the mute it forced is undone before recording, so the voice input is
    // not left muted by the listen.
    restoreMute();
    const auto audio = audioService.lock();
    // -1 when the audio service is gone, which leads to the no-voice-input message below.
    const int voice = audio != nullptr ? audio->getRouting().voice : -1;
    if (session->getDeviceRate() <= 0.0)
    {
        showMessage(TRANS("MyVoice_Msg_NoDevice"), true);
        return;
    }
    if (voice < 0 || !session->startRecording(voice))
    {
        showMessage(TRANS("MyVoice_Msg_NoVoiceInput"), true);
        return;
    }
    // Lets the timer finish the take if the session ends the recording by itself.
    awaitingTake = true;
    showMessage(TRANS("MyVoice_Recording"), false);
    refresh();
}

void MyVoiceDialog::finishRecording()
{
    awaitingTake = false;
    const double rate = session->getRecordingRate();
    std::vector<double> samples = session->takeRecording();
    // An empty recording is dropped quietly, with no message.
    if (samples.empty())
    {
        refresh();
        return;
    }
    // The takes set may refuse the recording; its message then shows as a problem.
    const auto outcome = takes->store(sentence, training::Recording{rate, std::move(samples)});
    if (outcome.stored)
    {
        showMessage(TRANS("MyVoice_TakeStored"), false);
        waveform->setTake(takes->getTake(sentence));
        // On to the next sentence without a take, as the user goes through them.
        if (sentence + 1 < takes->countSentences() && !takes->hasTake(sentence + 1))
            sentence += 1;
    }
    else
        showMessage(outcome.message, true);
    refresh();
}

void MyVoiceDialog::train()
{
    const auto lib = library.lock();
    // Requires the minimum number of takes and no recording or training in progress; otherwise the
    // call does nothing.
    if (takes == nullptr || lib == nullptr || isTraining() ||
        takes->countTakes() < static_cast<int>(training::minimumTakes) || (session != nullptr && session->isRecording()))
        return;
    if (session != nullptr)
        session->stop();
    restoreMute();

    const auto& kit = takes->getKit();
    const auto identifier = utf8(kit.character) + training::myVoiceNarratorIdentifier;
    const auto earlier = lib->findRecord(identifier);
    // One whole version above the installed model of this character: an earlier 2.5 gives 3.0, and
    // none gives 1.0.
    const double version = earlier != nullptr ? std::floor(earlier->version) + 1.0 : 1.0;
    // Both are reset before the thread starts, so the bar does not show the previous run's value.
    sharedProgress = 0.0;
    trainingProgress = 0.0;
    std::shared_ptr<const training::VoiceKit> kitCopy;
    // Finds the shared pointer to the same kit object, so the thread shares ownership of the kit
    // it trains on.
    for (const auto& k : kits)
        if (k.get() == &kit)
            kitCopy = k;
    trainingThread = std::make_unique<TrainingThread>(juce::Component::SafePointer<MyVoiceDialog>(this), kitCopy,
                                                      takes->getTakes(), nameEditor.getText().trim().toStdString(),
                                                      version, sharedProgress);
    // At the normal priority: the audio runs at a real-time one above it, and a lower one would let
    // any other busy program starve the training.
    trainingThread->startThread(juce::Thread::Priority::normal);
    showMessage(TRANS("MyVoice_Training"), false);
    refresh();
}

void MyVoiceDialog::cancelTraining()
{
    if (trainingThread != nullptr)
        trainingThread->cancel = true;
}

void MyVoiceDialog::trainingEnded(std::vector<std::uint8_t> package, juce::String error, bool cancelled)
{
    if (trainingThread != nullptr)
        trainingThread->stopThread(-1);
    trainingThread.reset();
    trainingProgress = 0.0;
    if (cancelled)
    {
        showMessage(TRANS("MyVoice_Cancelled"), false);
        refresh();
        return;
    }
    if (error.isNotEmpty() || package.empty())
    {
        // %1 is replaced by the error text, which is empty when training returned an empty package
        // without an exception.
        showMessage(TRANS("MyVoice_Msg_TrainingFailed").replace("%1", error), true);
        refresh();
        return;
    }

    // Installed through the library like any package the user adds: the file goes into AppendData
    // and replaces the user's earlier model of this character, whose identifier it shares.
    const auto lib = library.lock();
    const auto& kit = takes->getKit();
    const auto identifier = utf8(kit.character) + training::myVoiceNarratorIdentifier;
    // Written beside the takes folder as the lower-cased character plus "_my_voice.ppc", then
    // handed to the library.
    const auto file = takes->getFolder().getParentDirectory().getChildFile(
        utf8(kit.character).toLowerCase() + "_my_voice.ppc");
    bool installed = false;
    if (lib != nullptr && writeFileAtomically(file, package.data(), package.size()).wasOk())
    {
        installed = lib->install(file) == PupackManager::InstallResult::installed;
        // The written file is deleted whether or not the install succeeded.
        file.deleteFile();
    }
    if (!installed)
    {
        showMessage(TRANS("MyVoice_Msg_CannotInstall"), true);
        refresh();
        return;
    }
    if (auto* viewModel = lib->getSelectorViewModel())
    {
        // The new model goes into slot A and that slot is selected, so it is heard straight away.
        viewModel->setSlot(PupackSelectorViewModel::slotA, identifier);
        viewModel->selectSlot(PupackSelectorViewModel::slotA);
    }
    if (const auto audio = audioService.lock())
        audio->setConversionBypassed(false);
    const auto record = lib->findRecord(identifier);
    showMessage(TRANS("MyVoice_Trained").replace("%1", record != nullptr ? record->identifier : identifier), false);
    refresh();
}

void MyVoiceDialog::timerCallback()
{
    if (session != nullptr)
    {
        // Undoes the playback mute as soon as the session stops playing.
        if (mutedForListening && !session->isPlaying())
            restoreMute();
        // A recording that ended itself (a second of silence after speech).
        if (awaitingTake && !session->isRecording())
            finishRecording();
        // Live level from the session while recording or playing; at other times refresh shows the
        // stored take's peak.
        if (session->isRecording() || session->isPlaying())
            levelLabel.setText(TRANS("MyVoice_Level").replace("%1", juce::String(session->getLevel(), 1)),
                               juce::dontSendNotification);
    }
    if (isTraining())
        trainingProgress = sharedProgress.load();
}

void MyVoiceDialog::showMessage(const juce::String& text, bool problem)
{
    messageLabel.setText(text, juce::dontSendNotification);
    // Problems show in a light red; other messages show in white.
    messageLabel.setColour(juce::Label::textColourId, problem ? juce::Colour(0xffff8a7a) : juce::Colours::white);
}

void MyVoiceDialog::refresh()
{
    const bool haveTakes = takes != nullptr;
    const bool recording = session != nullptr && session->isRecording();
    const bool training = isTraining();
    const int count = haveTakes ? takes->countTakes() : 0;
    const int total = haveTakes ? takes->countSentences() : 0;
    sentenceLabel.setText(TRANS("MyVoice_Sentence").replace("%1", juce::String(sentence + 1)).replace("%2", juce::String(total)),
                          juce::dontSendNotification);
    progressLabel.setText(TRANS("MyVoice_Progress")
                              .replace("%1", juce::String(count))
                              .replace("%2", juce::String(total))
                              .replace("%3", juce::String(static_cast<int>(training::minimumTakes))),
                          juce::dontSendNotification);
    recordButton.setButtonText(TRANS(recording ? "MyVoice_Stop" : "MyVoice_Record"));
    const bool hasTake = haveTakes && takes->hasTake(sentence);
    // The waveform is left alone during a recording and shows the stored take otherwise.
    if (!recording)
        waveform->setTake(hasTake ? takes->getTake(sentence) : nullptr);
    if (!recording && hasTake)
    {
        double peak = 0.0;
        for (const double s : takes->getTake(sentence)->samples)
            peak = std::max(peak, std::abs(s));
        // Peak in decibels of full scale: a peak of 0.5 shows -6.0, and the 1e-9 floor turns
        // silence into -180 rather than negative infinity.
        levelLabel.setText(TRANS("MyVoice_Level").replace("%1", juce::String(20.0 * std::log10(peak + 1e-9), 1)),
                           juce::dontSendNotification);
    }
    else if (!recording)
        levelLabel.setText({}, juce::dontSendNotification);

    characterBox.setEnabled(!training && !recording);
    nameEditor.setEnabled(!training);
    previousButton.setEnabled(haveTakes && !training && !recording && sentence > 0);
    nextButton.setEnabled(haveTakes && !training && !recording && sentence + 1 < total);
    listenButton.setEnabled(haveTakes && !training && !recording);
    // Record is enabled only for a sentence without a take, or during a recording to act as Stop;
    // a sentence that has a take is recorded again through Redo.
    recordButton.setEnabled(haveTakes && !training && (!hasTake || recording));
    redoButton.setEnabled(haveTakes && !training && hasTake && !recording);
    trainButton.setEnabled(haveTakes && !training && !recording && count >= static_cast<int>(training::minimumTakes));
    cancelButton.setEnabled(training);
    progressBar.setVisible(training);
}

} // namespace tessel
