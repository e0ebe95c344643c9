#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace testing_support
{
/** The Tavilo program started by a test with its own home folder (so its settings, models and
    recordings live there), its output going to a log file. It is ended by its process id: when
    the test asks, in the destructor, and by the kernel (SIGKILL) when the test process dies. */
class ProgramUnderTest
{
public:
    ProgramUnderTest(const juce::File& program, const juce::File& home, const juce::File& log);
    /** Any command (the program and its arguments), with these environment variables set. */
    ProgramUnderTest(const juce::StringArray& command, const juce::StringPairArray& environment,
                     const juce::File& log);
    /** Kills the program if it still runs and waits for it. */
    ~ProgramUnderTest();

    pid_t getProcessId() const noexcept { return pid; }
    bool isRunning();
    /** Waits for the program to end by itself; true with its exit status when it did. */
    bool waitForExit(int timeoutMs, int& exitStatus);
    /** Ends it: SIGTERM, and SIGKILL when it has not ended within 3 s; waits for it. */
    void kill();

private:
    pid_t pid = -1;
};

/** Runs a short command (xdotool, oscsend) and returns its standard output; empty after a failure
    or when it did not end within `timeoutMs`. */
juce::String runCommand(const juce::StringArray& command, int timeoutMs = 10000);

/** The visible top-level windows named exactly `name`, by X window id, on the display the test
    runs on or on `display` (":N") when given. */
juce::StringArray findWindows(const juce::String& name, const juce::String& display = {});

/** Where a window is on the screen and how large it is (all 0 when xdotool does not know it). */
struct WindowGeometry
{
    int x = 0, y = 0, width = 0, height = 0;
};

/** The geometry of the window with this X window id. */
WindowGeometry windowGeometry(const juce::String& window);

/** Waits until a visible window named `name` exists; its id, or empty after `timeoutMs`. */
juce::String waitForWindow(const juce::String& name, int timeoutMs);

/** Closes the warning that the update check of a program without a network leaves after its start
    ("Update confirmation error"), as a user does, within about four seconds; true when none is
    left open. */
bool closeUpdateWarning();

/** Whether a UDP socket of this machine is bound to the port (from /proc/net/udp and udp6). */
bool isUdpPortBound(int port);

/** The name and kernel wait channel of each thread of a process (from /proc), "name (channel)"
    separated by commas: where a program that does not end is waiting. */
juce::String threadStates(pid_t pid);

/** For a program that did not end on a close request: its threads' stacks (gdb), the X server's
    windows and the properties of the window asked to close, as text for a failure message. */
juce::String describeUnendedProgram(pid_t pid, const juce::String& window);

/** Writes the settings file of a user who chose a test's JACK client (`jackDeviceSetup`) as the
    device with the voice on its one input and no AUX, no reverb, and the conversion bypassed or
    not. True when the file was saved. */
bool writeVoiceOnlySettings(const juce::File& settingsFile, const juce::String& clientName, int sampleRate,
                            int periodSize, bool conversionBypassed);
} // namespace testing_support
