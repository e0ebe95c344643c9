#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tessel
{
/** Calls a function every 41 ms for an animated part of the screen (a meter, an indicator).

    While the component is in a window on the desktop, the calls ride on the window's own vertical
    blank callback, in a 41 ms rhythm on average: the window wakes the message thread for that
    anyway, so the part costs no wake-ups of its own (a one-second check notices a window taken off
    the desktop). A component that is not on the desktop (drawn into an image, in a test) is called
    from a 41 ms timer instead. Message thread only. */
class RefreshTicker : private juce::Timer, private juce::ComponentListener
{
public:
    /** The rhythm of the calls, in milliseconds. */
    static constexpr int intervalMs = 41;

    /** Starts calling `tick` for `owner`, which must outlive the ticker. */
    RefreshTicker(juce::Component& owner, std::function<void()> tick);
    ~RefreshTicker() override;

    /** Whether the calls come from a timer (the component is not on the desktop). */
    bool isTimerDriven() const noexcept { return getTimerInterval() == intervalMs; }

private:
    /** How often a ticker on the desktop checks that its window is still there. */
    static constexpr int watchIntervalMs = 1000;

    void timerCallback() override;
    void componentParentHierarchyChanged(juce::Component&) override;
    void followPeer();
    void verticalBlank();

    juce::Component& owner;
    std::function<void()> tick;
    double due = 0.0;
    juce::VBlankAttachment verticalBlankAttachment;

    JUCE_DECLARE_NON_COPYABLE(RefreshTicker)
};
} // namespace tessel
