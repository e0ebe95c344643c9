#pragma once

#include "package/ResultCode.h"

#include <cstdint>
#include <memory>

class Pupack;
class Vocaform_private;

/** The voice-conversion engine as the application uses it: one mono channel in, converted in
    place.

    A caller gives it a model package and an engine rate, prepares it, sets its four parameters and
    then passes blocks of samples (−1..1, at the engine rate) through `process`. Blocks may have any
    length; they are collected into internal blocks of 5 ms (80, 221 or 240 samples at 16000, 44100
    or 48000 Hz). Each internal block goes through the input noise gate, the pitch shifter (when the
    model's "pitch" is not 1), the conversion pipeline and the adaptive limiter, and comes back out
    one block later. The first 25 processed blocks (125 ms) come out silent while the pipeline
    settles. The limiter compares the converted voice with the input delayed by the pipeline's own
    delay at the rate (400, 1435 or 1560 samples), so the two line up at every rate.

    Calling order: construct; `setPupack`; `setSampleRate`; parameters; `prepare`; then `process`
    for every audio block. After a new package or rate, `prepare` again. Parameters 0 and 2 act at
    once; parameters 1 and 3 at the next `prepare`.

    Failures are result codes, never exceptions: a model whose parameter data the engine refuses
    (unreadable, inconsistent or not finite) makes `prepare` return 3, and `process` then leaves
    the audio untouched, so the voice is heard unconverted. The facade has no lock: the caller
    serialises every call. Each facade owns all its state, so several may run side by side on
    different threads. `process` allocates nothing. */
class Vocaform
{
public:
    /** Parameter identifiers. */
    enum Parameter : std::int32_t
    {
        /** double, 0..1: strength of the global-variance post-filter. */
        ParamGvCoefficient = 0,
        /** flag: whether `prepare` builds the input noise gate. */
        ParamNoiseGateEnabled = 1,
        /** double: trigger level of the noise gate (the gate uses it clamped to 0..1). */
        ParamNoiseGateTrigger = 2,
        /** flag: whether `prepare` builds the adaptive limiter and its dry delay. */
        ParamLimiterEnabled = 3
    };

    /** Silent blocks output after every successful `prepare` with a package. */
    static constexpr int silentBlocksAfterPrepare = 25;

    /** Delay of the adaptive limiter in samples, at every rate: none. The limiter scales each
        sample by the gain of the window that ends with it, so a delay of its output would add
        latency and nothing else (441 samples, 10 ms at 44100 Hz and 28 ms at 16000 Hz, in earlier
        versions). */
    static constexpr std::int32_t limiterDelaySamples = 0;

    /** Energy window of the adaptive limiter in samples, at every rate. */
    static constexpr std::int32_t limiterWindowSamples = 882;

    /** Engine rate 44100 Hz, gate on, limiter on, parameter 0 = 1, trigger 0.005, no package. */
    Vocaform();

    /** Destroys the engine and the stages around it (not the package), then prints the
        diagnostic lines processing has left (DiagnosticQueue::flush). */
    virtual ~Vocaform();

    Vocaform(const Vocaform&) = delete;
    Vocaform& operator=(const Vocaform&) = delete;

    /** Engine rate for the next `prepare`: exactly 16000, 44100 or 48000 Hz gives 0; any other
        value gives 1 and changes nothing. */
    ResultCode setSampleRate(double rate);

    /** The engine rate set last, Hz. */
    double sampleRate() const;

    /** Stores the package (null for none; not owned, the caller keeps it alive while the facade
        holds it) and leaves the facade unprepared. Always 0. */
    ResultCode setPupack(Pupack* package);

    /** Value of a double parameter (ids 0 and 2); 4 for other ids. */
    ResultCode getParameter(std::int32_t id, double& value) const;

    /** Value of a flag parameter (ids 1 and 3); 4 for other ids. */
    ResultCode getParameter(std::int32_t id, bool& value) const;

    /** Sets a double parameter. Id 0 is clamped to 0..1 and reaches a prepared engine at once;
        id 2 is stored as given and reaches the gate at the next `process`. 4 for other ids, 1 (and
        nothing changes) for a value that is not finite. */
    ResultCode setParameter(std::int32_t id, double value);

    /** Sets a flag parameter (ids 1 and 3), in effect from the next `prepare`; 4 for other ids. */
    ResultCode setParameter(std::int32_t id, bool value);

    /** Builds the engine and its stages for the package at the engine rate.
        0 when ready (also without a package: `process` then leaves every block untouched);
        the package's load code (9, 10, 11, 12) when it does not load; 1 when it lacks the
        engine rate; 7 without "dyn.win"; 10 when a member of the rate is missing; 3 when the
        engine refuses the model's data or memory runs out. After a failure the facade is not
        ready and `process` leaves the audio untouched. First prints the diagnostic lines that
        processing has posted (DiagnosticQueue::flush); writes "mSilence = 25" to standard output
        when ready with a package. */
    ResultCode prepare();

    /** Converts count samples in place; each leaves `latencySamples()` samples after it entered.
        Before a successful `prepare`, or without a package, the samples are left untouched.
        0, or 1 for a null array with a positive count. Allocates nothing and does no stdio: the
        stages post their diagnostic lines to the DiagnosticQueue. */
    ResultCode process(double* samples, std::int32_t count);

    /** Whether the last `prepare` succeeded. */
    bool isReady() const;

    /** Whether the prepared facade runs a noise gate, a pitch shifter, a limiter (with its dry
        delay). All false when not ready. */
    bool hasNoiseGate() const;
    bool hasPitchShifter() const;
    bool hasLimiter() const;

    /** Whether the prepared engine's pitch shift follows the speaker: the package gives the
        target's typical F0 ("targetF0"). The engine then estimates the speaker's typical F0 as
        they talk (the median over their voiced speech, never over silence or noise) and, once a
        second of voiced speech has been heard, shifts by target F0 / speaker F0 (within 0.25..4)
        instead of the package's "pitch". The ratio changes only while the speaker pauses between
        words, by at most two semitones per pause, so that it moves smoothly and never within a
        word. What was heard carries over to the next `prepare`, as the same speaker goes on
        talking into the next model. Packages without the key shift by "pitch" as always. */
    bool followsSpeakerPitch() const;

    /** The pitch ratio the voice is shifted by now (1 without a pitch shifter). Unlike the other
        calls, safe from any thread while another one processes. */
    double pitchRatioInUse() const noexcept;

    /** The speaker's typical F0 in Hz as estimated so far by an engine that follows the speaker,
        0 before enough voiced speech (or without a package that asks for it). Safe from any
        thread while another one processes. */
    double speakerF0Hz() const noexcept;

    /** The warp (zo::EnvelopeWarp) the engine moves the speaker's envelope by before the
        mapping, for a package with "narratorWarp": that value × ln("pitch" / the ratio in use),
        so 0 until the speaker was heard, and changing with the ratio, in pauses. 0 for other
        packages. Safe from any thread while another one processes. */
    double envelopeWarpInUse() const noexcept;

    /** Internal block length in samples of the prepared engine (0 when none). */
    std::int64_t blockSize() const;

    /** Delay of the voice through `process` in samples at the engine rate, for the prepared
        configuration: the gate's look-ahead (1 ms: 16, 44 or 48 samples) when the gate is on, one
        block, the pipeline's delay (400, 1435, 1560) and the pitch shifter's average delay when
        present (the limiter adds none). Without the shifter the figure is exact: with the gate on
        at 44100 Hz, 44 + 221 + 1435 = 1700. The shifter's delay varies
        with the voice; with W = 2 × floor(rate / 60) (1470 at 44100 Hz, 532 at 16000 Hz, twice
        the longest pitch period the shifter looks for) the figure counts 5/8 W for a pitch above
        1 and W/2 below 1 or at 1 (a shifter that follows the speaker, before it has heard them),
        which speech through it meets within W/8; a shift beyond 0.5..2 runs two stages and counts
        both. 0 when not ready or without a package (the samples
        then pass untouched). */
    std::int64_t latencySamples() const;

    /** The parts of `latencySamples`, in samples at the engine rate (0 for a stage that is off). */
    struct LatencyParts
    {
        std::int64_t noiseGate = 0;    ///< the gate's look-ahead
        std::int64_t block = 0;        ///< one block collected before it is converted
        std::int64_t pitchShifter = 0; ///< the shifter's average delay on speech
        std::int64_t engine = 0;       ///< the pipeline's delay (RTVC_CLASS::delaySamples)
        std::int64_t limiter = 0;      ///< the limiter's output delay (limiterDelaySamples)
    };
    LatencyParts latencyParts() const;

    /** The facade's version, "2.1.0". */
    static const char* version();

private:
    std::unique_ptr<Vocaform_private> impl;
};
