/*
 * Editor panel for an OSC receiver: a title, a caption, a click-to-edit port field and a connect
 * button. Every action goes straight to the receiver, and `refresh()` then reads its port and
 * connection state back, so the panel keeps no port of its own. Typed text is checked with
 * `portFromEnteredText` before anything changes. A valid port is stored at once, and a connected
 * receiver reconnects on it. Font sizes follow the component's height.
 */
#include "remote/OstrelOSCRecieverEditor.h"

namespace tessel
{

OstrelOSCRecieverEditor::OstrelOSCRecieverEditor(OstrelOSCReciever& receiverToEdit) : receiver(receiverToEdit)
{
    titleLabel.setComponentID("title");
    titleLabel.setText(juce::translate("SettingUI_OSCReceiver"), juce::dontSendNotification);
    titleLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(titleLabel);

    captionLabel.setComponentID("listenPort");
    captionLabel.setText(juce::translate("OSC_ListenPort"), juce::dontSendNotification);
    captionLabel.setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(captionLabel);

    portLabel.setComponentID("port");
    portLabel.setJustificationType(juce::Justification::centredLeft);
    // One click opens the editor; leaving the field keeps what was typed.
    portLabel.setEditable(true, false, false);
    portLabel.addListener(this);
    addAndMakeVisible(portLabel);

    connectButton.setComponentID("connect");
    connectButton.onClick = [this] { connectButtonClicked(); };
    addAndMakeVisible(connectButton);

    refresh();
}

OstrelOSCRecieverEditor::~OstrelOSCRecieverEditor()
{
    portLabel.removeListener(this);
}

void OstrelOSCRecieverEditor::refresh()
{
    // `dontSendNotification` keeps this rewrite from calling `labelTextChanged` again.
    portLabel.setText(juce::String(receiver.getPort()), juce::dontSendNotification);
    connectButton.setButtonText(juce::translate(receiver.isConnected() ? "OSC_Connected" : "OSC_Connect"));
    repaint();
}

void OstrelOSCRecieverEditor::setFontHeight(juce::Label& label, float height)
{
    // A zero-height component would ask for a zero font, so the height is clamped. Fonts are only
    // replaced when the height really changes.
    const float limited = juce::jlimit(0.1f, 10000.0f, height);
    if (label.getFont().getHeight() != limited)
        label.setFont(label.getFont().withHeight(limited));
}

void OstrelOSCRecieverEditor::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    // For 500 x 100: the title is 40 high and the row 40. The caption is 100 wide, the port 325,
    // the gap 10, and the button starts at 435 with width 65. The bottom 20 stay empty.
    const int titleHeight = juce::jmin(height, static_cast<int>(0.4 * height));
    titleLabel.setBounds(0, 0, width, titleHeight);
    setFontHeight(titleLabel, 0.6f * static_cast<float>(titleHeight));

    const int rowHeight = juce::jmin(height - titleHeight, static_cast<int>(0.4 * height));
    const int captionWidth = juce::jmin(width, static_cast<int>(0.2 * width));
    captionLabel.setBounds(0, titleHeight, captionWidth, rowHeight);
    setFontHeight(captionLabel, 0.5f * static_cast<float>(rowHeight));

    const int portWidth = juce::jmin(width - captionWidth, static_cast<int>(0.65 * width));
    portLabel.setBounds(captionWidth, titleHeight, portWidth, rowHeight);
    setFontHeight(portLabel, 0.4f * static_cast<float>(rowHeight));

    const int gap = juce::jmin(width - captionWidth - portWidth, static_cast<int>(0.02 * width));
    const int buttonX = captionWidth + portWidth + gap;
    connectButton.setBounds(buttonX, titleHeight, width - buttonX, rowHeight);
}

void OstrelOSCRecieverEditor::labelTextChanged(juce::Label* label)
{
    if (label != &portLabel)
        return;

    // Text that is not a port number would bind a port the system chooses, which no sender knows:
    // it is refused, and the last good port stays.
    const auto entered = OstrelOSCReciever::portFromEnteredText(portLabel.getText());
    if (!entered.has_value())
    {
        // The text is copied first because `refresh()` overwrites the label with the stored port.
        const auto text = portLabel.getText();
        refresh();
        receiver.showInvalidPortMessage(text);
        return;
    }
    const int newPort = *entered;
    if (receiver.isConnected())
    {
        // The socket is bound to the old port, so it is closed before the port changes. The new
        // port is stored even if the reconnect then fails.
        receiver.disconnect();
        receiver.setPort(newPort);
        receiver.storeSettings();
        receiver.connect();
    }
    else
    {
        receiver.setPort(newPort);
        receiver.storeSettings();
    }
    refresh();
}

void OstrelOSCRecieverEditor::connectButtonClicked()
{
    if (receiver.isConnected())
        receiver.disconnect();
    else
        receiver.connect();
    // After a failed connect the button still reads "OSC_Connect".
    refresh();
}

} // namespace tessel
