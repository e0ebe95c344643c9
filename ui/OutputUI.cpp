/*
 * Builds the output panel. A PercentControl binds the slider and the value field to the mixer's
 * parameter 2 and calls back into updateKnobPanel. The MUTE and MONITOR buttons pass their toggle
 * states to the given setters and then read the chain again. The meter polls the output meter node
 * through its update callback. updateKnobPanel sets the button states without notification, so
 * showing a state never sends it back out, and resized derives every bound from the HUD frame's
 * inner area.
 */
#include "ui/OutputUI.h"

#include "ui/InterfaceImages.h"
#include "ui/Palette.h"

namespace tessel
{
namespace
{
// Clamps sizes at zero so that a very small panel never gets negative widths or heights.
int max0(int v)
{
    return juce::jmax(v, 0);
}
} // namespace

OutputUI::OutputUI(NodeSource mixerNode, NodeSource muteNode, NodeSource meterNode,
                   std::function<void(bool)> mutedSetter, std::function<bool()> monitoringGetter,
                   std::function<void(bool)> monitoringSetter)
    : title("MainUI_Output", 0.5f, juce::Justification::centredLeft), voiceMuteNode(std::move(muteNode)),
      outputMeterNode(std::move(meterNode)), setMuted(std::move(mutedSetter)),
      isMonitoring(std::move(monitoringGetter)), setMonitoring(std::move(monitoringSetter)),
      control(slider, valueField, mixerNode, 2, [this] { updateKnobPanel(); })
{
    setUpHudFrame(frame);
    addAndMakeVisible(frame);
    addAndMakeVisible(title);

    setUpHudToggle(mute, "MUTE", "OstrelStyle_MuteButton", palette::alertRed);
    mute.onClick = [this]
    {
        if (setMuted)
            setMuted(mute.getToggleState());

        updateKnobPanel();
    };
    addAndMakeVisible(mute);

    setUpHudToggle(monitor, juce::translate("MainUI_Monitor"), "OstrelStyle_MonitorButton", palette::activeCyan);
    // The button starts lit and keeps that state until updateKnobPanel reads isMonitoring, when
    // that getter was given.
    monitor.setToggleState(true, juce::dontSendNotification);
    monitor.setEnabled(setMonitoring != nullptr);
    monitor.onClick = [this]
    {
        if (setMonitoring)
            setMonitoring(monitor.getToggleState());

        updateKnobPanel();
    };
    addAndMakeVisible(monitor);

    addAndMakeVisible(valueField);

    slider.setSliderStyle(juce::Slider::LinearVertical);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slider.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible(slider);

    meter.setUpdateCallback([this] { meter.updateFromProcessor(outputMeterNode, lastReading); });
    addAndMakeVisible(meter);
}

OutputUI::~OutputUI() = default;

void OutputUI::updateKnobPanel()
{
    control.update();

    // Skipped when the mute node or its parameter 0 is not found, which leaves the button as it
    // was.
    if (auto* parameter = findParameter(voiceMuteNode, 0))
    {
        const bool muted = parameter->getValue() != 0.0f;

        // Only a change in the parameter since the last reading touches the button.
        if (muted != cachedMute)
        {
            mute.setToggleState(muted, juce::dontSendNotification);
            cachedMute = muted;
        }
    }

    if (isMonitoring)
    {
        const bool monitoring = isMonitoring();
        if (monitoring != monitor.getToggleState())
            monitor.setToggleState(monitoring, juce::dontSendNotification);
    }
}

void OutputUI::resized()
{
    const auto area = layOutHudFrame(frame, getWidth(), getHeight());
    const int x0 = area.origin;
    const int f = area.width;
    const int inner = area.height;
    // The title width is half the frame rounded down to a multiple of 4: f = 210 gives 105, then
    // 104.
    const int g = (f / 2) / 4 * 4;
    const int t = area.titleHeight;

    title.setBounds(x0, x0, g, t);
    mute.setBounds(x0 + g + 6, x0, max0(f - g - 12), t);

    // The value row is 15% of the inner height, but never more than what is left below the title:
    // an inner height of 300 gives 45.
    const int v = juce::jmin(inner - t, (int)(0.15 * inner));
    valueField.setBounds(x0 + 4, x0 + inner - v + 4, max0(f - 8) / 2, max0(v - 8));
    // Beside the value field, under the meter.
    const int monitorX = valueField.getRight() + 6;
    monitor.setBounds(monitorX, x0 + inner - v + 4, max0(x0 + f - 6 - monitorX), max0(v - 8));

    // The width is split into eighths: the slider spans eighths 1 to 3 and the meter runs from the
    // fourth eighth to the right edge, each inset by 6 pixels. For f = 208 (unit 26), the slider
    // is at x0 + 32 and 40 wide, and the meter is at x0 + 110 and 92 wide.
    const int unit = f / 8;
    const int columnHeight = max0(inner - t - v - 12);
    slider.setBounds(x0 + unit + 6, x0 + t + 6, max0(2 * unit - 12), columnHeight);
    meter.setBounds(x0 + 4 * unit + 6, x0 + t + 6, max0(f - 4 * unit - 12), columnHeight);
}
} // namespace tessel
