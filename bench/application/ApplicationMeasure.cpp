// tavilo_measure: the Tavilo program's figures as a user meets them, measured on private JACK
// servers (dummy driver) under the current X display:
//   - launch to a visible window, and memory (resident set) two seconds after the start, with the
//     built-in models;
//   - the delay from the voice input to the outputs at 128 and 256 samples per period, bypassed and
//     converting (the first built-in model for female speakers, Tobin);
//   - for every built-in model, the delay of the live chain per stage at 44100 Hz and 256 samples
//     per period (the device's period, the noise gate's look-ahead, the resampling to the model's
//     rate and back, the conversion's gate, block, pitch shifter, engine and limiter), from the
//     stages' own figures, beside the delay measured through the program converting with it;
//   - the program's CPU share (user + system time over wall time, of one core) while converting at
//     48000 Hz with 256 samples per period, with the window shown and with it minimised while a
//     burst comes every half second, then minimised with nothing coming in, and the threads that
//     take the most of it.
// Usage: xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/application/tavilo_measure [cpu|delay]
//   cpu: only the CPU share; delay: only the delays per model.

#include "ProgramSettings.h"
#include "ProgramUnderTest.h"
#include "SignalMeasures.h"
#include "WindowState.h"
#include "support/display/WindowClose.h"

#include "app/PropertiesFileManager.h"
#include "engine/Vocaform.h"
#include "package/Pupack.h"
#include "processors/ModelRateAdapter.h"
#include "processors/NoiseGate.h"
#include "processors/ProcessorSettings.h"
#include "support/JackTestServer.h"

#include <juce_events/juce_events.h>


#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <map>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace testing_support;

namespace
{
struct Run
{
    double launchToWindowMs = 0.0;
    double residentMegabytes = 0.0;
    int delaySamples = -1;
    double cpuShare = 0.0;
    double hiddenCpuShare = 0.0;
    /** Minimised, with nothing coming into the voice input. */
    double silentCpuShare = 0.0;
    /** The threads' shares while shown, minimised and minimised in silence, largest first: name
        and share. */
    std::vector<std::pair<juce::String, double>> threadShares, hiddenThreadShares, silentThreadShares;
};

double residentMegabytes(pid_t pid)
{
    juce::StringArray lines;
    juce::File("/proc/" + juce::String(pid) + "/status").readLines(lines);
    for (const auto& line : lines)
        if (line.startsWith("VmRSS:"))
            return line.fromFirstOccurrenceOf(":", false, false).trim().getDoubleValue() / 1024.0;
    return 0.0;
}

/** User plus system time of a process, in seconds. */
double cpuSeconds(pid_t pid)
{
    const auto stat = juce::File("/proc/" + juce::String(pid) + "/stat").loadFileAsString();
    // The fields after the command name (which is in parentheses): utime is the 14th field, stime the 15th.
    const auto fields = juce::StringArray::fromTokens(stat.fromLastOccurrenceOf(")", false, false).trim(), " ", "");
    return (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

/** User plus system time of each thread of a process, in seconds, by thread id, with its name. */
std::map<juce::String, std::pair<juce::String, double>> threadCpuSeconds(pid_t pid)
{
    std::map<juce::String, std::pair<juce::String, double>> threads;
    for (const auto& task : juce::File("/proc/" + juce::String(pid) + "/task")
                                .findChildFiles(juce::File::findDirectories, false))
    {
        const auto stat = task.getChildFile("stat").loadFileAsString();
        const auto name = stat.fromFirstOccurrenceOf("(", false, false).upToLastOccurrenceOf(")", false, false);
        const auto fields =
            juce::StringArray::fromTokens(stat.fromLastOccurrenceOf(")", false, false).trim(), " ", "");
        if (fields.size() > 12)
            threads[task.getFileName()] = {task.getFileName() == juce::String(pid) ? "message thread" : name, (fields[11].getDoubleValue() + fields[12].getDoubleValue()) /
                                                     static_cast<double>(sysconf(_SC_CLK_TCK))};
    }
    return threads;
}

/** The CPU share of the whole process over `milliseconds` of wall time, and of its threads. */
double cpuShareOver(pid_t pid, int milliseconds, std::vector<std::pair<juce::String, double>>* threadShares = nullptr)
{
    const auto threads0 = threadCpuSeconds(pid);
    const double cpu0 = cpuSeconds(pid);
    const double wall0 = juce::Time::getMillisecondCounterHiRes();
    juce::Thread::sleep(milliseconds);
    const double cpu1 = cpuSeconds(pid);
    const auto threads1 = threadCpuSeconds(pid);
    const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
    if (threadShares != nullptr)
    {
        threadShares->clear();
        for (const auto& [id, thread] : threads1)
        {
            const auto before = threads0.find(id);
            const double start = before != threads0.end() ? before->second.second : 0.0;
            threadShares->emplace_back(thread.first, (thread.second - start) / wall);
        }
        std::sort(threadShares->begin(), threadShares->end(),
                  [](const auto& a, const auto& b) { return a.second > b.second; });
    }
    return (cpu1 - cpu0) / wall;
}

void writeSettings(const juce::File& home, const juce::String& client, int rate, int period, bool converting,
                   const juce::String& model)
{
    const auto settings = openProgramSettings(home, client, rate, period);
    ProcessorSettings values;
    values.reverbLevel = 0.0f;
    values.voiceVocaformBypass = converting ? 0.0f : 1.0f;
    settings->setValue(tessel::PropertiesFileManager::audioProcessorParametersKey, values.toXml().get());
    if (converting)
    {
        juce::XmlElement slots("PUPACKSELECTORSLOT");
        slots.createNewChildElement("SELECTED_SLOT")->setAttribute("SelectedSlot", 0);
        slots.createNewChildElement("SLOT_A")->setAttribute("Identifier", model);
        slots.createNewChildElement("SLOT_B")->setAttribute("Identifier", "");
        settings->setValue(tessel::PropertiesFileManager::pupackSelectorSlotKey, &slots);
    }
    settings->save();
}

/** One start of the program: its figures. */
Run measure(int rate, int period, bool converting, bool measureCpu, const juce::String& model = "TobinFemale")
{
    Run run;
    PrivateJackServer server(PrivateJackServer::Options{rate, period, 2, 2});
    if (!server.isRunning())
    {
        std::cerr << "jackd: " << server.getError() << std::endl;
        return run;
    }
    JackTestClient client("tavilo_measure", 2, 2);
    const auto home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("tavilo-measure-" + juce::String::toHexString(juce::Random().nextInt64()));
    home.createDirectory();
    writeSettings(home, client.getName(), rate, period, converting, model);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    {
        ProgramUnderTest program(juce::File(TAVILO_PROGRAM), home, home.getChildFile("tavilo.log"));
        const auto window = waitForWindow("Tavilo", 60000);
        run.launchToWindowMs = juce::Time::getMillisecondCounterHiRes() - started;
        if (window.isEmpty())
            return run;

        if (const auto alert = waitForWindow("Update confirmation error", 3000); alert.isNotEmpty())
            requestWindowClose(static_cast<unsigned long>(alert.getLargeIntValue()));
        for (int i = 0; i < 100 && !client.allSinksConnected(); ++i)
            juce::Thread::sleep(100);
        juce::Thread::sleep(2000);
        run.residentMegabytes = residentMegabytes(program.getProcessId());

        // A 1 kHz burst of 10 ms every 0.5 s; its loudest sample marks where it came out, against
        // the loudest sample of the burst as played (a carrier peak 10 samples before the burst's
        // middle at 44100 Hz). The converter's pitch shifter moves it by up to 20 ms from burst to
        // burst: the median counts.
        const size_t spacing = static_cast<size_t>(rate / 2), length = static_cast<size_t>(rate / 100);
        std::vector<float> bursts(spacing * 8, 0.0f);
        for (size_t start = 0; start < bursts.size(); start += spacing)
            for (size_t i = 0; i < length; ++i)
                bursts[start + i] = 0.4f * static_cast<float>(std::sin(M_PI * double(i) / double(length)) *
                                                              std::sin(2.0 * M_PI * 1000.0 * double(i) / rate));
        const long burstPeak = loudestSample(bursts, 0, length);
        if (client.playAndRecord({bursts}, static_cast<int>(bursts.size()), false))
        {
            std::vector<int> delays;
            for (size_t start = spacing; start + spacing <= bursts.size(); start += spacing)
                delays.push_back(
                    static_cast<int>(loudestSample(client.recorded(0), start, start + spacing / 2) -
                                     (static_cast<long>(start) + burstPeak)));
            std::sort(delays.begin(), delays.end());
            run.delaySamples = delays[delays.size() / 2];
        }

        if (measureCpu)
        {
            // Speech-like load: the bursts keep playing in a loop while the time is taken.
            client.startPlaying({bursts});
            run.cpuShare = cpuShareOver(program.getProcessId(), 10000, &run.threadShares);
            // Minimised as a window manager does it; the program notices within its own checks.
            const auto windowId = static_cast<unsigned long>(window.getLargeIntValue());
            minimiseWindow(windowId);
            juce::Thread::sleep(1000);
            run.hiddenCpuShare = cpuShareOver(program.getProcessId(), 10000, &run.hiddenThreadShares);
            // The speaker silent (the program runs so most of the time): still minimised, the last
            // burst's reverb given time to die away.
            client.stopPlaying();
            juce::Thread::sleep(3000);
            run.silentCpuShare = cpuShareOver(program.getProcessId(), 10000, &run.silentThreadShares);
            restoreWindow(windowId);
            juce::Thread::sleep(500);
        }

        requestWindowClose(static_cast<unsigned long>(window.getLargeIntValue()));
        int status = 0;
        program.waitForExit(20000, status);
    }
    home.deleteRecursively();
    return run;
}
/** The delay of the live chain per stage for a built-in model at a device rate and period, from the
    stages' own figures: the device's period, the noise gate's look-ahead, the resampling to the
    model's rate and back, and the conversion facade's gate, block, pitch shifter, engine and
    limiter (converted from the model's rate), each in milliseconds. */
struct DelayBreakdown
{
    juce::String model;
    juce::String identifier;
    double pitch = 1.0;
    double modelRate = 0.0;
    std::vector<std::pair<juce::String, double>> stagesMs;
    double totalMs = 0.0;
};

/** Sends this process's standard output and error to /dev/null while it lives: the engine built
    here for its figures prints its construction lines. */
struct QuietStreams
{
    QuietStreams()
    {
        std::cout.flush();
        std::fflush(nullptr);
        savedOut = dup(STDOUT_FILENO);
        savedError = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietStreams()
    {
        std::fflush(nullptr);
        dup2(savedOut, STDOUT_FILENO);
        dup2(savedError, STDERR_FILENO);
        close(savedOut);
        close(savedError);
    }
    int savedOut = -1;
    int savedError = -1;
};

DelayBreakdown delayBreakdown(const juce::File& packageFile, double deviceRate, int period)
{
    const QuietStreams quiet;
    DelayBreakdown breakdown;
    breakdown.model = packageFile.getFileNameWithoutExtension();
    Pupack package(packageFile.getFullPathName().toStdString());
    if (package.load() != 0)
        return breakdown;
    breakdown.identifier = package.displayName();
    // As the conversion stage does: 16000 Hz where the model has it, else 44100 Hz; the gate and the
    // limiter on.
    const double modelRate = package.supportsSampleRate(16000.0) ? 16000.0 : 44100.0;
    breakdown.modelRate = modelRate;
    breakdown.pitch = package.pitch();
    Vocaform facade;
    facade.setPupack(&package);
    facade.setSampleRate(modelRate);
    facade.setParameter(Vocaform::ParamNoiseGateEnabled, true);
    facade.setParameter(Vocaform::ParamLimiterEnabled, true);
    if (facade.prepare() != 0)
        return breakdown;
    const auto parts = facade.latencyParts();
    tessel::ModelRateAdapter adapter;
    adapter.prepare(deviceRate, modelRate, period);
    const double facadeDeviceSamples = static_cast<double>(facade.latencySamples()) * deviceRate / modelRate;
    const double resampling = adapter.latencySamples(facade.latencySamples()) - facadeDeviceSamples;
    tsx::NoiseGate gate(deviceRate, 1, 0.0);

    const auto atModelRate = [&](std::int64_t samples) { return 1000.0 * static_cast<double>(samples) / modelRate; };
    breakdown.stagesMs = {{"device period", 1000.0 * period / deviceRate},
                          {"noise gate look-ahead", 1000.0 * gate.getAttackSamples() / deviceRate},
                          {"resampling", 1000.0 * resampling / deviceRate},
                          {"facade gate", atModelRate(parts.noiseGate)},
                          {"facade block", atModelRate(parts.block)},
                          {"pitch shifter", atModelRate(parts.pitchShifter)},
                          {"engine", atModelRate(parts.engine)},
                          {"limiter", atModelRate(parts.limiter)}};
    for (const auto& stage : breakdown.stagesMs)
        breakdown.totalMs += stage.second;
    return breakdown;
}
} // namespace

int main(int argc, char** argv)
{
    const juce::String only = argc > 1 ? juce::String(argv[1]) : juce::String();
    juce::ScopedJuceInitialiser_GUI juce;
    if (!internWindowManagerAtoms() || !internWindowStateAtom())
    {
        std::cerr << "tavilo_measure: no X display (run it under xvfb-run -a)" << std::endl;
        return 1;
    }

    std::cout << std::fixed << std::setprecision(1);
    for (const int period : {256, 128})
    {
        if (only.isNotEmpty())
            break;
        for (const bool converting : {false, true})
        {
            const auto run = measure(44100, period, converting, false);
            std::cout << "44100 Hz, " << period << " samples per period, " << (converting ? "converting" : "bypassed")
                      << ": launch to window " << run.launchToWindowMs << " ms, resident memory "
                      << run.residentMegabytes << " MB, input to output " << run.delaySamples << " samples ("
                      << 1000.0 * run.delaySamples / 44100.0 << " ms)" << std::endl;
        }
    }
    if (only.isEmpty() || only == "delay")
    {
        std::cout << "Delay of the live chain at 44100 Hz, 256 samples per period, per stage (ms):" << std::endl;
        for (const auto& file : juce::File(TAVILO_MODELS_DIR).findChildFiles(juce::File::findFiles, false, "*.ppc"))
        {
            const auto breakdown = delayBreakdown(file, 44100.0, 256);
            if (breakdown.identifier.isEmpty())
            {
                std::cout << "  " << breakdown.model << ": the package does not load" << std::endl;
                continue;
            }
            std::cout << "  " << breakdown.model << " (" << std::setprecision(0) << breakdown.modelRate
                      << " Hz, pitch " << std::setprecision(2) << breakdown.pitch << "):" << std::setprecision(1);
            for (const auto& [stage, ms] : breakdown.stagesMs)
                std::cout << " " << stage << " " << ms << ",";
            const auto measured = measure(44100, 256, true, false, breakdown.identifier);
            std::cout << " sum " << breakdown.totalMs << "; measured input to output "
                      << 1000.0 * measured.delaySamples / 44100.0 << std::endl;
        }
    }
    if (only.isNotEmpty() && only != "cpu")
        return 0;
    const auto run = measure(48000, 256, true, true);
    std::cout << "48000 Hz, 256 samples per period, converting: CPU " << std::setprecision(2)
              << 100.0 * run.cpuShare << " % of one core with the window shown, " << 100.0 * run.hiddenCpuShare
              << " % with it minimised, " << 100.0 * run.silentCpuShare
              << " % minimised with the speaker silent (whole program); input to output " << std::setprecision(1)
              << run.delaySamples << " samples (" << 1000.0 * run.delaySamples / 48000.0 << " ms)" << std::endl;
    for (const auto& [when, shares] : {std::pair{"shown", &run.threadShares}, {"minimised", &run.hiddenThreadShares},
                                       {"minimised, silent", &run.silentThreadShares}})
    {
        std::cout << "  threads, window " << when << ":";
        for (size_t i = 0; i < shares->size() && i < 4; ++i)
            std::cout << (i > 0 ? "," : "") << " " << (*shares)[i].first << " " << std::setprecision(2)
                      << 100.0 * (*shares)[i].second << " %";
        std::cout << std::endl;
    }
    return 0;
}
