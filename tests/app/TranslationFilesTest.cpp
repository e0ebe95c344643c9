/*
 * Checks the three embedded translation files against each other and against the sources. A small
 * line parser turns each file into its order of groups and a map from key to group. A directory
 * scan collects the literal keys that the sources pass to the translation calls, and the first two
 * tests compare these. The third test reads the files through juce::LocalisedStrings instead and
 * checks the Chinese texts one key at a time.
 */
#include "BinaryData.h"
#include "support/JuceTestEnvironment.h"

#include <map>

namespace
{
struct TranslationFile
{
    juce::String name;
    juce::StringArray groups;                    ///< in file order
    // A key that appears twice in one file keeps the group of its last occurrence.
    std::map<juce::String, juce::String> groupOf; ///< key -> group
};

// Each line is trimmed first. A line starting with the group marker appends the rest as a group
// name, and a line starting with a double quote maps the text up to its second quote to the group
// named last. For example, after a marker naming MSG, a line whose first quoted text is MSG_Saved
// stores MSG_Saved → MSG; the text after the key, such as the translation, is ignored.
TranslationFile parse(const char* name, const char* data, int size)
{
    TranslationFile file{name, {}, {}};
    juce::StringArray lines;
    lines.addLines(juce::String::fromUTF8(data, size));
    for (const auto& rawLine : lines)
    {
        const auto line = rawLine.trim();
        if (line.startsWith("// GROUP: "))
            file.groups.add(line.fromFirstOccurrenceOf("// GROUP: ", false, false).trim());
        else if (line.startsWithChar('"'))
            file.groupOf[line.fromFirstOccurrenceOf("\"", false, false).upToFirstOccurrenceOf("\"", false, false)] =
                file.groups[file.groups.size() - 1];
    }
    return file;
}

std::vector<TranslationFile> embeddedFiles()
{
    // English comes first because the first test compares every file's map with files.front().
    return {parse("en.tra", BinaryData::en_tra, BinaryData::en_traSize),
            parse("ja.tra", BinaryData::ja_tra, BinaryData::ja_traSize),
            parse("zh.tra", BinaryData::zh_tra, BinaryData::zh_traSize)};
}

/** Every literal passed to translate() or TRANS() in the application's sources. */
juce::StringArray keysUsedInSources()
{
    // The root is two levels above the test data directory, and the six folders below are looked
    // up there.
    const auto root = juce::File(TAVILO_TEST_DATA_DIR).getParentDirectory().getParentDirectory();
    juce::StringArray keys;
    for (const char* folder : {"app", "audio", "library", "processors", "remote", "ui"})
    {
        // The scan is recursive, and only files matching either pattern are read.
        for (const auto& entry : juce::RangedDirectoryIterator(root.getChildFile(folder), true, "*.cpp;*.h"))
        {
            const auto text = entry.getFile().loadFileAsString();
            for (const char* call : {"translate(\"", "TRANS(\""})
            {
                // The search restarts one past each match, so every occurrence in the file is
                // visited.
                for (int at = text.indexOf(call); at >= 0; at = text.indexOf(at + 1, call))
                {
                    const int start = at + juce::String(call).length();
                    const int end = text.indexOfChar(start, '"');
                    // The key counts only when the literal is not empty and its closing quote is
                    // directly followed by ')'. translate("MSG_X") yields MSG_X, while a literal
                    // joined to more text, a call with further arguments or a literal holding an
                    // escaped quote is skipped.
                    if (end > start && text[end + 1] == ')')
                        keys.addIfNotAlreadyThere(text.substring(start, end));
                }
            }
        }
    }
    return keys;
}
} // namespace

TEST(TranslationFiles, EveryFileHoldsTheSameKeysInTheSameGroups)
{
    // Each file must list exactly these groups in this order, so a group that is missing, added or
    // moved fails the test.
    const juce::StringArray groups{"General",  "Link",     "URL",        "MENUm",        "MENUw",     "MITEMm",
                                   "MITEMw",   "MITEMc",   "MainUI",     "VoiceInput",   "VoiceModel", "AUXInput",
                                   "MSG",      "Permission", "SettingUI", "AudioDevice", "AudioRouting", "Pupack",
                                   "OSC",      "Recording", "NoTranslation", "VerChk",   "AboutDlg",  "CreditsDlg",
                                   "Tool",    "MyVoice"};
    const auto files = embeddedFiles();
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(file.groups, groups);
        // Map equality covers both the set of keys and each key's group, so a key filed under
        // another group also fails.
        EXPECT_EQ(file.groupOf, files.front().groupOf) << "keys or their groups differ from en.tra";
    }
}

TEST(TranslationFiles, EveryKeyTheProgramShowsHasATextInEveryLanguage)
{
    const auto keys = keysUsedInSources();
    // This guards against a wrong root: with no keys found, the loop below would pass without
    // checking anything.
    ASSERT_GT(keys.size(), 20) << "the sources were not found";
    const auto files = embeddedFiles();
    // The key may sit under any group; only its presence in the map is checked.
    for (const auto& file : files)
        for (const auto& key : keys)
            EXPECT_TRUE(file.groupOf.count(key) == 1) << file.name << " has no text for " << key;
}

// Every text of the Chinese file is Chinese: it differs from the English one and holds Chinese
// characters (only the program's name stays as it is), keeps the English text's placeholders, and
// the web addresses lead to the Chinese pages.
TEST(TranslationFiles, ChineseFileHoldsChineseTextsAndTheChinesePages)
{
    // The second argument makes key lookup ignore case.
    const juce::LocalisedStrings english(juce::String::fromUTF8(BinaryData::en_tra, BinaryData::en_traSize),
                                         true);
    const juce::LocalisedStrings chinese(juce::String::fromUTF8(BinaryData::zh_tra, BinaryData::zh_traSize),
                                         true);
    EXPECT_EQ(chinese.getLanguageName(), "zh");

    const auto& englishTexts = english.getMappings();
    const auto& chineseTexts = chinese.getMappings();
    // Counts must match first, because the loop below walks only the English keys.
    ASSERT_EQ(chineseTexts.size(), englishTexts.size());
    // Returns true as soon as one character falls in either of the two code point ranges, so a
    // text with no such character, such as one left in English, fails.
    const auto hasChineseCharacter = [](const juce::String& text)
    {
        for (const auto c : text)
            if ((c >= 0x4e00 && c <= 0x9fff) || (c >= 0x3400 && c <= 0x4dbf))
                return true;
        return false;
    };
    for (const auto& key : englishTexts.getAllKeys())
    {
        SCOPED_TRACE(key);
        const auto englishText = englishTexts[key];
        const auto chineseText = chineseTexts[key];
        // An address key must equal the English address with the Chinese path segment inserted
        // after the site root, so only that prefix may differ.
        if (key.startsWith("URL_"))
        {
            EXPECT_EQ(chineseText, englishText.replace("https://tavilo.org/", "https://tavilo.org/zh/"));
            continue;
        }
        if (key == "General_AppName")
        {
            EXPECT_EQ(chineseText, englishText);
            continue;
        }
        EXPECT_NE(chineseText, englishText) << "not translated";
        EXPECT_TRUE(hasChineseCharacter(chineseText)) << chineseText;
        // Only presence is compared, not counts: an English text holding %s needs at least one %s
        // in the Chinese text, and a line break in either needs one in the other.
        for (const char* placeholder : {"%s", "%1", "\n"})
            EXPECT_EQ(chineseText.contains(placeholder), englishText.contains(placeholder)) << placeholder;
    }
}
