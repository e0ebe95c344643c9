/*
 * Caches one XML tree per fixed settings key, read from and written to a single JUCE
 * PropertiesFile. The file is attached with setPropertiesFile, then read by loadAll and checked by
 * checkVersionAndMigrate; save refuses to write until loadAll has run. Before each save, listeners
 * put fresh trees back with setXml. The version check compares the boot log's stored version with
 * the running one, which decides between a reset, a quit and keeping the settings. It then queues
 * and runs the migrations that lie between the two versions.
 */
#include "app/PropertiesFileManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>

#if JUCE_MAC
#include <CoreFoundation/CoreFoundation.h>
#endif

namespace tessel
{

namespace
{
/** The running application's bundle identifier; outside a bundle (tests, other platforms) the one
    the build gives the application. */
juce::String bundleIdentifier()
{
#if JUCE_MAC
    if (CFBundleRef bundle = CFBundleGetMainBundle())
        if (CFStringRef identifier = CFBundleGetIdentifier(bundle))
            return juce::String::fromCFString(identifier);
#endif
    return "com.Tavilo.Tavilo";
}
} // namespace

// Worked values: "1.5.0" gives 1*1000000 + 5*1000 + 0 = 1005000, and "1.10.3" gives 1010003.
// strtoll stops at the first non-digit, so "2b" counts as 2.
std::int64_t versionNumber(const juce::String& version)
{
    juce::StringArray tokens;
    tokens.addTokens(version, ".", "");

    static constexpr std::int64_t weights[] = {1000000, 1000, 1};
    std::int64_t number = 0;
    for (int i = 0; i < 3 && i < tokens.size(); ++i)
        number += std::strtoll(tokens[i].toRawUTF8(), nullptr, 10) * weights[i];
    return number;
}

JUCE_IMPLEMENT_SINGLETON(PropertiesFileManager)

const juce::StringArray& PropertiesFileManager::getKeys()
{
    static const juce::StringArray keys{bootLogKey,
                                        audioDeviceSetupKey,
                                        audioRoutingSetupKey,
                                        audioRecorderSetupKey,
                                        audioProcessorParametersKey,
                                        pupackSelectorSlotKey,
                                        pupackMetaDataKey,
                                        menuSetupKey,
                                        updateSetupKey,
                                        oscSetupKey,
                                        audioOutputSetupKey};
    return keys;
}

PropertiesFileManager::PropertiesFileManager()
{
    // Every known key gets an entry up front, so setXml can refuse unknown keys by lookup, and
    // loadAll and save only ever touch these keys.
    for (const auto& key : getKeys())
        trees[key] = nullptr;
}

PropertiesFileManager::~PropertiesFileManager()
{
    // Clears the singleton pointer, so a later getInstance does not return the destroyed object.
    clearSingletonInstance();
}

juce::PropertiesFile::Options PropertiesFileManager::createOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tavilo";
    options.filenameSuffix = ".settings";
    // On macOS the file lives in the application-support folder of the application's container:
    // ~/Library/Containers/<bundle id>/Data/Library/Application Support/Tavilo/Tavilo.settings.
    options.osxLibrarySubFolder = "Containers/" + bundleIdentifier() + "/Data/Library/Application Support";
#if JUCE_MAC
    options.folderName = "Tavilo";
#else
    // JUCE puts the file in ~/<folderName> on Linux; this keeps it in the usual configuration
    // folder instead of a visible ~/Tavilo.
    options.folderName = ".config/Tavilo";
#endif
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    options.processLock = nullptr;
    return options;
}

void PropertiesFileManager::setPropertiesFile(juce::PropertiesFile* file)
{
    propertiesFile = file;
}

juce::File PropertiesFileManager::getSettingsFolder() const
{
    if (propertiesFile != nullptr)
        return propertiesFile->getFile().getParentDirectory();
    // Without an attached file, the folder is where the default options would place the file, so
    // callers get the same path before and after attaching.
    return createOptions().getDefaultFile().getParentDirectory();
}

void PropertiesFileManager::loadAll()
{
    if (propertiesFile == nullptr)
        return;

    // Rereads the file from disk, so that the trees reflect its current contents and not an
    // earlier in-memory state.
    propertiesFile->reload();
    for (auto& [key, tree] : trees)
    {
        const auto text = propertiesFile->getValue(key);
        // parseXML yields nullptr for text that is not well-formed, so a damaged value is read as
        // no tree at all.
        tree = text.isNotEmpty() ? juce::parseXML(text) : nullptr;
    }
    // save is gated on this flag: before loading, every tree is empty, and a save would overwrite
    // each stored key with empty text.
    loaded = true;
}

juce::XmlElement* PropertiesFileManager::getXml(const juce::String& key) const
{
    const auto found = trees.find(key);
    return found != trees.end() ? found->second.get() : nullptr;
}

void PropertiesFileManager::setXml(const juce::String& key, std::unique_ptr<juce::XmlElement> element)
{
    const auto found = trees.find(key);
    if (found == trees.end())
    {
        jassertfalse; // every feature's key is in the table
        return;
    }

    if (element != nullptr && element.get() == found->second.get())
    {
        // Handed back the very tree that is stored: keep a copy, and do not let the two owners
        // destroy it twice.
        auto copy = std::make_unique<juce::XmlElement>(*element);
        element.release();
        found->second = std::move(copy);
        return;
    }
    // A null element clears the key, and the next save then writes empty text for it.
    found->second = std::move(element);
}

void PropertiesFileManager::resetAll()
{
    for (auto& entry : trees)
        entry.second.reset();
}

void PropertiesFileManager::save()
{
    if (propertiesFile == nullptr || !saveEnabled || !loaded)
        return;

    // In the order they were added; a copy, because a listener may remove itself or another one.
    const auto toTell = listeners;
    // The find skips a listener that an earlier listener removed during this loop.
    for (auto* listener : toTell)
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->propertiesWillBeSaved();

    for (const auto& [key, tree] : trees)
    {
        const juce::String text = tree != nullptr ? tree->toString() : juce::String();
        // Only changed keys are set, so unchanged keys do not mark the file as needing a write.
        if (propertiesFile->getValue(key) != text)
            propertiesFile->setValue(key, text);
    }
    // Writes at once if anything changed, rather than waiting for the file's own 3000 ms save
    // timer.
    propertiesFile->saveIfNeeded();
}

void PropertiesFileManager::addListener(Listener* listener)
{
    if (listener != nullptr && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void PropertiesFileManager::removeListener(Listener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

std::vector<PropertiesFileManager::MigrationTask> PropertiesFileManager::createMigrationTasks()
{
    std::vector<MigrationTask> tasks;
    tasks.push_back({"1.1.0", [this]
                     {
                         // Settings from before 1.1.0: extract the built-in packages again.
                         const auto bundleFolder = getSettingsFolder().getChildFile("BundleData");
                         // The folder is created first, so that the iterator always has a folder
                         // to walk. The search is recursive, so packages in subfolders are removed
                         // too.
                         bundleFolder.createDirectory();
                         for (const auto& entry : juce::RangedDirectoryIterator(bundleFolder, true, "*.ppc",
                                                                                juce::File::findFiles))
                         {
                             const auto file = entry.getFile();
                             if (file.existsAsFile())
                                 file.deleteFile();
                         }
                     }});

    // stable_sort keeps tasks of equal versions in the order they were added.
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const MigrationTask& a, const MigrationTask& b)
                     { return versionNumber(a.version) < versionNumber(b.version); });
    return tasks;
}

PropertiesFileManager::VersionDecision
PropertiesFileManager::checkVersionAndMigrate(const juce::String& runningVersion,
                                              const std::function<bool()>& userChoosesReset)
{
    const auto running = versionNumber(runningVersion);
    auto decision = VersionDecision::keepSettings;

    if (const auto* bootLog = getXml(bootLogKey))
    {
        const auto stored = versionNumber(bootLog->getStringAttribute("ApplicationVersion"));
        if (stored > running)
        {
            // A missing callback counts as declining the reset, which leads to the quit branch.
            if (userChoosesReset != nullptr && userChoosesReset())
            {
                resetAll();
                decision = VersionDecision::resetPreferences;
            }
            else
            {
                setSaveEnabled(false);
                // Returns before the migrations, so the newer settings stay untouched on disk.
                return VersionDecision::quit;
            }
        }
    }

    std::int64_t lowerBound = versionNumber("1.0.0");
    if (const auto* bootLog = getXml(bootLogKey))
        lowerBound = versionNumber(bootLog->getStringAttribute("ApplicationVersion"));

    for (auto& task : createMigrationTasks())
    {
        const auto version = versionNumber(task.version);
        if (version > lowerBound && version <= running)
            pendingTasks.push_back(std::move(task));
    }
    runPendingMigrations();
    return decision;
}

void PropertiesFileManager::runPendingMigrations()
{
    // Moving the list out leaves pendingTasks empty before any task runs, and clear gives it a
    // defined empty state after the move.
    auto tasks = std::move(pendingTasks);
    pendingTasks.clear();
    for (auto& task : tasks)
        if (task.action != nullptr)
            task.action();
}

bool PropertiesFileManager::askUserToResetPreferences()
{
    juce::AlertWindow window(juce::translate("MSG_LaunchingOldVersion"),
                             juce::translate("MSG_ConfirmToResetPreferences"),
                             juce::MessageBoxIconType::QuestionIcon);
    window.addButton(juce::translate("MSG_QuitTavilo"), 0, juce::KeyPress(juce::KeyPress::escapeKey));
    window.addButton(juce::translate("MSG_ResetAndGo"), 1, juce::KeyPress(juce::KeyPress::returnKey));
    // Blocks until a button or key is chosen; Escape maps to 0 (quit) and Return maps to 1
    // (reset).
    return window.runModalLoop() == 1;
}

} // namespace tessel
