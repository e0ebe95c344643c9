// Plain Xlib, apart from JUCE: its names clash with X11's macros.
#include "WindowState.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testing_support
{
namespace
{
bool setWindowState(unsigned long windowId, long state, const char* displayName)
{
    Display* display = XOpenDisplay(displayName);
    if (display == nullptr)
        return false;
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const long value[2] = {state, static_cast<long>(None)};
    XChangeProperty(display, windowId, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), 2);
    if (state == IconicState)
        XUnmapWindow(display, windowId);
    else
        XMapWindow(display, windowId);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}
} // namespace

bool internWindowStateAtom(const char* displayName)
{
    // The connection stays open: a virtual X server with no client left resets itself.
    Display* const display = XOpenDisplay(displayName);
    if (display == nullptr)
        return false;
    const bool made = XInternAtom(display, "WM_STATE", False) != None;
    XSync(display, False);
    return made;
}

bool minimiseWindow(unsigned long windowId, const char* displayName)
{
    return setWindowState(windowId, IconicState, displayName);
}

bool restoreWindow(unsigned long windowId, const char* displayName)
{
    return setWindowState(windowId, NormalState, displayName);
}
} // namespace testing_support
