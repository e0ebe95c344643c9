#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace zo
{

/** Estimates the typical fundamental frequency (F0) of the voice that speaks into it, while it
    speaks, and tells when the speaker pauses between words.

    The voice is low-passed at 1 kHz (fourth order) and taken down to about 8 kHz (one sample in
    floor(rate / 7000)). Every 10 ms a frame of 25 ms is analysed with the cumulative-mean-normalised
    difference function d'(τ) = d(τ) τ / Σ_{k=1..τ} d(k), d(τ) = Σ_j (x_j − x_{j+τ})², over the
    periods of 500 .. 60 Hz; the frame is voiced when d' falls below 0.2 at some period (the first
    such dip, taken to its minimum and refined by a parabola), and when it is not silent: louder than
    −60 dBFS and less than 30 dB below the running level of the voice's voiced frames. A voiced frame
    counts towards the estimate only when the frame before it was voiced within 10 % of the same F0,
    so that single frames of noise that happen to look periodic never count.

    The estimate is the median of the last `historyFrames` counted frames (10 s of voiced speech),
    available once `minimumFrames` (1 s) have been counted. Silence, noise and unvoiced sounds
    never enter it.

    A pause is a stretch of at least 100 ms without a voiced frame in which every frame is silent as
    above, or of at least 250 ms without a voiced frame whatever its level (a loud background that
    never lets a frame count as silent). A silent pause ends as soon as the samples since the last
    frame carry more than 2 ms of sound above the silence level; a pause in a loud background ends
    with the first voiced frame, some 30 ms into the next word. A word cannot hold such a stretch,
    and a pitch shifter works some tens of milliseconds behind its input, so a change made while
    `inPause()` holds is not heard within a word.

    All buffers are allocated at construction; `process` never allocates, never waits and costs
    about 30 000 multiply-adds per 10 ms frame of sound whatever the rate, and little more than
    its filters on silence. */
class SpeakerPitchTracker
{
public:
    static constexpr double lowestHz = 60.0;
    static constexpr double highestHz = 500.0;
    static constexpr double hopSeconds = 0.01;
    /** Counted frames the median runs over. */
    static constexpr int historyFrames = 1000;
    /** Counted frames before there is an estimate. */
    static constexpr int minimumFrames = 100;

    /** @param sampleRate  Hz, at least 8000; lower rates, or values that are not finite, throw
                           EngineError */
    explicit SpeakerPitchTracker(double sampleRate);
    virtual ~SpeakerPitchTracker();

    /** Takes the counted frames (and with them the estimate) of another tracker, for a voice that
        goes on speaking into a new one (another engine rate). */
    void adoptHistory(const SpeakerPitchTracker& other) noexcept;

    /** Analyses count more samples of the voice (−1..1). */
    void process(const double* samples, int count) noexcept;

    /** Whether enough voiced speech has been heard for an estimate. */
    bool hasEstimate() const noexcept { return counted >= minimumFrames; }

    /** The speaker's typical F0 in Hz: the median of the counted frames, 0 before `hasEstimate`. */
    double typicalF0Hz() const noexcept { return hasEstimate() ? median : 0.0; }

    /** Whether the speaker is pausing between words now. */
    bool inPause() const noexcept { return pausing; }

    /** Voiced frames counted since construction (adopted ones included). */
    std::int64_t countedFrames() const noexcept { return counted; }

    /** F0 of the last analysed frame in Hz, 0 when it was not voiced. */
    double lastFrameF0Hz() const noexcept { return lastF0; }

    double sampleRate() const noexcept { return rate; }

private:
    /** A second-order section, direct form II transposed. */
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double z1 = 0.0, z2 = 0.0;
        double process(double x) noexcept
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
        /** Sets a state below 1e-30 in magnitude (−600 dB) to zero. */
        void flushTinyState() noexcept
        {
            if (std::fabs(z1) < 1e-30)
                z1 = 0.0;
            if (std::fabs(z2) < 1e-30)
                z2 = 0.0;
        }
    };

    void analyseFrame() noexcept;
    /** Mean power of the frame x in dB, −200 for digital silence. */
    double frameLevel(const double* x) const noexcept;
    /** The period of the frame x in reduced-rate samples, 0 when it has none. */
    double framePeriod(const double* x) noexcept;
    void count(double f0) noexcept;

    double rate;
    int decimation;
    double reducedRate;
    int decimationPhase = 0;
    Biquad lowPass[2];

    int window;    // samples integrated per lag
    int minimumLag;
    int maximumLag;
    int hop;       // reduced-rate samples per frame
    int sinceFrame = 0;
    double hopEnergy = 0.0; // of the reduced samples since the last frame
    double silentPower;     // mean power below which a frame is silent
    int onsetSamples;       // 2 ms: a pause ends once the samples since the last frame hold more
    std::vector<double> ring; // the last window + maximumLag reduced samples
    int ringWrite = 0;
    std::int64_t received = 0;
    std::vector<double> frame;
    std::vector<double> difference;

    double previousF0 = 0.0;
    double lastF0 = 0.0;
    double voicedLevelDb = -200.0; // running level of the voiced frames; -200 before the first one
    int unvoicedRun = 0;
    int silentRun = 0;
    bool pausing = false;

    std::vector<double> history; // counted F0s, a ring of historyFrames
    std::vector<double> sorted;  // work copy for the median
    std::int64_t counted = 0;
    double median = 0.0;
};

} // namespace zo
