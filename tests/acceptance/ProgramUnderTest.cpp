/*
 * Starts a program as a forked child with its own environment and its output sent to a log, and
 * ends it by process id with SIGTERM first, then SIGKILL; the other functions shell out to
 * xdotool, gdb, xwininfo and xprop through runCommand, read /proc for thread states and bound UDP
 * ports, and write a voice-only settings file. The pid field is the only state: isRunning,
 * waitForExit and kill reap the child with waitpid and set pid to -1 once it is reaped, so later
 * calls, the destructor's included, do nothing. The window helpers all build on findWindows, which
 * waitForWindow and closeUpdateWarning poll.
 */
#include "ProgramUnderTest.h"

#include "app/PropertiesFileManager.h"
#include "audio/RoutingOrders.h"
#include "processors/ProcessorSettings.h"
#include "support/JackDeviceSetup.h"
#include "support/display/WindowClose.h"

#include <csignal>
#include <string>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support
{
// The command is only the program's path, with no arguments, and the environment holds only HOME;
// the lambda is called at once so the map can be built in the initializer list. Other variables
// come unchanged from the test, since the child's setenv only adds or overrides.
ProgramUnderTest::ProgramUnderTest(const juce::File& program, const juce::File& home, const juce::File& log)
    : ProgramUnderTest(juce::StringArray{program.getFullPathName()}, [&]
                       {
                           juce::StringPairArray environment;
                           environment.set("HOME", home.getFullPathName());
                           return environment;
                       }(),
                       log)
{
}

ProgramUnderTest::ProgramUnderTest(const juce::StringArray& command, const juce::StringPairArray& environment,
                                   const juce::File& log)
{
    // Every argument and variable is turned into std::string before fork, so the child between
    // fork and exec works only on plain strings that are already built.
    std::vector<std::string> arguments;
    for (const auto& argument : command)
        arguments.push_back(argument.toStdString());
    std::vector<std::pair<std::string, std::string>> variables;
    for (const auto& key : environment.getAllKeys())
        variables.emplace_back(key.toStdString(), environment[key].toStdString());
    const auto logPath = log.getFullPathName().toStdString();
    // Taken before fork for the check below: if the test died between fork and prctl, the child
    // already has another parent and would never get the death signal, so it exits with 127
    // instead of running on.
    const pid_t parent = getpid();

    // fork gives 0 in the child and the child's id in the test; on failure it gives -1, which the
    // other methods read as not running.
    pid = fork();
    if (pid == 0)
    {
        // The program ends with the test, whatever happens to the test.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        for (const auto& [name, value] : variables)
            setenv(name.c_str(), value.c_str(), 1);
        // The log is truncated at every start; when it cannot be opened, the program writes to the
        // test's own standard output and error.
        const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
        {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            // Both standard streams now refer to the log, so the original descriptor is no longer
            // needed.
            close(fd);
        }
        // The pointers point into `arguments`, which outlives the exec call; execvp needs the
        // trailing null and searches PATH when the first argument has no slash.
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when exec failed; _exit skips the test process's exit handlers and the
        // stdio buffers the child inherited.
        _exit(127);
    }
}

ProgramUnderTest::~ProgramUnderTest()
{
    kill();
}

bool ProgramUnderTest::isRunning()
{
    // pid is 0 or less when the fork failed or the child was already reaped.
    if (pid <= 0)
        return false;
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child runs; getting pid back means it ended and is
    // now reaped, so the id must not be used again.
    if (waitpid(pid, &status, WNOHANG) == pid)
    {
        pid = -1;
        return false;
    }
    return true;
}

bool ProgramUnderTest::waitForExit(int timeoutMs, int& exitStatus)
{
    // Polls every 50 ms until the deadline, so it can answer up to about 50 ms late. It returns
    // false without touching exitStatus when pid is already 0 or less.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (pid > 0 && juce::Time::getMillisecondCounter() < end)
    {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            // A normal exit gives its code; a death by signal gives 128 plus the signal, as shells
            // report it: SIGKILL (9) gives 137.
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        juce::Thread::sleep(50);
    }
    return false;
}

// When the program has already been reaped, there is nothing to signal.
void ProgramUnderTest::kill()
{
    if (pid <= 0)
        return;
    // Asked first, so that it can clean up after itself (an X server removes its lock file).
    ::kill(pid, SIGTERM);
    int status = 0;
    if (waitForExit(3000, status))
        return;
    ::kill(pid, SIGKILL);
    // A blocking wait, since SIGKILL cannot be caught: it reaps the child, so no zombie is left
    // behind.
    waitpid(pid, &status, 0);
    pid = -1;
}

// Each directory under /proc/<pid>/task is one thread, with its name in comm and its wait channel
// in wchan; a process that has gone gives an empty string.
juce::String threadStates(pid_t pid)
{
    juce::StringArray states;
    const juce::File tasks("/proc/" + juce::String(pid) + "/task");
    for (const auto& task : tasks.findChildFiles(juce::File::findDirectories, false))
        states.add(task.getChildFile("comm").loadFileAsString().trim() + " (" +
                   task.getChildFile("wchan").loadFileAsString().trim() + ")");
    return states.joinIntoString(", ");
}

// The text holds standard output and standard error together, since start is called without stream
// flags.
juce::String runCommand(const juce::StringArray& command, int timeoutMs)
{
    juce::ChildProcess process;
    if (!process.start(command))
        return {};
    // Short outputs only: reading after the end cannot block on a full pipe.
    if (!process.waitForProcessToFinish(timeoutMs))
    {
        // A command that outlives its timeout is killed, and its partial output is discarded.
        process.kill();
        return {};
    }
    return process.readAllProcessOutput();
}

juce::StringArray findWindows(const juce::String& name, const juce::String& display)
{
    juce::StringArray command;
    // The env prefix changes DISPLAY only for xdotool and leaves the test's own environment alone.
    if (display.isNotEmpty())
        command.addArray({"env", "DISPLAY=" + display});
    // The ^ and $ anchors turn xdotool's pattern search into a match of the whole name.
    command.addArray({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"});
    // xdotool reports a window that goes while it searches (a closing alert, a tooltip) with an X
    // error on its standard error, which comes in the same text: only the lines that are window
    // ids count. Taken as an id, such a line sent every key and close request of a test nowhere,
    // as if the program ignored them.
    juce::StringArray ids;
    for (const auto& line : juce::StringArray::fromLines(runCommand(command)))
        if (line.trim().isNotEmpty() && line.trim().containsOnly("0123456789"))
            ids.add(line.trim());
    return ids;
}

// With --shell, xdotool prints KEY=value lines: "WIDTH=640" sets width to 640. Lines with other
// keys are ignored, and the fields stay 0 when the command fails.
WindowGeometry windowGeometry(const juce::String& window)
{
    WindowGeometry geometry;
    for (const auto& line :
         juce::StringArray::fromLines(runCommand({"xdotool", "getwindowgeometry", "--shell", window})))
    {
        const auto value = line.fromFirstOccurrenceOf("=", false, false).getIntValue();
        if (line.startsWith("X="))
            geometry.x = value;
        else if (line.startsWith("Y="))
            geometry.y = value;
        else if (line.startsWith("WIDTH="))
            geometry.width = value;
        else if (line.startsWith("HEIGHT="))
            geometry.height = value;
    }
    return geometry;
}

// The do-while searches at least once, even when timeoutMs is 0; when several windows match, the
// first id is returned.
juce::String waitForWindow(const juce::String& name, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    do
    {
        const auto ids = findWindows(name);
        if (!ids.isEmpty())
            return ids[0];
        juce::Thread::sleep(100);
    } while (juce::Time::getMillisecondCounter() < end);
    return {};
}

// Runs 20 rounds of 200 ms, about 4 s in all. Rounds 0 to 5 never stop early, so an alert that
// only appears within about 1.2 s of the call is still caught. After that, the loop stops at the
// first round that finds none open. Each round closes at most one alert.
bool closeUpdateWarning()
{
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        const auto alerts = findWindows("Update confirmation error");
        if (attempt > 5 && alerts.isEmpty())
            break;
        if (!alerts.isEmpty())
            requestWindowClose(static_cast<unsigned long>(alerts[0].getLargeIntValue()));
        juce::Thread::sleep(200);
    }
    return findWindows("Update confirmation error").isEmpty();
}

// Builds the port the way /proc/net/udp writes it, four upper-case hex digits after the colon:
// port 9000 gives ":2328 ". Both the IPv4 and IPv6 tables are checked, and any local address
// matches.
bool isUdpPortBound(int port)
{
    const auto local = ":" + juce::String::toHexString(port).toUpperCase().paddedLeft('0', 4) + " ";
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"})
    {
        juce::StringArray lines;
        juce::File(table).readLines(lines);
        // Starts at 1 because the first line of each table is its header.
        for (int i = 1; i < lines.size(); ++i)
        {
            // "  sl  local_address rem_address ...": the local address is the second column.
            auto columns = juce::StringArray::fromTokens(lines[i].trim(), " ", "");
            columns.removeEmptyStrings();
            if (columns.size() > 1 && (columns[1] + " ").endsWith(local))
                return true;
        }
    }
    return false;
}

bool writeVoiceOnlySettings(const juce::File& settingsFile, const juce::String& clientName, int sampleRate,
                            int periodSize, bool conversionBypassed)
{
    // createDirectory also succeeds when the folder already exists.
    if (!settingsFile.getParentDirectory().createDirectory())
        return false;
    auto options = tessel::PropertiesFileManager::createOptions();
    // A negative delay turns off JUCE's automatic saving, so the file is written only by the
    // save() at the end.
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile file(settingsFile, options);
    const auto device = jackDeviceSetup(clientName, sampleRate, periodSize);
    // JUCE keeps the enabled input channels as a binary mask: "1" enables only the first input.
    device->setAttribute("audioDeviceInChans", "1");
    file.setValue(tessel::PropertiesFileManager::audioDeviceSetupKey, device.get());
    file.setValue(tessel::PropertiesFileManager::audioRoutingSetupKey, tessel::RoutingOrders{0, -1, -1, 0}.toXml().get());
    ProcessorSettings values;
    values.reverbLevel = 0.0f;
    // The bypass parameter is 1 when the conversion is bypassed and 0 when it runs.
    values.voiceVocaformBypass = conversionBypassed ? 1.0f : 0.0f;
    file.setValue(tessel::PropertiesFileManager::audioProcessorParametersKey, values.toXml().get());
    return file.save();
}

juce::String describeUnendedProgram(pid_t pid, const juce::String& window)
{
    // gdb gets 60 s instead of the 10 s default; xwininfo and xprop use the default. A command
    // that fails adds empty text to the report.
    const auto stacks = runCommand({"gdb", "-p", juce::String(pid), "-batch", "-ex", "thread apply all bt"}, 60000);
    const auto windows = runCommand({"xwininfo", "-root", "-tree"});
    const auto properties = runCommand({"xprop", "-id", window});
    return "threads:\n" + stacks + "\nwindow asked to close: " + window + "\n" + properties + "\nwindows:\n" +
           windows;
}
} // namespace testing_support
