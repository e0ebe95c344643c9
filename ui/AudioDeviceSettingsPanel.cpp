/*
 * Settings panel for one audio device type that builds its controls incrementally. It listens to
 * the device manager, and each change runs updateAllControls, which creates, refills or deletes
 * the device drop-downs, channel lists, sample-rate and buffer-size boxes and the control-panel
 * and reset buttons to match the current device. resized places them in a column to the right of
 * their attached labels and sets the panel's height to what it used. A choice in a drop-down
 * reaches updateConfig, which applies a changed setup through the manager and reports a refusal in
 * an asynchronous message box. Controls are owned through unique_ptrs and stay null while not
 * needed.
 */
#include "ui/AudioDeviceSettingsPanel.h"

#include "ui/SimpleDeviceManagerInputLevelMeter.h"

#include <utility>
#include <vector>

namespace tessel
{
namespace
{
/** A drop-down's items as (ID, text) pairs, in order. */
using Items = std::vector<std::pair<int, juce::String>>;

Items itemsOf(const juce::ComboBox& box)
{
    Items items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.emplace_back(box.getItemId(i), box.getItemText(i));
    return items;
}

/** Fills a drop-down with these items unless it holds them already: the refresh runs every second,
    and refilling clears the selection and repaints the box each time. True when it refilled. */
bool setItemsIfChanged(juce::ComboBox& box, const Items& items)
{
    // IDs and texts are compared in order; any difference refills the whole box.
    if (itemsOf(box) == items)
        return false;
    // Filling without notification, so a refill does not fire onChange and call updateConfig.
    box.clear(juce::dontSendNotification);
    for (const auto& [id, text] : items)
        box.addItem(text, id);
    return true;
}
} // namespace

AudioDeviceSettingsPanel::AudioDeviceSettingsPanel(juce::AudioIODeviceType& deviceType,
                                                   const AudioDeviceSetupDetails& setupDetails, int height)
    : type(deviceType), setup(setupDetails), itemHeight(height)
{
    // Devices are scanned before any names are listed; the listener added here is removed in the
    // destructor.
    type.scanForDevices();
    setup.manager->addChangeListener(this);
}

AudioDeviceSettingsPanel::~AudioDeviceSettingsPanel()
{
    setup.manager->removeChangeListener(this);
}

juce::String AudioDeviceSettingsPanel::sampleRateText(int rate)
{
    return juce::String(rate) + " Hz";
}

// 512 samples at 48000 Hz give "512 samples (10.7 ms)".
juce::String AudioDeviceSettingsPanel::bufferSizeText(int samples, double sampleRate)
{
    return juce::String(samples) + " samples (" + juce::String(samples * 1000.0 / sampleRate, 1) + " ms)";
}

void AudioDeviceSettingsPanel::resized()
{
    // Controls start at 35% of the width and span 60%; the 3000-pixel column is consumed from the
    // top, and the attached labels fill the left 35%.
    juce::Rectangle<int> r(proportionOfWidth(0.35f), 0, proportionOfWidth(0.6f), 3000);
    const int maxListBoxHeight = 100;
    const int h = itemHeight;
    // The spacing is a quarter of a row: rows of 24 give 6 pixels.
    const int space = h / 4;

    if (outputDeviceDropDown != nullptr)
    {
        auto row = r.removeFromTop(h);
        if (testButton != nullptr)
        {
            testButton->changeWidthToFitText(h);
            testButton->setBounds(row.removeFromRight(testButton->getWidth()));
            row.removeFromRight(space);
        }
        outputDeviceDropDown->setBounds(row);
        r.removeFromTop(space);
    }

    if (inputDeviceDropDown != nullptr)
    {
        auto row = r.removeFromTop(h);
        inputLevelMeter->setBounds(
            row.removeFromRight(testButton != nullptr ? testButton->getWidth() : row.getWidth() / 6));
        row.removeFromRight(space);
        inputDeviceDropDown->setBounds(row);
        r.removeFromTop(space);
    }

    const struct
    {
        ChannelSelectorListBox* list;
        juce::Label* noChannels;
        juce::Label* caption;
    } channelRows[] = {{outputChanList.get(), noOutputChanLabel.get(), outputChanLabel.get()},
                       {inputChanList.get(), noInputChanLabel.get(), inputChanLabel.get()}};
    for (const auto& row : channelRows)
    {
        juce::Component* content = row.list;
        if (row.list != nullptr)
        {
            row.list->setRowHeight(juce::jmin(22, h));
            // A list is as tall as its rows need, up to 100 pixels.
            row.list->setBounds(r.removeFromTop(row.list->getBestHeight(maxListBoxHeight)));
        }
        else if (row.noChannels != nullptr)
        {
            // The device has none of these channels: the row says so where the list would be.
            row.noChannels->setBounds(r.removeFromTop(h));
            content = row.noChannels;
        }
        if (content == nullptr)
            continue;
        // The caption is centred vertically on the list or the no-channels label and spans the
        // left margin up to the column.
        row.caption->setBounds(0, content->getBounds().getCentreY() - h / 2, r.getX(), h);
        r.removeFromTop(space);
    }

    r.removeFromTop(space * 2);

    // The advanced settings are always shown: no button hides them.
    for (auto* box : {sampleRateDropDown.get(), bufferSizeDropDown.get()})
    {
        if (box == nullptr)
            continue;
        box->setBounds(r.removeFromTop(h));
        r.removeFromTop(space);
    }

    r.removeFromTop(space);

    if (showUIButton != nullptr || resetDeviceButton != nullptr)
    {
        auto buttons = r.removeFromTop(h);
        if (showUIButton != nullptr)
        {
            showUIButton->changeWidthToFitText(h);
            showUIButton->setBounds(buttons.removeFromLeft(showUIButton->getWidth()));
            buttons.removeFromLeft(space);
        }
        if (resetDeviceButton != nullptr)
        {
            resetDeviceButton->changeWidthToFitText(h);
            resetDeviceButton->setBounds(buttons.removeFromLeft(resetDeviceButton->getWidth()));
        }
        r.removeFromTop(space);
    }

    // The panel's height becomes the y where the column ended.
    setSize(getWidth(), r.getY());
}

void AudioDeviceSettingsPanel::updateConfig(bool updateOutputDevice, bool updateInputDevice,
                                            bool updateSampleRate, bool updateBufferSize)
{
    auto config = setup.manager->getAudioDeviceSetup();
    juce::String error;

    if (updateOutputDevice || updateInputDevice)
    {
        if (outputDeviceDropDown != nullptr)
            config.outputDeviceName =
                outputDeviceDropDown->getSelectedId() < 0 ? juce::String() : outputDeviceDropDown->getText();
        if (inputDeviceDropDown != nullptr)
            config.inputDeviceName =
                inputDeviceDropDown->getSelectedId() < 0 ? juce::String() : inputDeviceDropDown->getText();
        // A type without separate inputs and outputs uses one device name for both.
        if (!type.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;

        // Default channels are turned back on for the side whose device changed.
        if (updateInputDevice)
            config.useDefaultInputChannels = true;
        else
            config.useDefaultOutputChannels = true;

        // The manager returns an error text, empty when the setup was accepted.
        error = setup.manager->setAudioDeviceSetup(config, true);

        // Selections are set back to the device actually open, which can differ from the choice
        // when opening failed.
        showCorrectDeviceName(inputDeviceDropDown.get(), true);
        showCorrectDeviceName(outputDeviceDropDown.get(), false);
        updateControlPanelButton();
        resized();
    }
    else if (updateSampleRate)
    {
        // Item IDs are the rounded rates, so the selected ID is the rate itself; 0 means no item
        // is selected, and nothing is applied.
        if (sampleRateDropDown->getSelectedId() > 0)
        {
            config.sampleRate = sampleRateDropDown->getSelectedId();
            error = setup.manager->setAudioDeviceSetup(config, true);
        }
    }
    else if (updateBufferSize)
    {
        if (bufferSizeDropDown->getSelectedId() > 0)
        {
            // Item IDs are the buffer sizes themselves, so the ID is applied directly.
            config.bufferSize = bufferSizeDropDown->getSelectedId();
            error = setup.manager->setAudioDeviceSetup(config, true);
        }
    }

    // The one report of a refused setup, with the device's reason. The audio service shows no box
    // of its own for it: it only keeps its lasting conditions (no input or output device) on the
    // main screen's message line, which tells what is missing, not why.
    if (error.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                               juce::translate("AudioDevice_OpenError"), error);
}

void AudioDeviceSettingsPanel::showDeviceUIPanel()
{
    auto* device = setup.manager->getCurrentAudioDevice();
    if (device == nullptr)
        return;

    bool changed = false;
    {
        // The device's own panel runs modally; an empty opaque window keeps the application's
        // windows from taking input meanwhile.
        juce::Component modalWindow;
        modalWindow.setOpaque(true);
        modalWindow.addToDesktop(0);
        modalWindow.enterModalState();
        // showControlPanel's result tells whether settings changed; the empty window leaves modal
        // state and goes away when the block ends.
        changed = device->showControlPanel();
    }

    if (changed)
    {
        // The device is closed and reopened so it picks up the changed settings, then this window
        // comes back to the front.
        setup.manager->closeAudioDevice();
        setup.manager->restartLastAudioDevice();
        getTopLevelComponent()->toFront(true);
    }
}

void AudioDeviceSettingsPanel::resetDevice()
{
    // The same close and reopen as after the control panel, on request.
    setup.manager->closeAudioDevice();
    setup.manager->restartLastAudioDevice();
}

void AudioDeviceSettingsPanel::updateAllControls()
{
    // Runs every second: controls are made or refilled only when what they show has changed.
    const auto childrenBefore = getNumChildComponents();

    updateOutputsComboBox();
    updateInputsComboBox();
    updateControlPanelButton();
    updateResetButton();

    // With a device open its controls are brought up to date; otherwise every device-specific
    // control is destroyed and the device boxes select "none".
    if (auto* device = setup.manager->getCurrentAudioDevice())
    {
        updateChannelLists(*device);
        updateSampleRateComboBox(*device);
        updateBufferSizeComboBox(*device);
    }
    else
    {
        inputChanLabel.reset();
        outputChanLabel.reset();
        noInputChanLabel.reset();
        noOutputChanLabel.reset();
        sampleRateLabel.reset();
        bufferSizeLabel.reset();
        inputChanList.reset();
        outputChanList.reset();
        sampleRateDropDown.reset();
        bufferSizeDropDown.reset();

        if (outputDeviceDropDown != nullptr)
            outputDeviceDropDown->setSelectedId(-1, juce::dontSendNotification);
        if (inputDeviceDropDown != nullptr)
            inputDeviceDropDown->setSelectedId(-1, juce::dontSendNotification);
    }

    // New controls take the look and feel's colours.
    if (getNumChildComponents() != childrenBefore)
        sendLookAndFeelChange();
    resized();
    // The final height fits the lowest child plus 4 pixels.
    setSize(getWidth(), getLowestY() + 4);
}

void AudioDeviceSettingsPanel::updateChannelLists(juce::AudioIODevice& device)
{
    // References to the members, so one loop handles outputs and inputs and its resets reach the
    // real controls.
    const struct
    {
        std::unique_ptr<ChannelSelectorListBox>& list;
        std::unique_ptr<juce::Label>& label;
        std::unique_ptr<juce::Label>& noChannels;
        ChannelSelectorListBox::BoxType boxType;
        int maximum;
        int minimum;
        int available;
        const char* labelKey;
        const char* noChannelsKey;
    } kinds[] = {
        {outputChanList, outputChanLabel, noOutputChanLabel, ChannelSelectorListBox::audioOutputType,
         setup.maxNumOutputChannels, setup.minNumOutputChannels, device.getOutputChannelNames().size(),
         "AudioDevice_ActiveOutputChannels", "AudioDevice_NoOutputChannels"},
        {inputChanList, inputChanLabel, noInputChanLabel, ChannelSelectorListBox::audioInputType,
         setup.maxNumInputChannels, setup.minNumInputChannels, device.getInputChannelNames().size(),
         "AudioDevice_ActiveInputChannels", "AudioDevice_NoInputChannels"},
    };

    for (const auto& kind : kinds)
    {
        // A list only makes sense when the user has a choice: more channels than must be active.
        if (kind.maximum > 0 && kind.minimum < kind.available)
        {
            // The list and its caption are made once; later passes only refresh the list.
            if (kind.list == nullptr)
            {
                kind.label.reset();
                kind.noChannels.reset();
                kind.list = std::make_unique<ChannelSelectorListBox>(setup, kind.boxType,
                                                                     juce::translate(kind.noChannelsKey));
                addAndMakeVisible(kind.list.get());
                kind.label = std::make_unique<juce::Label>(juce::String(), juce::translate(kind.labelKey));
                kind.label->setJustificationType(juce::Justification::centredRight);
                kind.label->attachToComponent(kind.list.get(), true);
            }
            kind.list->refresh();
        }
        else if (kind.maximum > 0 && kind.available == 0)
        {
            // A device without channels of this kind: its row says so instead of listing them.
            if (kind.noChannels == nullptr)
            {
                kind.label.reset();
                kind.list.reset();
                kind.noChannels =
                    std::make_unique<juce::Label>(juce::String(), juce::translate(kind.noChannelsKey));
                kind.noChannels->setJustificationType(juce::Justification::centredLeft);
                addAndMakeVisible(kind.noChannels.get());
                kind.label = std::make_unique<juce::Label>(juce::String(), juce::translate(kind.labelKey));
                kind.label->setJustificationType(juce::Justification::centredRight);
                kind.label->attachToComponent(kind.noChannels.get(), true);
            }
        }
        else
        {
            // No row at all when no channels of this kind are wanted, or when every available
            // channel must be active.
            kind.label.reset();
            kind.list.reset();
            kind.noChannels.reset();
        }
    }
}

void AudioDeviceSettingsPanel::changeListenerCallback(juce::ChangeBroadcaster*)
{
    updateAllControls();
}

void AudioDeviceSettingsPanel::showCorrectDeviceName(juce::ComboBox* box, bool isInput)
{
    if (box == nullptr)
        return;

    const int index = type.getIndexOfDevice(setup.manager->getCurrentAudioDevice(), isInput);
    // Box IDs are the device index plus one, since a ComboBox item ID cannot be 0; a negative
    // index stays -1 and selects the "none" entry.
    box->setSelectedId(index < 0 ? index : index + 1, juce::dontSendNotification);

    // The test button works only for an open output device.
    if (testButton != nullptr && !isInput)
        testButton->setEnabled(index >= 0);
}

void AudioDeviceSettingsPanel::addNamesToDeviceBox(juce::ComboBox& combo, bool isInputs)
{
    const juce::StringArray devices(type.getDeviceNames(isInputs));

    Items items;
    for (int i = 0; i < devices.size(); ++i)
        items.emplace_back(i + 1, devices[i]);
    // The "none" entry comes last with ID -1, matching the -1 that showCorrectDeviceName and
    // updateAllControls select.
    items.emplace_back(-1, getNoneEntryText());
    // The caller selects the open device.
    setItemsIfChanged(combo, items);
}

int AudioDeviceSettingsPanel::getLowestY() const
{
    int y = 0;
    for (auto* child : getChildren())
        y = juce::jmax(y, child->getBottom());
    return y;
}

void AudioDeviceSettingsPanel::updateControlPanelButton()
{
    auto* device = setup.manager->getCurrentAudioDevice();
    const bool wanted = device != nullptr && device->hasControlPanel();
    // Rebuilt only when the button's presence has to change.
    if (wanted == (showUIButton != nullptr))
        return;

    showUIButton.reset();
    if (wanted)
    {
        showUIButton = std::make_unique<juce::TextButton>(juce::translate("AudioDevice_ControlPanel"));
        addAndMakeVisible(showUIButton.get());
        showUIButton->onClick = [this] { showDeviceUIPanel(); };
    }

    resized();
}

void AudioDeviceSettingsPanel::updateResetButton()
{
    auto* device = setup.manager->getCurrentAudioDevice();
    // The reset button appears under the same condition as the control-panel button.
    if (device != nullptr && device->hasControlPanel())
    {
        if (resetDeviceButton == nullptr)
        {
            resetDeviceButton = std::make_unique<juce::TextButton>(juce::translate("AudioDevice_Reset"));
            addAndMakeVisible(resetDeviceButton.get());
            resetDeviceButton->onClick = [this] { resetDevice(); };
            resized();
        }
        return;
    }

    resetDeviceButton.reset();
}

void AudioDeviceSettingsPanel::updateOutputsComboBox()
{
    // An output box also appears for a type with one combined device, and is then labelled as the
    // device.
    if (setup.maxNumOutputChannels > 0 || !type.hasSeparateInputsAndOutputs())
    {
        if (outputDeviceDropDown == nullptr)
        {
            outputDeviceDropDown = std::make_unique<juce::ComboBox>("Output Device");
            outputDeviceDropDown->onChange = [this] { updateConfig(true, false, false, false); };
            addAndMakeVisible(outputDeviceDropDown.get());

            outputDeviceLabel = std::make_unique<juce::Label>(
                juce::String(), juce::translate(type.hasSeparateInputsAndOutputs() ? "AudioDevice_Output"
                                                                                   : "AudioDevice_Device"));
            outputDeviceLabel->attachToComponent(outputDeviceDropDown.get(), true);

            // The test button exists only when outputs are allowed.
            if (setup.maxNumOutputChannels > 0)
            {
                testButton = std::make_unique<juce::TextButton>(juce::translate("AudioDevice_Test"));
                addAndMakeVisible(testButton.get());
                testButton->onClick = [this] { setup.manager->playTestSound(); };
            }
        }

        addNamesToDeviceBox(*outputDeviceDropDown, false);
    }

    showCorrectDeviceName(outputDeviceDropDown.get(), false);
}

void AudioDeviceSettingsPanel::updateInputsComboBox()
{
    // A separate input box only when inputs are allowed and the type separates them; it comes with
    // a level meter.
    if (setup.maxNumInputChannels > 0 && type.hasSeparateInputsAndOutputs())
    {
        if (inputDeviceDropDown == nullptr)
        {
            inputDeviceDropDown = std::make_unique<juce::ComboBox>("Input Device");
            inputDeviceDropDown->onChange = [this] { updateConfig(false, true, false, false); };
            addAndMakeVisible(inputDeviceDropDown.get());

            inputDeviceLabel =
                std::make_unique<juce::Label>(juce::String(), juce::translate("AudioDevice_Input"));
            inputDeviceLabel->attachToComponent(inputDeviceDropDown.get(), true);

            inputLevelMeter = std::make_unique<SimpleDeviceManagerInputLevelMeter>(*setup.manager);
            addAndMakeVisible(inputLevelMeter.get());
        }

        addNamesToDeviceBox(*inputDeviceDropDown, true);
    }

    showCorrectDeviceName(inputDeviceDropDown.get(), true);
}

void AudioDeviceSettingsPanel::updateSampleRateComboBox(juce::AudioIODevice& device)
{
    if (sampleRateDropDown == nullptr)
    {
        sampleRateDropDown = std::make_unique<juce::ComboBox>("Sample Rate");
        addAndMakeVisible(sampleRateDropDown.get());
        sampleRateLabel =
            std::make_unique<juce::Label>(juce::String(), juce::translate("AudioDevice_SampleRate"));
        sampleRateLabel->attachToComponent(sampleRateDropDown.get(), true);
    }

    Items items;
    for (auto rate : device.getAvailableSampleRates())
    {
        // Rates are rounded to whole Hz for the IDs: 44100.0 becomes 44100.
        const int intRate = juce::roundToInt(rate);
        items.emplace_back(intRate, sampleRateText(intRate));
    }
    setItemsIfChanged(*sampleRateDropDown, items);

    const auto current = sampleRateText(juce::roundToInt(device.getCurrentSampleRate()));
    // The current rate is shown by its text, and only set when it differs, to spare the repaint.
    if (sampleRateDropDown->getText() != current)
        sampleRateDropDown->setText(current, juce::dontSendNotification);
    // The handler is set after the box has been filled and its text set.
    sampleRateDropDown->onChange = [this] { updateConfig(false, false, true, false); };
}

void AudioDeviceSettingsPanel::updateBufferSizeComboBox(juce::AudioIODevice& device)
{
    if (bufferSizeDropDown == nullptr)
    {
        bufferSizeDropDown = std::make_unique<juce::ComboBox>("Buffer Size");
        addAndMakeVisible(bufferSizeDropDown.get());
        bufferSizeLabel =
            std::make_unique<juce::Label>(juce::String(), juce::translate("AudioDevice_BufferSize"));
        bufferSizeLabel->attachToComponent(bufferSizeDropDown.get(), true);
    }

    double rate = device.getCurrentSampleRate();
    // An unknown rate of 0 is replaced by 48000 only for the milliseconds in the item texts.
    if (rate == 0.0)
        rate = 48000.0;

    Items items;
    for (auto size : device.getAvailableBufferSizes())
        items.emplace_back(size, bufferSizeText(size, rate));
    setItemsIfChanged(*bufferSizeDropDown, items);

    // Selected by ID, which is the size, and only when it differs.
    if (bufferSizeDropDown->getSelectedId() != device.getCurrentBufferSizeSamples())
        bufferSizeDropDown->setSelectedId(device.getCurrentBufferSizeSamples(), juce::dontSendNotification);
    bufferSizeDropDown->onChange = [this] { updateConfig(false, false, false, true); };
}
} // namespace tessel
