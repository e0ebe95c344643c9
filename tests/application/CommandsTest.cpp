/*
 * Drives the main window's command target through the shared window fixture. Each test opens the
 * window and fires commands, either directly by id or as key presses through the command manager's
 * key mappings. It then checks the audio service, the screen, files written under the settings
 * folder or the menu model. Key presses invoke their command asynchronously, so each one is
 * followed by a run of the message loop before its effect is read, and some commands need further
 * time for audio or dialogs to settle. The last two tests cover a target with no objects behind it
 * and a window opened without any audio device.
 */
#include "MainWindowOnJack.h"

#include "app/CommandIds.h"
#include "app/OstrelCommandTarget.h"
#include "app/OstrelMenuBarModel.h"
#include "audio/OstrelAudioService.h"
#include "library/PupackManager.h"
#include "library/PupackSelectorViewModel.h"
#include "processors/MuteProcessor.h"
#include "remote/OstrelOSCReciever.h"
#include "remote/OstrelOSCRecieverEditor.h"
#include "ui/AboutDialog.h"
#include "ui/ApplicationSettingsUI.h"
#include "ui/AudioRecorderEditor.h"
#include "ui/MyVoiceDialog.h"
#include "ui/OSSCreditsDialog.h"
#include "ui/OstrelUI.h"

namespace tessel::test
{
namespace
{
using Commands = MainWindowOnJack;

// Reads the first parameter of the service's bgm mute processor while holding the service's graph
// lock. The tests below expect 1.0 while the voice is muted and 0.0 otherwise.
float bgmMute(OstrelAudioService& service)
{
    const juce::ScopedLock sl(service.getGraphLock());
    return service.getBgmMute()->getParameters()[0]->getValue();
}

// Asks the first target the manager finds for the id to fill in the info. A target for the id has
// to exist, because the returned pointer is used without a check.
juce::ApplicationCommandInfo infoOf(juce::ApplicationCommandManager& manager, int commandId)
{
    juce::ApplicationCommandInfo info(commandId);
    manager.getFirstCommandTarget(commandId)->getCommandInfo(commandId, info);
    return info;
}

// Counts top-level desktop components that are alert windows with the given name. The dialog test
// uses this to see that a repeated command does not stack a second dialog.
int alertWindowsTitled(const juce::String& title)
{
    int count = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Desktop::getInstance().getComponent(i)))
            count += alert->getName() == title ? 1 : 0;
    return count;
}
} // namespace

TEST_F(Commands, EveryCommandHasItsNameAndKey)
{
    openWindow();
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const struct
    {
        int id;
        const char* name;
        // A default-constructed KeyPress is invalid and marks a command that must have no key.
        juce::KeyPress key;
    } cases[] = {
        {1, "Select Model Order 1", juce::KeyPress('1', ctrl, 0)},
        {5, "Select Model Order 5", juce::KeyPress('5', ctrl, 0)},
        {9, "Select Model Order 9", juce::KeyPress('9', ctrl, 0)},
        {10, "Change Bypass On", juce::KeyPress('0', ctrl, 0)},
        {11, "Change Mute On", {}},
        {12, "Change Mute Off", {}},
        {13, "Change Mute On/Off", juce::KeyPress(juce::KeyPress::spaceKey)},
        {14, "Start/Stop Recording", juce::KeyPress('r', ctrl, 0)},
        {15, "Show/Hide Settings UI", juce::KeyPress(',', ctrl, 0)}, // the command key is Ctrl here
        {16, "About Tavilo...", {}},
        {17, "Acknowledgements...", {}},
        {18, "User Guide", {}},
        {22, "Guidelines for using Characters", {}},
        {23, "Check Update...", {}},
        {24, "Quit Tavilo", juce::KeyPress('q', ctrl, 0)},
        {25, "Soft Reset", {}},
        {26, "Hard Reset", {}},
        {27, "Start Audio Logging", {}},
        {28, "Open Log Folder...", {}},
        {29, "Change Monitor On", {}},
        {30, "Change Monitor Off", {}},
        {31, "Change Monitor On/Off", juce::KeyPress('m', ctrl, 0)},
        {32, "Make a Model of Your Voice...", juce::KeyPress('y', ctrl, 0)},
    };

    juce::Array<juce::CommandID> all;
    component().getCommandTarget()->getAllCommands(all);
    // The ids run contiguously from 1 to 32 in this order, and the table above checks a sample of
    // them.
    ASSERT_EQ(all.size(), 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(all[i], i + 1);

    auto& keys = *commandManager->getKeyMappings();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        const auto info = infoOf(*commandManager, c.id);
        EXPECT_EQ(info.shortName, c.name);
        EXPECT_TRUE(info.description.isEmpty());
        EXPECT_TRUE(info.categoryName.isEmpty());
        // A command with a key must be found from that key and hold no second key, while a command
        // without a key must hold none.
        if (c.key.isValid())
        {
            EXPECT_EQ(keys.findCommandForKeyPress(c.key), c.id);
            EXPECT_EQ(keys.getKeyPressesAssignedToCommand(c.id).size(), 1);
        }
        else
        {
            EXPECT_TRUE(keys.getKeyPressesAssignedToCommand(c.id).isEmpty());
        }
    }
}

TEST_F(Commands, ModelGroupCommandSelectsTheFirstModelOfItsGroupAndEndsTheBypass)
{
    openWindow("en", 3); // the four built-in characters and three more: seven groups
    auto& vm = viewModel();
    ASSERT_EQ(vm.getGroups().size(), 7u);
    const auto slot = vm.getSelectedSlot();
    const auto before = vm.getSlotIdentifier(slot);

    invoke(CommandIds::changeBypassOn);
    EXPECT_TRUE(service().isConversionBypassed());

    invoke(CommandIds::selectModelOrder(8)); // no eighth group: nothing happens
    EXPECT_EQ(vm.getSlotIdentifier(slot), before);
    EXPECT_TRUE(service().isConversionBypassed());

    // Ctrl+7 as the keyboard delivers it.
    ASSERT_TRUE(commandManager->getKeyMappings()->keyPressed(
        juce::KeyPress('7', juce::ModifierKeys::ctrlModifier, 0), &component()));
    // The key press invokes the command asynchronously, so the loop runs long enough for the
    // command to finish and the model to become available.
    testing_support::runMessageLoop(300);
    // Ctrl+7 selects group order 7, which is index 6, and within that group its first member.
    const auto seventh = vm.getGroups()[6].members.front()->getIdentifier();
    EXPECT_EQ(vm.getSlotIdentifier(slot), seventh);
    // Only the identifier in the already selected slot changes; the selection stays on that slot.
    EXPECT_EQ(vm.getSelectedSlot(), slot);
    EXPECT_FALSE(service().isConversionBypassed());
    EXPECT_NE(service().getModel(), nullptr);

    invoke(CommandIds::selectModelOrder(1));
    EXPECT_EQ(vm.getSlotIdentifier(slot), vm.getGroups()[0].members.front()->getIdentifier());
}

TEST_F(Commands, MuteCommandsSetAndToggleVoiceAndAuxMutes)
{
    openWindow();
    invoke(CommandIds::changeMuteOn);
    invoke(CommandIds::changeMuteOn); // no toggle: still on
    EXPECT_TRUE(service().isMuted());
    // The bgm mute follows the voice mute in both directions.
    EXPECT_EQ(bgmMute(service()), 1.0f);

    invoke(CommandIds::changeMuteOff);
    EXPECT_FALSE(service().isMuted());
    EXPECT_EQ(bgmMute(service()), 0.0f);

    // Space twice: on, then back off.
    auto& keys = *commandManager->getKeyMappings();
    // Space is bound to the toggle command, so two presses return to the starting state and also
    // leave the bgm mute at 0.
    ASSERT_TRUE(keys.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey), &component()));
    testing_support::runMessageLoop(100);
    EXPECT_TRUE(service().isMuted());
    ASSERT_TRUE(keys.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey), &component()));
    testing_support::runMessageLoop(100);
    EXPECT_FALSE(service().isMuted());
    EXPECT_EQ(bgmMute(service()), 0.0f);
}

TEST_F(Commands, MonitorCommandsSwitchOnlyTheMonitorAndTheScreenFollows)
{
    openWindow();
    invoke(CommandIds::changeMonitorOff);
    invoke(CommandIds::changeMonitorOff); // no toggle: still off
    EXPECT_FALSE(service().isMonitoring());
    EXPECT_FALSE(service().isMuted()) << "mute keeps its own meaning";
    // The screen's toggle is read only after the loop has run, since it updates after the state
    // changes.
    testing_support::runMessageLoop(100);
    EXPECT_FALSE(screen().getOutputPanel().monitor.getToggleState());

    invoke(CommandIds::changeMonitorOn);
    EXPECT_TRUE(service().isMonitoring());

    // Ctrl+M twice: off, then back on.
    auto& keys = *commandManager->getKeyMappings();
    const juce::KeyPress ctrlM('m', juce::ModifierKeys::ctrlModifier, 0);
    ASSERT_TRUE(keys.keyPressed(ctrlM, &component()));
    testing_support::runMessageLoop(100);
    EXPECT_FALSE(service().isMonitoring());
    ASSERT_TRUE(keys.keyPressed(ctrlM, &component()));
    testing_support::runMessageLoop(100);
    EXPECT_TRUE(service().isMonitoring());
    EXPECT_TRUE(screen().getOutputPanel().monitor.getToggleState());

    // The screen's button switches it too.
    screen().getOutputPanel().monitor.triggerClick();
    testing_support::runMessageLoop(100);
    EXPECT_FALSE(service().isMonitoring());
}

TEST_F(Commands, RecordingCommandWritesAFileAndShowsTheMessage)
{
    openWindow();
    // The folder is named before recording starts, and the check at the end expects exactly one
    // WAV file in it.
    const auto folder = settings->getFolder().getChildFile("recordings");
    invoke(CommandIds::startStopRecording);
    EXPECT_TRUE(service().isRecording());
    testing_support::runMessageLoop(200);
    EXPECT_EQ(screen().getMessageOverlay().label.getText(), "Recording now.");

    // A buffer of 4410 samples at 0.25 gives the recording something other than silence while it
    // runs for about 700 ms.
    client->startPlaying({std::vector<float>(4410, 0.25f)});
    testing_support::runMessageLoop(700);
    invoke(CommandIds::startStopRecording);
    client->stopPlaying();
    EXPECT_FALSE(service().isRecording());
    testing_support::runMessageLoop(200);
    EXPECT_FALSE(screen().getMessageOverlay().isVisible());

    const auto files = folder.findChildFiles(juce::File::findFiles, false, "*.wav");
    ASSERT_EQ(files.size(), 1);
    // At 16-bit stereo a frame takes 4 bytes, so at 44100 frames a second a quarter second is
    // 44100 * 4 / 4 = 44100 bytes, which the file, header included, must exceed.
    EXPECT_GT(files[0].getSize(), 44100 * 4 / 4) << "at least a quarter of a second of 16-bit stereo";
}

TEST_F(Commands, SettingsCommandShowsTheOverlayAndClosingItSaves)
{
    openWindow();
    invoke(CommandIds::showHideSettingsUI);
    auto* overlay = screen().getSettingsOverlay();
    ASSERT_NE(dynamic_cast<ApplicationSettingsUI*>(overlay), nullptr);
    EXPECT_TRUE(overlay->isShowing());
    // Exactly two extra panels, the recorder's first and the OSC receiver's second, are expected
    // with the overlay open.
    ASSERT_EQ(screen().getExtraSettingsPanels().size(), 2u);
    EXPECT_NE(dynamic_cast<AudioRecorderEditor*>(screen().getExtraSettingsPanels()[0].get()), nullptr)
        << "the recorder's panel comes first";
    auto* oscPanel = dynamic_cast<OstrelOSCRecieverEditor*>(screen().getExtraSettingsPanels()[1].get());
    ASSERT_NE(oscPanel, nullptr);
    EXPECT_EQ(oscPanel->getParentComponent(), overlay);

    // A change kept in memory reaches the file when the overlay closes.
    component().getOSCReceiver()->setPort(9123);
    invoke(CommandIds::showHideSettingsUI);
    EXPECT_EQ(screen().getSettingsOverlay(), nullptr);
    // The panel is detached, not destroyed, so the pointer taken above still refers to it.
    EXPECT_EQ(oscPanel->getParentComponent(), nullptr) << "the screen keeps the panel";
    // Reloading reads the file from disk again, so the value below reflects what was saved.
    settings->getFile().reload();
    // The OSC setup is stored as XML under its key, with the port in the PortNumber attribute.
    const auto stored = juce::parseXML(settings->getFile().getValue(PropertiesFileManager::oscSetupKey));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getIntAttribute("PortNumber"), 9123);

    // Ctrl+comma opens it again and Ctrl+comma closes it.
    auto& keys = *commandManager->getKeyMappings();
    ASSERT_TRUE(keys.keyPressed(juce::KeyPress(',', juce::ModifierKeys::ctrlModifier, 0), &component()));
    testing_support::runMessageLoop(100);
    EXPECT_NE(screen().getSettingsOverlay(), nullptr);
    ASSERT_TRUE(keys.keyPressed(juce::KeyPress(',', juce::ModifierKeys::ctrlModifier, 0), &component()));
    testing_support::runMessageLoop(100);
    EXPECT_EQ(screen().getSettingsOverlay(), nullptr);
}

TEST_F(Commands, AudioLoggingCommandIsNamedAndTickedAfterItsState)
{
    openWindow();
    auto* menus = component().getMenuBarModel();
    // MenuItemIterator has to be advanced before an item can be read, so four calls to next() land
    // on the fourth item of the Tool menu, the audio logging entry. The menu is fetched anew on
    // each call, so it shows the current state.
    const auto toolsItem = [&]
    {
        const auto menu = menus->getMenuForIndex(1, "Tool");
        juce::PopupMenu::MenuItemIterator items(menu);
        for (int i = 0; i < 4; ++i)
            items.next();
        return items.getItem();
    };

    auto info = infoOf(*commandManager, CommandIds::startStopAudioLogging);
    EXPECT_EQ(info.shortName, "Start Audio Logging");
    // Before logging starts, the command reads as a start command and is neither ticked nor
    // disabled.
    EXPECT_EQ(info.flags & juce::ApplicationCommandInfo::isTicked, 0);
    EXPECT_EQ(info.flags & juce::ApplicationCommandInfo::isDisabled, 0);

    invoke(CommandIds::startStopAudioLogging);
    EXPECT_TRUE(service().isAudioLogging());
    info = infoOf(*commandManager, CommandIds::startStopAudioLogging);
    EXPECT_EQ(info.shortName, "Stop Audio Logging");
    EXPECT_NE(info.flags & juce::ApplicationCommandInfo::isTicked, 0);
    // The menu item shows the same name and tick as the command info.
    EXPECT_EQ(toolsItem().text, "Stop Audio Logging");
    EXPECT_TRUE(toolsItem().isTicked);

    // This gives logging time to run before it is stopped; afterwards one input file and one
    // output file are expected in the AudioLog folder.
    testing_support::runMessageLoop(300);
    invoke(CommandIds::startStopAudioLogging);
    EXPECT_FALSE(service().isAudioLogging());
    EXPECT_EQ(toolsItem().text, "Start Audio Logging");
    EXPECT_FALSE(toolsItem().isTicked);

    const auto logs = settings->getFolder().getChildFile("AudioLog");
    EXPECT_EQ(logs.findChildFiles(juce::File::findFiles, false, "Tavilo_Input_*").size(), 1);
    EXPECT_EQ(logs.findChildFiles(juce::File::findFiles, false, "Tavilo_Output_*").size(), 1);
}

TEST_F(Commands, ResetCommandsRebuildTheChainAndKeepTheDevice)
{
    openWindow();
    invoke(CommandIds::changeMuteOn);
    // Only the address is kept, to compare with the processor that exists after the reset.
    const auto* muteBefore = service().getVoiceMute();

    invoke(CommandIds::restartAudioProcessor);
    // The test waits for the soft reset before checking, and the hard reset below gets a longer
    // wait.
    testing_support::runMessageLoop(1500);
    EXPECT_NE(service().getVoiceMute(), muteBefore) << "a soft reset builds new processors";
    EXPECT_TRUE(service().isMuted()) << "the stored values survive";

    invoke(CommandIds::restartAudioDevice);
    testing_support::runMessageLoop(3000);
    ASSERT_NE(service().getDeviceManager().getCurrentAudioDevice(), nullptr);
    // The device reopened by the hard reset must be the test client's own device.
    EXPECT_EQ(service().getDeviceManager().getCurrentAudioDevice()->getName(), juce::String(client->getName()));
    EXPECT_TRUE(service().isMuted());
}

TEST_F(Commands, DesktopCommandsOpenPagesTheSettingsFileAndOneDialogEach)
{
    openWindow();
    juce::StringArray opened;
    juce::File revealed;
    int quits = 0, updateChecks = 0;
    // Starts from the standard actions and replaces the four that reach outside the test with
    // recorders, so nothing is opened or quit for real.
    auto actions = OstrelCommandTarget::SystemActions::standard();
    actions.openInBrowser = [&](const juce::URL& url) { opened.add(url.toString(false)); };
    actions.revealFile = [&](const juce::File& file) { revealed = file; };
    actions.quit = [&] { ++quits; };
    actions.checkForUpdate = [&] { ++updateChecks; };
    component().getCommandTarget()->setSystemActions(actions);

    // This relies on the link ids being contiguous from the user guide to the character
    // guidelines; five pages are expected in that order.
    for (int id = CommandIds::linkUserGuide; id <= CommandIds::linkGuidelineUsingCharacters; ++id)
        invoke(id);
    EXPECT_EQ(opened, juce::StringArray({"https://tavilo.org/guide/", "https://tavilo.org/ostrel/",
                                         "https://tavilo.org/eula/", "https://tavilo.org/privacy/",
                                         "https://tavilo.org/characters/"}));

    invoke(CommandIds::openPropertyDirectory);
    EXPECT_EQ(revealed, settings->getFile().getFile());
    invoke(CommandIds::exitApp);
    EXPECT_EQ(quits, 1);
    invoke(CommandIds::checkUpdate);
    EXPECT_EQ(updateChecks, 1);

    // The dialogs run modally: the second request comes while the first dialog is open.
    const struct
    {
        int id;
        const char* title;
        std::function<juce::Component*()> openDialog;
    } dialogs[] = {{CommandIds::aboutApp, "About Tavilo", [] { return AboutDialog::getOpenDialog(); }},
                   {CommandIds::acknowledgements, "Acknowledgements", [] { return OSSCreditsDialog::getOpenDialog(); }}};
    for (const auto& dialog : dialogs)
    {
        SCOPED_TRACE(dialog.title);
        // Starts at -1 so that a timer that never fired is told apart from a count of zero
        // dialogs.
        int shown = -1;
        // The timer fires inside the modal loop of the blocking invocation below. It repeats the
        // command, counts the dialogs with this title, then closes the open dialog so the blocking
        // call can return.
        juce::Timer::callAfterDelay(300,
                                    [&]
                                    {
                                        commandManager->invokeDirectly(dialog.id, false);
                                        shown = alertWindowsTitled(dialog.title);
                                        if (auto* open = dialog.openDialog())
                                            open->exitModalState(0);
                                    });
        commandManager->invokeDirectly(dialog.id, false); // returns when the dialog closes
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(dialog.openDialog(), nullptr);
    }
    // Cancels any modal component still open, and the loop lets its removal finish before the
    // fixture tears down.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    testing_support::runMessageLoop(200);
}

TEST_F(Commands, CommandsWhoseObjectsAreGoneDoNothing)
{
    // The three empty arguments leave the target without the objects its commands act on.
    OstrelCommandTarget target({}, {}, {});
    auto actions = OstrelCommandTarget::SystemActions::standard();
    actions.openInBrowser = nullptr; // no browser during tests
    actions.quit = nullptr;
    actions.checkForUpdate = nullptr;
    actions.revealFile = nullptr;
    actions.showAbout = nullptr;
    actions.showAcknowledgements = nullptr;
    target.setSystemActions(actions);

    // Ids 0 and 33 are outside the command range and must be refused, while every id from 1 to 32
    // must report handled even with nothing to act on.
    for (int id = 0; id <= 33; ++id)
    {
        SCOPED_TRACE(id);
        juce::ApplicationCommandTarget::InvocationInfo info(id);
        EXPECT_EQ(target.perform(info), id >= 1 && id <= 32);
    }
    EXPECT_EQ(MyVoiceDialog::getOpenDialog(), nullptr) << "no dialog without the audio service and the library";
    juce::ApplicationCommandInfo info(CommandIds::startStopAudioLogging);
    target.getCommandInfo(CommandIds::startStopAudioLogging, info);
    // Without an audio service, the logging command shows as disabled and unticked.
    EXPECT_NE(info.flags & juce::ApplicationCommandInfo::isDisabled, 0);
    EXPECT_EQ(info.flags & juce::ApplicationCommandInfo::isTicked, 0);
}

TEST_F(Commands, WithoutAnyAudioDeviceTheWindowOpensWithTheDeviceMessage)
{
    // The third argument opens the window with no audio device available.
    openWindow("en", 0, false);
    EXPECT_TRUE(window->isShowing());
    EXPECT_EQ(service().getDeviceManager().getCurrentAudioDevice(), nullptr);
    auto& overlay = screen().getMessageOverlay();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.label.getText(), "Please setup Audio Device (Output)");
    EXPECT_EQ(overlay.getOpacity(), 0.5f) << "a missing device blocks the screen";

    // The commands still run.
    invoke(CommandIds::changeMuteOn);
    EXPECT_TRUE(service().isMuted());
}
} // namespace tessel::test
