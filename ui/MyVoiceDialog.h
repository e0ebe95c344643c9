#pragma once

#include "library/MyVoiceTakes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace tessel
{

class MyVoiceSession;
class OstrelAudioService;
class PupackManager;

/** "Make a Model of Your Voice...": the user chooses a character, hears each of its sentences
    ("Listen"), says it after it ("Record", "Redo"), and trains a model of their own voice as the
    character from 20 takes or more ("Train"), on a thread of its own with a progress bar and a
    cancel button while the audio keeps running. The model is installed through the library,
    replacing the user's earlier model of that character, and put into slot A with the conversion
    on.

    Keys: L listen, R record or stop, N and P the next and previous sentence, T train, Escape
    cancels training or closes the window. */
class MyVoiceDialog : public juce::Component, private juce::Timer
{
public:
    MyVoiceDialog(std::weak_ptr<OstrelAudioService> audioService, std::weak_ptr<PupackManager> library);
    ~MyVoiceDialog() override;

    /** Opens the dialog in a window of its own, or brings the open one to the front. */
    static void show(std::weak_ptr<OstrelAudioService> audioService, std::weak_ptr<PupackManager> library);
    /** The open dialog, or null. */
    static MyVoiceDialog* getOpenDialog();
    /** Closes the open dialog (cancelling a training): the application's window is going away,
        and with it the audio service and the library the dialog works with. */
    static void closeOpenDialog();

    void resized() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;

    /** Chooses the character by its identifier ("Mira"); false when no kit has it. */
    bool selectCharacter(const juce::String& character);
    /** The takes of the chosen character (null before one is chosen). */
    const MyVoiceTakes* getTakes() const noexcept { return takes.get(); }
    int getSentence() const noexcept { return sentence; }
    /** Whether a take is being recorded (until it is stored or refused). */
    bool isRecordingTake() const noexcept { return awaitingTake; }
    /** The message line: what happened last, or why something was refused. */
    juce::String getMessage() const { return messageLabel.getText(); }

    /** The actions of the buttons and keys. */
    void chooseCharacter(int index);
    void goToSentence(int index);
    void listen();
    void recordOrStop();
    void train();
    void cancelTraining();
    bool isTraining() const noexcept { return trainingThread != nullptr; }

private:
    class Waveform;
    class TrainingThread;

    void timerCallback() override;
    void finishRecording();
    void trainingEnded(std::vector<std::uint8_t> package, juce::String error, bool cancelled);
    void refresh();
    void showMessage(const juce::String& text, bool problem);
    void restoreMute();

    std::weak_ptr<OstrelAudioService> audioService;
    std::weak_ptr<PupackManager> library;
    std::unique_ptr<MyVoiceSession> session;
    std::vector<std::shared_ptr<const training::VoiceKit>> kits;
    std::unique_ptr<MyVoiceTakes> takes;
    int sentence = 0;
    bool mutedForListening = false;
    bool awaitingTake = false; // a recording was started and its take not yet taken
    bool wasMuted = false;
    double trainingProgress = 0.0;
    std::atomic<double> sharedProgress{0.0};
    std::unique_ptr<TrainingThread> trainingThread;

    juce::Label intro, characterLabel, nameLabel, sentenceLabel, levelLabel, messageLabel, progressLabel;
    juce::ComboBox characterBox;
    juce::TextEditor nameEditor;
    juce::TextButton previousButton, nextButton, listenButton, recordButton, redoButton, trainButton, cancelButton;
    std::unique_ptr<Waveform> waveform;
    juce::ProgressBar progressBar{trainingProgress};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MyVoiceDialog)
};

} // namespace tessel
