/*
 * Starts a private PipeWire stack in a fresh temporary runtime folder and inspects it through
 * pw-cli. The constructor saves the environment variables it is about to change and points them at
 * the folder. It then starts dbus-daemon, pipewire, wireplumber and optionally pipewire-pulse in
 * that order, waiting for each earlier one to be ready before starting the next. A failure sets
 * error and returns early; the processes started so far are stopped in reverse order by the
 * destructor, which then restores the variables and deletes the folder. Readiness checks parse the
 * output of pw-cli ls into property maps.
 */
#include "support/PipeWireTestServer.h"

#include "support/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace testing_support
{

namespace
{
// These are the variables the constructor overwrites or clears; the destructor restores each one
// to its earlier value or absence.
const char* const environmentNames[] = {"XDG_RUNTIME_DIR", "PIPEWIRE_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS",
                                        "PULSE_SERVER", "PIPEWIRE_REMOTE"};

} // namespace

PrivatePipeWire::PrivatePipeWire() : PrivatePipeWire(Options{}) {}

PrivatePipeWire::PrivatePipeWire(const Options& options)
{
    for (const char* name : environmentNames)
    {
        const char* value = std::getenv(name);
        // nullopt records that the variable was unset, so the destructor unsets it rather than
        // setting an empty string.
        savedEnvironment.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }

    char folder[] = "/tmp/tavilo-pipewire-XXXXXX";
    // mkdtemp replaces the X's in place, which is why folder is a writable array.
    if (mkdtemp(folder) == nullptr)
    {
        error = "no runtime folder";
        return;
    }
    runtimeDirectory = folder;
    chmod(folder, 0700);
    // dbus-daemon creates its socket at this path, and the first wait below polls for that file.
    const std::string bus = "unix:path=" + runtimeDirectory + "/bus";
    setenv("XDG_RUNTIME_DIR", runtimeDirectory.c_str(), 1);
    setenv("PIPEWIRE_RUNTIME_DIR", runtimeDirectory.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    // Cleared so that no client follows an inherited address to some other server.
    unsetenv("PULSE_SERVER");
    unsetenv("PIPEWIRE_REMOTE");

    // The servers keep their state and read their configuration here, not in the home folder.
    const std::vector<std::pair<std::string, std::string>> serverVariables{
        {"XDG_CONFIG_HOME", runtimeDirectory + "/config"},
        {"XDG_STATE_HOME", runtimeDirectory + "/state"},
        {"XDG_DATA_HOME", runtimeDirectory + "/data"}};
    const auto log = [this](const char* name) { return runtimeDirectory + "/" + name + ".log"; };
    const auto waitFor = [](const std::function<bool()>& ready, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!ready())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    };
    const auto exists = [](const std::string& path) { return std::filesystem::exists(path); };

    processes.push_back(startChild({"dbus-daemon", "--session", "--address=" + bus, "--nofork"}, serverVariables, log("dbus")));
    // Each wait looks for the socket of the server just started before the next one, which
    // connects to it, is launched.
    if (!waitFor([&] { return exists(runtimeDirectory + "/bus"); }, 10000))
    {
        error = "dbus-daemon did not start";
        return;
    }
    processes.push_back(startChild({"pipewire"}, serverVariables, log("pipewire")));
    // pipewire-0 is the socket that pipewire creates in the runtime folder.
    if (!waitFor([&] { return exists(runtimeDirectory + "/pipewire-0"); }, 10000))
    {
        error = "pipewire did not start";
        return;
    }
    processes.push_back(startChild({"wireplumber"}, serverVariables, log("wireplumber")));
    if (options.pulse)
        processes.push_back(startChild({"pipewire-pulse"}, serverVariables, log("pipewire-pulse")));

    // Up when the session manager has made its metadata and, with the PulseAudio server, that
    // server has made its sink (a null sink without sound cards).
    const auto sessionManagerReady = []
    {
        // A metadata object named default counts as proof that the session manager has connected
        // and done its setup.
        for (auto& metadata : objects("Metadata"))
            if (metadata["metadata.name"] == "default")
                return true;
        return false;
    };
    if (!waitFor(sessionManagerReady, 15000))
    {
        error = "wireplumber did not start";
        return;
    }
    if (options.pulse && !waitForNode("auto_null", "Audio/Sink", true, 15000))
    {
        error = "pipewire-pulse did not start";
        return;
    }
    running = true;
}

PrivatePipeWire::~PrivatePipeWire()
{
    stopAll();
    for (const auto& [name, value] : savedEnvironment)
    {
        if (value.has_value())
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    if (!runtimeDirectory.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all(runtimeDirectory, ignored);
    }
}

void PrivatePipeWire::stopAll()
{
    // In the opposite order of starting: the clients of the server first, the bus last.
    for (auto it = processes.rbegin(); it != processes.rend(); ++it)
        stopChild(*it);
    // Cleared so that a later call, such as the one in the destructor, does not signal pids the
    // system may have reused.
    processes.clear();
    running = false;
}

pid_t PrivatePipeWire::start(const std::vector<std::string>& command, const std::string& logFile) const
{
    // No extra variables are passed: the child inherits this process's environment, which already
    // points at the private server.
    return startChild(command, {}, logFile);
}

std::vector<std::map<std::string, std::string>> PrivatePipeWire::objects(const std::string& type)
{
    // Blocks of "id N, type PipeWire:Interface:Node/3" followed by their properties, "key = "value"".
    std::vector<std::map<std::string, std::string>> result;
    // A failed or timed-out pw-cli yields empty output, and so no objects.
    std::istringstream lines(commandOutput({"pw-cli", "ls", type}));
    std::string line;
    while (std::getline(lines, line))
    {
        // A header line starts a new object; property lines before the first header are dropped by
        // the result.empty() check.
        if (line.find("id ") != std::string::npos && line.find(", type ") != std::string::npos)
        {
            result.emplace_back();
            continue;
        }
        const auto equals = line.find(" = ");
        // The value lies between the first quote after " = " and the last quote on the line: `
        // node.name = "auto_null"` gives the key node.name and the value auto_null.
        const auto first = line.find('"', equals);
        const auto last = line.rfind('"');
        if (result.empty() || equals == std::string::npos || first == std::string::npos || last <= first)
            continue;
        const auto keyStart = line.find_first_not_of(" \t");
        result.back()[line.substr(keyStart, equals - keyStart)] = line.substr(first + 1, last - first - 1);
    }
    return result;
}

std::vector<std::string> PrivatePipeWire::nodeNames(const std::string& mediaClass) const
{
    std::vector<std::string> names;
    for (auto& node : objects("Node"))
        if (node["media.class"] == mediaClass)
            names.push_back(node["node.name"]);
    return names;
}

bool PrivatePipeWire::waitForNode(const std::string& name, const std::string& mediaClass, bool present,
                                  int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        const auto names = nodeNames(mediaClass);
        const bool found = std::find(names.begin(), names.end(), name) != names.end();
        // Works both ways: with present false it returns as soon as the node is gone.
        if (found == present)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace testing_support
