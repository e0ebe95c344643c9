// The engine's frame next to SPTK's `mcep` on the same frames, measured side by side in one run:
// one frame of the conversion pipeline at 44100 Hz with 128 classes (analysis, mapping, trajectory
// generation and the synthesis filter) against one single-iteration mel-cepstral analysis by SPTK
// 3.9's `mcep` program (the one-iteration setting the engine analyses with) of the same frame's
// amplitude spectrum.
//
// Both sides are timed in CPU time, so that other work on the machine counts less: the engine's
// thread time over a stretch of frames, and the child process's user and system time for `mcep`
// over many frames less that of a run over one frame (its start, its reading of the input). Each
// iteration times both, one after the other; the counters are the medians over the iterations:
//   engine_us  the engine's frame (one push of a 5 ms frame shift and the pops of its samples)
//   mcep_us    SPTK's analysis of one frame
//   ratio      engine_us / mcep_us
// Run: build/bench/engine_bench --benchmark_filter=AgainstSptk

#include "engine/FEAT_CLASS.h"
#include "engine/MemoryFile.h"
#include "engine/RTVC_CLASS.h"

#include "models/SpeechFile.h"
#include "models/SyntheticModels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int order = 60;
constexpr int classes = 128;
constexpr double alpha = 0.5;
constexpr int sptkFrames = 400; // frames per `mcep` run
constexpr int engineFrames = 400;

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

/** User plus system time of a run of `mcep` on a file, in seconds; negative when it failed. */
double mcepSeconds(const std::string& mcep, const std::string& input)
{
    std::vector<std::string> words = {mcep, "-a", std::to_string(alpha), "-m", std::to_string(order), "-l", "1024",
                                      "-q", "3",  "-i", "1", "-j", "1", "-d", "0.001", "-e", "0"};
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, mcep.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1.0;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * t.tv_usec; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_EngineFrameAgainstSptkMcep(benchmark::State& state)
{
    const std::string mcep = std::string(TAVILO_SPTK_BIN_DIR) + "/mcep";
    if (std::string(TAVILO_SPTK_BIN_DIR).empty() || !std::filesystem::exists(mcep))
    {
        state.SkipWithError("SPTK is not installed (scripts/install-deps.sh installs it)");
        return;
    }

    const MemoryFile windows(test_models::deltaWindows());
    const MemoryFile classGmm(test_models::gmmParameters(order, classes, 1));
    const MemoryFile intraGmm(test_models::gmmParameters(order, classes, 2));
    const MemoryFile diffGmm(test_models::gmmParameters(order, classes, 3));
    const MemoryFile postFilter(test_models::postFilter(order, 1.1, 0.01));
    RTVC_CLASS engine(1024, order, 5, windows.name(), sampleRate, 20.0, 5.0, alpha, FEAT_CLASS::oneIteration);
    engine.setGmm(classGmm.name());
    engine.setIntraGmm(intraGmm.name());
    engine.setDiffGmm(diffGmm.name());
    engine.setGvPostfilter(postFilter.name());
    engine.setClippingLimiter(true);

    const auto speech =
        test_models::readSpeech(std::string(TAVILO_TEST_DATA_DIR) + "/speech/vcc2016_SM1_100001.wav");
    const auto input = test_models::resampleLinear(speech.samples, speech.sampleRate, sampleRate);
    const auto shift = static_cast<std::size_t>(engine.frameShift());

    // The frames the engine analyses, as amplitude spectra for `mcep` (fftl / 2 + 1 floats each).
    FEAT_CLASS analysis(1024, order, sampleRate, 20.0, 5.0, alpha);
    const auto frameLength = static_cast<std::size_t>(analysis.frameLength);
    std::vector<float> spectra;
    for (std::size_t end = frameLength; spectra.size() < sptkFrames * 513u; end += shift)
    {
        if (end > input.size())
            end = frameLength;
        analysis.analyzeSpectrum(input.data() + end - frameLength);
        for (int k = 0; k <= 512; ++k)
            spectra.push_back(static_cast<float>(analysis.spectrum->re[k]));
    }
    const auto folder = std::filesystem::temp_directory_path() /
                        ("tavilo-against-sptk-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(folder);
    const auto many = (folder / "frames.f").string();
    const auto one = (folder / "frame.f").string();
    std::ofstream(many, std::ios::binary)
        .write(reinterpret_cast<const char*>(spectra.data()), static_cast<std::streamsize>(spectra.size() * 4));
    std::ofstream(one, std::ios::binary).write(reinterpret_cast<const char*>(spectra.data()), 513 * 4);

    std::size_t at = 0;
    double sink = 0.0;
    const auto frame = [&]
    {
        engine.pushSamples(input.data() + at);
        for (std::size_t i = 0; i < shift; ++i)
            sink += engine.popSample();
        at += shift;
        if (at + shift > input.size())
            at = 0;
    };
    for (int k = 0; k < 50; ++k)
        frame();

    std::vector<double> engineMicroseconds, mcepMicroseconds, ratios;
    for (auto _ : state)
    {
        const double start = threadSeconds();
        for (int k = 0; k < engineFrames; ++k)
            frame();
        const double engineFrame = 1e6 * (threadSeconds() - start) / engineFrames;
        benchmark::DoNotOptimize(sink);

        const double whole = mcepSeconds(mcep, many);
        const double startUp = mcepSeconds(mcep, one);
        if (whole < 0.0 || startUp < 0.0)
        {
            state.SkipWithError("mcep failed");
            break;
        }
        const double mcepFrame = 1e6 * (whole - startUp) / (sptkFrames - 1);
        engineMicroseconds.push_back(engineFrame);
        mcepMicroseconds.push_back(mcepFrame);
        ratios.push_back(engineFrame / mcepFrame);
    }
    std::filesystem::remove_all(folder);
    if (!ratios.empty())
    {
        state.counters["engine_us"] = median(engineMicroseconds);
        state.counters["mcep_us"] = median(mcepMicroseconds);
        state.counters["ratio"] = median(ratios);
    }
}

BENCHMARK(BM_EngineFrameAgainstSptkMcep)->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace
