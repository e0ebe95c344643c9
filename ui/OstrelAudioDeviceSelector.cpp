/*
 * Builds and keeps current the audio section of the settings. The constructor creates the title,
 * an optional device-type box, the routing panel and the virtual microphone switch, then registers
 * with the device manager and starts a one-second timer. Both the change callback and the timer
 * call updateAllControls. It rebuilds the settings panel only when the current device type differs
 * from the one the panel was built for, then refreshes the panels and the switch text and lays
 * everything out. layOut sets the selector's own height, and resized tells these self-made sizes
 * apart from the owner's by comparing them with ownHeight.
 */
#include "ui/OstrelAudioDeviceSelector.h"

#include "audio/OstrelAudioService.h"

namespace tessel
{
namespace
{
// The gap between rows and the height of the title row, in pixels.
constexpr int space = 6;
constexpr int titleHeight = 48;
} // namespace

OstrelAudioDeviceSelector::OstrelAudioDeviceSelector(juce::AudioDeviceManager& manager, int minInputChannels,
                                                     int maxInputChannels, int minOutputChannels,
                                                     int maxOutputChannels, bool showChannelsAsStereoPairs,
                                                     OstrelAudioService& service)
    : deviceManager(manager), audioService(service), routingPanel(manager, service)
{
    // These checks run in debug builds only: each channel range must be non-negative and ordered.
    jassert(minInputChannels >= 0 && minInputChannels <= maxInputChannels);
    jassert(minOutputChannels >= 0 && minOutputChannels <= maxOutputChannels);
    setupDetails.manager = &deviceManager;
    setupDetails.minNumInputChannels = minInputChannels;
    setupDetails.maxNumInputChannels = maxInputChannels;
    setupDetails.minNumOutputChannels = minOutputChannels;
    setupDetails.maxNumOutputChannels = maxOutputChannels;
    setupDetails.useStereoPairs = showChannelsAsStereoPairs;

    titleLabel.setText(juce::translate("SettingUI_AudioDevice"), juce::dontSendNotification);
    titleLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(titleLabel);

    const auto& types = deviceManager.getAvailableDeviceTypes();
    // With a single device type, neither the box nor its label is ever created, so every later use
    // checks deviceTypeDropDown for null.
    if (types.size() > 1)
    {
        deviceTypeDropDown = std::make_unique<juce::ComboBox>("Device Type");
        for (int i = 0; i < types.size(); ++i)
            deviceTypeDropDown->addItem(types.getUnchecked(i)->getTypeName(), i + 1);
        addAndMakeVisible(deviceTypeDropDown.get());
        deviceTypeDropDown->onChange = [this] { deviceTypeChosen(); };

        deviceTypeLabel = std::make_unique<juce::Label>(juce::String(), juce::translate("AudioDevice_Type"));
        deviceTypeLabel->setJustificationType(juce::Justification::centredRight);
        deviceTypeLabel->attachToComponent(deviceTypeDropDown.get(), true);
    }

    addAndMakeVisible(routingPanel);
    // When the routing panel wants another height, the selector lays itself out again and may
    // change its own height with it.
    routingPanel.onPreferredHeightChanged = [this] { layOut(); };
    routingLabel.setText(juce::translate("AudioRouting_InputChannels"), juce::dontSendNotification);
    routingLabel.setJustificationType(juce::Justification::topRight);
    routingLabel.attachToComponent(&routingPanel, true);

    // The service is set first and then read back, so the switch and its text show the state the
    // service took on, not only the click.
    virtualMicrophoneSwitch.onClick = [this]
    {
        audioService.setVirtualMicrophoneEnabled(virtualMicrophoneSwitch.getToggleState());
        showVirtualMicrophone();
    };
    addAndMakeVisible(virtualMicrophoneSwitch);
    virtualMicrophoneLabel.setText(juce::translate("AudioDevice_VirtualMicrophone"), juce::dontSendNotification);
    virtualMicrophoneLabel.setJustificationType(juce::Justification::centredRight);
    virtualMicrophoneLabel.attachToComponent(&virtualMicrophoneSwitch, true);

    // Registered before the first update so that no later change is missed; the destructor stops
    // the timer and unregisters.
    deviceManager.addChangeListener(this);
    updateAllControls();
    startTimer(1000);
}

OstrelAudioDeviceSelector::~OstrelAudioDeviceSelector()
{
    stopTimer();
    deviceManager.removeChangeListener(this);
}

void OstrelAudioDeviceSelector::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &deviceManager)
        updateAllControls();
}

void OstrelAudioDeviceSelector::timerCallback()
{
    updateAllControls();
}

void OstrelAudioDeviceSelector::deviceTypeChosen()
{
    // With nothing selected, getSelectedId() is 0 and the index is -1; the array's operator[] then
    // gives null and nothing happens.
    if (auto* type = deviceManager.getAvailableDeviceTypes()[deviceTypeDropDown->getSelectedId() - 1])
    {
        // Dropping the panel first means none is alive while the device manager switches type.
        settingsPanel.reset();
        deviceManager.setCurrentAudioDeviceType(type->getTypeName(), true);
        // Also needed when the type did not actually change: the panel was deleted.
        updateAllControls();
    }
}

void OstrelAudioDeviceSelector::updateAllControls()
{
    const auto currentType = deviceManager.getCurrentAudioDeviceType();
    if (deviceTypeDropDown != nullptr)
        deviceTypeDropDown->setText(currentType, juce::dontSendNotification);

    // A new panel is made only for a new type; every other call, including each timer tick, just
    // refreshes the panel that exists.
    if (settingsPanel == nullptr || settingsPanelType != currentType)
    {
        settingsPanelType = currentType;
        settingsPanel.reset();

        juce::AudioIODeviceType* type = nullptr;
        // The type is found by its name; if none matches, no panel is made and the later steps
        // skip it.
        for (auto* candidate : deviceManager.getAvailableDeviceTypes())
            if (candidate->getTypeName() == currentType)
                type = candidate;

        if (type != nullptr)
        {
            settingsPanel = std::make_unique<AudioDeviceSettingsPanel>(*type, setupDetails, itemHeight);
            addAndMakeVisible(settingsPanel.get());
        }
    }

    if (settingsPanel != nullptr)
        settingsPanel->updateAllControls();

    routingPanel.refresh();
    showVirtualMicrophone();
    layOut();
}

void OstrelAudioDeviceSelector::showVirtualMicrophone()
{
    // Without notification, so setting the toggle here does not fire onClick and write the state
    // back to the service.
    virtualMicrophoneSwitch.setToggleState(audioService.isVirtualMicrophoneEnabled(), juce::dontSendNotification);

    auto& microphone = audioService.getVirtualMicrophone();
    juce::String text;
    // Any status not listed falls through default to the "off" text.
    switch (microphone.getStatus())
    {
        case VirtualMicrophone::Status::active: text = juce::translate("AudioDevice_VirtualMicrophoneActive"); break;
        case VirtualMicrophone::Status::starting:
            text = juce::translate("AudioDevice_VirtualMicrophoneStarting");
            break;
        case VirtualMicrophone::Status::unavailable:
            text = juce::translate("AudioDevice_VirtualMicrophoneNoPipeWire");
            break;
        case VirtualMicrophone::Status::failed:
            text = juce::translate("AudioDevice_VirtualMicrophoneFailed") + " " + microphone.getError();
            break;
        case VirtualMicrophone::Status::off:
        default: text = juce::translate("AudioDevice_VirtualMicrophoneOff"); break;
    }
    // The switch's own text says whether the source exists.
    if (virtualMicrophoneSwitch.getButtonText() != text)
        virtualMicrophoneSwitch.setButtonText(text);
}

// For example, the owner sets 400, so availableHeight becomes 400; layOut then calls setSize(…,
// 300) and records 300 as ownHeight, so the resize this causes keeps availableHeight at 400.
void OstrelAudioDeviceSelector::resized()
{
    // A size the selector did not give itself comes from its owner: that is the space it may use.
    if (getHeight() != ownHeight)
        availableHeight = getHeight();
    layOut();
}

void OstrelAudioDeviceSelector::layOut()
{
    const int width = getWidth();

    // The title row shrinks with a small owner height, but the rows below still start at
    // titleHeight plus space.
    const int titleRow = juce::jmin(availableHeight, titleHeight);
    titleLabel.setBounds(0, 0, width, titleRow);
    // The font is 60% of the row, e.g. 0.6 × 48 = 28.8; the lower limit keeps it positive while
    // availableHeight is still 0.
    const float fontHeight = juce::jlimit(0.1f, 10000.0f, 0.6f * static_cast<float>(titleRow));
    if (titleLabel.getFont().getHeight() != fontHeight)
        titleLabel.setFont(titleLabel.getFont().withHeight(fontHeight));

    // The controls column: for a width of 500 it starts at 175 and is 300 wide, which leaves the
    // first 35% for the labels attached to the left.
    const int columnX = proportionOfWidth(0.35f);
    const int columnWidth = proportionOfWidth(0.6f);
    int y = titleHeight + space;

    if (deviceTypeDropDown != nullptr)
    {
        deviceTypeDropDown->setBounds(columnX, y, columnWidth, itemHeight);
        y += itemHeight + 3 * space;
    }

    if (settingsPanel != nullptr)
    {
        // The panel sets its own height from its content when it is laid out.
        settingsPanel->setBounds(0, y, width, settingsPanel->getHeight());
        // Calling resized directly lays the panel out even when setBounds left its size unchanged,
        // so its height and bottom are current before y is read.
        settingsPanel->resized();
        y = settingsPanel->getBottom() + space;
    }

    routingPanel.setBounds(columnX, y, columnWidth, routingPanel.getPreferredHeight());
    y = routingPanel.getBottom() + space;

    virtualMicrophoneSwitch.setBounds(columnX, y, columnWidth, itemHeight);
    y = virtualMicrophoneSwitch.getBottom() + space;

    // At most one row of slack is added below the content: content ending at y = 300 gives 324
    // with availableHeight 400, and 310 with availableHeight 310.
    const int newHeight = y + juce::jmin(availableHeight - y, itemHeight);
    if (newHeight != getHeight())
    {
        // Recorded before setSize, so the resized call it triggers recognises this height as the
        // selector's own.
        ownHeight = newHeight;
        setSize(width, newHeight);
    }
}
} // namespace tessel
