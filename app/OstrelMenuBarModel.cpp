/*
 * Builds the menu bar's three menus (application, Tools, Help) from fixed lists of command IDs and
 * leaves each item's name, key and tick to the command manager. The bar asks for the titles
 * through getMenuBarNames, then for each menu by its title. A chosen item runs through the command
 * manager, not through this model. OstrelMenuBarRefresher puts the model on a bar again so that
 * the bar reads the menus anew.
 */
#include "app/OstrelMenuBarModel.h"

#include "app/CommandIds.h"

namespace tessel
{

const juce::Array<juce::CommandID>& OstrelMenuBarModel::getApplicationMenuItems()
{
    // Quit last, with Ctrl+Q, as Linux programs have it.
    static const juce::Array<juce::CommandID> items{CommandIds::aboutApp, CommandIds::checkUpdate,
                                                    CommandIds::exitApp};
    return items;
}

const juce::Array<juce::CommandID>& OstrelMenuBarModel::getToolsMenuItems()
{
    static const juce::Array<juce::CommandID> items{CommandIds::makeMyVoiceModel,
                                                    CommandIds::restartAudioProcessor,
                                                    CommandIds::restartAudioDevice,
                                                    CommandIds::startStopAudioLogging,
                                                    CommandIds::openPropertyDirectory};
    return items;
}

const juce::Array<juce::CommandID>& OstrelMenuBarModel::getHelpMenuItems()
{
    static const juce::Array<juce::CommandID> items{CommandIds::linkUserGuide,
                                                    CommandIds::linkOstrel,
                                                    CommandIds::linkEULA,
                                                    CommandIds::linkPrivacyPolicy,
                                                    CommandIds::linkGuidelineUsingCharacters,
                                                    CommandIds::acknowledgements};
    return items;
}

OstrelMenuBarModel::OstrelMenuBarModel(juce::ApplicationCommandManager& commands) : commandManager(commands)
{
}

OstrelMenuBarModel::~OstrelMenuBarModel()
{
    // Stops watching the command manager before the model goes, so that the manager keeps no
    // pointer to it.
    setApplicationCommandManagerToWatch(nullptr);
}

juce::StringArray OstrelMenuBarModel::getMenuBarNames()
{
    return {juce::translate("General_AppName"), juce::translate("MENUc_Tools"), juce::translate("MENUm_Help")};
}

juce::PopupMenu OstrelMenuBarModel::getMenuForIndex(int, const juce::String& menuName)
{
    // Menus are matched by their translated title, the same text that getMenuBarNames returned; a
    // title that matches none gives an empty menu.
    if (menuName == juce::translate("General_AppName"))
        return createApplicationMenuItems();
    if (menuName == juce::translate("MENUc_Tools"))
        return createMenu(getToolsMenuItems());
    if (menuName == juce::translate("MENUm_Help"))
        return createMenu(getHelpMenuItems());
    return {};
}

// Items added with addCommandItem are invoked through the command manager, so no selection needs
// handling here.
void OstrelMenuBarModel::menuItemSelected(int, int) {}

juce::PopupMenu OstrelMenuBarModel::createApplicationMenuItems() const
{
    return createMenu(getApplicationMenuItems());
}

juce::PopupMenu OstrelMenuBarModel::createMenu(const juce::Array<juce::CommandID>& items) const
{
    juce::PopupMenu menu;
    // addCommandItem reads name, shortcut and flags from the manager each time a menu is built, so
    // a changed name or tick shows the next time the menu opens.
    for (const auto id : items)
        menu.addCommandItem(&commandManager, id);
    return menu;
}

//======================================================================================================
OstrelMenuBarRefresher::OstrelMenuBarRefresher(OstrelMenuBarModel& menuBarModel, juce::MenuBarComponent& bar)
    : model(menuBarModel), menuBar(bar)
{
}

OstrelMenuBarRefresher::~OstrelMenuBarRefresher() = default;

void OstrelMenuBarRefresher::install()
{
    // Clearing first is needed: JUCE's setModel does nothing when given the model already
    // installed, while a changed model makes the bar fetch its menu names again.
    menuBar.setModel(nullptr);
    menuBar.setModel(&model);
}

} // namespace tessel
