/*
 * Shows two model slots and a BYPASS toggle, kept in step with a selector view model that it
 * listens to. Clicks on a slot or chooser go to the view model through selectSlot and setSlot,
 * while BYPASS writes straight to the conversion and gain nodes. updateModelPanel compares a
 * snapshot of view-model and control state with the last one, and rebuilds menus, marks and
 * pictures only when they differ. A half-second timer refreshes the active slot's pitch-shift
 * tooltip from the conversion processor. resized lays out both slots and asks for pictures at
 * their shown size, so pictures are cached by identifier and size.
 */
#include "ui/VoiceModelUI.h"

#include "processors/VocaformProcessor.h"
#include "ui/InterfaceImages.h"
#include "ui/Palette.h"
#include "ui/SignalFlowUI.h"

namespace tessel
{
namespace
{
// Clamps sizes to zero, so a panel smaller than its fixed margins gets empty bounds rather than
// negative ones.
int max0(int v)
{
    return juce::jmax(v, 0);
}
} // namespace

VoiceModelUI::VoiceModelUI(NodeSource vocaform, NodeSource gain, PupackSelectorViewModel* model)
    : title("MainUI_VoiceConversionModel", 0.5f, juce::Justification::centredLeft),
      vocaformNode(std::move(vocaform)), gainNode(std::move(gain)), viewModel(model)
{
    setUpHudFrame(frame);
    addAndMakeVisible(frame);
    addAndMakeVisible(title);

    setUpHudToggle(bypass, "BYPASS", "OstrelStyle_BypassButton", palette::bypassOrange);
    bypass.onClick = [this] { bypassClicked(); };
    addAndMakeVisible(bypass);

    // Both slots are built the same way; i is captured by value, so each callback knows which slot
    // it serves.
    for (int i = 0; i < 2; ++i)
    {
        auto& slot = slots[(size_t)i];
        slot.frame.setImage(getInterfaceImage("button_large_default_slice9_l52_t52_r53_b53.png"),
                            largeButtonInsets, juce::Colour(palette::accentBlue));
        // Frame, mark and picture ignore the mouse, so clicks fall through to the transparent
        // click area that shares the frame's bounds.
        slot.frame.setInterceptsMouseClicks(false, false);
        addAndMakeVisible(slot.frame);

        setInterfaceImage(slot.mark, "checkmark_uncheck.png", palette::activeCyan);
        slot.mark.setInterceptsMouseClicks(false, false);
        addAndMakeVisible(slot.mark);

        slot.picture.setInterceptsMouseClicks(false, false);
        addAndMakeVisible(slot.picture);

        slot.clickArea.setComponentID("Transparent_PupackSlotButton");
        slot.clickArea.setButtonText({});
        slot.clickArea.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        slot.clickArea.setColour(juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        // With a shared radio group and toggling on click, turning one slot's click area on turns
        // the other off.
        slot.clickArea.setRadioGroupId(slotRadioGroup);
        slot.clickArea.setClickingTogglesState(true);
        slot.clickArea.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        slot.clickArea.onClick = [this, i] { slotClicked(i); };
        addAndMakeVisible(slot.clickArea);

        slot.chooser.setComponentID("OstrelStyle_PupackTargetDropDown");
        slot.chooser.comboBox.onChange = [this, i] { modelChosen(i); };
        addAndMakeVisible(slot.chooser);
    }

    // Slot A starts on; showSlotState later sets both toggles from activeSlot, which may come from
    // the view model.
    slots[0].clickArea.setToggleState(true, juce::dontSendNotification);

    // Drawn from its own image when the window is exposed or a neighbour repaints: the slots change
    // only when a model, the active slot or the bypass does.
    setBufferedToImage(true);

    // Without a view model, activeSlot stays 0 and no listener is registered.
    if (viewModel != nullptr)
    {
        activeSlot = viewModel->getSelectedSlot();
        viewModel->addListener(this);
    }

    // The shift of a model that follows the speaker changes as they talk.
    startTimer(500);
}

VoiceModelUI::~VoiceModelUI()
{
    // The timer is stopped and the listener removed first, so no callback reaches the panel while
    // its members are being destroyed.
    stopTimer();
    if (viewModel != nullptr)
        viewModel->removeListener(this);
}

void VoiceModelUI::timerCallback()
{
    showPitchShift();
}

juce::String VoiceModelUI::getPitchShiftText() const
{
    const auto* conversion = findProcessor<VocaformProcessor>(vocaformNode);
    // With no conversion processor or no loaded model the text is empty, which clears both
    // tooltips.
    if (conversion == nullptr || conversion->getModel() == nullptr)
        return {};
    const double shift = conversion->getPitchShift();
    // The ratio is formatted with two decimals, so a shift of 1.834 shows as "1.83".
    const auto ratio = juce::String(shift, 2);
    if (conversion->followsSpeakerPitch())
    {
        const double speaker = conversion->getSpeakerF0Hz();
        // A speaker F0 of zero or below means no pitch has been measured yet, which gives the
        // listening text.
        if (speaker > 0.0)
            return TRANS("VoiceModel_PitchFollowing")
                .replace("%1", ratio)
                .replace("%2", juce::String(juce::roundToInt(speaker)));
        return TRANS("VoiceModel_PitchListening").replace("%1", ratio);
    }
    if (shift == 1.0)
        return TRANS("VoiceModel_NoPitchShift");
    return TRANS("VoiceModel_PitchFixed").replace("%1", ratio);
}

void VoiceModelUI::showPitchShift()
{
    const auto text = getPitchShiftText();
    // Skipping unchanged text keeps the timer's twice-a-second calls from resetting tooltips that
    // are already right.
    if (text == shownPitchShift)
        return;
    shownPitchShift = text;
    for (int i = 0; i < 2; ++i)
    {
        auto& slot = slots[(size_t)i];
        // Only the active slot carries the text; the other slot's tooltips are cleared.
        const auto tip = i == activeSlot ? text : juce::String();
        slot.clickArea.setTooltip(tip);
        slot.chooser.comboBox.setTooltip(tip);
    }
}

void VoiceModelUI::pupackSelectionChanged()
{
    updateModelPanel();
}

juce::String VoiceModelUI::getIdentifierOfItem(int slot, int itemId) const
{
    const auto& identifiers = slots[(size_t)slot].identifiers;
    // IDs with no entry, such as 0 for nothing selected, give an empty identifier.
    const auto it = identifiers.find(itemId);
    return it != identifiers.end() ? it->second : juce::String();
}

void VoiceModelUI::modelChosen(int slot)
{
    const int itemId = slots[(size_t)slot].chooser.comboBox.getSelectedId();
    const auto identifier = getIdentifierOfItem(slot, itemId);

    // Item 0 means nothing chosen; setSlot is also skipped when the slot already holds that
    // identifier.
    if (viewModel != nullptr && itemId != 0 && identifier != viewModel->getSlotIdentifier(slot))
        viewModel->setSlot(slot, identifier);
}

bool VoiceModelUI::isBypassed() const
{
    // An empty node source gives a null node, and a missing node counts as not bypassed.
    const auto node = vocaformNode ? vocaformNode() : NodePtr();

    if (node == nullptr || node->getProcessor() == nullptr)
        return false;

    if (auto* parameter = node->getProcessor()->getBypassParameter())
        return parameter->getValue() != 0.0f;

    return node->isBypassed();
}

void VoiceModelUI::bypassClicked()
{
    const bool bypassed = bypass.getToggleState();

    // Conversion and offset gain are bypassed together; each gets its parameter, with listeners
    // notified, and its node flag.
    for (const auto* source : {&vocaformNode, &gainNode})
    {
        const auto node = *source ? (*source)() : NodePtr();

        if (node == nullptr || node->getProcessor() == nullptr)
            continue;

        if (auto* parameter = node->getProcessor()->getBypassParameter())
        {
            parameter->setValue(bypassed ? 1.0f : 0.0f);
            parameter->sendValueChangedMessageToListeners(bypassed ? 1.0f : 0.0f);
        }

        node->setBypassed(bypassed);
    }

    // The update then sees the new bypass state, dims the slots and tells the signal flow.
    updateModelPanel();
}

void VoiceModelUI::slotClicked(int slot)
{
    // The view model notifies, and the update shows the new selection.
    if (viewModel != nullptr)
        viewModel->selectSlot(slot);

    // activeSlot is set here even without a view model. The inactive slot's click area goes on top
    // so clicking anywhere on it selects it, and the active slot's chooser goes on top of its own
    // click area.
    activeSlot = slot;
    auto& other = slots[(size_t)(1 - slot)];
    other.clickArea.toFront(false);
    slots[(size_t)slot].chooser.toFront(false);
    slots[(size_t)slot].chooser.setEnabled(true);
    other.chooser.setEnabled(false);
}

void VoiceModelUI::rebuildChoosers()
{
    for (int i = 0; i < 2; ++i)
    {
        auto& slot = slots[(size_t)i];
        auto& box = slot.chooser.comboBox;
        // Clearing without notification keeps onChange, and with it modelChosen, from firing
        // during a rebuild.
        box.clear(juce::dontSendNotification);
        slot.identifiers.clear();
        box.setTextWhenNoChoicesAvailable(TRANS("VoiceModel_NoPupack"));
        box.setTextWhenNothingSelected(TRANS("VoiceModel_NoPupackSelection"));

        if (viewModel == nullptr)
        {
            slot.chooser.setLabelText({});
            continue;
        }

        // One sub-menu per character, one item per model, item IDs counted from 1 in group order.
        int itemId = 1;
        int selectedId = 0;
        const auto slotIdentifier = viewModel->getSlotIdentifier(i);

        for (const auto& group : viewModel->getGroups())
        {
            juce::PopupMenu models;

            for (const auto* member : group.members)
            {
                if (member == nullptr)
                    continue;

                const auto identifier = member->getIdentifier();
                models.addItem(itemId, member->getDisplayName());
                slot.identifiers[itemId] = identifier;

                // An empty slot identifier never matches, so selectedId stays 0 and the
                // nothing-selected text shows.
                if (identifier.isNotEmpty() && identifier == slotIdentifier)
                    selectedId = itemId;

                ++itemId;
            }

            box.getRootMenu()->addSubMenu(group.target, models);
        }

        box.setSelectedId(selectedId, juce::dontSendNotification);
        slot.chooser.setLabelText(
            slotIdentifier.isNotEmpty() ? viewModel->findEntry(slotIdentifier).getTarget() : juce::String());
    }
}

void VoiceModelUI::showPictures()
{
    for (int i = 0; i < 2; ++i)
    {
        auto& slot = slots[(size_t)i];
        const auto identifier = viewModel != nullptr ? viewModel->getSlotIdentifier(i) : juce::String();
        const auto box = slot.pictureBox;

        if (identifier.isEmpty())
        {
            // The placeholder is loaded only when a model picture was shown before or no image is
            // set yet, not on every layout.
            if (slot.shownImage.isNotEmpty() || !slot.picture.getImage().isValid())
            {
                setInterfaceImage(slot.picture, "symbol_image_placeholder.png", 0xffffffff);
                slot.shownImage = {};
            }
        }
        else
        {
            // Opening the package for its picture is worth it only when the model or the size changed.
            const auto key =
                identifier + "@" + juce::String(box.getWidth()) + "x" + juce::String(box.getHeight());

            if (key != slot.shownImage)
            {
                slot.picture.setImage(viewModel->getSlotImage(i, box.getWidth(), box.getHeight()));
                slot.picture.setOverlayColour(juce::Colours::transparentBlack);
                slot.shownImage = key;
            }
        }

        // The picture is refitted every time, because the box can move even when the key is
        // unchanged.
        fitDrawable(slot.picture, box.toFloat());
    }
}

VoiceModelUI::ShownState VoiceModelUI::currentState() const
{
    ShownState state;
    if (viewModel != nullptr)
    {
        state.groupsRevision = viewModel->getGroupsRevision();
        for (int i = 0; i < 2; ++i)
            state.slotIdentifiers[(size_t)i] = viewModel->getSlotIdentifier(i);
    }
    // The view model's selection wins when there is one; otherwise the locally kept slot is used.
    state.activeSlot = viewModel != nullptr ? viewModel->getSelectedSlot() : activeSlot;
    state.bypassed = isBypassed();
    for (size_t i = 0; i < 2; ++i)
    {
        // These control states can change through a click without the view model changing, so
        // recording them forces a redraw when they drift.
        state.chosenItems[i] = slots[i].chooser.comboBox.getSelectedId();
        state.choosersEnabled[i] = slots[i].chooser.isEnabled();
    }
    state.bypassButtonOn = bypass.getToggleState();
    return state;
}

void VoiceModelUI::updateModelPanel()
{
    // A refresh comes with every change of the services; most of them do not concern this panel,
    // and rebuilding both menus and repainting for them would be wasted.
    if (shownState.has_value() && currentState() == *shownState)
    {
        showPitchShift();
        return;
    }

    if (viewModel != nullptr)
        activeSlot = viewModel->getSelectedSlot();

    rebuildChoosers();

    const bool bypassed = isBypassed();
    showSlotState(bypassed);

    bypass.setToggleState(bypassed, juce::dontSendNotification);

    for (auto& slot : slots)
    {
        // Bypass disables both choosers, including the active one that showSlotState has just
        // enabled.
        if (bypassed)
            slot.chooser.setEnabled(false);

        slot.chooser.setMouseCursor(slot.chooser.isEnabled() ? juce::MouseCursor::PointingHandCursor
                                                             : juce::MouseCursor::NormalCursor);
    }

    // Sibling signal-flow views are told about the bypass so their pictures match.
    if (auto* parent = getParentComponent())
        for (auto* child : parent->getChildren())
            if (auto* flow = dynamic_cast<SignalFlowUI*>(child))
                flow->setBypass(bypassed);

    // resized re-lays out the slots and loads pictures for any new identifiers.
    resized();
    repaint();
    // The snapshot is taken after the controls are set, so their states match what an unchanged
    // later call will read.
    shownState = currentState();
    shownPitchShift = "\n"; // the active slot may have changed: both tooltips are set anew
    showPitchShift();
}

void VoiceModelUI::showSlotState(bool bypassed)
{
    for (int i = 0; i < 2; ++i)
    {
        auto& slot = slots[(size_t)i];
        const bool active = i == activeSlot;
        setInterfaceImage(slot.mark, active ? "checkmark_check.png" : "checkmark_uncheck.png",
                          palette::activeCyan);

        const float elementAlpha = bypassed ? 0.2f : 1.0f;
        slot.mark.setAlpha(elementAlpha);
        slot.picture.setAlpha(elementAlpha);
        slot.clickArea.setAlpha(elementAlpha);
        slot.chooser.setAlpha(elementAlpha);
        // An inactive frame is drawn at 0.3, or 0.15 while bypassed; the active frame follows the
        // other elements.
        slot.frame.setAlpha(active ? elementAlpha : (bypassed ? 0.15f : 0.3f));
        slot.clickArea.setToggleState(active, juce::dontSendNotification);
    }

    auto& current = slots[(size_t)activeSlot];
    auto& other = slots[(size_t)(1 - activeSlot)];
    other.clickArea.toFront(false);
    current.chooser.toFront(false);
    current.chooser.setEnabled(true);
    other.chooser.setEnabled(false);
}

void VoiceModelUI::resized()
{
    const auto area = layOutHudFrame(frame, getWidth(), getHeight());
    const int x0 = area.origin;
    const int inner = area.width;
    const int n = area.height;
    const int t = area.titleHeight;

    // The title takes about two thirds of the inner width: 300 gives 201.
    const int titleWidth = juce::jmin(inner, (int)(0.67 * inner));
    title.setBounds(x0, x0, titleWidth, t);
    // BYPASS takes what is left after two gaps of 6: 300 − 201 − 12 = 87.
    bypass.setBounds(x0 + titleWidth + 6, x0, max0(inner - titleWidth - 12), t);

    // r is the height below the title, split between the slots. For n = 400 and t = 40, r = 360,
    // slots start 180 apart, each frame is 144 high and content is 132.
    const int r = n - t;
    const int contentHeight = max0(r / 2 - 48);

    for (int i = 0; i < 2; ++i)
        layOutSlot(i, {x0 + 6, x0 + t + 18 + i * (r / 2), max0(inner - 12), max0(r / 2 - 36)}, contentHeight,
                   inner);

    // The pictures are asked for at the size they are shown at.
    showPictures();
}

void VoiceModelUI::layOutSlot(int index, juce::Rectangle<int> frameBounds, int contentHeight, int innerWidth)
{
    auto& slot = slots[(size_t)index];
    slot.frame.setBounds(frameBounds);
    slot.clickArea.setBounds(frameBounds);

    // The slot is nine units wide: the mark takes the first, the picture the next two and the chooser
    // the remaining six.
    const int x0 = frameBounds.getX() - 6;
    const int y = frameBounds.getY() + 6;
    const int g = max0(innerWidth - 12);
    // For innerWidth 300: g = 288, k = 32, leftPart = 96. The mark is 28 wide, the picture starts
    // 44 in and is 60 wide, and the chooser starts 108 in and is 180 wide.
    const int k = g / 9;
    const int leftPart = juce::jmin(g, 3 * k);

    const int markWidth = juce::jmax(juce::jmin(max0(leftPart - 8), k), 4) - 4;
    fitDrawable(slot.mark, juce::Rectangle<int>(x0 + 12, y, markWidth, contentHeight).toFloat());

    const int pictureX = x0 + 12 + markWidth + 4;
    const int pictureWidth = max0(juce::jmin(2 * k, x0 + 12 + leftPart - pictureX) - 4);
    slot.pictureBox = {pictureX, y, pictureWidth, contentHeight};

    const int fh = frameBounds.getHeight();
    // A 144-high frame gives an inset of 43, so the chooser is 144 − 86 − 12 = 46 high.
    const int inset = (int)(0.3 * fh);
    slot.chooser.setBounds(x0 + 12 + leftPart, frameBounds.getY() + inset,
                           max0(juce::jmin(g - leftPart, 6 * k) - 12), max0(fh - 2 * inset - 12));
}
} // namespace tessel
