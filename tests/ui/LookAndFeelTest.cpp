/*
 * Pins the drawing rules of LookAndFeel_Ostrel by rendering JUCE components into images and
 * checking chosen pixels, colours and layout rectangles. Many rules are picked by the component
 * ID: prefixes such as OstrelStyle, OstrelGeneric, Transparent and Plain, and suffixes such as
 * HideLabel, change fonts, backgrounds and text. Pictures come from getInterfaceImage unless a
 * test gives the look-and-feel its own loader, which is how the knob and missing-image tests take
 * pictures away. ScreenStandIn gives components a UIScaleRoot parent whose height sets the scale,
 * so sizes that depend on it are fixed.
 */
#include "tests/ui/UiTestEnvironment.h"
#include "ui/InterfaceImages.h"
#include "ui/LookAndFeel_Ostrel.h"
#include "ui/Palette.h"
#include "ui/UIScale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessel
{
namespace
{
using test::near;
using test::pixel;
using test::renderComponent;

/** Stands in for the main screen: its height sets the interface scale. */
struct ScreenStandIn : juce::Component, UIScaleRoot
{
    // The width keeps a 16:10 shape, so 900 high gives 1440 wide.
    explicit ScreenStandIn(int height) { setSize(height * 16 / 10, height); }
};

juce::Colour colour(juce::uint32 argb)
{
    return juce::Colour(argb);
}

juce::Image blankImage(int w, int h)
{
    // Cleared to transparent, so any pixel with alpha above zero was drawn by the call under test.
    return juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

float degrees(float radians)
{
    return juce::radiansToDegrees(radians);
}

TEST(LookAndFeel, KnobAngleSweeps280DegreesLinearlyOverTheRange)
{
    // The sweep runs from -140 to +140 degrees, 280 in all, with the middle of the range straight
    // up.
    EXPECT_NEAR(degrees(LookAndFeel_Ostrel::getKnobAngle(0.0, 0.0, 100.0)), -140.0f, 1e-4f);
    EXPECT_NEAR(degrees(LookAndFeel_Ostrel::getKnobAngle(100.0, 0.0, 100.0)), 140.0f, 1e-4f);
    EXPECT_NEAR(degrees(LookAndFeel_Ostrel::getKnobAngle(50.0, 0.0, 100.0)), 0.0f, 1e-4f);
    // -5 is a quarter of the way through -10..10, so -140 + 0.25 × 280 = -70.
    EXPECT_NEAR(degrees(LookAndFeel_Ostrel::getKnobAngle(-5.0, -10.0, 10.0)), -70.0f, 1e-4f);
    // A range with no width gives the minimum's angle rather than failing.
    EXPECT_NEAR(degrees(LookAndFeel_Ostrel::getKnobAngle(3.0, 3.0, 3.0)), -140.0f, 1e-4f) << "empty range";
}

TEST(LookAndFeel, KnobPointerAndArcLandWhereTheValueSays)
{
    // Without the guide and wheel drawn on top, the white pointer and the cyan arc are all there is.
    LookAndFeel_Ostrel lf(
        [](const juce::String& name) {
            // A null image for the guide and wheel removes them, so only the pointer and the arc
            // are drawn.
            return name == "knob_guide.png" || name == "knob_wheel.png" ? juce::Image()
                                                                        : getInterfaceImage(name);
        });
    juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel(&lf);
    knob.setRange(0.0, 100.0);
    knob.setSkewFactor(0.3); // the knob ignores the skew
    knob.setBounds(0, 0, 200, 200);

    // The pointer is a bar from 0.14 to 0.30 of the knob size out from the centre.
    auto pointerAt = [](const juce::Image& image, float angleDegrees)
    {
        const float a = juce::degreesToRadians(angleDegrees);
        // 45 pixels out lies inside the pointer's bar, 28 to 60 pixels for a 200-pixel knob.
        // Angles run clockwise from straight up, so sin gives the x offset and -cos the y offset.
        return pixel(image, juce::roundToInt(100.0f + 45.0f * std::sin(a)),
                     juce::roundToInt(100.0f - 45.0f * std::cos(a)));
    };
    const auto top = juce::Point<int>(100, 10); // on the arc (radius 0.45 * 200) straight up

    knob.setValue(0.0, juce::dontSendNotification);
    auto image = renderComponent(knob);
    EXPECT_TRUE(near(pointerAt(image, -140.0f), juce::Colours::white, 8));
    // At the minimum, the spots where the pointer would be at the maximum and at the centre are
    // empty.
    EXPECT_EQ(pointerAt(image, 140.0f).getAlpha(), 0);
    EXPECT_EQ(pointerAt(image, 0.0f).getAlpha(), 0);
    EXPECT_EQ(pixel(image, top.x, top.y).getAlpha(), 0) << "no arc at the minimum";

    knob.setValue(100.0, juce::dontSendNotification);
    image = renderComponent(knob);
    EXPECT_TRUE(near(pointerAt(image, 140.0f), juce::Colours::white, 8));
    EXPECT_EQ(pointerAt(image, -140.0f).getAlpha(), 0);
    EXPECT_TRUE(near(pixel(image, top.x, top.y), colour(palette::activeCyan)));
    // (100, 190) is 90 pixels straight below the centre, on the arc's radius, but the ±140-degree
    // sweep leaves 360 - 280 = 80 degrees there undrawn.
    EXPECT_EQ(pixel(image, 100, 190).getAlpha(), 0) << "the 80-degree gap at the bottom";

    knob.setValue(50.0, juce::dontSendNotification);
    EXPECT_TRUE(near(pointerAt(renderComponent(knob), 0.0f), juce::Colours::white, 8))
        << "linear, not skewed";
}

// Expected getSliderLayout result for one slider shape; thumb is the expected
// getSliderThumbRadius.
struct LayoutCase
{
    const char* name;
    juce::Slider::SliderStyle style;
    juce::Slider::TextEntryBoxPosition textBox;
    int width;
    int height;
    juce::Rectangle<int> sliderBounds;
    juce::Rectangle<int> textBoxBounds;
    int thumb;
};

TEST(LookAndFeel, SliderLayoutLeavesHalfTheThumbAtEachEnd)
{
    using S = juce::Slider;
    // Worked examples: 200 wide and 40 high has a thumb of 40, so 20 is left at each end and the
    // track runs from x 20 for 160. A left text box of 50 leaves 50 + 20 = 70 to 180, 110 wide,
    // and the box sits centred at y 10. When 30 wide cannot hold 20 at each end, the width stops
    // at 0. A bar is inset by one pixel and its text box covers the whole slider.
    const LayoutCase cases[] = {
        {"horizontal 40 high", S::LinearHorizontal, S::NoTextBox, 200, 40, {20, 0, 160, 40}, {}, 40},
        {"vertical 30 wide", S::LinearVertical, S::NoTextBox, 30, 200, {0, 15, 30, 170}, {}, 30},
        {"text box left",
         S::LinearHorizontal,
         S::TextBoxLeft,
         200,
         40,
         {70, 0, 110, 40},
         {0, 10, 50, 20},
         40},
        {"text box below",
         S::LinearVertical,
         S::TextBoxBelow,
         40,
         200,
         {0, 20, 40, 140},
         {0, 180, 40, 20},
         40},
        {"too short to travel", S::LinearHorizontal, S::NoTextBox, 30, 40, {20, 0, 0, 40}, {}, 40},
        {"bar", S::LinearBar, S::TextBoxLeft, 200, 40, {1, 1, 198, 38}, {0, 0, 200, 40}, 40},
    };

    auto& lf = test::sharedLookAndFeel();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::Slider slider(c.style, c.textBox);
        // A 50 x 20 text box, the size the expected text box rectangles assume.
        slider.setTextBoxStyle(c.textBox, false, 50, 20);
        slider.setSize(c.width, c.height);

        // The shared look-and-feel is called directly; the slider is never given it.
        const auto layout = lf.getSliderLayout(slider);
        EXPECT_EQ(layout.sliderBounds, c.sliderBounds);
        EXPECT_EQ(layout.textBoxBounds, c.textBoxBounds);
        EXPECT_EQ(lf.getSliderThumbRadius(slider), c.thumb);
    }
}

TEST(LookAndFeel, LinearSliderTrackAndThumb)
{
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange(0.0, 100.0);
    slider.setValue(50.0, juce::dontSendNotification);
    slider.setBounds(0, 0, 200, 40);
    // A value of 50 in 0..100 puts the thumb at x = 20 + 0.5 × 160 = 100.
    const auto image = renderComponent(slider);
    const auto green = colour(palette::levelGreen);
    const auto grey = colour(palette::guideGrey);

    // The track is 10 pixels thick around y = 20 and runs from x = 20 to x = 180.
    EXPECT_TRUE(near(pixel(image, 21, 20), green));
    EXPECT_TRUE(near(pixel(image, 60, 16), green));
    EXPECT_TRUE(near(pixel(image, 60, 24), green));
    // Rows 13 and 26 lie outside the 10-pixel band of rows 15 to 25 around y = 20.
    EXPECT_EQ(pixel(image, 60, 13).getAlpha(), 0);
    EXPECT_EQ(pixel(image, 60, 26).getAlpha(), 0);
    // Right of the thumb the track is guide grey and left of it level green, so the part up to the
    // value is filled.
    EXPECT_TRUE(near(pixel(image, 179, 20), grey));
    // x 18 and 182 lie past the track's ends at 20 and 180.
    EXPECT_EQ(pixel(image, 18, 20).getAlpha(), 0);
    EXPECT_EQ(pixel(image, 182, 20).getAlpha(), 0);

    // The thumb picture fills a 40-pixel square centred on the value.
    const auto thumbCentre = pixel(image, 100, 20);
    EXPECT_GT(thumbCentre.getAlpha(), 200);
    // The centre is opaque but not the track's green, so the thumb picture covers the track.
    EXPECT_FALSE(near(thumbCentre, green, 40));
    EXPECT_GT(pixel(image, 100, 5).getAlpha(), 200) << "the thumb's ring, 15 pixels above its centre";
    EXPECT_EQ(pixel(image, 100, 0).getAlpha(), 0) << "the square's transparent corner area";
}

TEST(LookAndFeel, ComboBoxFontByStyleKey)
{
    struct Case
    {
        const char* id;
        int height;
        float expected;
    };
    // HideLabel IDs get a 0.1 font whatever the height. The space-type drop-down gives 16 at 20
    // high and 25 at 50 high. Unstyled boxes give min(16, 0.85 × height): 10 high gives 8.5 and 30
    // high gives 16. The lower-case ID gets the unstyled size, so the key match is case-sensitive.
    const Case cases[] = {
        {"OstrelStyle_VoiceModelComboBox_HideLabel", 30, 0.1f},
        {"Plain_HideLabel", 30, 0.1f},
        {"OstrelStyle_SpaceTypeDropDown", 20, 16.0f},
        {"OstrelStyle_SpaceTypeDropDown", 50, 25.0f},
        {"", 10, 8.5f},
        {"", 30, 16.0f},
        {"ostrelstyle_lower_case", 10, 8.5f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + " " + juce::String(c.height));
        juce::ComboBox box;
        box.setComponentID(c.id);
        box.setSize(200, c.height);
        EXPECT_NEAR(test::sharedLookAndFeel().getComboBoxFont(box).getHeight(), c.expected, 1e-4f);
    }
}

TEST(LookAndFeel, StyledDropDownTextEndsWhereTheArrowBegins)
{
    // The reverb drop-down of the smallest window is about 95 pixels wide; its arrow's box starts 40
    // pixels from the right.
    for (const auto& [id, textRight] : {std::pair{"OstrelStyle_SpaceTypeDropDown", 95 - 40}, {"", 95 - 29}})
    {
        SCOPED_TRACE(id);
        juce::ComboBox box;
        // Set before the ID and the bounds, so the layout that places the label uses this
        // look-and-feel.
        box.setLookAndFeel(&test::sharedLookAndFeel());
        box.setComponentID(id);
        box.setBounds(0, 0, 95, 32);
        juce::Label* label = nullptr;
        // Keeps the last Label child found; the test fails below if there is none.
        for (auto* child : box.getChildren())
            if (auto* l = dynamic_cast<juce::Label*>(child))
                label = l;
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getRight(), textRight);
        box.setLookAndFeel(nullptr);
    }
}

TEST(LookAndFeel, TextButtonFontIsAtLeast16)
{
    juce::TextButton button;
    auto& lf = test::sharedLookAndFeel();
    // 20 high gives the floor of 16; 100 high gives 40.
    EXPECT_FLOAT_EQ(lf.getTextButtonFont(button, 20).getHeight(), 16.0f);
    EXPECT_FLOAT_EQ(lf.getTextButtonFont(button, 100).getHeight(), 40.0f);
}

// centre is the colour expected at (40, 15), and tolerance is what near is allowed for it.
struct BackgroundCase
{
    const char* name;
    const char* id;
    bool toggled;
    bool over;
    bool down;
    juce::Colour centre; // transparent: nothing drawn anywhere
    int tolerance;
};

TEST(LookAndFeel, ButtonBackgroundFollowsTheStyleKey)
{
    // Generic buttons use palette::genericFill, not the colour passed in. Under the mouse it is
    // contrasted by 0.2, and the pressed hard-reset button expects green contrasted by 0.5.
    const auto blue = colour(palette::accentBlue);
    const auto fill = colour(palette::genericFill);
    // The default small-button image has a 14 % fill inside its outline, the selected one is solid.
    const BackgroundCase cases[] = {
        {"styled off", "OstrelStyle_MuteButton", false, false, false, blue.withAlpha(0.14f), 6},
        {"styled on", "OstrelStyle_MuteButton", true, false, false, blue, 3},
        {"styled on, pressed", "OstrelStyle_MuteButton", true, true, true, blue.withAlpha(0.75f), 3},
        {"transparent", "Transparent_PupackSlotButton", true, true, false, juce::Colours::transparentBlack,
         0},
        {"generic", "OstrelGeneric_SoftResetButton", false, false, false, fill, 2},
        {"generic under the mouse", "OstrelGeneric_SoftResetButton", false, true, false,
         fill.contrasting(0.2f), 2},
        {"generic pressed", "OstrelGeneric_HardResetButton", false, true, true,
         juce::Colours::green.contrasting(0.5f), 2},
    };

    ScreenStandIn screen(900); // scale 0.5: the small button's corners are 10 and 9 pixels
    auto& lf = test::sharedLookAndFeel();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::TextButton button;
        screen.addChildComponent(button);
        button.setComponentID(c.id);
        button.setToggleState(c.toggled, juce::dontSendNotification);
        button.setColour(juce::TextButton::buttonColourId, blue);
        // A red on colour would show if the drawing took buttonOnColourId; the toggled styled
        // cases expect blue.
        button.setColour(juce::TextButton::buttonOnColourId, juce::Colours::red);
        button.setBounds(0, 0, 80, 30);

        auto image = blankImage(80, 30);
        {
            juce::Graphics g(image);
            // The colour passed is the button's own buttonColourId (blue), as JUCE's button
            // painting passes it.
            lf.drawButtonBackground(g, button, button.findColour(juce::TextButton::buttonColourId), c.over,
                                    c.down);
        }

        // A transparent expectation means the whole image stays empty, not just its centre.
        if (c.centre.isTransparent())
        {
            EXPECT_EQ(test::countVisiblePixels(image), 0);
            continue;
        }

        EXPECT_TRUE(near(pixel(image, 40, 15), c.centre, c.tolerance))
            << pixel(image, 40, 15).toDisplayString(true) << " expected " << c.centre.toDisplayString(true);

        // Styled buttons have an outline at least as opaque as their centre one pixel in from the
        // edge; other keys draw a genericOutline line at x = 0.
        if (juce::String(c.id).contains("OstrelStyle"))
            EXPECT_GT(pixel(image, 1, 15).getAlpha(), pixel(image, 40, 15).getAlpha() - 1) << "outline";
        else
            EXPECT_TRUE(near(pixel(image, 0, 15), colour(palette::genericOutline), 3)) << "outline";
    }

    // Without a style key: V4's rounded rectangle, which leaves the very corner empty.
    juce::TextButton plain;
    // No component ID, so the unstyled path is taken.
    plain.setColour(juce::TextButton::buttonColourId, blue);
    plain.setBounds(0, 0, 80, 30);
    auto image = blankImage(80, 30);
    {
        juce::Graphics g(image);
        lf.drawButtonBackground(g, plain, blue, false, false);
    }
    EXPECT_EQ(pixel(image, 40, 15).getAlpha(), 255);
    // The rounded corner leaves the very corner under half opaque, while the centre is solid.
    EXPECT_LT(pixel(image, 0, 0).getAlpha(), 128);
}

TEST(LookAndFeel, ButtonTextUsesTheOnColourAndFadesWhilePressed)
{
    juce::TextButton button("MMMM");
    button.setColour(juce::TextButton::textColourOffId, juce::Colours::red);
    button.setColour(juce::TextButton::textColourOnId, colour(palette::inkBlack));
    button.setBounds(0, 0, 160, 60);
    auto& lf = test::sharedLookAndFeel();

    auto render = [&](bool toggled, bool down)
    {
        button.setToggleState(toggled, juce::dontSendNotification);
        auto image = blankImage(160, 60);
        juce::Graphics g(image);
        // The mouse-over flag is always false here; only the toggle state, the pressed flag and
        // the enabled state vary.
        lf.drawButtonText(g, button, false, down);
        return image;
    };
    // Returns the first pixel of the highest alpha, the core of a glyph where edge smoothing does
    // not blend colours; an empty image gives transparent black.
    auto mostOpaque = [](const juce::Image& image)
    {
        juce::Colour best;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt(x, y);
        return best;
    };

    // Untoggled text uses textColourOffId (red), toggled text uses textColourOnId, and pressing
    // drops it to 75 % alpha.
    EXPECT_TRUE(near(mostOpaque(render(false, false)), juce::Colours::red));
    EXPECT_TRUE(near(mostOpaque(render(true, false)), colour(palette::inkBlack)));
    EXPECT_TRUE(near(mostOpaque(render(true, true)), colour(palette::inkBlack).withAlpha(0.75f)));

    button.setEnabled(false);
    EXPECT_TRUE(near(mostOpaque(render(true, false)), colour(palette::inkBlack)))
        << "no dimming when disabled";
}

TEST(LookAndFeel, StyledDropDownHidesItsTextWithHideLabel)
{
    ScreenStandIn screen(900);

    auto renderBox = [&](const char* id, bool withText)
    {
        juce::ComboBox box;
        // Placed under the screen so the scale from its 900-pixel height applies to the box.
        screen.addAndMakeVisible(box);
        box.setComponentID(id); // before the layout, which sets the label's font
        box.setColour(juce::ComboBox::buttonColourId, colour(palette::accentBlue));
        box.setColour(juce::ComboBox::arrowColourId, colour(palette::activeCyan));
        box.addItem("Tavilo voice", 1);
        if (withText)
            box.setSelectedId(1, juce::dontSendNotification);
        box.setBounds(0, 0, 240, 40);
        return renderComponent(box);
    };

    const auto hidden = renderBox("OstrelStyle_VoiceModelComboBox_HideLabel", true);
    const auto empty = renderBox("OstrelStyle_VoiceModelComboBox_HideLabel", false);
    const auto shown = renderBox("OstrelStyle_VoiceModelComboBox_ShowLabel", true);

    int differHidden = 0;
    int differShown = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 240; ++x)
        {
            // Each rendering is compared with the one that has no item selected; a difference can
            // only be the label's text.
            differHidden += hidden.getPixelAt(x, y) != empty.getPixelAt(x, y) ? 1 : 0;
            differShown += shown.getPixelAt(x, y) != empty.getPixelAt(x, y) ? 1 : 0;
        }
    EXPECT_EQ(differHidden, 0) << "no text with HideLabel";
    EXPECT_GT(differShown, 50) << "text with ShowLabel";

    // Background frame in the button colour, arrow in the arrow colour inside x 200 .. 220.
    EXPECT_TRUE(near(pixel(hidden, 120, 0).withAlpha((juce::uint8)255), colour(palette::accentBlue), 6));
    int arrowPixels = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 240; ++x)
            if (near(hidden.getPixelAt(x, y), colour(palette::activeCyan), 6))
            {
                ++arrowPixels;
                // Every cyan pixel must lie in x 200 to 220 of the 240-pixel box.
                EXPECT_TRUE(x >= 200 && x < 220) << x << "," << y;
            }
    EXPECT_GT(arrowPixels, 10);
}

TEST(LookAndFeel, StyledTickBoxIsATintedPictureWithoutText)
{
    juce::ToggleButton toggle("Some text that must not show");
    toggle.setComponentID("OstrelStyle_Tick");
    toggle.setBounds(0, 0, 50, 50);

    toggle.setToggleState(false, juce::dontSendNotification);
    const auto unticked = renderComponent(toggle);
    toggle.setToggleState(true, juce::dontSendNotification);
    const auto ticked = renderComponent(toggle);

    // The box is 0.6 x 50 = 30 pixels square at (8, 10).
    const juce::Rectangle<int> box(8, 10, 30, 30);
    int tickedPixels = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
        {
            const auto p = ticked.getPixelAt(x, y);
            // Outside the box nothing is drawn in either state, which also shows the button's text
            // is not drawn.
            if (!box.contains(x, y))
            {
                ASSERT_EQ(p.getAlpha(), 0) << x << "," << y;
                ASSERT_EQ(unticked.getPixelAt(x, y).getAlpha(), 0) << x << "," << y;
            }
            else if (p.getAlpha() > 128)
            {
                ++tickedPixels;
                // Alpha is forced opaque so only the tint of the picture is compared.
                EXPECT_TRUE(near(p.withAlpha((juce::uint8)255), colour(palette::activeCyan), 4));
            }
        }
    // The ticked picture has more strong pixels than the unticked one.
    EXPECT_GT(tickedPixels, test::countVisiblePixels(unticked, 128));
}

TEST(LookAndFeel, PopupMenuColours)
{
    auto& lf = test::sharedLookAndFeel();
    auto image = blankImage(200, 90);
    {
        juce::Graphics g(image);
        lf.drawPopupMenuBackground(g, 200, 90);
        // Arguments in order: area, separator, active, highlighted, ticked, sub-menu, text,
        // shortcut, icon, text colour. The first row is an active, highlighted item reading MMMM.
        lf.drawPopupMenuItem(g, {0, 0, 200, 30}, false, true, true, false, false, "MMMM", {}, nullptr,
                             nullptr);
        // The second row, y 30 to 60, is a separator.
        lf.drawPopupMenuItem(g, {0, 30, 200, 30}, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }

    // (100, 75) is below both rows, so it shows the plain menu background; x 0 and the far corner
    // show the border.
    EXPECT_TRUE(near(pixel(image, 100, 75), colour(palette::menuNavy)));
    EXPECT_TRUE(near(pixel(image, 0, 75), colour(palette::inkBlack)));
    EXPECT_TRUE(near(pixel(image, 199, 89), colour(palette::inkBlack)));
    // x 190 of the highlighted row lies right of its text, so it shows the highlight fill.
    EXPECT_TRUE(near(pixel(image, 190, 15), colour(palette::accentBlue))) << "highlighted row";

    bool whiteText = false;
    for (int y = 0; y < 30 && !whiteText; ++y)
        for (int x = 0; x < 200 && !whiteText; ++x)
            whiteText = near(image.getPixelAt(x, y), juce::Colours::white, 10);
    EXPECT_TRUE(whiteText) << "highlighted text is white";

    // Separator: a faint line from x = 5 to x = 190, half-way down its row.
    const auto line =
        colour(palette::menuNavy).overlaidWith(juce::Colours::white.withAlpha((juce::uint8)0x4c));
    // The line is white at alpha 0x4c over menuNavy and spans x 5 to 189; x 4 and x 190 show the
    // background.
    EXPECT_TRUE(near(pixel(image, 5, 44), line, 2)) << pixel(image, 5, 44).toDisplayString(true);
    EXPECT_TRUE(near(pixel(image, 189, 44), line, 2));
    EXPECT_TRUE(near(pixel(image, 4, 44), colour(palette::menuNavy)));
    EXPECT_TRUE(near(pixel(image, 190, 44), colour(palette::menuNavy)));
}

TEST(LookAndFeel, MissingImagesDrawNothing)
{
    // The loader returns a null image for every name.
    LookAndFeel_Ostrel lf([](const juce::String&) { return juce::Image(); });
    ScreenStandIn screen(900);

    juce::TextButton button;
    button.setComponentID("OstrelStyle_BypassButton");
    juce::ToggleButton toggle;
    toggle.setComponentID("OstrelStyle_Tick");
    toggle.setToggleState(true, juce::dontSendNotification);
    juce::ComboBox box;
    // A HideLabel ID, so the drop-down draws no text either.
    box.setComponentID("OstrelStyle_SpaceTypeDropDown_HideLabel");
    juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);

    juce::Component* all[] = {&button, &toggle, &box, &knob, &slider};
    for (auto* c : all)
    {
        c->setLookAndFeel(&lf);
        screen.addAndMakeVisible(c);
        c->setBounds(0, 0, 120, 40);
    }
    // At the minimum the knob has no arc, so nothing but its pictures could show.
    knob.setValue(knob.getMinimum(), juce::dontSendNotification);

    EXPECT_EQ(test::countVisiblePixels(renderComponent(button)), 0);
    EXPECT_EQ(test::countVisiblePixels(renderComponent(toggle)), 0);
    EXPECT_EQ(test::countVisiblePixels(renderComponent(box)), 0);
    EXPECT_EQ(test::countVisiblePixels(renderComponent(knob)), 0) << "no pictures and no arc at the minimum";
    // The slider's tracks are drawn without pictures.
    EXPECT_GT(test::countVisiblePixels(renderComponent(slider)), 0) << "the tracks are still drawn";

    for (auto* c : all)
        c->setLookAndFeel(nullptr);
}

TEST(LookAndFeel, ColourSchemeIsV4Dark)
{
    auto scheme = test::sharedLookAndFeel().getCurrentColourScheme();
    EXPECT_TRUE(scheme == juce::LookAndFeel_V4::getDarkColourScheme());
    // The dark scheme's highlightedFill entry, compared as packed ARGB.
    EXPECT_EQ(scheme.getUIColour(juce::LookAndFeel_V4::ColourScheme::highlightedFill).getARGB(), 0xff181f22u);
}
} // namespace
} // namespace tessel
