#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testing_support
{

/** A private PipeWire sound server started by a test, as a desktop runs it: its own session bus
    (dbus-daemon), pipewire, the session manager (wireplumber) and, unless switched off, the
    PulseAudio server (pipewire-pulse), all in a runtime folder of their own. Each is stopped by its
    process id (in the destructor, and by the kernel when the test process dies) and the folder is
    removed.

    The constructor points this process, and the programs it starts, at the server
    (XDG_RUNTIME_DIR, PIPEWIRE_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS); the destructor restores the
    variables. The servers keep their state and configuration in the folder too, never in the home
    folder. */
class PrivatePipeWire
{
public:
    struct Options
    {
        /** Also the PulseAudio server, for PulseAudio clients (parecord, pactl). */
        bool pulse = true;
    };

    PrivatePipeWire();
    explicit PrivatePipeWire(const Options& options);
    ~PrivatePipeWire();

    PrivatePipeWire(const PrivatePipeWire&) = delete;
    PrivatePipeWire& operator=(const PrivatePipeWire&) = delete;

    /** Whether everything came up: the session manager has made its default sink. */
    bool isRunning() const noexcept { return running; }
    /** Why it did not come up (empty when it runs). */
    const std::string& getError() const noexcept { return error; }
    const std::string& getRuntimeDirectory() const noexcept { return runtimeDirectory; }

    /** The properties of each object of a type ("Node", "Metadata", "Client") of the server the
        environment points at, as `pw-cli ls` lists them. */
    static std::vector<std::map<std::string, std::string>> objects(const std::string& type);
    /** The names of the nodes of this media class ("Audio/Source"), as `pw-cli ls Node` lists
        them. */
    std::vector<std::string> nodeNames(const std::string& mediaClass) const;
    /** Waits until a node of this name and class exists (or, with `present` false, no longer
        exists); false after `timeoutMs`. */
    bool waitForNode(const std::string& name, const std::string& mediaClass, bool present, int timeoutMs) const;

    /** Starts a program with the server's environment, its output to `logFile` (nowhere when
        empty); it ends with the test process, or with `stopChild`. Returns its process id. */
    pid_t start(const std::vector<std::string>& command, const std::string& logFile = {}) const;

    /** Stops everything now (also done by the destructor). */
    void stopAll();

private:
    std::string runtimeDirectory;
    std::string error;
    bool running = false;
    std::vector<pid_t> processes;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment;
};

} // namespace testing_support
