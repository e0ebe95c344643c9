/*
 * Checks the main window's menu bar model in English and in Japanese: the names of its three
 * menus, the command items in each menu, and that the window's bar shows that model. Each language
 * opens its own window, so the case loop closes the window and tears down before moving to the
 * next.
 */
#include "MainWindowOnJack.h"

#include "app/OstrelMenuBarModel.h"

namespace tessel::test
{
namespace
{
using Menus = MainWindowOnJack;

// Walks every item in order, failing on a separator or on an item with no command manager, and
// returns the item texts.
juce::StringArray itemTexts(const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator items(menu); items.next();)
    {
        const auto& item = items.getItem();
        EXPECT_FALSE(item.isSeparator);
        EXPECT_NE(item.commandManager, nullptr) << "every item is a command item";
        texts.add(item.text);
    }
    return texts;
}

// Decodes each literal as UTF-8 so the Japanese expected texts compare equal to the texts the
// program shows.
juce::StringArray utf8(std::initializer_list<const char*> texts)
{
    juce::StringArray result;
    for (const char* text : texts)
        result.add(juce::String::fromUTF8(text));
    return result;
}
} // namespace

TEST_F(Menus, MenusHoldTheirCommandsInEitherLanguage)
{
    const struct
    {
        const char* language;
        juce::StringArray names, application, tools, help;
    } cases[] = {
        {"en",
         {"Tavilo", "Tool", "Help"},
         {"About Tavilo...", "Check Update...", "Quit Tavilo"},
         {"Make a Model of Your Voice...", "Soft Reset", "Hard Reset", "Start Audio Logging", "Open Log Folder..."},
         {"User Guide", "About Ostrel", "End User License Agreement", "Privacy Policy",
          "Guidelines for using Characters", "Acknowledgements..."}},
        {"ja",
         utf8({"Tavilo", "ツール", "ヘルプ"}),
         utf8({"Tavilo について...", "アップデートを確認...", "Tavilo を終了"}),
         utf8({"自分の声のモデルを作る...", "ソフトリセット", "ハードリセット", "オーディオのロギング開始", "ログフォルダを開く..."}),
         utf8({"ユーザーガイド", "Ostrel について", "使用許諾契約書", "プライバシーポリシー",
               "キャラクター利用ガイドライン", "謝辞..."})},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.language);
        openWindow(c.language);
        auto& model = *component().getMenuBarModel();
        const auto names = model.getMenuBarNames();
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(itemTexts(model.getMenuForIndex(0, names[0])), c.application);
        EXPECT_EQ(itemTexts(model.getMenuForIndex(1, names[1])), c.tools);
        EXPECT_EQ(itemTexts(model.getMenuForIndex(2, names[2])), c.help);
        // A name that matches no menu gives an empty menu.
        EXPECT_EQ(itemTexts(model.getMenuForIndex(0, "Elsewhere")), juce::StringArray());

        // The bar in the window shows the same model.
        EXPECT_EQ(component().getMenuBar().getModel(), &model);
        EXPECT_TRUE(component().getMenuBar().isShowing());
        // Closed and torn down by hand so the next language starts with a fresh window; gtest
        // still calls TearDown once more after the test ends.
        closeWindow();
        TearDown();
    }
}
} // namespace tessel::test
