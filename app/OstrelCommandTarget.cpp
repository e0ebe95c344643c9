/*
 * The command target behind every command 1 to 32. It names each command and gives it a default
 * key, then performs it against the audio service, the model library and the main screen. All
 * three are held as weak references, so a command that arrives after one of them is gone does
 * nothing instead of reaching a destroyed object. Actions that leave the window go through the
 * `systemActions` callbacks: the browser, the file browser, quitting, the update check and the
 * dialogs. `SystemActions::standard()` builds the platform versions, and an empty callback makes
 * its command do nothing. The command manager is used only to have command 27 renamed after it
 * toggles.
 */
#include "app/OstrelCommandTarget.h"

#include "app/PropertiesFileManager.h"
#include "audio/OstrelAudioService.h"
#include "library/PupackManager.h"
#include "library/PupackSelectorViewModel.h"
#include "remote/UpdateChecker.h"
#include "remote/UpdateDialog.h"
#include "ui/AboutDialog.h"
#include "ui/ApplicationSettingsUI.h"
#include "ui/MyVoiceDialog.h"
#include "ui/OSSCreditsDialog.h"
#include "ui/OstrelUI.h"

namespace tessel
{

namespace
{
/** Keys whose translation names commands 16 to 28 (command 27 is named by its state). */
const char* nameKeyOf(juce::CommandID commandID)
{
    // Commands 1 to 15, 27 and 29 to 31 have no key here, because `getCommandInfo` names them with
    // fixed text or by state before it reaches this lookup.
    switch (commandID)
    {
        case CommandIds::aboutApp: return "MENUm_AboutApp";
        case CommandIds::acknowledgements: return "MENUc_Acknowledgements";
        case CommandIds::linkUserGuide: return "Link_UserGuide";
        case CommandIds::linkOstrel: return "Link_Ostrel";
        case CommandIds::linkEULA: return "Link_EULA";
        case CommandIds::linkPrivacyPolicy: return "Link_PrivacyPolicy";
        case CommandIds::linkGuidelineUsingCharacters: return "Link_GuidelineUsingCharacters";
        case CommandIds::checkUpdate: return "MENUm_CheckUpdate";
        case CommandIds::exitApp: return "MENUm_ExitApp";
        case CommandIds::restartAudioProcessor: return "Tool_RestartAudioProcessor";
        case CommandIds::restartAudioDevice: return "Tool_RestartAudioDevice";
        case CommandIds::openPropertyDirectory: return "Tool_OpenPropertyDirectory";
        case CommandIds::makeMyVoiceModel: return "MyVoice_MenuItem";
        default: return nullptr;
    }
}

const char* urlKeyOf(juce::CommandID commandID)
{
    // Only the five link commands, 18 to 22, have an address. The address is the translation of
    // the key, so it comes from the translation table rather than from this code.
    switch (commandID)
    {
        case CommandIds::linkUserGuide: return "URL_UserGuideMacECStore";
        case CommandIds::linkOstrel: return "URL_Ostrel";
        case CommandIds::linkEULA: return "URL_EULA";
        case CommandIds::linkPrivacyPolicy: return "URL_PrivacyPolicy";
        case CommandIds::linkGuidelineUsingCharacters: return "URL_GuidelineUsingCharacters";
        default: return nullptr;
    }
}

} // namespace

// Each callback wraps one platform call or one dialog. The update checker is a local object that
// exists only for the duration of the call.
OstrelCommandTarget::SystemActions OstrelCommandTarget::SystemActions::standard()
{
    SystemActions actions;
    actions.openInBrowser = [](const juce::URL& address) { address.launchInDefaultBrowser(); };
    actions.revealFile = [](const juce::File& file) { file.revealToUser(); };
    actions.quit = [] { juce::JUCEApplicationBase::quit(); };
    actions.checkForUpdate = []
    {
        UpdateChecker checker;
        checker.checkForUpdate(true);
    };
    actions.showAbout = [] { AboutDialog::show(); };
    actions.showAcknowledgements = [] { OSSCreditsDialog::show(); };
    actions.showMyVoiceDialog = [](std::weak_ptr<OstrelAudioService> service, std::weak_ptr<PupackManager> library)
    { MyVoiceDialog::show(std::move(service), std::move(library)); };
    return actions;
}

OstrelCommandTarget::OstrelCommandTarget(std::weak_ptr<OstrelAudioService> service,
                                         std::weak_ptr<PupackManager> modelLibrary,
                                         std::weak_ptr<OstrelUI> screen)
    : audioService(std::move(service)), library(std::move(modelLibrary)), mainScreen(std::move(screen))
{
}

OstrelCommandTarget::~OstrelCommandTarget()
{
    // The dialog works with the audio service and the library, which go with this target's window.
    MyVoiceDialog::closeOpenDialog();
}

void OstrelCommandTarget::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    // Registers every ID from 1 to 32 in ascending order. A new command must also move
    // `CommandIds::last`, or this loop and the range check in `perform` leave it out.
    for (juce::CommandID id = CommandIds::first; id <= CommandIds::last; ++id)
        commands.add(id);
}

void OstrelCommandTarget::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    using juce::KeyPress;
    using juce::ModifierKeys;

    // Example: command 4 gives position 4 (4 - 1 + 1), the name "Select Model Order 4" and the key
    // '0' + 4, which is Ctrl+4. Command 9 gives Ctrl+9.
    if (commandID >= CommandIds::selectModelOrder1 && commandID <= CommandIds::selectModelOrder9)
    {
        const int position = commandID - CommandIds::selectModelOrder1 + 1;
        result.setInfo("Select Model Order " + juce::String(position), {}, {}, 0);
        result.addDefaultKeypress('0' + position, ModifierKeys::ctrlModifier);
        return;
    }

    switch (commandID)
    {
        case CommandIds::changeBypassOn:
            result.setInfo("Change Bypass On", {}, {}, 0);
            // Ctrl+0 completes the digit row after the nine model shortcuts.
            result.addDefaultKeypress('0', ModifierKeys::ctrlModifier);
            return;
        case CommandIds::changeMuteOn: result.setInfo("Change Mute On", {}, {}, 0); return;
        case CommandIds::changeMuteOff: result.setInfo("Change Mute Off", {}, {}, 0); return;
        case CommandIds::changeMuteOnOff:
            result.setInfo("Change Mute On/Off", {}, {}, 0);
            // Space with no modifier toggles the mute wherever the window's key mappings receive
            // the key.
            result.addDefaultKeypress(KeyPress::spaceKey, ModifierKeys::noModifiers);
            return;
        case CommandIds::startStopRecording:
            result.setInfo("Start/Stop Recording", {}, {}, 0);
            result.addDefaultKeypress('r', ModifierKeys::ctrlModifier);
            return;
        case CommandIds::showHideSettingsUI:
            // The command modifier is the control key on this platform.
            result.setInfo("Show/Hide Settings UI", {}, {}, 0);
            result.addDefaultKeypress(',', ModifierKeys::commandModifier);
            return;
        case CommandIds::changeMonitorOn: result.setInfo("Change Monitor On", {}, {}, 0); return;
        case CommandIds::changeMonitorOff: result.setInfo("Change Monitor Off", {}, {}, 0); return;
        case CommandIds::changeMonitorOnOff:
            result.setInfo("Change Monitor On/Off", {}, {}, 0);
            result.addDefaultKeypress('m', ModifierKeys::ctrlModifier);
            return;
        case CommandIds::makeMyVoiceModel:
            result.setInfo(juce::translate("MyVoice_MenuItem"), {}, {}, 0);
            result.addDefaultKeypress('y', ModifierKeys::ctrlModifier);
            return;
        case CommandIds::exitApp:
            result.setInfo(juce::translate("MENUm_ExitApp"), {}, {}, 0);
            result.addDefaultKeypress('q', ModifierKeys::ctrlModifier);
            return;
        case CommandIds::startStopAudioLogging:
        {
            // The name and the tick follow the service's current logging state, and they are
            // reread each time the manager asks. With no service, the command gets a fixed name
            // and is inactive.
            const auto service = audioService.lock();
            if (service == nullptr)
            {
                result.setInfo("Start/Stop Audio Logging", {}, {}, 0);
                result.setActive(false);
                return;
            }
            const bool logging = service->isAudioLogging();
            result.setInfo(juce::translate(logging ? "Tool_StopAudioLogging" : "Tool_StartAudioLogging"), {}, {},
                           0);
            result.setTicked(logging);
            return;
        }
        default: break;
    }

    // Reached by commands 16 to 23, 25, 26 and 28. An ID with no key is left without a name.
    if (const char* key = nameKeyOf(commandID))
        result.setInfo(juce::translate(key), {}, {}, 0);
}

juce::String OstrelCommandTarget::getInformationPageAddress(juce::CommandID commandID)
{
    const char* key = urlKeyOf(commandID);
    // Returns an empty string for every command that is not a link, so the info page address stays
    // empty for those commands.
    return key != nullptr ? juce::translate(key) : juce::String();
}

bool OstrelCommandTarget::perform(const InvocationInfo& info)
{
    const auto id = info.commandID;
    // IDs outside 1 to 32 return false, which reports them as not handled. Every ID inside the
    // range returns true, even when the service, the library or a callback is missing and nothing
    // happens.
    if (id < CommandIds::first || id > CommandIds::last)
        return false;

    if (id >= CommandIds::selectModelOrder1 && id <= CommandIds::selectModelOrder9)
    {
        // Example: command 3 asks for the group at position 3, and `selectModelGroup` checks that
        // position against the current groups.
        selectModelGroup(id - CommandIds::selectModelOrder1 + 1);
        return true;
    }

    switch (id)
    {
        case CommandIds::changeBypassOn:
            if (const auto service = audioService.lock())
                service->setConversionBypassed(true);
            break;
        case CommandIds::changeMuteOn:
            if (const auto service = audioService.lock())
                service->setMuted(true);
            break;
        case CommandIds::changeMuteOff:
            if (const auto service = audioService.lock())
                service->setMuted(false);
            break;
        case CommandIds::changeMuteOnOff: toggleMute(); break;
        case CommandIds::startStopRecording:
            // The service raises or clears "MSG_Recording" and tells the main component, which
            // refreshes the screen.
            if (const auto service = audioService.lock())
                service->toggleRecording();
            break;
        case CommandIds::showHideSettingsUI: toggleSettingsOverlay(); break;
        case CommandIds::aboutApp:
            if (systemActions.showAbout != nullptr)
                systemActions.showAbout();
            break;
        case CommandIds::acknowledgements:
            if (systemActions.showAcknowledgements != nullptr)
                systemActions.showAcknowledgements();
            break;
        case CommandIds::linkUserGuide:
        case CommandIds::linkOstrel:
        case CommandIds::linkEULA:
        case CommandIds::linkPrivacyPolicy:
        case CommandIds::linkGuidelineUsingCharacters:
            if (systemActions.openInBrowser != nullptr)
                systemActions.openInBrowser(juce::URL(getInformationPageAddress(id)));
            break;
        case CommandIds::checkUpdate:
            // While an update dialog is open, invoking this command starts no second check.
            if (UpdateDialog::getOpenDialog() == nullptr && systemActions.checkForUpdate != nullptr)
                systemActions.checkForUpdate();
            break;
        case CommandIds::exitApp:
            if (systemActions.quit != nullptr)
                systemActions.quit();
            break;
        case CommandIds::restartAudioProcessor:
            if (const auto service = audioService.lock())
                service->softReset();
            break;
        case CommandIds::restartAudioDevice:
            if (const auto service = audioService.lock())
                service->hardReset();
            break;
        case CommandIds::startStopAudioLogging: toggleAudioLogging(); break;
        case CommandIds::changeMonitorOn:
        case CommandIds::changeMonitorOff:
        case CommandIds::changeMonitorOnOff:
            if (const auto service = audioService.lock())
                service->setMonitoring(id == CommandIds::changeMonitorOnOff ? !service->isMonitoring()
                                                                            : id == CommandIds::changeMonitorOn);
            break;
        case CommandIds::makeMyVoiceModel:
            // Opens the dialog only while both the service and the library still exist. It passes
            // the weak references themselves, not the locked pointers.
            if (systemActions.showMyVoiceDialog != nullptr && audioService.lock() != nullptr &&
                library.lock() != nullptr)
                systemActions.showMyVoiceDialog(audioService, library);
            break;
        case CommandIds::openPropertyDirectory:
            // With no properties file in the store, nothing is revealed.
            if (auto* file = PropertiesFileManager::getInstance()->getPropertiesFile())
                if (systemActions.revealFile != nullptr)
                    systemActions.revealFile(file->getFile());
            break;
        default: break;
    }
    return true;
}

void OstrelCommandTarget::selectModelGroup(int position)
{
    const auto modelLibrary = library.lock();
    auto* viewModel = modelLibrary != nullptr ? modelLibrary->getSelectorViewModel() : nullptr;
    if (viewModel == nullptr)
        return;

    const auto& groups = viewModel->getGroups();
    // Positions outside the current groups do nothing. Example: with 5 groups, command 7 (position
    // 7) returns here.
    if (position < 1 || static_cast<std::size_t>(position) > groups.size())
        return;

    const auto& group = groups[static_cast<std::size_t>(position - 1)];
    // A group without members is skipped as well, so the selected slot keeps its model.
    if (group.members.empty())
        return;

    // Copied: setSlot rebuilds the groups.
    const auto identifier = group.members.front()->getIdentifier();
    // The group's first model replaces the model in whichever slot is selected. Clearing the
    // bypass afterwards means any model selection ends a bypass set by command 10.
    viewModel->setSlot(viewModel->getSelectedSlot(), identifier);

    if (const auto service = audioService.lock())
        service->setConversionBypassed(false);
}

void OstrelCommandTarget::toggleSettingsOverlay()
{
    // Without the screen there is nowhere to put the overlay, so the command does nothing.
    const auto screen = mainScreen.lock();
    if (screen == nullptr)
        return;

    const auto service = audioService.lock();
    const auto modelLibrary = library.lock();
    if (service == nullptr || modelLibrary == nullptr)
    {
        // Nothing to show settings of; an overlay still there can only go.
        screen->setSettingsOverlay(nullptr);
        return;
    }

    // Shows the overlay when it is hidden and hides it when it is shown. The choice is made inside
    // `ApplicationSettingsUI::toggle`, not tracked here.
    ApplicationSettingsUI::toggle(*screen, *service, *modelLibrary);
}

void OstrelCommandTarget::toggleMute()
{
    // The mute is toggled from the service's own state rather than a cached copy, so it stays in
    // step with commands 11 and 12.
    if (const auto service = audioService.lock())
        service->setMuted(!service->isMuted());
}

void OstrelCommandTarget::toggleAudioLogging()
{
    // Without a service, logging is neither started nor stopped, and command 27 keeps the inactive
    // state set by `getCommandInfo`.
    const auto service = audioService.lock();
    if (service == nullptr)
        return;

    service->toggleAudioLogging();
    // Command 27 is now named and ticked differently.
    if (commandManager != nullptr)
        commandManager->commandStatusChanged();
}

} // namespace tessel
