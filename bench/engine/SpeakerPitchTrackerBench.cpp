// Cost of estimating the speaker's F0 while they talk (what a model whose pitch follows the speaker
// adds to the conversion), per 5 ms block at the engine's rates. The "core_share" counter is the
// share of one core that real time needs (seconds of processing per second of audio).
#include "engine/SpeakerPitchTracker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

/** Words of a voice-like tone gliding around 130 Hz, with pauses. */
std::vector<double> talk(double sampleRate, std::size_t count)
{
    std::vector<double> x(count, 0.0);
    double phase = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        const double f0 = 130.0 + 30.0 * std::sin(6.283185307179586 * 0.7 * t);
        phase += 6.283185307179586 * f0 / sampleRate;
        if (std::fmod(t, 0.45) >= 0.3)
            continue;
        for (int h = 1; h <= 10; ++h)
            x[i] += 0.3 / h * std::sin(h * phase);
    }
    return x;
}

/** A 10 ms burst of a 1 kHz tone every half second, digital silence between: after each burst the
    filters ring down to zero. */
std::vector<double> bursts(double sampleRate, std::size_t count)
{
    std::vector<double> x(count, 0.0);
    for (std::size_t i = 0; i < count; ++i)
        if (std::fmod(static_cast<double>(i) / sampleRate, 0.5) < 0.01)
            x[i] = 0.4 * std::sin(6.283185307179586 * 1000.0 * static_cast<double>(i) / sampleRate);
    return x;
}

/** Arguments: the sample rate, and 0 for words or 1 for bursts in silence. */
void BM_SpeakerPitchTracker(benchmark::State& state)
{
    const double sampleRate = static_cast<double>(state.range(0));
    const int block = static_cast<int>(std::lround(5.0 * sampleRate / 1000.0));
    zo::SpeakerPitchTracker tracker(sampleRate);
    const auto seconds = static_cast<std::size_t>(sampleRate) * 4;
    const std::vector<double> input = state.range(1) == 0 ? talk(sampleRate, seconds) : bursts(sampleRate, seconds);
    const std::size_t blocks = input.size() / static_cast<std::size_t>(block);
    std::size_t next = 0;
    for (auto _ : state)
    {
        tracker.process(input.data() + next * static_cast<std::size_t>(block), block);
        benchmark::DoNotOptimize(tracker.typicalF0Hz());
        next = (next + 1) % blocks;
    }
    state.counters["core_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.005,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_SpeakerPitchTracker)
    ->ArgsProduct({{16000, 44100, 48000}, {0, 1}})
    ->ArgNames({"rate", "bursts"})
    ->Unit(benchmark::kMicrosecond);
