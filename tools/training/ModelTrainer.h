#pragma once

#include "tools/training/DynamicTimeWarping.h"
#include "tools/training/EngineConfiguration.h"
#include "tools/training/EnvelopeConversion.h"
#include "tools/training/ExpectationMaximization.h"
#include "tools/training/JointDensityGmm.h"
#include "tools/training/ModelDerivation.h"
#include "tools/training/ModelDescription.h"
#include "tools/training/WavFile.h"

#include "package/PackageWriter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace training
{

/** The same sentence read by the source speaker (narrator) and by the target speaker. */
struct RecordingPair
{
    RecordingPair() = default;
    RecordingPair(std::string nameIn, std::string sourceIn, std::string targetIn, std::string narratorIn = {})
        : name(std::move(nameIn)), source(std::move(sourceIn)), target(std::move(targetIn)),
          narrator(std::move(narratorIn))
    {
    }

    std::string name;   ///< the file name both recordings share
    std::string source; ///< path
    std::string target; ///< path
    /** Which narrator reads the source, when a model is trained from several: recordings of the
        same narrator share the name. Empty for a single narrator. */
    std::string narrator;
    /** The recordings themselves, for a caller that holds them in memory (the voice kits): when
        set, they are used instead of reading `source` or `target`, which then only name them (in
        messages, and to tell the target's recordings apart). */
    std::shared_ptr<const Recording> sourceRecording;
    std::shared_ptr<const Recording> targetRecording;
};

/** The source recording of a pair (the one in memory when given, else read from its file), and
    likewise the target's. Raise TrainingError as readWavFile does. */
Recording sourceRecordingOf(const RecordingPair& pair);
Recording targetRecordingOf(const RecordingPair& pair);

/** The recordings of one narrator: a name (to tell narrators apart in messages and figures) and
    the paths. */
struct NarratorRecordings
{
    std::string name;
    std::vector<std::string> recordings;
};

/** The WAV files of a folder (names ending in ".wav" in any case, not descending into
    subfolders), or the paths listed in a text file, one per line (relative paths count from the
    list's folder; blank lines and lines starting with '#' are skipped). Sorted by path. Raises
    TrainingError when the folder or list cannot be read or names no recording. */
std::vector<std::string> listRecordings(const std::string& folderOrList);

/** Pairs source and target recordings by file name. Raises TrainingError naming the recordings
    that have no partner, or a file name that occurs twice on one side. */
std::vector<RecordingPair> pairRecordings(const std::vector<std::string>& sources,
                                          const std::vector<std::string>& targets);

/** Pairs several narrators' recordings with the target's by file name: every narrator recording
    needs a target recording of its name, and every target recording a partner in at least one
    narrator (a narrator may leave out sentences the others read). The pairs come narrator after
    narrator, each sorted by name, and carry the narrator's name. Raises TrainingError as
    pairRecordings does, and for two narrators of the same name. */
std::vector<RecordingPair> pairNarratorRecordings(const std::vector<NarratorRecordings>& narrators,
                                                  const std::vector<std::string>& targets);

/** Settings of model training. */
struct TrainingSettings
{
    double sampleRate = 16000.0; ///< engine rate of the model: 16000, 44100 or 48000 Hz
    GmmTrainingSettings gmm;     ///< classes, EM iterations, variance floor
    /** Alignment rounds: the first aligns the source's mel-cepstra with the target's, each
        further one aligns the source converted by the previous round's model. */
    int rounds = 3;
    /** Warping steps of the first alignment, the source's own mel-cepstra against the target's;
        the further rounds are always slope-limited. With the slope limit (the default), a pause
        or a plosive cannot absorb a long stretch of the other speaker's frames in the first
        alignment either, and the first model starts from more regular pairs (in a five-fold
        cross-validation within the built-in models' training sentences, 0.03 to 0.05 dB less
        mel-cepstral distortion for three of the four pairs, and the same for the fourth). */
    WarpingSteps firstAlignment = WarpingSteps::slopeLimited;
    /** Whether the model's pitch shift follows the speaker: the package gives the target's typical
        F0 ("targetF0"), and the engine shifts each speaker by target F0 / their own. Training then
        transposes each narrator by that ratio, as the engine will, so that the mapping learns
        every narrator at the target's pitch. Without it every narrator is transposed by the one
        fixed ratio `pitch`. */
    bool followSpeakerPitch = true;
    /** Pitch ratio applied to the source before conversion (with `followSpeakerPitch`: until the
        engine has heard enough of the speaker); estimated from the recordings when not given: the
        target's typical F0 over the narrators' median one (following), or the median over the
        sentences of the target's F0 over the narrator's (fixed). */
    std::optional<double> pitch;
    /** Whether each narrator's envelope (c1..cm) is moved to the narrators' common average
        before they are pooled, each average taken over the frames the engine's
        zo::SpeakerEnvelopeTracker counts. The package then carries the common average
        ("narratorMeanCepstrum"), and the engine moves the voice it hears there as it learns the
        speaker's own average. */
    bool normaliseSpeakerMeans = false;
    /** Whether each narrator's features (all columns, over their speech frames) are moved to the
        common mean and scaled to the common deviation. The engine does not do this to the voice
        it hears; this is for measuring. */
    bool normaliseSpeakerDeviation = false;
    /** Whether, and how far, each narrator's envelope is moved back along the frequency axis
        from where the pitch shifter put it (0: not at all). The shifter transposes by replaying
        the voice faster or slower, which moves the formants with the pitch, and each narrator is
        transposed by their own ratio: a narrator transposed more than the model's typical ratio
        ("pitch") has their envelope warped down by narratorWarp × ln(ratio / pitch)
        (zo::EnvelopeWarp), one transposed less up. The package gives the value ("narratorWarp"),
        and the engine warps the speaker it hears by the same rule from the ratio in use. Needs
        `followSpeakerPitch`. */
    double narratorWarp = 0.0;
    /** Frequency warps (all-pass constants, for example -0.04 and 0.04) of copies of the narrators'
        frames added to the training pairs: each copy's envelope moved along the frequency axis by
        about 1 + 2 x warp, as a speaker with a shorter or longer vocal tract would say the same
        words. None by default. */
    std::vector<double> warpedCopies;
    /** At most this many pairs per narrator are run through the real-time path to match the
        speech level (spread evenly over the narrator's sentences). */
    std::size_t levelPairsPerNarrator = 8;
    /** Seed of the random choice of training frames when there are more than maxFrames. */
    std::uint32_t seed = 1;
    std::size_t maxFrames = 200000;
    /** Frames more than this far below the loudest ones count as silence and are not trained
        on. */
    double silenceBelowLoudestDb = 35.0;
    /** Layout of the delta window the package stores (and training converts with). */
    DeltaWindowLayout deltaWindow = DeltaWindowLayout::twoCoefficients;
    /** Largest scale of the global-variance post-filter. The speech-frame statistics ask for
        scales up to 2.5 on the high coefficients; the engine applies them to every frame, and
        in the pauses between words they raise the noise by 30 dB and more. At 1.1 the noise
        rises by a few dB at most. */
    double gvMaximumScale = 1.1;
    /** Whether the difference filter leaves the source's harmonics alone. At high F0 (above
        about 270 Hz at 16000 Hz) the mel-cepstrum takes up the lowest harmonics as spectral
        peaks. The waveform the filter works on keeps those harmonics, so a difference trained on
        the bare features learns to flatten them, and the converted voice loses its pitch (it
        reads as unvoiced or an octave low). With this setting the difference is trained on the
        two speakers' harmonics-free envelopes (the analysis with the power spectrum averaged
        over a band of the frame's F0, where the order resolves the harmonics): the target's
        less the narrator's. */
    bool keepSourceHarmonics = true;
    /** Whether the package's volume brings the converted speech (GV coefficient 1, the
        application's default) back to the level of the speaker's own: the difference filter
        changes the level of speech by up to 9 dB. */
    bool matchSpeechLevel = true;
};

/** Figures of one narrator of a training run. */
struct NarratorSummary
{
    std::string name;
    std::size_t recordings = 0;
    /** Typical F0 as the engine estimates a speaker's (SpeakerPitchTracker over the recordings). */
    double typicalF0Hz = 0.0;
    /** The ratio this narrator's recordings were transposed by. */
    double pitch = 1.0;
};

/** Figures of a training run. */
struct TrainingSummary
{
    std::size_t recordings = 0;
    double sourceF0Hz = 0.0; ///< median F0 over the source's voiced frames
    double targetF0Hz = 0.0; ///< median F0 over the target's voiced frames
    /** The target's typical F0 as the engine estimates a speaker's: the package's "targetF0" when
        the pitch follows the speaker. */
    double targetTypicalF0Hz = 0.0;
    bool followsSpeakerPitch = false;
    /** The narrators' common average envelope the features were moved to (with
        `normaliseSpeakerMeans`), else empty. */
    std::vector<double> narratorMeanCepstrum;
    /** `TrainingSettings::narratorWarp` as trained (0: no warp). */
    double narratorWarp = 0.0;
    std::vector<NarratorSummary> narrators;
    double pitch = 1.0;      ///< the package's pitch ratio ("pitch")
    double volume = 1.0;     ///< the package's output gain
    /** Median F0 of the converted training speech through the real-time path at GV 1, 0 when
        not measured (without matchSpeechLevel). */
    double convertedF0Hz = 0.0;
    /** Level of the converted training speech over the source's, dB, with the volume of 1. */
    double speechLevelChangeDb = 0.0;
    std::size_t sourceSpeechFrames = 0;
    std::size_t targetSpeechFrames = 0;
    std::size_t trainingFrames = 0;          ///< frame pairs of the last round
    std::vector<double> alignmentDistanceDb; ///< mean distortion along the alignment, per round
    double logLikelihood = 0.0;              ///< per frame, of the final model
};

/** A trained model: the joint-density GMM and the members the engine loads. */
struct TrainedModel
{
    EngineConfiguration configuration;
    JointDensityGmm joint;
    ModelMembers members;
    TrainingSummary summary;
};

/** The engine's members for a joint model: the class GMM (the joint model itself), the intra
    and the difference GMM derived from it, the post-filter and the delta window. */
ModelMembers deriveMembers(const JointDensityGmm& joint, const GvPostFilter& postFilter,
                           DeltaWindowLayout window);

/** A line of progress ("round 2/3: ...", EM iterations with their log-likelihood). */
using ProgressLog = std::function<void(const std::string&)>;

/** What a caller learns of a training run while it works, and how it stops one. The callbacks
    run on the training thread. */
struct TrainingMonitor
{
    /** Lines of progress, as ProgressLog. */
    ProgressLog log;
    /** The share of the work done, 0 .. 1, rising. */
    std::function<void(double)> progress;
    /** Checked between the steps of the work (each recording, each EM iteration, each
        alignment); once it is set, training raises TrainingCancelled. */
    const std::atomic<bool>* cancel = nullptr;
};

/** Gives the calling thread (and the threads it starts later) the lowest scheduling priority, so
    that a training beside running audio takes what the audio threads leave. On a machine without
    real-time audio they run at the normal priority, and a training at that priority competes with
    them as an equal. Does nothing where the system refuses. */
void lowerThisThreadToBackgroundPriority() noexcept;

/** Transposes by the pitch ratio with the engine's pitch shifter exactly as the facade does: one
    5 ms block at a time, with the facade's arguments; `following` runs the adjustable shifter of a
    package whose pitch follows the speaker, at that ratio. The input is followed by silence long
    enough to bring the shifter's latency out. */
std::vector<double> transposeAsTheFacadeDoes(const std::vector<double>& samples, double pitch,
                                             const EngineConfiguration& configuration, bool following = false);

/** The pitch ratio for two speakers' median F0: target / source within 0.25 .. 4 (the
    engine's pitch shifter's range), rounded to two
    decimals, and exactly 1 when the two are within 3 % of each other. Raises TrainingError when
    either median is 0 (no voiced speech found). */
double pitchRatioFor(double sourceF0Hz, double targetF0Hz);

/** The median F0 of one sentence read by the source and by the target, Hz (0: none voiced). */
struct SentenceF0
{
    double sourceHz = 0.0;
    double targetHz = 0.0;
};

/** The pitch ratio for parallel recordings: the median over the sentences of each one's target
    F0 over its source F0, then as pitchRatioFor. Each ratio compares the two speakers on the same
    words, so the sentences' own intonation cancels, and the median is not swayed by a sentence
    whose F0 went astray; sentences with no voiced frame on either side do not count. Raises
    TrainingError when no sentence counts. */
double pitchRatioForSentences(const std::vector<SentenceF0>& sentences);

/** Trains a model from parallel recordings with the engine's own analysis, pitch shifter and
    mapping, so that training sees what conversion will see:

    1. Every recording is brought to the model's rate; the pitch ratio comes from the two
       sentences' median F0 (pitchRatioForSentences) unless given, and the source is transposed by it with
       the engine's pitch shifter, block by block as the facade does.
    2. Both speakers are analysed with the engine's analysis at the rate; silent frames are left
       out. The features are [c1..cm, delta] as the engine computes them.
    3. Source and target frames are aligned by dynamic time warping on the static mel-cepstra
       (with `firstAlignment`'s steps), then in each further round the source converted by the
       previous round's model along the real-time path is aligned with the target (slope-limited
       warps).
    4. A joint-density GMM is fitted on the aligned pairs by EM; each round refines the previous
       round's model.
    5. The members: the class GMM (the joint model), the intra GMM [x ; x] and the difference GMM
       [x ; y - x] (ModelDerivation.h), and the post-filter from the target's global variance and
       that of the training source converted along the real-time path.

    The same recordings and settings give the same model. Raises TrainingError for unreadable
    recordings, unusable settings or too little speech. */
TrainedModel trainModel(const std::vector<RecordingPair>& pairs, const TrainingSettings& settings,
                        const TrainingMonitor& monitor);

/** trainModel with progress lines only. */
TrainedModel trainModel(const std::vector<RecordingPair>& pairs, const TrainingSettings& settings,
                        const ProgressLog& log = {});

/** A speaker's typical F0 in Hz as the engine estimates it while the speaker talks (the median of
    the frames SpeakerPitchTracker counts), over recordings at `sampleRate`; 0 when none of them
    holds voiced speech. */
double typicalSpeakerF0(const std::vector<const std::vector<double>*>& recordings, double sampleRate);

/** One artwork image: its nominal size (the N of "imgN.png") and its PNG bytes. */
using ArtworkImage = std::pair<int, std::vector<std::uint8_t>>;

/** The model package (".ppc" bytes): "model.json" (the description with the model's pitch and
    formatVersion 3), "dyn.win", the rate's four parameter members and the artwork; without
    images, portraits of 256 and 512 pixels drawn for the target identifier. The same model and
    texts give the same bytes. */
std::vector<std::uint8_t> buildPackage(const TrainedModel& model, ModelDescription description,
                                       const std::vector<ArtworkImage>& images);

/** The members of buildPackage() in a package writer, to write the package to a file. */
zo::PackageWriter packageWriter(const TrainedModel& model, ModelDescription description,
                                const std::vector<ArtworkImage>& images);

} // namespace training
