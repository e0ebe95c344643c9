// The X headers come with JUCE's own X declarations; their macros stay in this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/WindowEventQueueWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
namespace juce
{
// JUCE's hidden window for its own messages: events for it are read and dropped.
extern ::Window juce_messageWindowHandle;
} // namespace juce
#endif

namespace tessel
{

WindowEventQueueWatch::WindowEventQueueWatch()
{
    startTimer(intervalMilliseconds);
}

WindowEventQueueWatch::~WindowEventQueueWatch()
{
    stopTimer();
}

void WindowEventQueueWatch::timerCallback()
{
    wakeIfEventsWait();
}

bool WindowEventQueueWatch::wakeIfEventsWait()
{
#if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (system == nullptr)
        return false;
    ::Display* const display = system->getDisplay();
    if (display == nullptr || juce::juce_messageWindowHandle == 0)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    // Only what is already queued: no request to the server, so this itself reads nothing in.
    if (x->xEventsQueued(display, QueuedAlready) == 0)
        return false;

    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = juce::juce_messageWindowHandle;
    static const Atom wakeAtom = x->xInternAtom(display, "TAVILO_WAKE", False);
    wake.xclient.message_type = wakeAtom;
    wake.xclient.format = 32;
    x->xSendEvent(display, juce::juce_messageWindowHandle, False, NoEventMask, &wake);
    x->xFlush(display);
    return true;
#else
    return false;
#endif
}

} // namespace tessel
