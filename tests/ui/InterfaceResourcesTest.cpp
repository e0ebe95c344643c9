#include "BinaryData.h"
#include "library/PupackManager.h"
#include "package/Pupack.h"
#include "tests/ui/UiTestEnvironment.h"
#include "ui/InterfaceImages.h"
#include "ui/InterfaceTypeface.h"
#include "ui/LookAndFeel_Ostrel.h"
#include "ui/Slice9.h"

#include <gtest/gtest.h>

#include <map>

namespace tessel
{
namespace
{
TEST(InterfaceImages, EveryImageTheLookLoadsIsEmbedded)
{
    const auto names = LookAndFeel_Ostrel::getImageFileNames();
    EXPECT_EQ(names.size(), 11); // the drop-down background is the small button's default image

    for (const auto& name : names)
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(hasInterfaceImage(name));
        EXPECT_TRUE(getInterfaceImage(name).isValid());
    }

    EXPECT_FALSE(hasInterfaceImage("no_such_image.png"));
    EXPECT_TRUE(getInterfaceImage("no_such_image.png").isNull());
}

TEST(InterfaceImages, NineSliceImagesMatchTheirInsets)
{
    struct Case
    {
        const char* file;
        const Slice9Insets& insets;
        int size;
    };
    const Case cases[] = {
        {"button_small_default_slice9_l20_t20_r24_b24.png", smallButtonInsets, 43},
        {"button_small_selected_slice9_l20_t20_r24_b24.png", smallButtonInsets, 43},
        {"button_large_default_slice9_l52_t52_r53_b53.png", largeButtonInsets, 105},
        {"hud_panel_slice9_l205_t190_r225_b240.png", hudPanelInsets, 431},
        {"hairline_slice9_l1_t1_r3_b3.png", hairlineInsets, 4},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const auto image = getInterfaceImage(c.file);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), c.size);
        EXPECT_EQ(image.getHeight(), c.size);
        EXPECT_TRUE(0 < c.insets.left && c.insets.left <= c.insets.right && c.insets.right < c.size);
        EXPECT_TRUE(0 < c.insets.top && c.insets.top <= c.insets.bottom && c.insets.bottom < c.size);
    }
}

// Texts of the kinds the translations hold: Latin, Japanese kana and kanji, simplified and
// traditional Chinese, full-width punctuation.
const char* const sampleTexts[] = {
    "Tavilo: No Input Device (44100 Hz) 100%",
    "入力デバイスがありません。",
    "声質変換「モデル」",
    "没有输入设备，请检查设置",
    "變聲器設定錄音",
};

/** Every text the interface can show from its own files, with where it comes from: the samples
    above, every text of every translation file, and the Japanese and Chinese names, titles and
    descriptions of the built-in models. */
std::vector<std::pair<juce::String, juce::String>> everyShownText()
{
    std::vector<std::pair<juce::String, juce::String>> texts;
    for (auto* text : sampleTexts)
        texts.emplace_back("sample", juce::String::fromUTF8(text));

    int translationFiles = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto name = juce::String::fromUTF8(
            BinaryData::getNamedResourceOriginalFilename(BinaryData::namedResourceList[i]));
        if (!name.endsWith(".tra"))
            continue;
        int size = 0;
        const auto* data = BinaryData::getNamedResource(BinaryData::namedResourceList[i], size);
        const juce::LocalisedStrings file(juce::String::fromUTF8(data, size), false);
        const auto& mappings = file.getMappings();
        for (const auto& key : mappings.getAllKeys())
            texts.emplace_back(name + " " + key, mappings[key]);
        ++translationFiles;
    }
    EXPECT_EQ(translationFiles, 3);

    const auto folder = juce::File::createTempFile("models");
    folder.createDirectory();
    const auto packages = PupackManager::getEmbeddedPupacks();
    EXPECT_FALSE(packages.empty());
    for (const auto& embedded : packages)
    {
        const auto file = folder.getChildFile(embedded.fileName);
        file.replaceWithData(embedded.data, embedded.size);
        const Pupack package(file.getFullPathName().toStdString());
        for (const char* language : {"ja", "zh"})
        {
            EXPECT_NE(package.target(language), package.target(nullptr))
                << embedded.fileName << " has no " << language << " texts";
            const auto source = embedded.fileName + " " + language;
            for (const auto& text : {package.title(language), package.target(language),
                                     package.narrator(language), package.description(language)})
                texts.emplace_back(source, juce::String::fromUTF8(text.c_str()));
        }
    }
    folder.deleteRecursively();
    return texts;
}

TEST(InterfaceTypeface, DefaultFontIsTheCjkFaceAndCoversEveryTranslation)
{
    // JUCE's own scan skips font collections; the face comes from the Noto Sans CJK collection file.
    ASSERT_FALSE(findInterfaceFontFiles().isEmpty()) << "fonts-noto-cjk is not installed";

    const juce::Font font(24.0f);
    auto typeface = font.getTypefacePtr();
    ASSERT_NE(typeface, nullptr);
    EXPECT_EQ(typeface->getName(), "Noto Sans CJK JP");

    // Each character once, with the first text it was found in.
    std::map<juce::juce_wchar, juce::String> characters;
    for (const auto& [source, text] : everyShownText())
        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (c > 0x20 && !juce::CharacterFunctions::isWhitespace(c) && c != 0x3000)
                characters.emplace(c, source);
        }

    // With no fallback font, a character the face lacks has no outline, or the outline of the face's
    // "missing character" box (what a private-use character of the last plane gets).
    const auto fallback = juce::Font::getFallbackFontName();
    juce::Font::setFallbackFontName("No Such Fallback Font");
    const auto outlineOf = [&typeface](juce::juce_wchar c)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions(juce::String::charToString(c), glyphs, offsets);
        juce::Path outline;
        if (glyphs.size() == 1)
            typeface->getOutlineForGlyph(glyphs[0], outline);
        return outline;
    };
    const auto missing = outlineOf(0x10fffd);

    for (const auto& [c, source] : characters)
    {
        const auto outline = outlineOf(c);
        EXPECT_TRUE(!outline.isEmpty() && outline != missing)
            << "no glyph for U+" << juce::String::toHexString((int)c) << " of " << source;
    }

    juce::Font::setFallbackFontName(fallback);
}

TEST(InterfaceTypeface, JapaneseTextRendersWithTheDefaultFont)
{
    juce::Image image(juce::Image::ARGB, 400, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        g.setFont(juce::Font(24.0f));
        g.drawText(juce::String::fromUTF8(sampleTexts[1]), image.getBounds(),
                   juce::Justification::centredLeft);
    }
    EXPECT_GT(test::countVisiblePixels(image, 128), 300);
}
} // namespace
} // namespace tessel
