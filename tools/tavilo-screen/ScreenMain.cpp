// tavilo-screen: shows the main screen on the running audio service.
//
//   tavilo-screen [--language en|ja] [--size WIDTHxHEIGHT] [--settings FILE] [--open-settings]
//                 [--screenshot FILE.png]
//
// The audio service opens the device stored in the settings (the application's own settings file
// unless --settings names another), else the default device; with a JACK server running, that is
// JACK. The model library is the one of the settings folder (its "BundleData" and "AppendData").
// The application's command target runs the commands of the screen's buttons and of the keyboard
// shortcuts: the settings button (and Command+comma) shows and hides the settings over the screen,
// with the recorder and OSC panels, as in the application; --open-settings shows them at start.
// --screenshot renders the window's content into a PNG after two seconds and quits.

#include "BinaryData.h"
#include "app/CommandIds.h"
#include "app/ErrorMessageManager.h"
#include "app/OstrelCommandTarget.h"
#include "app/PropertiesFileManager.h"
#include "audio/OstrelAudioService.h"
#include "library/AudioServicePupackTarget.h"
#include "library/PupackManager.h"
#include "library/PupackSelectorViewModel.h"
#include "remote/OstrelOSCReciever.h"
#include "remote/OstrelOSCRecieverEditor.h"
#include "ui/AudioRecorderEditor.h"
#include "ui/InterfaceImages.h"
#include "ui/LookAndFeel_Ostrel.h"
#include "ui/OstrelUI.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::String argumentAfter(const juce::StringArray& args, const juce::String& option)
{
    const int i = args.indexOf(option);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : juce::String();
}

/** The window's content: the background picture at 87 % over a dark fill, with the screen on top. */
class ScreenHost : public juce::Component, private juce::AsyncUpdater
{
public:
    ScreenHost(tessel::OstrelAudioService& s, tessel::PupackManager& library)
        : service(s), screen(std::make_shared<tessel::OstrelUI>(s, library))
    {
        background = tessel::getInterfaceImage("OstrelPC_GUI_Main_Sample_Bg.png");
        addAndMakeVisible(*screen);

        // The service reports changes from the message thread; the screen catches up on the next loop.
        service.onDeviceChanged = [this] { triggerAsyncUpdate(); };
        service.onGraphRebuilt = [this] { triggerAsyncUpdate(); };
        service.onStateChanged = [this] { triggerAsyncUpdate(); };
    }

    ~ScreenHost() override
    {
        service.onDeviceChanged = nullptr;
        service.onGraphRebuilt = nullptr;
        service.onStateChanged = nullptr;
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xff0b1119));
        g.setOpacity(0.87f);
        g.drawImage(background, getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination);
    }

    void resized() override { screen->setBounds(getLocalBounds()); }

    /** The screen, shared with the command target's weak reference. */
    const std::shared_ptr<tessel::OstrelUI>& getScreen() const noexcept { return screen; }

private:
    void handleAsyncUpdate() override { screen->refresh(); }

    tessel::OstrelAudioService& service;
    std::shared_ptr<tessel::OstrelUI> screen;
    juce::Image background;
};

class ScreenWindow : public juce::DocumentWindow
{
public:
    ScreenWindow(tessel::OstrelAudioService& service, tessel::PupackManager& library, int width, int height)
        : juce::DocumentWindow("Tavilo", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar(true);
        setContentOwned(new ScreenHost(service, library), false);
        setResizable(true, false);
        centreWithSize(width, height);
        setVisible(true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

class ScreenApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "tavilo-screen"; }
    const juce::String getApplicationVersion() override { return TAVILO_VERSION; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override
    {
        const auto args = juce::StringArray::fromTokens(commandLine, true);

        lookAndFeel = std::make_unique<tessel::LookAndFeel_Ostrel>();
        juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());

        const auto language = argumentAfter(args, "--language");
        const bool japanese = language == "ja";
        juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(
            japanese ? juce::String::fromUTF8(BinaryData::ja_tra, BinaryData::ja_traSize)
                     : juce::String::fromUTF8(BinaryData::en_tra, BinaryData::en_traSize),
            true));

        const auto settingsPath = argumentAfter(args, "--settings");
        const auto options = tessel::PropertiesFileManager::createOptions();
        settingsFile = settingsPath.isNotEmpty()
                           ? std::make_unique<juce::PropertiesFile>(
                                 juce::File::getCurrentWorkingDirectory().getChildFile(settingsPath), options)
                           : std::make_unique<juce::PropertiesFile>(options);
        auto& store = *tessel::PropertiesFileManager::getInstance();
        store.setPropertiesFile(settingsFile.get());
        store.loadAll();

        tessel::ErrorMessageManager::getInstance();
        service = std::make_shared<tessel::OstrelAudioService>();
        library =
            std::make_shared<tessel::PupackManager>(store.getSettingsFolder(),
                                                    std::make_unique<tessel::AudioServicePupackTarget>(
                                                        std::weak_ptr<tessel::OstrelAudioService>(service)),
                                                    japanese ? "ja" : "en");
        library->setSelectorViewModel(std::make_unique<tessel::PupackSelectorViewModel>(*library, store));

        int width = 1792, height = 1120;
        const auto size = argumentAfter(args, "--size");
        if (size.containsChar('x'))
        {
            width = juce::jmax(200, size.upToFirstOccurrenceOf("x", false, false).getIntValue());
            height = juce::jmax(200, size.fromFirstOccurrenceOf("x", false, false).getIntValue());
        }

        window = std::make_unique<ScreenWindow>(*service, *library, width, height);
        auto* host = dynamic_cast<ScreenHost*>(window->getContentComponent());
        const auto& screen = host->getScreen();

        // The panels the settings show below their own sections, as the application has them.
        receiver = std::make_unique<tessel::OstrelOSCReciever>();
        screen->getExtraSettingsPanels().push_back(std::make_unique<tessel::AudioRecorderEditor>(*service));
        screen->getExtraSettingsPanels().push_back(
            std::make_unique<tessel::OstrelOSCRecieverEditor>(*receiver));

        commands = std::make_unique<tessel::OstrelCommandTarget>(
            std::weak_ptr<tessel::OstrelAudioService>(service), std::weak_ptr<tessel::PupackManager>(library),
            std::weak_ptr<tessel::OstrelUI>(screen));
        commands->setCommandManager(&commandManager);
        commandManager.registerAllCommandsForTarget(commands.get());
        commandManager.setFirstCommandTarget(commands.get());
        window->addKeyListener(commandManager.getKeyMappings());
        screen->setCommandManager(&commandManager);
        if (args.contains("--open-settings"))
            commandManager.invokeDirectly(tessel::CommandIds::showHideSettingsUI, false);

        screenshotFile = argumentAfter(args, "--screenshot");
        if (screenshotFile.isNotEmpty())
            juce::Timer::callAfterDelay(2000, [this] { writeScreenshot(); });
    }

    void shutdown() override
    {
        window.reset();
        receiver.reset();
        commandManager.setFirstCommandTarget(nullptr);
        commands.reset();
        library.reset();
        service.reset();
        tessel::ErrorMessageManager::deleteInstance();
        auto& store = *tessel::PropertiesFileManager::getInstance();
        store.save();
        store.setPropertiesFile(nullptr);
        tessel::PropertiesFileManager::deleteInstance();
        settingsFile.reset();
        juce::LocalisedStrings::setCurrentMappings(nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        lookAndFeel.reset();
    }

    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted(const juce::String&) override {}

private:
    void writeScreenshot()
    {
        auto* content = window->getContentComponent();
        const auto image = content->createComponentSnapshot(content->getLocalBounds(), true, 1.0f);
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(screenshotFile);
        file.deleteFile();
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat png;
        const bool written = stream.openedOk() && png.writeImageToStream(image, stream);
        std::cout << (written ? "wrote " : "could not write ") << file.getFullPathName() << std::endl;
        setApplicationReturnValue(written ? 0 : 1);
        quit();
    }

    std::unique_ptr<tessel::LookAndFeel_Ostrel> lookAndFeel;
    std::unique_ptr<juce::PropertiesFile> settingsFile;
    std::shared_ptr<tessel::OstrelAudioService> service;
    std::shared_ptr<tessel::PupackManager> library;
    std::unique_ptr<tessel::OstrelCommandTarget> commands;
    std::unique_ptr<tessel::OstrelOSCReciever> receiver;
    juce::ApplicationCommandManager commandManager;
    std::unique_ptr<ScreenWindow> window;
    juce::String screenshotFile;
};
} // namespace

START_JUCE_APPLICATION(ScreenApplication)
