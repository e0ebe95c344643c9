#pragma once

#include "ui/LayerCache.h"
#include "ui/PanelParts.h"
#include "ui/RefreshTicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessel
{
/** A vertical level meter: a gradient bar that grows from the bottom under a scale picture.

    The meter shows a fraction 0 ... 1 of its height. It has no smoothing of its own: every 41 ms (see
    RefreshTicker) it calls its update callback, which the owning panel sets to read a level meter processor and write
    the new level (see updateFromProcessor). A new level repaints only the rows between the old and
    the new top of the bar, from pictures scaled once per size, and a meter in a minimised window does
    nothing at all. */
class LevelMeter : public juce::Component
{
public:
    /** Loads the scale ("level_meter_scale_guide.png", white) and the fill
        ("level_meter_max_gradient.png") and starts the 41 ms ticks. */
    LevelMeter();
    ~LevelMeter() override;

    /** Called on every tick; empty by default. */
    void setUpdateCallback(std::function<void()> callback);

    /** Sets the displayed fraction (clamped to 0 ... 1) and repaints the rows that change. */
    void setLevel(float newLevel);
    /** The displayed fraction, 0 ... 1. */
    float getLevel() const noexcept { return level; }

    /** The displayed fraction for a linear RMS reading: 20 log10(rms) dB (-100 dB for 0 or less),
        clamped to minimumDecibels ... maximumDecibels and mapped linearly to 0 ... 1. */
    static float levelForReading(float rms, float minimumDecibels, float maximumDecibels);

    /** Reads the RMS of the level meter processor in node; when it differs from lastReading, writes
        the level, repaints and stores the reading in lastReading. Does nothing for an empty node or
        a node of another type. */
    void updateFromProcessor(const NodeSource& node, float& lastReading);

    /** The level in dB shown as empty. */
    float minimumLevel = -65.0f;
    /** The level in dB shown as full. */
    float maximumLevel = 12.0f;

    /** The tick interval, in milliseconds. */
    static constexpr int updateIntervalMs = RefreshTicker::intervalMs;

    /** The scale picture (a child, on top of the bar). It is drawn afresh for the rows that change: a
        kept picture would be placed by a different sum of offsets and differ from the screen's
        own drawing in the last bit of a few pixels. */
    juce::DrawableImage scale;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void tick();
    /** The first row of the bar for a fraction: the meter's height (no bar) at 0. */
    int barTop(float fraction) const noexcept;

    std::function<void()> updateCallback;
    float level = 0.0f;
    juce::DrawableImage fill;
    /** The fill picture stretched over the whole meter. */
    LayerCache stretchedFill;
    RefreshTicker ticker{*this, [this] { tick(); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LevelMeter)
};
} // namespace tessel
