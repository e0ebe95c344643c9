/*
 * Shared panel building blocks: parameter lookups on a graph node, drawable fitting and tinting, a
 * visibility test that caches the window's minimised state, and the setup and layout of titles,
 * value fields, HUD frames, toggles and knobs. PercentControl ties a slider and a ValueField to
 * one parameter. A slider change writes the normalised value and then runs afterChange. Typed text
 * is routed through the slider, so it is clamped before it reaches the parameter. update() pulls
 * the parameter back into both when it differs from the cached value. Every lookup asks the
 * NodeSource again, so a rebuilt graph is followed.
 */
#include "ui/PanelParts.h"

#include "ui/InterfaceImages.h"
#include "ui/Palette.h"

namespace tessel
{
juce::AudioProcessorParameter* findParameter(const NodePtr& node, int index)
{
    if (node == nullptr || node->getProcessor() == nullptr)
        return nullptr;

    const auto& parameters = node->getProcessor()->getParameters();
    // isPositiveAndBelow rejects negative indices as well as indices past the end; for example,
    // index 3 with three parameters yields null.
    return juce::isPositiveAndBelow(index, parameters.size()) ? parameters[index] : nullptr;
}

juce::AudioProcessorParameter* findParameter(const NodeSource& source, int index)
{
    // An empty std::function is tested before it is called, because calling it would throw
    // std::bad_function_call.
    return source ? findParameter(source(), index) : nullptr;
}

void fitDrawable(juce::Drawable& drawable, juce::Rectangle<float> area)
{
    // An empty area or empty drawable bounds return early, so no scale is derived from a zero
    // width or height.
    if (area.isEmpty() || drawable.getDrawableBounds().isEmpty())
        return;

    drawable.setTransformToFit(area, juce::RectanglePlacement::centred);
}

void setInterfaceImage(juce::DrawableImage& drawable, const juce::String& fileName, juce::uint32 overlay)
{
    drawable.setImage(getInterfaceImage(fileName));
    drawable.setOverlayColour(juce::Colour(overlay));
}

bool isHiddenOnDesktop(const juce::Component& component)
{
    auto* peer = component.getPeer();

    // Without a peer the component is not on the desktop, and such a component counts as seen.
    if (peer == nullptr)
        return false;

    // Any hidden ancestor, or the component itself, hides it, whatever the window's state.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return true;

    // Whether the window is minimised is a round trip to the display server, which wakes it and
    // puts this thread to sleep for the answer; every meter and indicator asks on every tick, and
    // the answer changes only when the user minimises or restores the window: ask the system at most
    // every quarter of a second.
    struct Answer
    {
        const juce::ComponentPeer* peer = nullptr;
        double time = 0.0;
        bool minimised = false;
    };
    // This cache is static and shared by every caller, which is why the peer is part of the key.
    // It is not synchronised, so calls must stay on the message thread.
    static Answer last;
    const double now = juce::Time::getMillisecondCounterHiRes();

    // The system is asked again for another window, after 250 ms, or when the counter went
    // backwards. For example, with the last answer at 1000 ms, a call at 1200 reuses it and a call
    // at 1250 asks again.
    if (last.peer != peer || now - last.time >= 250.0 || now < last.time)
        last = {peer, now, peer->isMinimised()};

    return last.minimised;
}

juce::Rectangle<int> roundedBounds(juce::Rectangle<float> area)
{
    return {juce::roundToInt(area.getX()), juce::roundToInt(area.getY()), juce::roundToInt(area.getWidth()),
            juce::roundToInt(area.getHeight())};
}

PanelTitle::PanelTitle(const juce::String& translationKey, float proportion, juce::Justification placement)
    : juce::Label({}, TRANS(translationKey)), fontProportion(proportion)
{
    setJustificationType(placement);
    setInterceptsMouseClicks(false, false);
}

void PanelTitle::resized()
{
    // The floor of 0.1 keeps the font height positive for a zero-height label; a proportion of 0.5
    // at height 40 gives a 20-pixel font.
    setFont(juce::Font(juce::jmax(0.1f, fontProportion * (float)getHeight())));
    // The base class runs after the font is set, so its own layout sees the new font.
    juce::Label::resized();
}

ValueField::ValueField()
{
    frame.setImage(getInterfaceImage("button_small_default_slice9_l20_t20_r24_b24.png"), smallButtonInsets,
                   juce::Colour(palette::accentBlue));
    frame.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(frame);

    label.setJustificationType(juce::Justification::centred);
    // A single click edits; leaving the field keeps what was typed.
    label.setEditable(true, false, false);
    label.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    label.onEditorShow = [this]
    {
        if (auto* editor = label.getCurrentTextEditor())
        {
            editor->setJustification(juce::Justification::centred);
            // Only digits are accepted, at most 10 of them, so no sign or decimal point can be
            // typed; onTextChange reads the text as a double.
            editor->setInputRestrictions(10, "0123456789");
        }
    };
    addAndMakeVisible(label);
}

ValueField::~ValueField() = default;

void ValueField::resized()
{
    frame.setBounds(getLocalBounds());
    label.setBounds(getLocalBounds());
    // The font follows the field's size on every resize: a 40-pixel field gets a 20-pixel font.
    label.setFont(juce::Font(juce::jmax(0.1f, 0.5f * (float)getHeight())));
}

void ValueField::enablementChanged()
{
    label.setMouseCursor(isEnabled() ? juce::MouseCursor::PointingHandCursor
                                     : juce::MouseCursor::NormalCursor);
}

PercentControl::PercentControl(juce::Slider& s, ValueField& f, NodeSource n, int index,
                               std::function<void()> after)
    : slider(s), field(f), node(std::move(n)), parameterIndex(index), afterChange(std::move(after))
{
    slider.setRange(minimum, maximum, 1.0);
    slider.setTextValueSuffix("%");

    slider.onValueChange = [this]
    {
        if (auto* parameter = findParameter(node, parameterIndex))
            parameter->setValue((float)((slider.getValue() - minimum) / (maximum - minimum)));

        if (afterChange)
            afterChange();
    };

    field.label.onTextChange = [this]
    {
        // An empty field reads as 0; the slider clamps anything beyond 100 and writes the parameter
        // through its own change callback.
        slider.setValue(field.label.getText().getDoubleValue(), juce::sendNotificationSync);

        // While the editor is open the typed text is left alone, so reformatting doesn't overwrite
        // it mid-entry.
        if (!field.label.isBeingEdited())
            field.label.setText(formatValue(slider.getValue()), juce::dontSendNotification);
    };
}

bool PercentControl::update()
{
    auto* parameter = findParameter(node, parameterIndex);

    if (parameter == nullptr)
        return false;

    // This maps back from 0 ... 1 to 0 ... 100; a parameter value of 0.25 shows as 25.
    const double value = minimum + (double)parameter->getValue() * (maximum - minimum);

    // The initial cache of -1 cannot equal any value mapped from 0 ... 1, so the first update
    // always shows the parameter.
    if (value == cachedValue)
        return false;

    // No notification is sent, so showing the parameter neither writes it back nor runs
    // afterChange.
    slider.setValue(value, juce::dontSendNotification);

    if (!field.label.isBeingEdited())
        field.label.setText(formatValue(slider.getValue()), juce::dontSendNotification);

    cachedValue = value;
    return true;
}

double PercentControl::getValue() const
{
    return slider.getValue();
}

juce::String PercentControl::formatValue(double value)
{
    // The slider snaps to whole numbers; rounding keeps a value like 28.9999 from reading "28%".
    return juce::String(juce::roundToInt(value)) + "%";
}

void setUpHudFrame(Slice9& frame)
{
    frame.setImage(getInterfaceImage("hud_panel_slice9_l205_t190_r225_b240.png"), hudPanelInsets,
                   juce::Colour(palette::accentBlue));
    frame.setInterceptsMouseClicks(false, false);
}

HudPanelArea layOutHudFrame(Slice9& frame, int w, int h)
{
    HudPanelArea area;
    // The corner is 4.17 % of the height. For h = 600, corner = 25, and the frame sits at (25, 25)
    // with size (w - 50) x 550.
    area.corner = (int)(0.0417 * h);
    const int c = area.corner;
    frame.setBounds(c, c, juce::jmax(w - 2 * c, 0), juce::jmax(h - 2 * c, 0));

    // The content inset is 6.95 % of the frame height: 0.0695 * 550 = 38.2, truncated to 38. That
    // gives origin 63, content height 600 - 50 - 76 = 474, and title height 71.
    const int e = (int)(0.0695 * (h - 2 * c));
    area.origin = c + e;
    area.width = juce::jmax(w - 2 * c - 2 * e, 0);
    area.height = juce::jmax(h - 2 * c - 2 * e, 0);
    area.titleHeight = juce::jmin(area.height, (int)(0.15 * area.height));
    return area;
}

void setUpHudToggle(juce::TextButton& button, const juce::String& text, const juce::String& styleId,
                    juce::uint32 colour)
{
    button.setButtonText(text);
    button.setComponentID(styleId);
    button.setColour(juce::TextButton::buttonColourId, juce::Colour(colour));
    button.setColour(juce::TextButton::textColourOffId, juce::Colour(colour));
    button.setColour(juce::TextButton::textColourOnId, juce::Colour(palette::inkBlack));
    button.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // Each click flips the toggle state, which picks between the off and on colours set above.
    button.setClickingTogglesState(true);
}

void setUpKnob(juce::Slider& knob)
{
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    knob.setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void applyPanelEnablement(juce::Component& panel)
{
    const bool enabled = panel.isEnabled();

    for (auto* child : panel.getChildren())
    {
        // Every direct child gets the panel's state, frames and labels included; only direct
        // children are touched.
        child->setEnabled(enabled);
        child->setAlpha(enabled ? 1.0f : 0.15f);

        // Only a Slider or a ValueField has its cursor switched; the other children keep theirs.
        if (dynamic_cast<juce::Slider*>(child) != nullptr || dynamic_cast<ValueField*>(child) != nullptr)
            child->setMouseCursor(enabled ? juce::MouseCursor::PointingHandCursor
                                          : juce::MouseCursor::NormalCursor);
    }

    // The repaint makes the changed alpha of the children show at once.
    panel.repaint();
}
} // namespace tessel
