#pragma once

#include "tools/training/ModelTrainer.h"
#include "tools/training/WavFile.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class Pupack;
class Vocaform;

namespace training
{

/** How a model is run for evaluation. The defaults are the application's: the engine rate it
    picks for the package, the facade's input gate on at the application's default level, the
    limiter on. */
struct EvaluationSettings
{
    /** Engine rate in Hz; by default 16000 when the package has that rate, else 44100. */
    std::optional<double> sampleRate;
    double gvCoefficient = 0.0; ///< strength of the global-variance post-filter, 0..1
    bool gateEnabled = true;
    double gateTrigger = 0.0; ///< the application's default noise-gate level
    /** Whether the adaptive limiter runs: on, as the application's conversion stage sets it at
        every rate. */
    bool limiter = true;
    /** Whether the mel-cepstral distortion is measured (levels and F0 always are). */
    bool measureDistortion = true;
    /** For a package whose pitch follows the speaker: whether each narrator's recordings are run
        through the engine once before they are measured, so that the measure is of a model that
        has heard the speaker (as a user meets it after a few seconds of talk), not of the
        package's "pitch" for the first sentences. */
    bool warmUp = true;
};

/** Figures of one held-out sentence. */
struct SentenceEvaluation
{
    std::string name;
    double convertedDb = 0.0;   ///< mel-cepstral distortion of the converted source to the target
    double unconvertedDb = 0.0; ///< the same for the source as recorded
    double sourceF0Hz = 0.0;    ///< median F0 over voiced frames
    double targetF0Hz = 0.0;
    double convertedF0Hz = 0.0;
};

/** Figures of a model over held-out sentences. F0 figures are medians over the voiced frames of
    all sentences together. */
struct ModelEvaluation
{
    double sampleRate = 0.0;
    bool limiter = false;
    double gvCoefficient = 0.0;
    std::vector<SentenceEvaluation> sentences;
    double meanConvertedDb = 0.0;
    double meanUnconvertedDb = 0.0;
    double sourceF0Hz = 0.0;
    double targetF0Hz = 0.0;
    double convertedF0Hz = 0.0;
    /** Levels in dB (RMS, full scale 0 dB) of the input and the output over the speech frames
        (10 ms frames of the input within `speechBelowPeakDb` of its loudest one) and over the
        pauses (frames more than `pauseBelowPeakDb` below it), all sentences together, leaving out
        each sentence's first 200 ms (the facade's silent start). */
    double inputSpeechDb = 0.0;
    double outputSpeechDb = 0.0;
    double inputPauseDb = 0.0;
    double outputPauseDb = 0.0;
    /** Largest magnitude of the input and of the output samples (full scale 1), and the output
        samples at full scale: the facade clips its output there, so these are the clipped ones. */
    double inputPeak = 0.0;
    double outputPeak = 0.0;
    std::size_t samplesAtFullScale = 0;
    /** For a package whose pitch follows the speaker: the speaker's typical F0 the engine had
        estimated and the ratio it shifted by at the end of the measured recordings (of the last
        narrator when there are several). */
    bool followsSpeakerPitch = false;
    double speakerF0Hz = 0.0;
    double pitchInUse = 0.0;
    /** The warp of the speaker's envelope then (Vocaform::envelopeWarpInUse); 0 for a package
        without "narratorWarp". */
    double envelopeWarp = 0.0;
    static constexpr double speechBelowPeakDb = 30.0;
    static constexpr double pauseBelowPeakDb = 45.0;
};

/** Raises TrainingError, naming the recording, unless its rate reaches the engine rate. Brought
    up to a higher rate, a recording has an empty band above its own Nyquist frequency; the
    engine's mel-cepstrum of an empty band is unbounded, and a model trained or measured on it
    filters the voice into noise. */
void checkRecordingRate(const std::string& path, double recordingRate, double engineRate);

/** Passes a recording through a prepared facade exactly as the application's conversion stage
    feeds it (blocks of 512 samples at the engine rate), followed by enough silence to bring the
    voice out, and returns the converted voice with the facade's latency removed, as long as the
    input. The recording must be at the facade's rate. */
std::vector<double> convertWithFacade(Vocaform& facade, const std::vector<double>& samples);

/** Converts each pair's source recording with the package through the facade and measures the
    mel-cepstral distortion to the target (DistortionMeter) next to that of the unconverted
    source, and the F0. Each recording gets a fresh engine, as after a model change; for a package
    whose pitch follows the speaker, each narrator's recordings (RecordingPair::narrator) run
    through one engine in turn instead, as a speaker talks into it, after a warm-up (see
    EvaluationSettings). The source recordings must reach the engine rate (checkRecordingRate).
    `converted` (when given) receives every converted recording at the engine
    rate. Raises TrainingError for unreadable recordings or a package the facade cannot prepare
    (with its result code). */
ModelEvaluation
evaluateModel(Pupack& package, const std::vector<RecordingPair>& pairs, const EvaluationSettings& settings,
              const std::function<void(const RecordingPair&, const Recording&)>& converted = {});

/** Measures a model on a voice recorded apart from the target, reading other sentences (a voice
    from another database, or a user's): each recording in `sources` is converted as
    evaluateModel converts a narrator's (one engine for all of them, after a warm-up, when the
    pitch follows the speaker), and the distortion of each sentence is nearestFrameDistortionDb of
    its speech frames to the speech frames of all `targets` together (c1..c24 of the same
    analysis), next to that of the unconverted recording. Lower for a voice nearer the target's,
    but not the same scale as the distortion of aligned sentences (every frame has its nearest
    match, whatever was said). Every sentence's target F0 is the median over all `targets`. The
    pairs given to `converted` carry the source's file name and path. Raises TrainingError as
    evaluateModel does. */
ModelEvaluation evaluateModelUnpaired(Pupack& package, const std::vector<std::string>& sources,
                                      const std::vector<std::string>& targets, const EvaluationSettings& settings,
                                      const std::function<void(const RecordingPair&, const Recording&)>& converted = {});

} // namespace training
