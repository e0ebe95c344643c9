/*
 * Draws the application's styled widgets from interface pictures loaded once in the constructor:
 * knobs, slider thumbs and tracks, nine-slice buttons and combo boxes, tick boxes and popup menus.
 * Buttons, toggle buttons, tick boxes and combo boxes look for a style key in the component ID and
 * fall back to LookAndFeel_V4 when it is absent. Linear non-bar sliders, rotary knobs, slider
 * layouts and popup menus get the custom look for every component. The member drawables are shared
 * across calls: each draw method first swaps their image or overlay colour for the state it is
 * drawing.
 */
#include "ui/LookAndFeel_Ostrel.h"

#include "ui/InterfaceImages.h"
#include "ui/InterfaceTypeface.h"
#include "ui/Palette.h"
#include "ui/UIScale.h"

namespace tessel
{
namespace
{
// These names are listed again by getImageFileNames, so a picture added here must also be added
// there to be listed.
const char* const knobGuideFile = "knob_guide.png";
const char* const knobWheelFile = "knob_wheel.png";
const char* const knobPointerFile = "knob_wheel_current_point_base_center.png";
// Indexed by thumb state in drawLinearSlider: 0 default, 1 hover, 2 pressed.
const char* const thumbFiles[3] = {"slider_thumb_default.png", "slider_thumb_hover.png",
                                   "slider_thumb_pressed.png"};
// Index 0 is the normal picture and 1 the selected one, chosen by toggle state; index 0 also
// serves as the combo box background.
const char* const buttonFiles[2] = {"button_small_default_slice9_l20_t20_r24_b24.png",
                                    "button_small_selected_slice9_l20_t20_r24_b24.png"};
const char* const comboArrowFile = "symbol_open_combo_box.png";
// Index 0 is the unticked box, 1 the ticked one.
const char* const tickFiles[2] = {"checkmark_uncheck.png", "checkmark_check.png"};

juce::Colour colour(juce::uint32 argb)
{
    return juce::Colour(argb);
}

// The overlay colour fills the image's opaque pixels, so a white or palette overlay recolours a
// picture that is drawn as a shape.
void setUp(juce::DrawableImage& drawable, const juce::Image& image, juce::uint32 overlay)
{
    drawable.setImage(image);
    drawable.setOverlayColour(colour(overlay));
}

// Paints a drawable uniformly scaled and centred into an area. A drawable without an image has empty
// bounds and is skipped, so a missing image draws nothing.
void drawCentredWithin(juce::Graphics& g, juce::DrawableImage& drawable, juce::Rectangle<float> area)
{
    if (drawable.getImage().isValid() && !area.isEmpty())
        drawable.drawWithin(g, area, juce::RectanglePlacement::centred, 1.0f);
}
} // namespace

// The default constructor loads through getInterfaceImage; the second constructor accepts any
// loader that maps a file name to an image.
LookAndFeel_Ostrel::LookAndFeel_Ostrel() : LookAndFeel_Ostrel(ImageLoader(&getInterfaceImage)) {}

// A loader that returns an invalid image leaves that drawable empty, and drawCentredWithin and the
// knob pointer and combo arrow checks then skip it.
LookAndFeel_Ostrel::LookAndFeel_Ostrel(const ImageLoader& loadImage)
{
    setUp(knobGuide, loadImage(knobGuideFile), palette::guideGrey);
    setUp(knobWheel, loadImage(knobWheelFile), 0xffffffff);
    setUp(knobPointer, loadImage(knobPointerFile), 0xffffffff);

    // Every state's picture is loaded up front, so the draw methods later switch state by
    // assigning an image instead of loading one.
    for (size_t i = 0; i < thumbImages.size(); ++i)
        thumbImages[i] = loadImage(thumbFiles[i]);

    // The thumbs are colour pictures: no overlay, drawn as they are.
    thumb.setImage(thumbImages[0]);

    setUp(comboBackground, loadImage(buttonFiles[0]), palette::accentBlue);
    setUp(comboArrow, loadImage(comboArrowFile), palette::accentBlue);

    for (size_t i = 0; i < buttonImages.size(); ++i)
        buttonImages[i] = loadImage(buttonFiles[i]);

    setUp(buttonDrawable, buttonImages[0], palette::accentBlue);

    for (size_t i = 0; i < tickImages.size(); ++i)
        tickImages[i] = loadImage(tickFiles[i]);

    setUp(tick, tickImages[0], palette::activeCyan);

    // This scheme colours whatever the LookAndFeel_V4 fallbacks draw.
    setColourScheme(getOstrelColourScheme());

    // When no typeface loads, the default sans-serif typeface stays as it was.
    if (auto typeface = loadInterfaceTypeface())
        setDefaultSansSerifTypeface(typeface);
}

LookAndFeel_Ostrel::~LookAndFeel_Ostrel() = default;

juce::LookAndFeel_V4::ColourScheme LookAndFeel_Ostrel::getOstrelColourScheme()
{
    // windowBackground, widgetBackground, menuBackground, outline, defaultText, defaultFill,
    // highlightedText, highlightedFill, menuText
    return {0xff323e44, 0xff263238, 0xff323e44, 0xff8e989b, 0xffffffff,
            0xff42a2c8, 0xffffffff, 0xff181f22, 0xffffffff};
}

// Collects the names of every picture the constructor loads: the four single pictures, then the
// three thumbs, two buttons and two ticks, eleven names in all.
juce::StringArray LookAndFeel_Ostrel::getImageFileNames()
{
    juce::StringArray names{knobGuideFile, knobWheelFile, knobPointerFile, comboArrowFile};

    for (auto* f : thumbFiles)
        names.add(f);
    for (auto* f : buttonFiles)
        names.add(f);
    for (auto* f : tickFiles)
        names.add(f);

    return names;
}

// Linear in the value and not clamped. Example: value 25 in a range of 0 to 100 gives
// knobStartAngle plus a quarter of knobSweepAngle. An empty or reversed range gives the start
// angle.
float LookAndFeel_Ostrel::getKnobAngle(double value, double minimum, double maximum)
{
    // A slider cannot have an empty range, but a division by zero would turn the knob into NaN.
    if (!(maximum > minimum))
        return knobStartAngle;

    // The ratio is computed in double and only then narrowed to float.
    return (float)((value - minimum) / (maximum - minimum)) * knobSweepAngle + knobStartAngle;
}

bool LookAndFeel_Ostrel::hasStyleKey(const juce::Component& component, const char* key)
{
    // Keys are matched as substrings of the component ID, so one ID can carry several keys.
    return component.getComponentID().contains(key);
}

void LookAndFeel_Ostrel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The checks run in order: the styled key, then transparent, then generic, then V4. An ID that
    // carries several keys gets the first match.
    if (hasStyleKey(button, ostrelStyleKey))
    {
        // The shared drawable switches to the selected picture for a toggled-on button.
        buttonDrawable.setImage(buttonImages[button.getToggleState() ? 1 : 0]);

        juce::Image scaled;
        Slice9Insets scaledInsets;
        // The picture and its insets are rescaled together for the button's UI scale before being
        // drawn as a nine-slice picture at the button's size.
        rescaleSlice9(buttonDrawable.getImage(), smallButtonInsets, scaled, scaledInsets, getUIScale(button));

        // A pressed button draws its button colour at 75 percent alpha.
        const auto tint = button.findColour(juce::TextButton::buttonColourId)
                              .withMultipliedAlpha(shouldDrawButtonAsDown ? 0.75f : 1.0f);
        drawSlice9(g, scaled, scaledInsets, button.getWidth(), button.getHeight(), tint);
        return;
    }

    if (hasStyleKey(button, transparentKey))
        return;

    if (hasStyleKey(button, ostrelGenericKey))
    {
        // Offset by half a pixel and one pixel smaller: a 10 x 6 button gives a rectangle from
        // (0.5, 0.5) to (9.5, 5.5).
        const juce::Rectangle<float> area(0.5f, 0.5f, (float)juce::jmax(button.getWidth() - 1, 0),
                                          (float)juce::jmax(button.getHeight() - 1, 0));
        auto fill = colour(palette::genericFill);

        if (shouldDrawButtonAsHighlighted)
            fill = fill.contrasting(0.2f);
        // This is applied after the highlight, so a pressed button's fill replaces the highlighted
        // one.
        if (shouldDrawButtonAsDown)
            fill = juce::Colours::green.contrasting(0.5f);

        g.setColour(fill);
        g.fillRect(area);

        // Stroked on the rectangle's edge (not drawn inside it), so the outline sits on the border.
        juce::Path outline;
        outline.addRectangle(area);
        g.setColour(colour(palette::genericOutline));
        g.strokePath(outline, juce::PathStrokeType(1.5f));
        return;
    }

    LookAndFeel_V4::drawButtonBackground(g, button, backgroundColour, shouldDrawButtonAsHighlighted,
                                         shouldDrawButtonAsDown);
}

juce::Font LookAndFeel_Ostrel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // Example: a 30-pixel button gives 16 (0.4 x 30 = 12 is raised to the 16 minimum), and a
    // 50-pixel button gives 20.
    return juce::Font(juce::jlimit(0.1f, 10000.0f, juce::jmax(16.0f, 0.4f * (float)buttonHeight)));
}

void LookAndFeel_Ostrel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool,
                                        bool shouldDrawButtonAsDown)
{
    const auto font = getTextButtonFont(button, button.getHeight());
    g.setFont(font);
    g.setColour(button
                    .findColour(button.getToggleState() ? juce::TextButton::textColourOnId
                                                        : juce::TextButton::textColourOffId)
                    .withMultipliedAlpha(shouldDrawButtonAsDown ? 0.75f : 1.0f));

    const int w = button.getWidth();
    const int h = button.getHeight();
    // Example: a 100 x 30 button with a 16-point font gives yIndent 4, cornerSize 15, fontIndent
    // 10, and left and right indents of min(10, 2 + 7) = 9, leaving textWidth 82.
    const int yIndent = juce::jmin(4, button.proportionOfHeight(0.3f));
    const int cornerSize = juce::jmin(w, h) / 2;
    const int fontIndent = juce::roundToInt(font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin(fontIndent, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin(fontIndent, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = w - leftIndent - rightIndent;

    // A button too narrow for its indents draws no text instead of passing a negative width.
    if (textWidth > 0)
        g.drawFittedText(button.getButtonText(), leftIndent, yIndent, textWidth, h - yIndent * 2,
                         juce::Justification::centred, 2);
}

void LookAndFeel_Ostrel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (!hasStyleKey(button, ostrelStyleKey))
    {
        LookAndFeel_V4::drawToggleButton(g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    // The styled tick box is the whole control; its text is shown elsewhere.
    const float size = 0.6f * (float)button.getWidth();
    // The box side is 60 percent of the button's width, 8 pixels from its left edge and centred
    // vertically: a 50 x 40 button gives a 30-pixel box at y = 5.
    drawTickBox(g, button, 8.0f, ((float)button.getHeight() - size) * 0.5f, size, size,
                button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted,
                shouldDrawButtonAsDown);
}

void LookAndFeel_Ostrel::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w,
                                     float h, bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                                     bool shouldDrawButtonAsDown)
{
    // The tick box is styled only for components that carry the style key, the same check
    // drawToggleButton makes before it calls here.
    if (!hasStyleKey(component, ostrelStyleKey))
    {
        LookAndFeel_V4::drawTickBox(g, component, x, y, w, h, ticked, isEnabled,
                                    shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    // The shared tick drawable switches picture by the ticked state.
    tick.setImage(tickImages[ticked ? 1 : 0]);

    // The 66-pixel pictures shrink to a few dozen pixels: resample them smoothly.
    juce::Graphics::ScopedSaveState state(g);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    drawCentredWithin(g, tick, {x, y, w, h});
}

void LookAndFeel_Ostrel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    // A fill with a one-pixel frame drawn on top.
    g.fillAll(colour(palette::menuNavy));
    g.setColour(colour(palette::inkBlack));
    g.drawRect(0, 0, width, height, 1);
}

void LookAndFeel_Ostrel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                           bool hasSubMenu, const juce::String& text,
                                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                           const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        // The separator is a one-pixel line halfway down, trimmed 5 pixels on the left and 10 on
        // the right; for a 9-pixel-high item it sits on row 4.
        auto r = area.withTrimmedLeft(5).withTrimmedRight(10);
        r.removeFromTop(juce::roundToInt((float)r.getHeight() * 0.5f - 0.5f));
        g.setColour(findColour(juce::PopupMenu::textColourId).withAlpha((juce::uint8)0x4c));
        g.fillRect(r.removeFromTop(1));
        return;
    }

    const auto textColour =
        textColourToUse != nullptr ? *textColourToUse : findColour(juce::PopupMenu::textColourId);
    auto r = area.reduced(1);

    // A highlighted active item gets an accent fill with white text, and inactive items draw their
    // text at half alpha.
    if (isHighlighted && isActive)
    {
        g.setColour(colour(palette::accentBlue));
        g.fillRect(r);
        g.setColour(juce::Colour(0xffffffff));
    }
    else
    {
        g.setColour(textColour.withMultipliedAlpha(isActive ? 1.0f : 0.5f));
    }

    // The side margin is 5 pixels, or a twentieth of the width for narrower menus: a 60-pixel item
    // gets 3.
    r.reduce(juce::jmin(5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    // The font may fill at most 1/1.3 of the row: a 26-pixel row caps it at 20.
    const auto maxFontHeight = (float)r.getHeight() / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight(maxFontHeight);

    g.setFont(font);

    // A square column is reserved on the left even without an icon or tick, so the text of every
    // item starts at the same x.
    const auto iconArea = r.removeFromLeft(juce::roundToInt(maxFontHeight)).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin(g, iconArea,
                         juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
        // An icon is followed by a further gap of half the column width.
        r.removeFromLeft(juce::roundToInt(maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        const auto tickShape = getTickShape(1.0f);
        g.fillPath(tickShape,
                   tickShape.getTransformToScaleToFit(iconArea.reduced(iconArea.getWidth() / 5, 0), true));
    }

    if (hasSubMenu)
    {
        // The submenu chevron is arrowH high and 0.6 x arrowH wide, at the right edge and centred
        // vertically.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float)r.removeFromRight((int)arrowH).getX();
        const auto halfH = (float)r.getCentreY();

        juce::Path path;
        path.startNewSubPath(x, halfH - arrowH * 0.5f);
        path.lineTo(x + arrowH * 0.6f, halfH);
        path.lineTo(x, halfH + arrowH * 0.5f);
        g.strokePath(path, juce::PathStrokeType(2.0f));
    }

    // A 3-pixel right margin; the shortcut text is drawn right-aligned in the same rectangle at
    // three-quarter height.
    r.removeFromRight(3);
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight(shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale(0.95f);
        g.setFont(shortcutFont);
        g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void LookAndFeel_Ostrel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown,
                                      int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    if (!hasStyleKey(box, ostrelStyleKey))
    {
        LookAndFeel_V4::drawComboBox(g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
        return;
    }

    juce::Image scaled;
    Slice9Insets scaledInsets;
    // The combo background uses the normal small-button picture and dims to 75 percent alpha while
    // pressed.
    rescaleSlice9(comboBackground.getImage(), smallButtonInsets, scaled, scaledInsets, getUIScale(box));
    drawSlice9(
        g, scaled, scaledInsets, width, height,
        box.findColour(juce::ComboBox::buttonColourId).withMultipliedAlpha(isButtonDown ? 0.75f : 1.0f));

    const auto& arrow = comboArrow.getImage();

    if (arrow.isValid())
    {
        g.setColour(box.findColour(juce::ComboBox::arrowColourId));
        // The arrow sits in a 20-pixel column starting 40 pixels from the right edge, filled with
        // arrowColourId because the image's alpha is filled with the current colour.
        g.drawImage(arrow, juce::Rectangle<float>((float)(width - 40), 0.0f, 20.0f, (float)height),
                    juce::RectanglePlacement::centred, true);
    }
}

juce::Font LookAndFeel_Ostrel::getComboBoxFont(juce::ComboBox& box)
{
    const auto height = (float)box.getHeight();
    // Example for a 40-pixel box: the default gives 16 and the styled key gives 20; the hide key
    // is checked first, so it wins over the style key.
    float fontHeight = juce::jmin(0.85f * height, 16.0f);

    if (hasStyleKey(box, hideLabelKey))
        fontHeight = 0.0f;
    else if (hasStyleKey(box, ostrelStyleKey))
        fontHeight = juce::jmax(0.5f * height, 16.0f);

    return juce::Font(juce::jlimit(0.1f, 10000.0f, fontHeight));
}

void LookAndFeel_Ostrel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    if (!hasStyleKey(box, ostrelStyleKey))
    {
        LookAndFeel_V4::positionComboBoxText(box, label);
        return;
    }

    // The label is inset by one pixel and leaves the right 40 pixels free for the arrow column
    // that drawComboBox uses.
    label.setBounds(1, 1, juce::jmax(0, box.getWidth() - 41), juce::jmax(0, box.getHeight() - 2));
    label.setFont(getComboBoxFont(box));
}

void LookAndFeel_Ostrel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float minSliderPos, float maxSliderPos,
                                          juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Bar sliders keep the LookAndFeel_V4 look.
    if (slider.isBar())
    {
        LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                         slider);
        return;
    }

    using Style = juce::Slider::SliderStyle;
    const bool isTwoValue = style == Style::TwoValueVertical || style == Style::TwoValueHorizontal;
    const bool isThreeValue = style == Style::ThreeValueVertical || style == Style::ThreeValueHorizontal;
    const bool horizontal = slider.isHorizontal();

    // The track is a quarter of the slider's cross size but at most 12 pixels: a horizontal slider
    // 24 pixels high gets a 6-pixel track.
    const float trackWidth = juce::jmin(12.0f, horizontal ? (float)height * 0.25f : (float)width * 0.25f);
    const float centreX = (float)x + (float)width * 0.5f;
    const float centreY = (float)y + (float)height * 0.5f;

    // Points along the centre line at a position in slider coordinates.
    auto along = [&](float position)
    { return horizontal ? juce::Point<float>(position, centreY) : juce::Point<float>(centreX, position); };

    // Vertical tracks start at the bottom, so a larger value draws higher.
    const auto startPoint =
        horizontal ? juce::Point<float>((float)x, centreY) : juce::Point<float>(centreX, (float)(y + height));
    const auto endPoint =
        horizontal ? juce::Point<float>((float)(x + width), centreY) : juce::Point<float>(centreX, (float)y);
    const juce::PathStrokeType stroke(trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    juce::Path backgroundTrack;
    backgroundTrack.startNewSubPath(startPoint);
    backgroundTrack.lineTo(endPoint);
    g.setColour(colour(palette::guideGrey));
    g.strokePath(backgroundTrack, stroke);

    const auto valuePoint = along(sliderPos);
    // Two- and three-value sliders fill between the minimum and maximum positions; the others fill
    // from the start to the value.
    const auto trackFrom = (isTwoValue || isThreeValue) ? along(minSliderPos) : startPoint;
    const auto trackTo = (isTwoValue || isThreeValue) ? along(maxSliderPos) : valuePoint;

    juce::Path valueTrack;
    valueTrack.startNewSubPath(trackFrom);
    valueTrack.lineTo(trackTo);
    g.setColour(colour(palette::levelGreen));
    g.strokePath(valueTrack, stroke);

    // Two-value sliders have no middle thumb; three-value sliders draw it along with both
    // pointers.
    if (!isTwoValue)
    {
        // The state picks the thumb picture: pressed beats hover.
        int state = 0;

        if (slider.isMouseButtonDown())
            state = 2;
        else if (slider.isMouseOverOrDragging())
            state = 1;

        thumb.setImage(thumbImages[(size_t)state]);
        // getSliderThumbRadius gives the full cross size, used here as the side of the square
        // thumb.
        const auto side = (float)getSliderThumbRadius(slider);
        drawCentredWithin(g, thumb, juce::Rectangle<float>(side, side).withCentre(valuePoint));
    }

    if (isTwoValue || isThreeValue)
    {
        // The minimum and maximum pointers as V4 draws them.
        const auto sr = juce::jmin(trackWidth, (horizontal ? (float)height : (float)width) * 0.4f);
        const auto pointerColour = slider.findColour(juce::Slider::thumbColourId);

        if (horizontal)
        {
            drawPointer(g, minSliderPos - sr, juce::jmax(0.0f, centreY - trackWidth * 2.0f),
                        trackWidth * 2.0f, pointerColour, 2);
            drawPointer(g, maxSliderPos - trackWidth,
                        juce::jmin((float)(y + height) - trackWidth * 2.0f, centreY), trackWidth * 2.0f,
                        pointerColour, 4);
        }
        else
        {
            drawPointer(g, juce::jmax(0.0f, centreX - trackWidth * 2.0f), minSliderPos - trackWidth,
                        trackWidth * 2.0f, pointerColour, 1);
            drawPointer(g, juce::jmin((float)(x + width) - trackWidth * 2.0f, centreX), maxSliderPos - sr,
                        trackWidth * 2.0f, pointerColour, 3);
        }
    }
}

void LookAndFeel_Ostrel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float,
                                          float, float, juce::Slider& slider)
{
    // The knob always sweeps its own 280 degrees, linear in the value, whatever the slider's
    // rotary parameters and skew say.
    const bool pressed = slider.isMouseButtonDown() && slider.isEnabled();
    // The pointer turns cyan only while the knob is pressed and enabled.
    knobPointer.setOverlayColour(colour(pressed ? palette::activeCyan : 0xffffffff));

    const float angle = getKnobAngle(slider.getValue(), slider.getMinimum(), slider.getMaximum());
    const juce::Rectangle<float> area((float)x, (float)y, (float)width, (float)height);

    if (knobPointer.getImage().isValid() && !area.isEmpty())
    {
        // The pointer turns about its own picture centre before being fitted to the area, so it
        // rotates in place.
        const auto bounds = knobPointer.getDrawableBounds();
        const auto fit =
            juce::RectanglePlacement(juce::RectanglePlacement::centred).getTransformToFit(bounds, area);
        knobPointer.draw(
            g, 1.0f,
            juce::AffineTransform::rotation(angle, bounds.getCentreX(), bounds.getCentreY()).followedBy(fit));
    }

    // The value arc has a radius of 45 percent of the height and a stroke of 6 percent: a
    // 100-pixel knob gets a radius of 45 and a 6-pixel stroke.
    const float radius = 0.45f * (float)height;
    juce::Path arc;
    arc.addCentredArc(area.getCentreX(), area.getCentreY(), radius, radius, 0.0f, knobStartAngle, angle,
                      true);
    g.setColour(colour(palette::activeCyan));
    g.strokePath(arc, juce::PathStrokeType(0.06f * (float)height, juce::PathStrokeType::curved,
                                           juce::PathStrokeType::butt));

    // Drawn last, so the guide and wheel pictures cover the pointer and arc.
    drawCentredWithin(g, knobGuide, area);
    drawCentredWithin(g, knobWheel, area);
}

int LookAndFeel_Ostrel::getSliderThumbRadius(juce::Slider& slider)
{
    // This is the full cross size, not a radius: a horizontal slider 24 pixels high has 24-pixel
    // thumbs.
    return slider.isHorizontal() ? slider.getHeight() : slider.getWidth();
}

juce::Slider::SliderLayout LookAndFeel_Ostrel::getSliderLayout(juce::Slider& slider)
{
    const auto textBoxPos = slider.getTextBoxPosition();
    const bool textBeside =
        textBoxPos == juce::Slider::TextBoxLeft || textBoxPos == juce::Slider::TextBoxRight;
    // A text box beside the slider leaves the slider at least 30 pixels: an 80-pixel text box in a
    // 100-pixel slider shrinks to 70.
    const int minXSpace = textBeside ? 30 : 0;
    const int minYSpace = textBeside ? 0 : 15;

    const auto local = slider.getLocalBounds();
    const int textBoxWidth =
        juce::jmax(0, juce::jmin(slider.getTextBoxWidth(), local.getWidth() - minXSpace));
    const int textBoxHeight =
        juce::jmax(0, juce::jmin(slider.getTextBoxHeight(), local.getHeight() - minYSpace));

    juce::Slider::SliderLayout layout;

    if (textBoxPos != juce::Slider::NoTextBox)
    {
        if (slider.isBar())
        {
            // For a bar slider the text box covers the whole slider.
            layout.textBoxBounds = local;
        }
        else
        {
            // The text box is centred by default, and each text box position then pins it to its
            // own edge.
            int tx = (local.getWidth() - textBoxWidth) / 2;
            int ty = (local.getHeight() - textBoxHeight) / 2;

            if (textBoxPos == juce::Slider::TextBoxLeft)
                tx = 0;
            else if (textBoxPos == juce::Slider::TextBoxRight)
                tx = local.getWidth() - textBoxWidth;

            if (textBoxPos == juce::Slider::TextBoxAbove)
                ty = 0;
            else if (textBoxPos == juce::Slider::TextBoxBelow)
                ty = local.getHeight() - textBoxHeight;

            layout.textBoxBounds = {tx, ty, textBoxWidth, textBoxHeight};
        }
    }

    layout.sliderBounds = local;

    if (slider.isBar())
    {
        // A bar slider is only inset by one pixel; its text box sits on top of it instead of
        // taking space.
        layout.sliderBounds.reduce(1, 1);
        return layout;
    }

    if (textBoxPos == juce::Slider::TextBoxLeft)
        layout.sliderBounds.removeFromLeft(textBoxWidth);
    else if (textBoxPos == juce::Slider::TextBoxRight)
        layout.sliderBounds.removeFromRight(textBoxWidth);
    else if (textBoxPos == juce::Slider::TextBoxAbove)
        layout.sliderBounds.removeFromTop(textBoxHeight);
    else if (textBoxPos == juce::Slider::TextBoxBelow)
        layout.sliderBounds.removeFromBottom(textBoxHeight);

    // Half the thumb at each end, so that the thumb centre travels exactly from end to end.
    const int indent = getSliderThumbRadius(slider) / 2;

    // Example: a horizontal slider 24 pixels high loses 12 pixels at each end.
    if (slider.isHorizontal())
        layout.sliderBounds.reduce(indent, 0);
    else if (slider.isVertical())
        layout.sliderBounds.reduce(0, indent);

    return layout;
}
} // namespace tessel
