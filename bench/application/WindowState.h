#pragma once

namespace testing_support
{
/** Minimises a top-level X window the way an ICCCM window manager iconifies it: its WM_STATE
    property becomes IconicState and the window is unmapped. On a virtual display without a window
    manager nobody else does this, so a bench that wants a minimised program does it itself. True
    when the requests went out. */
bool minimiseWindow(unsigned long windowId, const char* displayName = nullptr);

/** Makes sure the WM_STATE atom exists on the X server, as a window manager's presence does: a
    program that starts on a bare server cannot read its own minimised state otherwise. Call before
    starting the program; the server keeps it while this process stays connected. */
bool internWindowStateAtom(const char* displayName = nullptr);

/** Brings a window minimised by minimiseWindow back: WM_STATE NormalState and mapped again. */
bool restoreWindow(unsigned long windowId, const char* displayName = nullptr);
} // namespace testing_support
