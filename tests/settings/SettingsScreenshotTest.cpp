#include "SettingsTestSupport.h"

#include "ui/AboutDialog.h"
#include "ui/OSSCreditsDialog.h"

namespace tessel::test
{
namespace
{
using testing_support::runMessageLoop;

/** The texts of the labels and buttons shown in a component that are wider than their box (labels:
    all the lines their height holds; buttons: their width less the text's indents), with the width
    they need and the width they have. */
juce::StringArray textsThatDoNotFit(juce::Component& component)
{
    juce::StringArray tooWide;
    const auto check = [&](const juce::String& text, float needed, float available)
    {
        if (needed > available)
            tooWide.add("\"" + text + "\" " + juce::String(needed, 1) + " > " + juce::String(available, 1));
    };
    if (component.isShowing())
    {
        auto& lookAndFeel = component.getLookAndFeel();
        if (auto* label = dynamic_cast<juce::Label*>(&component))
        {
            const auto font = lookAndFeel.getLabelFont(*label);
            const auto area = lookAndFeel.getLabelBorderSize(*label).subtractedFrom(label->getLocalBounds());
            const int lines =
                juce::jmax(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight()));
            check(label->getText(), font.getStringWidthFloat(label->getText()),
                  static_cast<float>(area.getWidth() * lines));
        }
        else if (auto* button = dynamic_cast<juce::TextButton*>(&component))
        {
            // The text keeps off the rounded ends: by 0.6 of the font height, or less on a small button.
            const auto font = lookAndFeel.getTextButtonFont(*button, button->getHeight());
            const float indent = juce::jmin(
                0.6f * font.getHeight(),
                2.0f + static_cast<float>(juce::jmin(button->getWidth(), button->getHeight()) / 4));
            check(button->getButtonText(), font.getStringWidthFloat(button->getButtonText()),
                  static_cast<float>(button->getWidth()) - 2.0f * indent);
        }
        for (auto* child : component.getChildren())
            tooWide.addArray(textsThatDoNotFit(*child));
    }
    return tooWide;
}

/** Renders the open settings over the main screen, with a model in the active slot, at the smallest
    window and at a large one, in English and Japanese, into build/screenshots/, and checks that
    every text shown fits its box. */
class SettingsScreenshots : public OverlayOnScreen, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(SettingsScreenshots, RenderTheOpenOverlay)
{
    const juce::String language = GetParam();
    const auto folder = juce::File(TAVILO_BINARY_DIR).getChildFile("screenshots");
    ASSERT_TRUE(folder.createDirectory());

    for (const auto& [w, h] : {std::pair{1065, 665}, {1792, 1120}})
    {
        openScreen(w, h, language);
        ASSERT_FALSE(HasFatalFailure());
        viewModel().setSlot(viewModel().getSelectedSlot(), modelIdentifier("Alice", "Ben"));
        viewModel().setOffsetDecibel(-2.5f, modelIdentifier("Alice", "Ben"));
        toggleSettings();
        ASSERT_NE(overlay(), nullptr);
        runMessageLoop(1200); // the audio section's first refresh and the sliders' values

        EXPECT_EQ(textsThatDoNotFit(*overlay()), juce::StringArray()) << w << "x" << h;

        const auto image = snapshot();
        ASSERT_EQ(image.getWidth(), w);
        const auto file = folder.getChildFile("settings_" + language + "_" + juce::String(w) + "x" +
                                              juce::String(h) + ".png");
        file.deleteFile();
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(stream.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, stream));
        TearDown();
    }
}

/** Renders the About and Acknowledgements dialogs as they open, into build/screenshots/. */
TEST_P(SettingsScreenshots, RenderTheDialogs)
{
    const juce::String language = GetParam();
    startService({0, 1, 2, 1}, language);
    const auto folder = juce::File(TAVILO_BINARY_DIR).getChildFile("screenshots");
    ASSERT_TRUE(folder.createDirectory());

    const auto write = [&](juce::Component& dialog, const juce::String& name)
    {
        const auto file = folder.getChildFile(name + "_" + language + ".png");
        file.deleteFile();
        juce::FileOutputStream stream(file);
        return stream.openedOk() &&
               juce::PNGImageFormat().writeImageToStream(
                   dialog.createComponentSnapshot(dialog.getLocalBounds(), true, 1.0f), stream);
    };
    bool aboutWritten = false, creditsWritten = false;
    juce::MessageManager::callAsync(
        [&]
        {
            if (auto* dialog = AboutDialog::getOpenDialog())
            {
                aboutWritten = write(*dialog, "about");
                dialog->exitModalState(1);
            }
        });
    AboutDialog::show();
    juce::MessageManager::callAsync(
        [&]
        {
            if (auto* dialog = OSSCreditsDialog::getOpenDialog())
            {
                creditsWritten = write(*dialog, "acknowledgements");
                dialog->exitModalState(1);
            }
        });
    OSSCreditsDialog::show();
    EXPECT_TRUE(aboutWritten);
    EXPECT_TRUE(creditsWritten);
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsScreenshots, ::testing::Values("en", "ja"),
                         [](const auto& testInfo) { return std::string(testInfo.param); });
} // namespace
} // namespace tessel::test
