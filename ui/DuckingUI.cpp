/*
 * Shows the ducking node's three response curves, a ripple and a reactor dot, a title and three
 * radio buttons for the ducking level. A click sets the node's first parameter, a choice;
 * updateDuckingPanel then reads that parameter back and selects the matching button and curve.
 * Each indicator's tick, when it is called, polls the DuckingProcessor and repaints only when its
 * shown state changes. Because the panel is buffered to an image, every visible change goes
 * through an explicit repaint.
 */
#include "ui/DuckingUI.h"

#include "processors/DuckingProcessor.h"
#include "ui/Palette.h"

namespace tessel
{
namespace
{
// Returns null when the node holds no DuckingProcessor, or when its parameter 0 is not a choice
// parameter.
juce::AudioParameterChoice* findChoice(const NodeSource& node)
{
    if (findProcessor<DuckingProcessor>(node) == nullptr)
        return nullptr;

    return dynamic_cast<juce::AudioParameterChoice*>(findParameter(node, 0));
}

// Keeps widths and heights from going negative in a panel narrower than the fixed margins.
int max0(int v)
{
    return juce::jmax(v, 0);
}
} // namespace

DuckingUI::RippleIndicator::RippleIndicator(NodeSource duckingNode) : node(std::move(duckingNode))
{
    setInterfaceImage(drawable, "ducking_reactor_ripple.png", palette::guideGrey);
    addAndMakeVisible(drawable);
    setInterceptsMouseClicks(false, false);
}

DuckingUI::RippleIndicator::~RippleIndicator() = default;

void DuckingUI::RippleIndicator::resized()
{
    fitDrawable(drawable, getLocalBounds().toFloat());
}

void DuckingUI::RippleIndicator::tick()
{
    // Nobody sees it: the shown state stays as it is, so the panel's buffered picture stays true.
    if (isHiddenOnDesktop(*this))
        return;

    auto* ducking = findProcessor<DuckingProcessor>(node);

    if (ducking == nullptr)
        return;

    if (!isEnabled())
    {
        // Forced grey, and the flag forgotten so that re-enabling shows the real state again.
        if (drawable.getOverlayColour() != juce::Colour(palette::guideGrey))
        {
            drawable.setOverlayColour(juce::Colour(palette::guideGrey));
            repaint();
        }
        lastShown = false;
        return;
    }

    // lastShown holds the state drawn last, so an unchanged ducking state costs no repaint.
    const bool voice = ducking->isDucking();

    if (voice == lastShown)
        return;

    drawable.setOverlayColour(juce::Colour(voice ? palette::activeCyan : palette::guideGrey));
    repaint();
    lastShown = voice;
}

DuckingUI::ReactorIndicator::ReactorIndicator(NodeSource duckingNode) : node(std::move(duckingNode))
{
    setInterfaceImage(drawable, "ducking_reactor_dot.png", palette::alertRed);
    drawable.setOpacity(0.0f);
    addAndMakeVisible(drawable);
    setInterceptsMouseClicks(false, false);
}

DuckingUI::ReactorIndicator::~ReactorIndicator() = default;

void DuckingUI::ReactorIndicator::resized()
{
    fitDrawable(drawable, getLocalBounds().toFloat());
}

void DuckingUI::ReactorIndicator::tick()
{
    if (isHiddenOnDesktop(*this))
        return;

    auto* ducking = findProcessor<DuckingProcessor>(node);

    if (ducking == nullptr)
        return;

    if (!isEnabled())
    {
        if (drawable.getOpacity() != 0.0f)
        {
            drawable.setOpacity(0.0f);
            repaint();
        }
        lastShown = false;
        return;
    }

    auto* choice = findChoice(node);
    juce::String name;

    // The index is range-checked before use. With no readable choice the name stays empty, which
    // differs from "OFF", so the gain alone decides.
    if (choice != nullptr && juce::isPositiveAndBelow(choice->getIndex(), choice->choices.size()))
        name = choice->choices[choice->getIndex()];

    // The dot shows while a level other than OFF is set and the processor currently applies a gain
    // below 1.
    const bool active = name != "OFF" && ducking->getGain() < 1.0f;

    if (active == lastShown)
        return;

    drawable.setOpacity(active ? 1.0f : 0.0f);
    repaint();
    lastShown = active;
}

DuckingUI::DuckingUI(NodeSource duckingNode)
    : ripple(duckingNode), title("MainUI_Ducking", 0.6f), reactor(duckingNode), node(duckingNode)
{
    // These three arrays are indexed in step with curves and buttons: 0 is off, 1 is weak and 2 is
    // strong.
    const char* curveFiles[3] = {"ducking_flat.png", "ducking_weak.png", "ducking_strong.png"};
    const char* buttonKeys[3] = {"MainUI_DuckingOff", "MainUI_DuckingWeak", "MainUI_DuckingStrong"};
    const char* buttonIds[3] = {"OstrelStyle_Ducking_Off_Button", "OstrelStyle_Ducking_Weak_Button",
                                "OstrelStyle_Ducking_Strong_Button"};

    for (size_t i = 0; i < curves.size(); ++i)
    {
        setInterfaceImage(curves[i], curveFiles[i], palette::guideGrey);
        curves[i].setInterceptsMouseClicks(false, false);
        addAndMakeVisible(curves[i]);
    }

    // These are added after the curves, so they are drawn in front of them.
    addAndMakeVisible(ripple);
    addAndMakeVisible(title);
    addAndMakeVisible(reactor);

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto& b = buttons[i];
        b.setButtonText(TRANS(buttonKeys[i]));
        b.setComponentID(buttonIds[i]);
        b.setColour(juce::TextButton::buttonColourId, juce::Colour(palette::accentBlue));
        b.setColour(juce::TextButton::textColourOffId, juce::Colour(palette::accentBlue));
        b.setColour(juce::TextButton::textColourOnId, juce::Colour(palette::inkBlack));
        b.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        b.setRadioGroupId(radioGroup);
        b.setClickingTogglesState(true);
        b.onClick = [this, i] { buttonClicked((int)i); };
        addAndMakeVisible(b);
    }

    // Off is selected without notification; the parameter's real level is shown by the first
    // updateDuckingPanel.
    buttons[0].setToggleState(true, juce::dontSendNotification);
    setBufferedToImage(true);
}

DuckingUI::~DuckingUI() = default;

void DuckingUI::buttonClicked(int index)
{
    // Only a button that ends up on, for a level the parameter does not already hold, writes the
    // parameter. For example, with three choices index 2 maps to 1.0 and index 1 to 0.5.
    if (buttons[(size_t)index].getToggleState())
        if (auto* choice = findChoice(node))
            if (choice->getIndex() != index)
            {
                const float value = choice->convertTo0to1((float)index);
                auto& parameter = static_cast<juce::AudioProcessorParameter&>(*choice);
                // setValue alone does not notify listeners; the next line does that with the same
                // value.
                parameter.setValue(value);
                parameter.sendValueChangedMessageToListeners(value);
            }

    updateDuckingPanel();
}

void DuckingUI::updateDuckingPanel()
{
    auto* choice = findChoice(node);

    if (choice == nullptr)
        return;

    const float value = static_cast<juce::AudioProcessorParameter&>(*choice).getValue();

    // An unchanged parameter value skips all recolouring and the repaint.
    if (value == cachedValue)
        return;

    const auto name = choice->getCurrentChoiceName();
    int mode = 0;

    // A name other than the three leaves mode at 0: no button is toggled and every curve is grey.
    if (name == "OFF")
        mode = 1;
    else if (name == "WEAK")
        mode = 2;
    else if (name == "STRONG")
        mode = 3;

    if (mode != 0)
        buttons[(size_t)(mode - 1)].setToggleState(true, juce::dontSendNotification);

    // The button still follows the parameter while disabled; only the curves are forced grey.
    if (!isEnabled())
        mode = 0;

    for (size_t i = 0; i < curves.size(); ++i)
        curves[i].setOverlayColour(
            juce::Colour((int)i == mode - 1 ? palette::activeCyan : palette::guideGrey));

    // In front of the other two pictures, still behind the ripple.
    if (mode != 0)
        curves[(size_t)(mode - 1)].toBehind(&ripple);

    shownMode = mode;
    repaint();
    cachedValue = value;
}

void DuckingUI::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // For example, at 300 x 200: u = 123 and o = 76; the curves and ripple are 252 wide at x 24,
    // and the ripple is 46 high; the title is 29 high; the dot is at (66, 129), 33 x 17; the
    // buttons are 92 x 42 at y 154, at x 8, 104 and 200.
    const int u = juce::jmin(h, (int)(0.618 * h));
    const int o = (int)(0.382 * h);

    for (auto& curve : curves)
        fitDrawable(curve, juce::Rectangle<int>(24, 0, max0(w - 48), u).toFloat());

    ripple.setBounds(24, 0, max0(w - 48), juce::jmin(u, (int)(u / 2.618)));

    const int th = juce::jmin(h - u, (int)(0.382 * o));
    title.setBounds(0, u, w, th);

    const int dotWidth = (int)juce::jmin((float)w - 0.2f * (float)w, (float)(int)(0.15 * w));
    reactor.setBounds(juce::jmin(w, (int)(0.2 * w)) + 6, u + 6, max0(dotWidth - 12), max0(th - 12));

    const int third = max0(w - 12) / 3;
    const int buttonHeight = max0(juce::jmin(h - u - th, (int)(0.618 * o)) - 4);

    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i].setBounds(6 + (int)i * third + 2, u + th + 2, max0(third - 4), buttonHeight);
}

void DuckingUI::enablementChanged()
{
    applyPanelEnablement(*this);
    // Recolour the pictures for the new state: all grey while disabled, the level's picture otherwise.
    cachedValue = -1.0f;
    updateDuckingPanel();
}
} // namespace tessel
