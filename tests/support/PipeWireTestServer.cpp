#include "support/PipeWireTestServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <functional>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_support
{

namespace
{
const char* const environmentNames[] = {"XDG_RUNTIME_DIR", "PIPEWIRE_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS",
                                        "PULSE_SERVER", "PIPEWIRE_REMOTE"};

bool ended(pid_t pid, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        int status = 0;
        const pid_t result = waitpid(pid, &status, WNOHANG);
        if (result == pid || (result < 0 && errno == ECHILD))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

/** Forks and runs `command` with these extra variables; its output goes to `logFile` (or nowhere)
    or, when `outputPipe` >= 0, into that pipe. The child dies with this process. */
pid_t spawn(const std::vector<std::string>& command, const std::vector<std::pair<std::string, std::string>>& variables,
            const std::string& logFile, int outputPipe = -1)
{
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;

    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    for (const auto& [name, value] : variables)
        setenv(name.c_str(), value.c_str(), 1);
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0)
        dup2(devNull, STDIN_FILENO);
    const int out = outputPipe >= 0 ? outputPipe
                                    : (logFile.empty() ? devNull
                                                       : open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    if (out >= 0)
    {
        dup2(out, STDOUT_FILENO);
        dup2(outputPipe >= 0 ? devNull : out, STDERR_FILENO);
    }
    execvp(argv[0], argv.data());
    _exit(127);
}
} // namespace

std::string commandOutput(const std::vector<std::string>& command, int timeoutMs)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = spawn(command, {}, {}, fds[1]);
    close(fds[1]);
    if (pid < 0)
    {
        close(fds[0]);
        return {};
    }
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char chunk[4096];
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd descriptor{fds[0], POLLIN, 0};
        if (poll(&descriptor, 1, static_cast<int>(left.count())) <= 0)
            break;
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        output.append(chunk, static_cast<size_t>(n));
    }
    close(fds[0]);
    PrivatePipeWire::stop(pid);
    return output;
}

PrivatePipeWire::PrivatePipeWire() : PrivatePipeWire(Options{}) {}

PrivatePipeWire::PrivatePipeWire(const Options& options)
{
    for (const char* name : environmentNames)
    {
        const char* value = std::getenv(name);
        savedEnvironment.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }

    char folder[] = "/tmp/tavilo-pipewire-XXXXXX";
    if (mkdtemp(folder) == nullptr)
    {
        error = "no runtime folder";
        return;
    }
    runtimeDirectory = folder;
    chmod(folder, 0700);
    const std::string bus = "unix:path=" + runtimeDirectory + "/bus";
    setenv("XDG_RUNTIME_DIR", runtimeDirectory.c_str(), 1);
    setenv("PIPEWIRE_RUNTIME_DIR", runtimeDirectory.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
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

    processes.push_back(spawn({"dbus-daemon", "--session", "--address=" + bus, "--nofork"}, serverVariables, log("dbus")));
    if (!waitFor([&] { return exists(runtimeDirectory + "/bus"); }, 10000))
    {
        error = "dbus-daemon did not start";
        return;
    }
    processes.push_back(spawn({"pipewire"}, serverVariables, log("pipewire")));
    if (!waitFor([&] { return exists(runtimeDirectory + "/pipewire-0"); }, 10000))
    {
        error = "pipewire did not start";
        return;
    }
    processes.push_back(spawn({"wireplumber"}, serverVariables, log("wireplumber")));
    if (options.pulse)
        processes.push_back(spawn({"pipewire-pulse"}, serverVariables, log("pipewire-pulse")));

    // Up when the session manager has made its metadata and, with the PulseAudio server, that
    // server has made its sink (a null sink without sound cards).
    const auto sessionManagerReady = []
    {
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
        stop(*it);
    processes.clear();
    running = false;
}

void PrivatePipeWire::stop(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    if (!ended(pid, 3000))
    {
        ::kill(pid, SIGKILL);
        ended(pid, 3000);
    }
}

pid_t PrivatePipeWire::start(const std::vector<std::string>& command, const std::string& logFile) const
{
    return spawn(command, {}, logFile);
}

std::vector<std::map<std::string, std::string>> PrivatePipeWire::objects(const std::string& type)
{
    // Blocks of "id N, type PipeWire:Interface:Node/3" followed by their properties, "key = "value"".
    std::vector<std::map<std::string, std::string>> result;
    std::istringstream lines(commandOutput({"pw-cli", "ls", type}));
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.find("id ") != std::string::npos && line.find(", type ") != std::string::npos)
        {
            result.emplace_back();
            continue;
        }
        const auto equals = line.find(" = ");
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
        if (found == present)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace testing_support
