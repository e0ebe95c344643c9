/*
 * Runs a private jackd with the dummy driver as a forked child, and provides a test JACK client
 * that plays float signals from its source ports and records its sink ports. The server object
 * names itself, points this process's JACK clients at that name through the environment, frees
 * registry entries of ended servers, then forks jackd and polls with a probe client until it
 * accepts connections. The client and its real-time callback share state only through atomics. The
 * test thread stops playing or recording, waits two cycles, replaces the buffers, then raises a
 * flag that the callback acts on at the start of its next cycle.
 */
#include "support/JackTestServer.h"

#include "support/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_support
{

namespace
{
// Counts the servers made by this process; together with the process id it makes each name unique,
// e.g. the third server of process 4100 is tavilo-test-4100-2.
std::atomic<int> serverCounter{0};

/** JACK keeps a registry of at most eight running servers in shared memory and frees the entry of
    a server that ends normally. A server that was killed keeps its entry, and JACK reclaims it
    only for a new server of the same name; since every test server has a name of its own, such
    entries would pile up until no server can start ("Too many servers already active"). Frees the
    entries whose process no longer exists, as JACK does for a reused name. */
void reclaimEntriesOfEndedServers()
{
    // Without a registry file no server has registered yet, so there is nothing to reclaim.
    const int fd = open("/dev/shm/jack-shm-registry", O_RDWR);
    if (fd < 0)
        return;
    struct stat info{};
    constexpr std::size_t headerFields = 6 * sizeof(std::int32_t); // magic, protocol, type, size, hdr_len, entry_len
    constexpr int maxServers = 8;
    if (fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) > headerFields)
    {
        void* mapped = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped != MAP_FAILED)
        {
            auto* bytes = static_cast<unsigned char*>(mapped);
            std::int32_t headerLength = 0;
            std::memcpy(&headerLength, bytes + 4 * sizeof(std::int32_t), sizeof headerLength);
            // The file is changed only when it has the expected magic tag and a header length that
            // exceeds the fixed fields, fits in the file and splits evenly into eight entries;
            // anything else is left untouched.
            const bool known = std::memcmp(bytes, "KCAJ", 4) == 0 && headerLength > static_cast<int>(headerFields) &&
                               headerLength <= info.st_size && (headerLength - static_cast<int>(headerFields)) % maxServers == 0;
            if (known)
            {
                // Example: a header length of 280 gives (280 - 24) / 8 = 32 bytes per entry, the
                // first entry starting at byte 24.
                const std::size_t entrySize = static_cast<std::size_t>(headerLength - static_cast<int>(headerFields)) / maxServers;
                for (int i = 0; i < maxServers; ++i)
                {
                    unsigned char* entry = bytes + headerFields + static_cast<std::size_t>(i) * entrySize;
                    pid_t serverPid = 0;
                    // The first field of each entry is read as the owning server's pid; entries
                    // holding zero or less are skipped.
                    std::memcpy(&serverPid, entry, sizeof serverPid);
                    // Signal 0 only tests whether the process exists. ESRCH means it does not,
                    // while any other error (e.g. EPERM for a live process of another user) keeps
                    // the entry.
                    if (serverPid > 0 && kill(serverPid, 0) != 0 && errno == ESRCH)
                        std::memset(entry, 0, entrySize);
                }
            }
            munmap(mapped, static_cast<std::size_t>(info.st_size));
        }
    }
    close(fd);
}
} // namespace

PrivateJackServer::PrivateJackServer() : PrivateJackServer(Options{}) {}

PrivateJackServer::PrivateJackServer(const Options& opts) : options(opts)
{
    name = "tavilo-test-" + std::to_string(getpid()) + "-" + std::to_string(serverCounter++);
    // Set before launch so every later jack_client_open in this process, the probe included,
    // reaches this server and never starts one of its own.
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    launch();
}

bool PrivateJackServer::restart()
{
    // The old child is reaped first, so the waitpid and the probe in launch can only see the new
    // server.
    stop();
    error.clear();
    launch();
    return running;
}

void PrivateJackServer::launch()
{
    // Runs before every start, so servers killed earlier do not use up the eight registry slots.
    reclaimEntriesOfEndedServers();

    const std::vector<std::string> args = {"jackd", "-n",
                                           name,    options.realtime ? "--realtime" : "--no-realtime",
                                           "-d",    "dummy",
                                           "-r",    std::to_string(options.sampleRate),
                                           "-p",    std::to_string(options.periodSize),
                                           "-C",    std::to_string(options.capturePorts),
                                           "-P",    std::to_string(options.playbackPorts)};
    // argv points into args, which stays alive across fork and execvp, so the pointers remain
    // valid in the child.
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // Taken before fork so the child can tell whether its parent has already gone.
    const pid_t parent = getpid();
    pid = fork();
    if (pid < 0)
    {
        error = "fork failed";
        return;
    }
    if (pid == 0)
    {
        // The server ends with the test process, also when the test crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent ended between fork and prctl, the death signal will never arrive because
        // the child has been reparented, so the child quits instead of leaving a server behind.
        if (getppid() != parent)
            _exit(1);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0)
        {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        // execvp returns only on failure; 127 is the usual exit code for a command that could not
        // be run.
        execvp("jackd", argv.data());
        _exit(127);
    }

    // Up when a client can connect.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;
        // A reaped child means jackd quit during startup; pid is cleared so that stop never
        // signals a pid the system may reuse.
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            error = "jackd exited while starting";
            return;
        }
        jack_status_t jackStatus{};
        // JackNoStartServer keeps the probe from spawning a server, so it succeeds only once this
        // server accepts clients; with 50 ms pauses that is at most about 300 tries in 15 s.
        if (auto* probe = jack_client_open("tavilo-probe", JackNoStartServer, &jackStatus))
        {
            jack_client_close(probe);
            running = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error = "jackd did not accept clients within 15 s";
    // The unresponsive child is killed and reaped; error stays set and running stays false.
    stop();
}

PrivateJackServer::~PrivateJackServer()
{
    stop();
}

void PrivateJackServer::stop()
{
    running = false;
    if (pid <= 0)
        return;
    // SIGTERM lets jackd end normally and free its registry entry; a SIGKILL after 5 s leaves the
    // entry, which reclaimEntriesOfEndedServers frees before the next launch.
    kill(pid, SIGTERM);
    if (!waitForChildExit(pid, 5000))
    {
        kill(pid, SIGKILL);
        waitForChildExit(pid, 5000);
    }
    pid = -1;
}

//======================================================================================================
JackTestClient::JackTestClient(const std::string& clientName, int numSources, int numSinks) : name(clientName)
{
    jack_status_t status{};
    // On failure client stays null, and the methods that use the handle check for that.
    client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (client == nullptr)
        return;
    // JACK may give the client a different name than the one requested, so the actual name is kept
    // for building full port names.
    name = jack_get_client_name(client);

    for (int i = 0; i < numSources; ++i)
        sources.push_back(jack_port_register(client, ("source_" + std::to_string(i + 1)).c_str(),
                                             JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    for (int i = 0; i < numSinks; ++i)
        sinks.push_back(jack_port_register(client, ("sink_" + std::to_string(i + 1)).c_str(),
                                           JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    // One signal vector and one recording per port are sized here, so the callback only indexes
    // vectors that already exist.
    playing.resize(sources.size());
    recordings.resize(sinks.size());

    // The callbacks are installed before activation, because JACK starts calling the process
    // callback once the client is active.
    jack_set_process_callback(client, processCallback, this);
    jack_set_xrun_callback(client, xrunCallback, this);
    if (jack_activate(client) != 0)
    {
        jack_client_close(client);
        client = nullptr;
    }
}

JackTestClient::~JackTestClient()
{
    if (client != nullptr)
    {
        jack_deactivate(client);
        jack_client_close(client);
    }
}

int JackTestClient::getSampleRate() const
{
    return client != nullptr ? static_cast<int>(jack_get_sample_rate(client)) : 0;
}

int JackTestClient::getBufferSize() const
{
    return client != nullptr ? static_cast<int>(jack_get_buffer_size(client)) : 0;
}

std::string JackTestClient::sourcePort(int index) const
{
    // Indexes are zero-based while port names count from 1: sourcePort(0) of client t is
    // t:source_1.
    return name + ":source_" + std::to_string(index + 1);
}

bool JackTestClient::allSinksConnected() const
{
    // A client with no sinks counts as connected.
    for (auto* sink : sinks)
        if (jack_port_connected(sink) == 0)
            return false;
    return true;
}

std::string JackTestClient::sinkPort(int index) const
{
    return name + ":sink_" + std::to_string(index + 1);
}

bool JackTestClient::connect(const std::string& from, const std::string& to)
{
    if (client == nullptr)
        return false;
    const int result = jack_connect(client, from.c_str(), to.c_str());
    // EEXIST means the ports were already connected, which counts as success.
    return result == 0 || result == EEXIST;
}

bool JackTestClient::setBufferSize(int frames)
{
    return client != nullptr && jack_set_buffer_size(client, static_cast<jack_nframes_t>(frames)) == 0;
}

int JackTestClient::processCallback(jack_nframes_t frames, void* self)
{
    static_cast<JackTestClient*>(self)->process(frames);
    return 0;
}

int JackTestClient::xrunCallback(void* self)
{
    // Runs on a JACK thread, so the counter is atomic.
    ++static_cast<JackTestClient*>(self)->xrunCount;
    return 0;
}

void JackTestClient::process(jack_nframes_t frames)
{
    // exchange reads and clears the request in one step, so play and record restart from position
    // 0 in the same cycle, exactly once per request.
    if (startTogether.exchange(false))
    {
        playPosition = 0;
        recordPosition = 0;
        playOn = true;
        recordOn = true;
    }

    // Read once so that every source agrees within this cycle.
    const bool play = playOn.load();
    for (std::size_t c = 0; c < sources.size(); ++c)
    {
        auto* out = static_cast<float*>(jack_port_get_buffer(sources[c], frames));
        const auto& signal = playing[c];
        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            float value = 0.0f;
            // An empty signal plays silence, which also keeps the modulo below from dividing by
            // zero.
            if (play && !signal.empty())
            {
                const std::size_t position = playPosition + i;
                // Looping wraps around: a 100-sample signal at position 250 plays sample 50.
                // Without looping, positions past the end are silent.
                if (looping)
                    value = signal[position % signal.size()];
                else if (position < signal.size())
                    value = signal[position];
            }
            out[i] = value;
        }
    }
    if (play)
        playPosition += frames;

    if (recordOn.load())
    {
        if (recordPosition == 0)
            recordStart = static_cast<std::int64_t>(jack_frames_to_time(client, jack_last_frame_time(client)));
        // The last cycle copies only what remains: with 1000 frames to record and a period of 256,
        // the fourth cycle copies 232 frames and recording stops.
        const std::size_t count = std::min<std::size_t>(frames, recordLength - recordPosition);
        for (std::size_t c = 0; c < sinks.size(); ++c)
        {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(sinks[c], frames));
            std::copy_n(in, count, recordings[c].begin() + static_cast<std::ptrdiff_t>(recordPosition));
        }
        recordPosition += count;
        if (recordPosition >= recordLength)
            recordOn = false;
    }
    // Counted after every buffer is written, so a completed wait means whole cycles have run.
    ++cycleCount;
}

bool JackTestClient::waitCycles(int count, int timeoutMs) const
{
    // The target is relative to the current count; with count 2, at least one whole cycle has
    // begun and ended after the call, even if a cycle was already in progress.
    const long long target = cycleCount.load() + count;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (cycleCount.load() < target)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        idle();
    }
    return true;
}

void JackTestClient::idle() const
{
    if (idleFunction)
        idleFunction();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void JackTestClient::installSignals(const std::vector<std::vector<float>>& signals, bool loop)
{
    // The callback reads the signals only while playing: stop, let a cycle pass, then replace.
    playOn = false;
    // Recording stops too, because playAndRecord next reallocates the buffers that the callback
    // writes into.
    recordOn = false;
    waitCycles(2);
    for (std::size_t c = 0; c < playing.size(); ++c)
        playing[c] = c < signals.size() ? signals[c] : std::vector<float>{};
    looping = loop;
}

bool JackTestClient::playAndRecord(const std::vector<std::vector<float>>& signals, int numFrames, bool loop,
                                   int timeoutMs)
{
    if (client == nullptr)
        return false;
    installSignals(signals, loop);
    for (auto& recording : recordings)
        recording.assign(static_cast<size_t>(numFrames), 0.0f);
    // recordPosition is reset by the callback when it takes startTogether, not here.
    recordLength = static_cast<std::size_t>(numFrames);

    const int xrunsBefore = xrunCount.load();
    // The callback clears this flag and raises recordOn in the same step, so the loop waits first
    // for the start and then for the end of the recording.
    startTogether = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (startTogether.load() || recordOn.load())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        idle();
    }
    recordingXruns = xrunCount.load() - xrunsBefore;
    return true;
}

void JackTestClient::startPlaying(const std::vector<std::vector<float>>& signals)
{
    installSignals(signals, true);
    // playOn is false after installSignals, so resetting the position does not race with the
    // callback.
    playPosition = 0;
    playOn = true;
}

void JackTestClient::stopPlaying()
{
    playOn = false;
    waitCycles(2);
}

bool JackTestClient::record(int numFrames, int timeoutMs)
{
    if (client == nullptr)
        return false;
    // Playback keeps running; only recording is stopped, so its buffers can be replaced.
    recordOn = false;
    waitCycles(2);
    for (auto& recording : recordings)
        recording.assign(static_cast<size_t>(numFrames), 0.0f);
    recordLength = static_cast<std::size_t>(numFrames);
    recordPosition = 0;

    const int xrunsBefore = xrunCount.load();
    recordOn = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (recordOn.load())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        idle();
    }
    recordingXruns = xrunCount.load() - xrunsBefore;
    return true;
}

bool runWithoutXruns(const std::function<int()>& attempt, int tries)
{
    // Stops at the first attempt that reports zero xruns; with tries at 0 nothing runs and the
    // result is false.
    for (int i = 0; i < tries; ++i)
        if (attempt() == 0)
            return true;
    return false;
}

} // namespace testing_support
