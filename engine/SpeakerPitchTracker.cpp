/*
 * Estimates pitch by low-passing and decimating the input, keeping the last window + maximumLag
 * reduced samples in a ring, and analysing them every hop. process runs both biquad sections on
 * every input sample and keeps one reduced sample in `decimation`. It sums the hop's energy so a
 * silent pause can end early, and it calls analyseFrame only once the ring has been filled.
 * analyseFrame measures level and period, then updates the voiced-level follower, the silence
 * power that process compares against, and the run counters behind `pausing`. Voiced frames that
 * continue the previous F0 go through count into a ring of history whose median is the estimate.
 */
#include "engine/SpeakerPitchTracker.h"

#include "engine/EngineError.h"

#include <algorithm>
#include <cmath>

namespace zo
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double lowPassHz = 1000.0;
constexpr double reducedRateAtMost = 7000.0; // one sample in floor(rate / 7000) is kept
constexpr double frameSeconds = 0.025;
constexpr double voicingThreshold = 0.2;
constexpr double silenceFloorDb = -60.0;
constexpr double silenceBelowVoiceDb = 30.0;
constexpr double voicedLevelSmoothing = 0.02; // per voiced frame: about half a second of voice
constexpr double continuity = 1.1;            // neighbouring counted frames within 10 %
constexpr int silentPauseFrames = 10;         // 100 ms
constexpr int unvoicedPauseFrames = 25;       // 250 ms
constexpr int medianEveryFrames = 10;

/** A low-pass section of a fourth-order Butterworth filter (RBJ's bilinear form). */
void designLowPass(double& b0, double& b1, double& b2, double& a1, double& a2, double frequency, double rate,
                   double q)
{
    const double w = 2.0 * pi * frequency / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    // The coefficients are divided by a0, so Biquad::process assumes a0 = 1.
    b0 = 0.5 * (1.0 - c) / a0;
    b1 = (1.0 - c) / a0;
    b2 = b0;
    a1 = -2.0 * c / a0;
    a2 = (1.0 - alpha) / a0;
}
} // namespace

SpeakerPitchTracker::SpeakerPitchTracker(double sampleRate) : rate(sampleRate)
{
    if (!std::isfinite(sampleRate) || sampleRate < 8000.0)
        raiseEngineError(EngineError::Kind::invalidArgument, 1, "SpeakerPitchTracker: sample rate %f\n",
                         sampleRate);
    // A rate of 48000 gives a decimation of 6 and a reduced rate of 8000; 44100 gives 6 and 7350;
    // 8000 gives 1.
    decimation = std::max(1, static_cast<int>(rate / reducedRateAtMost));
    reducedRate = rate / decimation;
    // These are 1/(2 cos(π/8)) and 1/(2 cos(3π/8)), the Q values of the two sections of a
    // fourth-order Butterworth filter.
    const double q[2] = {0.54119610014619701, 1.3065629648763764};
    for (int s = 0; s < 2; ++s)
        designLowPass(lowPass[s].b0, lowPass[s].b1, lowPass[s].b2, lowPass[s].a1, lowPass[s].a2, lowPassHz,
                      rate, q[s]);

    // At a reduced rate of 8000 the window is 200 samples, the lags run from 16 to 134, the hop is
    // 80, onsetSamples is 16 and the ring holds 334 samples.
    window = static_cast<int>(std::lround(frameSeconds * reducedRate));
    minimumLag = std::max(2, static_cast<int>(reducedRate / highestHz));
    maximumLag = static_cast<int>(std::ceil(reducedRate / lowestHz));
    hop = static_cast<int>(std::lround(hopSeconds * reducedRate));
    onsetSamples = std::max(1, static_cast<int>(std::lround(0.002 * reducedRate)));
    // This is only the starting threshold; analyseFrame recomputes it after every frame.
    silentPower = std::pow(10.0, silenceFloorDb / 10.0);
    ring.assign(static_cast<std::size_t>(window + maximumLag), 0.0);
    frame.assign(ring.size(), 0.0);
    difference.assign(static_cast<std::size_t>(maximumLag + 2), 0.0);
    history.assign(historyFrames, 0.0);
    sorted.assign(historyFrames, 0.0);
}

SpeakerPitchTracker::~SpeakerPitchTracker() = default;

void SpeakerPitchTracker::adoptHistory(const SpeakerPitchTracker& other) noexcept
{
    history = other.history;
    counted = other.counted;
    median = other.median;
    voicedLevelDb = other.voicedLevelDb;
}

void SpeakerPitchTracker::process(const double* samples, int count) noexcept
{
    // After a sound the filters ring down towards zero through the subnormal numbers, on which
    // arithmetic runs tens of times slower: a state this small is silence long since.
    for (auto& section : lowPass)
        section.flushTinyState();
    const auto length = static_cast<int>(ring.size());
    for (int i = 0; i < count; ++i)
    {
        // Filtering runs on every input sample, including the ones decimation drops, so the filter
        // removes content above the reduced rate's band before samples are discarded.
        const double filtered = lowPass[1].process(lowPass[0].process(samples[i]));
        if (++decimationPhase < decimation)
            continue;
        decimationPhase = 0;
        ring[static_cast<std::size_t>(ringWrite)] = filtered;
        if (++ringWrite == length)
            ringWrite = 0;
        ++received;
        // A word that starts in a silent pause ends it at once, not a frame later.
        hopEnergy += filtered * filtered;
        // The hop's sum of squares is compared with onsetSamples samples at the silence power;
        // only a pause that is already silent can end here.
        if (pausing && silentRun >= silentPauseFrames && hopEnergy > silentPower * onsetSamples)
            pausing = false;
        if (++sinceFrame >= hop)
        {
            sinceFrame = 0;
            hopEnergy = 0.0;
            if (received >= length)
                analyseFrame();
        }
    }
}

double SpeakerPitchTracker::frameLevel(const double* x) const noexcept
{
    const auto length = static_cast<int>(frame.size());
    double energy = 0.0;
    for (int j = 0; j < length; ++j)
        energy += x[j] * x[j];
    return energy > 0.0 ? 10.0 * std::log10(energy / length) : -200.0;
}

double SpeakerPitchTracker::framePeriod(const double* x) noexcept
{
    double* d = difference.data();
    double sum = 0.0;
    d[0] = 1.0;
    for (int lag = 1; lag <= maximumLag; ++lag)
    {
        // Four partial sums, which the compiler keeps in one vector register.
        double part[4] = {0.0, 0.0, 0.0, 0.0};
        const double* const y = x + lag;
        int j = 0;
        for (; j + 4 <= window; j += 4)
            for (int k = 0; k < 4; ++k)
            {
                const double e = x[j + k] - y[j + k];
                part[k] += e * e;
            }
        for (; j < window; ++j)
        {
            const double e = x[j] - y[j];
            part[0] += e * e;
        }
        const double v = (part[0] + part[1]) + (part[2] + part[3]);
        sum += v;
        // A frame with zero energy leaves sum at 0 and d at 1, which stays above the voicing
        // threshold.
        d[lag] = sum > 0.0 ? v * lag / sum : 1.0;
    }
    for (int lag = minimumLag; lag <= maximumLag; ++lag)
    {
        if (d[lag] >= voicingThreshold)
            continue;
        // Walks downhill from the first value below the threshold to the bottom of the dip.
        while (lag < maximumLag && d[lag + 1] < d[lag])
            ++lag;
        double period = lag;
        // The vertex of a parabola through three neighbours refines the period. For a = 0.3, b =
        // 0.1 and c = 0.2 the curvature is 0.3 and the period becomes lag + 0.167.
        if (lag > 1 && lag < maximumLag)
        {
            const double a = d[lag - 1], b = d[lag], c = d[lag + 1];
            const double curvature = a - 2.0 * b + c;
            if (curvature > 0.0)
                period += std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
        }
        return period;
    }
    return 0.0;
}

void SpeakerPitchTracker::analyseFrame() noexcept
{
    // Oldest sample first.
    const auto length = static_cast<int>(ring.size());
    // ringWrite is the next slot to overwrite, so it holds the oldest sample.
    const int older = length - ringWrite;
    std::copy(ring.begin() + ringWrite, ring.end(), frame.begin());
    std::copy(ring.begin(), ring.begin() + ringWrite, frame.begin() + older);

    const double level = frameLevel(frame.data());
    const bool silent =
        level < silenceFloorDb || (voicedLevelDb > -200.0 && level < voicedLevelDb - silenceBelowVoiceDb);
    // A silent frame is never voiced: its period is not looked for.
    const double period = silent ? 0.0 : framePeriod(frame.data());
    const double f0 = period > 0.0 ? reducedRate / period : 0.0;
    // A refined period can fall just outside 60..500 Hz; such a frame is treated as unvoiced.
    const bool voiced = f0 >= lowestHz && f0 <= highestHz;

    if (voiced)
    {
        voicedLevelDb = voicedLevelDb > -200.0 ? voicedLevelDb + voicedLevelSmoothing * (level - voicedLevelDb)
                                                 : level;
        // A frame counts when the ratio of the two F0s is within 1.1 either way. For example, 200
        // Hz after 185 Hz counts, while 200 Hz after 180 Hz does not.
        if (previousF0 > 0.0 && std::fabs(std::log(f0 / previousF0)) < std::log(continuity))
            count(f0);
        unvoicedRun = 0;
        silentRun = 0;
    }
    else
    {
        // Sound after a silent pause may be a word starting: the stretch without voice starts
        // again.
        if (!silent && silentRun >= silentPauseFrames)
            unvoicedRun = 0;
        ++unvoicedRun;
        silentRun = silent ? silentRun + 1 : 0;
    }
    // A voiced level of −20 dB gives max(−60, −50) = −50 dB, a power of 1e-5.
    silentPower = std::pow(10.0, (voicedLevelDb > -200.0 ? std::max(silenceFloorDb, voicedLevelDb - silenceBelowVoiceDb)
                                                          : silenceFloorDb) /
                                     10.0);
    previousF0 = voiced ? f0 : 0.0;
    lastF0 = voiced ? f0 : 0.0;
    pausing = !voiced && (silentRun >= silentPauseFrames || unvoicedRun >= unvoicedPauseFrames);
}

void SpeakerPitchTracker::count(double f0) noexcept
{
    history[static_cast<std::size_t>(counted % historyFrames)] = f0;
    ++counted;
    if (counted < minimumFrames || (counted % medianEveryFrames != 0 && counted != minimumFrames))
        return;
    // Before the ring is full, only its first `counted` slots hold values. An even n takes the
    // upper median, for example index 50 of 100.
    const auto n = static_cast<std::ptrdiff_t>(std::min<std::int64_t>(counted, historyFrames));
    std::copy(history.begin(), history.begin() + n, sorted.begin());
    std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.begin() + n);
    median = sorted[static_cast<std::size_t>(n / 2)];
}

} // namespace zo
