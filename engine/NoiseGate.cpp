/*
 * Gates one or more channels together: the constructor checks the settings, sizes one ring per
 * channel for the longest look-ahead, then applies the settings through the same setters used at
 * run time. Each sample, process writes every channel's input into its ring at writeIndex and
 * outputs the ring's sample at readIndex times currentGain. It then sums the signed inputs to
 * raise the gain, or to lower it once the hold has run out. The setters may be called between
 * process calls; setAttackSeconds moves readIndex so the delay matches the new attack.
 */
#include "engine/NoiseGate.h"

#include "engine/EngineError.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zo
{

namespace
{
// The rings are sized for this look-ahead once, so setAttackSeconds can shorten or lengthen the
// delay later without reallocating.
constexpr double longestAttackSeconds = 0.02;
}

NoiseGate::NoiseGate(int channelsIn, double sampleRateIn, double triggerLevelIn, double attackSecondsIn,
                     double holdSecondsIn, double decaySecondsIn)
    : sampleRate(sampleRateIn), channels(channelsIn)
{
    if (channels < 1 || !std::isfinite(sampleRate) || sampleRate <= 0.0 || sampleRate > 1.0e7)
        raiseEngineError(EngineError::Kind::invalidArgument, 1,
                         "NoiseGate: unusable settings (%d channels, %f Hz)\n", channels, sampleRate);
    // There is no previous value to keep yet.
    if (!std::isfinite(triggerLevelIn) || !std::isfinite(attackSecondsIn) || !std::isfinite(holdSecondsIn) ||
        !std::isfinite(decaySecondsIn))
        raiseEngineError(EngineError::Kind::invalidArgument, 1,
                         "NoiseGate: unusable settings (trigger %f, attack %f s, hold %f s, decay %f s)\n",
                         triggerLevelIn, attackSecondsIn, holdSecondsIn, decaySecondsIn);

    // One slot more than the longest look-ahead, so a delay of ringLength - 1 samples fits: at
    // 48000 Hz, 960 + 1 = 961 slots.
    ringLength = static_cast<int>(sampleRate * longestAttackSeconds) + 1;
    rings.assign(static_cast<std::size_t>(channels),
                 std::vector<double>(static_cast<std::size_t>(ringLength), 0.0));

    // The setters run only now because setAttackSeconds needs ringLength and writeIndex, and
    // setTriggerLevel needs channels.
    setTriggerLevel(triggerLevelIn);
    setAttackSeconds(attackSecondsIn);
    // Hold has no setter, so it is clamped here in the same way the setters clamp.
    if (holdSecondsIn < 0.0)
    {
        std::printf("NoiseGate: holdSeconds(%f -> %f)\n", holdSecondsIn, 0.0);
        holdSecondsIn = 0.0;
    }
    holdSeconds = holdSecondsIn;
    hold = samplesOf(holdSeconds, sampleRate);
    setDecaySeconds(decaySecondsIn);
}

NoiseGate::~NoiseGate() = default;

int NoiseGate::samplesOf(double seconds, double rate) noexcept
{
    // Truncates: 0.0105 s at 44100 Hz gives 463.05, so 463 samples. A NaN also fails the
    // comparison and gives the int maximum.
    const double samples = seconds * rate;
    // Integer part, kept within 32 bits for absurdly long times.
    if (!(samples < static_cast<double>(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return static_cast<int>(samples);
}

void NoiseGate::setTriggerLevel(double level)
{
    // A NaN would pass every comparison and shut the gate for good: keep the current level.
    if (!std::isfinite(level))
    {
        std::printf("NoiseGate: triggerLevel(%f -> %f)\n", level, trigger);
        return;
    }
    if (level > 1.0)
    {
        std::printf("NoiseGate: triggerLevel(%f -> %f)\n", level, 1.0);
        level = 1.0;
    }
    else if (level < 0.0)
    {
        std::printf("NoiseGate: triggerLevel(%f -> %f)\n", level, 0.0);
        level = 0.0;
    }
    trigger = level;
    // The sum of all channels is compared with this, so the trigger is the mean level across
    // channels: 2 channels at 0.1 open above a sum of 0.2. Negative samples lower the sum.
    threshold = channels * level;
}

void NoiseGate::setAttackSeconds(double seconds)
{
    if (!std::isfinite(seconds))
    {
        std::printf("NoiseGate: attackSeconds(%f -> %f)\n", seconds, attackSeconds);
        return;
    }
    if (seconds < 0.0)
    {
        std::printf("NoiseGate: attackSeconds(%f -> %f)\n", seconds, 0.0);
        seconds = 0.0;
    }
    else if (seconds > longestAttackSeconds)
    {
        std::printf("NoiseGate: attackSeconds(%f -> %f)\n", seconds, longestAttackSeconds);
        seconds = longestAttackSeconds;
    }
    attackSeconds = seconds;
    // The cap at ringLength - 1 keeps the read position inside the ring. Example: 0.01 s at 48000
    // Hz gives 480 samples, so the gain rises by 1/480 per loud sample and reaches 1 after 480 of
    // them.
    attack = std::min(samplesOf(seconds, sampleRate), ringLength - 1);
    gainIncrement = attack == 0 ? 1.0 : 1.0 / attack;
    // The read position trails the write position by the look-ahead, wherever the write position
    // is by now.
    readIndex = (writeIndex + ringLength - attack) % ringLength;
}

void NoiseGate::setDecaySeconds(double seconds)
{
    if (!std::isfinite(seconds))
    {
        std::printf("NoiseGate: decaySeconds(%f -> %f)\n", seconds, decaySeconds);
        return;
    }
    if (seconds < 0.0)
    {
        std::printf("NoiseGate: decaySeconds(%f -> %f)\n", seconds, 0.0);
        seconds = 0.0;
    }
    decaySeconds = seconds;
    const int decaySamples = samplesOf(seconds, sampleRate);
    // A decay of 0 closes the gate in a single quiet sample.
    gainDecrement = decaySamples == 0 ? 1.0 : 1.0 / decaySamples;
}

void NoiseGate::process(double* const* outputs, int outputStride, const double* const* inputs,
                        int inputStride, int count) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            std::vector<double>& ring = rings[static_cast<std::size_t>(c)];
            const double s = inputs[c][static_cast<std::ptrdiff_t>(j) * inputStride];
            // The sample is written before the slot at readIndex is read. With an attack of 0 both
            // indices are equal, so the sample comes straight out undelayed. s is read before the
            // output is written, so outputs may alias inputs.
            ring[static_cast<std::size_t>(writeIndex)] = s;
            outputs[c][static_cast<std::ptrdiff_t>(j) * outputStride] =
                ring[static_cast<std::size_t>(readIndex)] * currentGain;
            sum += s;
        }

        // The gain change takes effect from the next sample's output; this sample already went out
        // with the old gain.
        if (sum > threshold)
        {
            holdCounter = 0;
            currentGain = std::min(1.0, currentGain + gainIncrement);
        }
        else
        {
            // The gain starts to fall only after hold quiet samples. With hold 0 it falls on the
            // first quiet sample. Any loud sample resets the count.
            if (holdCounter >= hold)
                currentGain = std::max(0.0, currentGain - gainDecrement);
            // Saturates instead of wrapping after hours of silence.
            if (holdCounter < std::numeric_limits<std::int32_t>::max())
                ++holdCounter;
        }

        if (++readIndex == ringLength)
            readIndex = 0;
        if (++writeIndex == ringLength)
            writeIndex = 0;
    }
}

void NoiseGate::process(double* output, int outputStride, const double* input, int inputStride,
                        int count) noexcept
{
    double* outputs[1] = {output};
    const double* inputs[1] = {input};
    process(outputs, outputStride, inputs, inputStride, count);
}

} // namespace zo
