#pragma once

#include <juce_events/juce_events.h>

namespace tessel
{

/** Keeps window events from waiting unseen in the X library's queue.

    JUCE reads X events when the display connection has data to read. But every request that waits
    for an answer (JUCE's `Component::isShowing()` asks the server whether the window is minimised,
    and timers ask that many times a second) also reads whatever events have arrived meanwhile into
    the library's queue. An event read that way stays there until the connection has something new:
    on a screen that does not repaint (the settings over the main screen, a message box), a close
    request from the window manager could go unanswered for as long as nothing else happens.

    Every 50 ms on the message thread this looks at the queue; when events wait in it, it sends the
    program's own hidden message window an empty client message, so that the connection has data
    and JUCE takes every waiting event in turn. Elsewhere than on X it does nothing. */
class WindowEventQueueWatch : private juce::Timer
{
public:
    WindowEventQueueWatch();
    ~WindowEventQueueWatch() override;

    /** Looks at the queue now (the timer does so every `intervalMilliseconds`); true when events
        were waiting and the connection was woken. */
    bool wakeIfEventsWait();

    static constexpr int intervalMilliseconds = 50;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE(WindowEventQueueWatch)
};

} // namespace tessel
