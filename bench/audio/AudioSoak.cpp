// Soak run of the audio service on a private JACK server (dummy driver, 44100 Hz, 128 samples per
// period unless told otherwise), for a figure of xruns: the application against a plain pass-through client in the same
// run, on the same JACK graph and the same machine.
//
// A tone client ("voice") plays a 180-Hz tone. In turns of 10 s it feeds either a pass-through
// client or the application (whose device is opened for its turn and closed after it), so that
// both sides are the second of two clients in series, as the application is behind a voice
// source, and both see the same stretches of a busy or quiet machine: xruns on this kind of
// machine come in bursts that would otherwise fall on one side only. The first half second of
// every turn is not counted (a client joining the graph can cost a cycle).
//
// Besides the xruns it prints what separates the application's own time from the machine's:
// - the time each side's callback takes (the application's is timed around its player, inside
//   JUCE's device callback), against the period (2902 us at 128 samples);
// - cycles the server started late: the tone client, first in the graph, began more than 1 ms
//   after one period from its previous cycle. No client's work can cause that; the machine can
//   (another thread on the core, a paused virtual CPU).
//
// With "microphone" the run has a private PipeWire server too (with its session manager and
// PulseAudio server), parecord records "Tavilo Microphone" all along, as a call program would, and
// the microphone's underflows, overflows and extra delay during the application's turns are
// printed beside the xruns.
//
// With "train=TAKES_DIR" a model of the user's voice is trained from the takes in that folder (WAV
// files named after the sentences of the character's kit, "kit=NAME", Mira by default) again and
// again all through the run, as the dialog "Make a Model of Your Voice" trains it: the takes read
// as the dialog reads them from the settings folder, the same trainer, on a thread of its own at
// the normal priority. The training runs during both sides' turns, so that the pass-through client
// meets the same busy machine; each training's time is printed beside the xruns.
//
// Usage: audio_soak [seconds-per-side] [model] [rt] [period=N] [microphone] [train=DIR [kit=NAME]]
// (default 120 s; model: a ".ppc" path, "synthetic" (the default: a 44100-Hz test model of random,
// valid GMMs) or "none" (conversion bypassed); "rt" runs the server and its clients' process
// threads with real-time scheduling, where the system allows it; period=N sets the samples per
// period, 128 by default). Run it outside the build lock, with nice, on an otherwise quiet machine.

#include "audio/OstrelAudioService.h"
#include "library/MyVoiceTakes.h"
#include "models/TestPackage.h"
#include "package/Pupack.h"
#include "support/JackTestServer.h"
#include "support/ChildProcess.h"
#include "support/PipeWireTestServer.h"
#include "support/ScopedSettingsStore.h"
#include "resources/EmbeddedVoiceKits.h"
#include "tools/training/TrainingError.h"
#include "tools/training/VoiceKit.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int sampleRate = 44100;
int periodSize = 128;
double periodMicroseconds = 1.0e6 * periodSize / sampleRate;
constexpr double turnSeconds = 10.0; // at most; the run is split into equal turns
constexpr double settleSeconds = 0.5;

long microsecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(to - from).count());
}

/** Callback times in steps of 10 us up to 10 ms, filled on the audio thread without locks. */
class TimeHistogram
{
public:
    /** Only times taken while counting are kept (not those of a turn's first half second). */
    void setCounting(bool shouldCount) noexcept { counting.store(shouldCount); }

    void add(long microseconds) noexcept
    {
        if (!counting.load(std::memory_order_relaxed))
            return;
        const auto bucket =
            static_cast<size_t>(std::clamp(microseconds / 10, 0L, static_cast<long>(buckets - 1)));
        counts[bucket].fetch_add(1, std::memory_order_relaxed);
        if (microseconds > longest.load(std::memory_order_relaxed))
            longest.store(microseconds, std::memory_order_relaxed);
    }

    void print(const char* name) const
    {
        long total = 0;
        double sum = 0.0;
        for (size_t b = 0; b < buckets; ++b)
        {
            total += counts[b].load();
            sum += (static_cast<double>(b) * 10.0 + 5.0) * static_cast<double>(counts[b].load());
        }
        if (total == 0)
            return;
        long seen = 0;
        size_t p999 = 0;
        for (size_t b = 0; b < buckets; ++b)
        {
            seen += counts[b].load();
            if (seen >= total - total / 1000)
            {
                p999 = b;
                break;
            }
        }
        std::printf("%s callback: mean %.0f us, 99.9 %% within %zu us, longest %ld us (period %.0f us, %ld "
                    "blocks)\n",
                    name, sum / static_cast<double>(total), (p999 + 1) * 10, longest.load(),
                    periodMicroseconds, total);
    }

private:
    static constexpr size_t buckets = 1000;
    std::array<std::atomic<long>, buckets> counts{};
    std::atomic<long> longest{0};
    std::atomic<bool> counting{false};
};

/** The first client of the graph: plays a looping tone and counts the cycles that the server
    started late. */
class ToneClient
{
public:
    ToneClient()
    {
        tone.resize(sampleRate);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.3f * static_cast<float>(std::sin(juce::MathConstants<double>::twoPi * 180.0 *
                                                         static_cast<double>(i) / sampleRate));
        jack_status_t status{};
        client = jack_client_open("voice", JackNoStartServer, &status);
        if (client == nullptr)
            return;
        out = jack_port_register(client, "source_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, process, this);
        jack_activate(client);
        name = jack_get_client_name(client);
    }
    ~ToneClient()
    {
        if (client != nullptr)
        {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }
    bool isOpen() const noexcept { return client != nullptr; }
    const std::string& getName() const noexcept { return name; }
    std::string port() const { return name + ":source_1"; }
    int lateCycles() const noexcept { return late.load(); }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto& t = *static_cast<ToneClient*>(self);
        const auto now = Clock::now();
        if (t.previousCycle != Clock::time_point{} &&
            microsecondsBetween(t.previousCycle, now) > static_cast<long>(periodMicroseconds) + 1000)
            t.late.fetch_add(1, std::memory_order_relaxed);
        t.previousCycle = now;

        auto* destination = static_cast<float*>(jack_port_get_buffer(t.out, frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
            destination[i] = t.tone[(t.position + i) % t.tone.size()];
        t.position = (t.position + frames) % t.tone.size();
        return 0;
    }

    std::vector<float> tone;
    size_t position = 0;
    Clock::time_point previousCycle;
    std::atomic<int> late{0};
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    std::string name;
};

/** Copies its input port to its output port. */
class PassThrough
{
public:
    PassThrough(const std::string& source, TimeHistogram& times) : histogram(times)
    {
        jack_status_t status{};
        client = jack_client_open("pass-through", JackNoStartServer, &status);
        if (client == nullptr)
            return;
        in = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        out = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, process, this);
        jack_activate(client);
        const std::string self = jack_get_client_name(client);
        jack_connect(client, source.c_str(), (self + ":in").c_str());
        jack_connect(client, (self + ":out").c_str(), "system:playback_1");
        jack_connect(client, (self + ":out").c_str(), "system:playback_2");
    }
    ~PassThrough()
    {
        if (client != nullptr)
        {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        const auto start = Clock::now();
        auto* p = static_cast<PassThrough*>(self);
        const auto* source = static_cast<const float*>(jack_port_get_buffer(p->in, frames));
        auto* destination = static_cast<float*>(jack_port_get_buffer(p->out, frames));
        std::copy_n(source, frames, destination);
        p->histogram.add(microsecondsBetween(start, Clock::now()));
        return 0;
    }

    TimeHistogram& histogram;
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    jack_port_t* out = nullptr;
};

/** Times the application's player inside JUCE's device callback. */
class TimedPlayer : public juce::AudioIODeviceCallback
{
public:
    TimedPlayer(juce::AudioIODeviceCallback& playerToTime, TimeHistogram& times)
        : player(playerToTime), histogram(times)
    {
    }
    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override
    {
        const auto start = Clock::now();
        player.audioDeviceIOCallbackWithContext(inputs, numInputs, outputs, numOutputs, numSamples, context);
        histogram.add(microsecondsBetween(start, Clock::now()));
    }
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override
    {
        player.audioDeviceAboutToStart(device);
    }
    void audioDeviceStopped() override { player.audioDeviceStopped(); }

private:
    juce::AudioIODeviceCallback& player;
    TimeHistogram& histogram;
};

/** Counts the server's xruns while it lives. */
struct XrunCounter
{
    XrunCounter()
    {
        jack_status_t status{};
        client = jack_client_open("xrun-counter", JackNoStartServer, &status);
        if (client == nullptr)
            return;
        jack_set_xrun_callback(
            client, [](void* self) { return ++*static_cast<std::atomic<int>*>(self), 0; }, &xruns);
        jack_activate(client);
    }
    ~XrunCounter()
    {
        if (client != nullptr)
        {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }
    jack_client_t* client = nullptr;
    std::atomic<int> xruns{0};
};

/** Trains a model of the user's voice from the takes in a folder again and again, as the dialog
    trains it (its takes, its trainer, a thread of normal priority), until stopped. */
class TrainingLoop : public juce::Thread
{
public:
    /** Reads the kit of `character` and the takes of `folder`; `getError()` says what failed. */
    TrainingLoop(const std::string& character, const juce::File& folder) : juce::Thread("My Voice Training")
    {
        for (const auto& embedded : tavilo::embeddedVoiceKits())
        {
            auto read = std::make_shared<const training::VoiceKit>(
                training::readVoiceKit(embedded.fileName, embedded.data, embedded.size));
            if (read->character == character)
                kit = read;
        }
        if (kit == nullptr)
        {
            error = "no voice kit of " + character;
            return;
        }
        // The takes where the dialog keeps them: "MyVoice/<character>" in a settings folder.
        const auto takeFolder = settingsFolder.getChildFile("MyVoice").getChildFile(juce::String(character));
        takeFolder.createDirectory();
        for (const auto& take : folder.findChildFiles(juce::File::findFiles, false, "*.wav"))
            take.copyFileTo(takeFolder.getChildFile(take.getFileName()));
        takes = tessel::MyVoiceTakes(settingsFolder, kit).getTakes();
        if (takes.size() < training::minimumTakes)
            error = "only " + std::to_string(takes.size()) + " usable takes of " + character + "'s sentences in " +
                    folder.getFullPathName().toStdString();
    }

    ~TrainingLoop() override
    {
        stop();
        settingsFolder.deleteRecursively();
    }

    const std::string& getError() const noexcept { return error; }
    std::size_t countTakes() const noexcept { return takes.size(); }

    void stop()
    {
        cancel = true;
        stopThread(-1);
    }

    void run() override
    {
        training::TrainingMonitor monitor;
        monitor.cancel = &cancel;
        while (!threadShouldExit())
        {
            const auto start = Clock::now();
            try
            {
                training::trainMyVoiceModel(*kit, takes, {}, 1.0, monitor);
            }
            catch (const training::TrainingCancelled&)
            {
                return;
            }
            catch (const std::exception& e)
            {
                const std::lock_guard<std::mutex> lock(mutex);
                error = e.what();
                return;
            }
            const std::lock_guard<std::mutex> lock(mutex);
            seconds.push_back(static_cast<double>(microsecondsBetween(start, Clock::now())) / 1.0e6);
        }
    }

    void print()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!error.empty())
            std::printf("training failed: %s\n", error.c_str());
        if (seconds.empty())
        {
            std::printf("no training ended within the run\n");
            return;
        }
        const auto [fastest, slowest] = std::minmax_element(seconds.begin(), seconds.end());
        double sum = 0.0;
        for (const double s : seconds)
            sum += s;
        std::printf("training %s from %zu takes, all through both sides' turns: %zu trainings, %.1f s on average, "
                    "%.1f to %.1f s\n",
                    kit->character.c_str(), takes.size(), seconds.size(), sum / static_cast<double>(seconds.size()),
                    *fastest, *slowest);
    }

private:
    juce::File settingsFolder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                    .getNonexistentChildFile("audio-soak-settings", "", false);
    std::shared_ptr<const training::VoiceKit> kit;
    std::vector<training::UserTake> takes;
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::string error;
    std::vector<double> seconds;
};

void runFor(double seconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(static_cast<int>(seconds * 1000.0));
}

/** Xruns and late server cycles of one side, summed over its turns. */
struct Side
{
    int xruns = 0;
    int lateCycles = 0;
    double seconds = 0.0;
    TimeHistogram callbackTimes;

    void print(const char* name, const char* extra) const
    {
        const double minutes = seconds / 60.0;
        std::printf("%s %d xruns (%.1f per minute%s), cycles the server started late: %d\n", name, xruns,
                    xruns / minutes, extra, lateCycles);
    }
};
/** The virtual microphone's figures over the application's turns. */
struct MicrophoneFigures
{
    std::uint64_t underflows = 0, overflows = 0, cycles = 0;
    std::int64_t leastDelay = 0, greatestDelay = 0;
    double delaySum = 0.0;
    int quantum = 0;
    double seconds = 0.0;

    void add(const tessel::VirtualMicrophone::Statistics& turn, double turnLength)
    {
        underflows += turn.underflows;
        overflows += turn.overflows;
        cycles += turn.cycles;
        if (turn.minDelayMicroseconds > 0 && (leastDelay == 0 || turn.minDelayMicroseconds < leastDelay))
            leastDelay = turn.minDelayMicroseconds;
        greatestDelay = std::max(greatestDelay, turn.maxDelayMicroseconds);
        quantum = turn.quantumFrames;
        delaySum += static_cast<double>(turn.meanDelayMicroseconds) * static_cast<double>(turn.cycles);
        seconds += turnLength;
    }

    void print() const
    {
        std::printf("virtual microphone, recorded by parecord, over the application's %.0f s: %llu underflows, "
                    "%llu overflows, %llu PipeWire cycles of %d frames; extra delay %.2f ms on average, "
                    "%.2f to %.2f ms with the threads' wake-up jitter\n",
                    seconds, static_cast<unsigned long long>(underflows), static_cast<unsigned long long>(overflows),
                    static_cast<unsigned long long>(cycles), quantum,
                    cycles > 0 ? delaySum / static_cast<double>(cycles) / 1000.0 : 0.0, leastDelay / 1000.0,
                    greatestDelay / 1000.0);
    }
};
} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 120.0;
    const std::string modelPath = argc > 2 ? argv[2] : "synthetic";
    bool realtime = false;
    bool microphone = false;
    std::string takesFolder;
    std::string character = "Mira";
    for (int i = 3; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option.rfind("train=", 0) == 0)
            takesFolder = option.substr(6);
        if (option.rfind("kit=", 0) == 0)
            character = option.substr(4);
        realtime = realtime || option == "rt";
        microphone = microphone || option == "microphone";
        if (option.rfind("period=", 0) == 0)
            periodSize = std::max(16, std::atoi(option.c_str() + 7));
    }
    periodMicroseconds = 1.0e6 * periodSize / sampleRate;
    juce::ScopedJuceInitialiser_GUI juce;

    // The microphone's server first: the service finds it when it starts.
    std::unique_ptr<testing_support::PrivatePipeWire> pipeWire;
    if (microphone)
    {
        pipeWire = std::make_unique<testing_support::PrivatePipeWire>();
        if (!pipeWire->isRunning())
        {
            std::fprintf(stderr, "audio_soak: %s\n", pipeWire->getError().c_str());
            return 1;
        }
    }
    MicrophoneFigures microphoneFigures;

    testing_support::PrivateJackServer::Options options;
    options.sampleRate = sampleRate;
    options.periodSize = periodSize;
    options.realtime = realtime;
    testing_support::PrivateJackServer server(options);
    if (!server.isRunning())
    {
        std::fprintf(stderr, "audio_soak: %s\n", server.getError().c_str());
        return 1;
    }

    XrunCounter counter;
    ToneClient voice;
    if (!voice.isOpen())
    {
        std::fprintf(stderr, "audio_soak: the tone client could not open\n");
        return 1;
    }

    testing_support::ScopedSettingsStore settings;
    auto device = std::make_unique<juce::XmlElement>("DEVICESETUP");
    device->setAttribute("deviceType", "JACK");
    device->setAttribute("audioInputDeviceName", juce::String(voice.getName()));
    device->setAttribute("audioOutputDeviceName", "system");
    device->setAttribute("audioDeviceInChans", "1");
    device->setAttribute("audioDeviceOutChans", "11");
    settings.store().setXml(tessel::PropertiesFileManager::audioDeviceSetupKey, std::move(device));
    settings.store().setXml(tessel::PropertiesFileManager::audioRoutingSetupKey,
                            tessel::RoutingOrders{0, -1, -1, 0}.toXml());

    Side passThroughSide;
    Side applicationSide;
    int deviceXruns = 0;
    std::unique_ptr<Pupack> model;
    {
        tessel::OstrelAudioService service;
        if (modelPath != "none")
        {
            if (modelPath == "synthetic")
            {
                const auto bytes = test_models::testPackageBytes();
                model = std::make_unique<Pupack>(bytes.data(), bytes.size());
            }
            else
            {
                model = std::make_unique<Pupack>(modelPath);
            }
            service.setModel(model.get());
            service.setConversionBypassed(false);
        }
        else
        {
            service.setConversionBypassed(true);
        }

        auto& manager = service.getDeviceManager();
        TimedPlayer timedPlayer(service.getPlayer(), applicationSide.callbackTimes);
        manager.removeAudioCallback(&service.getPlayer());
        manager.addAudioCallback(&timedPlayer);
        runFor(1.0);

        // A program records the microphone from now on, through every turn.
        pid_t recorder = -1;
        auto& virtualMicrophone = service.getVirtualMicrophone();
        if (microphone)
        {
            recorder = pipeWire->start({"parecord", "-d", tessel::VirtualMicrophone::nodeName, "--raw",
                                        "--format=float32le", "--rate=44100", "--channels=2", "--latency-msec=20"},
                                       "/dev/null");
            for (int i = 0; i < 100 && !virtualMicrophone.isStreaming(); ++i)
                runFor(0.1);
            if (!virtualMicrophone.isStreaming())
            {
                std::fprintf(stderr, "audio_soak: parecord does not record the microphone (%s)\n",
                             virtualMicrophone.getError().toRawUTF8());
                return 1;
            }
        }
        manager.closeAudioDevice();

        std::unique_ptr<TrainingLoop> trainingLoop;
        if (!takesFolder.empty())
        {
            trainingLoop = std::make_unique<TrainingLoop>(
                character, juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(takesFolder)));
            if (!trainingLoop->getError().empty())
            {
                std::fprintf(stderr, "audio_soak: %s\n", trainingLoop->getError().c_str());
                return 1;
            }
            // At the priority the dialog gives its training thread.
            trainingLoop->startThread(juce::Thread::Priority::normal);
        }

        const int turns = std::max(1, static_cast<int>(std::ceil(seconds / turnSeconds)));
        const double turn = seconds / turns;
        std::printf("xruns per turn of %.0f s (pass-through/application):", turn);
        for (int t = 0; t < turns; ++t)
        {
            int passThroughTurn = 0;
            {
                PassThrough passThrough(voice.port(), passThroughSide.callbackTimes);
                runFor(settleSeconds);
                const int xruns = counter.xruns.load();
                const int late = voice.lateCycles();
                passThroughSide.callbackTimes.setCounting(true);
                runFor(turn);
                passThroughSide.callbackTimes.setCounting(false);
                passThroughTurn = counter.xruns.load() - xruns;
                passThroughSide.lateCycles += voice.lateCycles() - late;
            }

            manager.restartLastAudioDevice();
            runFor(settleSeconds);
            const int xruns = counter.xruns.load();
            const int late = voice.lateCycles();
            auto* audioDevice = manager.getCurrentAudioDevice();
            const int deviceBefore = audioDevice != nullptr ? audioDevice->getXRunCount() : 0;
            applicationSide.callbackTimes.setCounting(true);
            virtualMicrophone.resetStatistics();
            runFor(turn);
            microphoneFigures.add(virtualMicrophone.getStatistics(), turn);
            applicationSide.callbackTimes.setCounting(false);
            const int applicationTurn = counter.xruns.load() - xruns;
            applicationSide.lateCycles += voice.lateCycles() - late;
            deviceXruns += audioDevice != nullptr ? audioDevice->getXRunCount() - deviceBefore : 0;
            manager.closeAudioDevice();

            passThroughSide.xruns += passThroughTurn;
            applicationSide.xruns += applicationTurn;
            passThroughSide.seconds += turn;
            applicationSide.seconds += turn;
            std::printf(" %d/%d", passThroughTurn, applicationTurn);
            std::fflush(stdout);
        }
        std::printf("\n");
        if (trainingLoop != nullptr)
        {
            trainingLoop->stop();
            trainingLoop->print();
        }

        manager.removeAudioCallback(&timedPlayer);
        service.setModel(nullptr);
        if (recorder > 0)
            testing_support::stopChild(recorder);
    }

    std::printf("period %d samples at %d Hz, %.0f s per side, %s, server %s\n", periodSize, sampleRate,
                passThroughSide.seconds,
                modelPath == "none" ? "conversion bypassed" : ("model " + modelPath).c_str(),
                realtime ? "real-time" : "not real-time");
    passThroughSide.print("pass-through client:", "");
    const std::string deviceNote = "; device reported " + std::to_string(deviceXruns);
    applicationSide.print("application:        ", deviceNote.c_str());
    passThroughSide.callbackTimes.print("pass-through");
    applicationSide.callbackTimes.print("application ");
    if (microphone)
        microphoneFigures.print();
    return 0;
}
