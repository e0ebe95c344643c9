/*
 * Turns pairs of source and target recordings into a voice-conversion model and writes it as a
 * package. trainModel loads every recording at the engine rate, estimates F0 to choose the pitch
 * ratios, transposes each source as the facade's pitch shifter would, analyses all recordings into
 * dynamic cepstral features, and can warp or normalise each narrator's features. It then runs
 * alignment rounds: each pairs source and target speech frames by dynamic time warping and trains
 * (first round) or refines (later rounds) a joint-density GMM, with later rounds aligning the
 * source as converted by the previous model. A global-variance post-filter and, optionally, a
 * volume measured by running the packaged model through evaluateModel finish the model. The
 * helpers list and pair recordings by file name, and packageWriter stores the members under names
 * built from the engine rate.
 */
#include "tools/training/ModelTrainer.h"

#include "tools/training/Artwork.h"
#include "tools/training/DynamicTimeWarping.h"
#include "tools/training/FundamentalFrequency.h"
#include "tools/training/MelCepstralDistortion.h"
#include "tools/training/ModelDerivation.h"
#include "tools/training/ModelEvaluation.h"
#include "tools/training/SincResampler.h"
#include "tools/training/SpeechAnalysis.h"
#include "tools/training/TrainingError.h"
#include "tools/training/WavFile.h"

#include "engine/EnvelopeWarp.h"
#include "engine/PitchShifter.h"
#include "engine/SpeakerEnvelopeTracker.h"
#include "engine/SpeakerPitchTracker.h"
#include "package/PackageWriter.h"
#include "package/Pupack.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace training
{

namespace fs = std::filesystem;

namespace
{

// Formats into a 256-byte buffer; snprintf cuts longer output at 255 characters, which only the
// log lines built here could reach.
template <typename... Values> std::string format(const char* pattern, Values... values)
{
    char line[256];
    std::snprintf(line, sizeof line, pattern, values...);
    return line;
}

// Case-insensitive suffix test, so "A.WAV" matches; names shorter than four characters never
// match.
bool endsWithWav(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string ending = name.substr(name.size() - 4);
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ending == ".wav";
}

/** A speaker's recordings after resampling, with their analysis. */
struct Utterance
{
    std::vector<double> samples; ///< at the model's rate (transposed for the source)
    FrameMatrix features;        ///< dynamicFeatures of the analysis
    // Indices of the feature rows counted as speech (speechFrames), in ascending order; alignment
    // and statistics use only these rows.
    std::vector<std::size_t> speech;
    std::vector<double> levelDb; ///< of each frame, full scale 1
    /** Per frame, the part of the features that is the voice's harmonic structure: the features
        less those of the harmonics-free analysis (empty when not used). */
    FrameMatrix harmonics;
};

/** The recording at the model's rate (by the same resampling as evaluation); it must have been
    recorded at that rate or above. */
std::vector<double> loadAtRate(const std::string& path, const Recording& recording, double rate)
{
    // An empty recording is rejected before the rate check and the resampler ever see it.
    if (recording.samples.empty())
        throw TrainingError(path + ": the recording is empty");
    checkRecordingRate(path, recording.sampleRate, rate);
    return resampleKeepingBandEdge(recording.samples, recording.sampleRate, rate);
}

/** The lowest F0 whose harmonics the mel-cepstrum takes up: at low frequencies the warping
    stretches the frequency axis by (1 + alpha) / (1 - alpha), so a harmonic spacing of F0 there
    has the quefrency rate / F0 x (1 - alpha) / (1 + alpha), within the order from this F0 on. */
double resolvedHarmonicsHz(const EngineConfiguration& c)
{
    // Example with, say, a rate of 16000, alpha 0.42 and order 24: 16000 x 0.58 / (1.42 x 24) =
    // 9280 / 34.08, about 272 Hz; voices below that have their harmonics spaced beyond the order.
    return c.sampleRate * (1.0 - c.alpha) / ((1.0 + c.alpha) * static_cast<double>(c.order));
}

/** The F0 (Hz, 0 where unvoiced, and where the order does not resolve the harmonics) at the
    centre of each analysis frame of a recording of `sampleCount` samples at the configuration's
    rate, from the recording's F0 estimate by `estimateFundamentalFrequency` (default settings). */
std::vector<double> analysisFrameF0(const std::vector<double>& f0, std::size_t sampleCount,
                                    const EngineConfiguration& c)
{
    const FundamentalFrequencySettings f0Settings;
    const auto shift = static_cast<std::size_t>(c.blockSize);
    // Rounds up, so a partial last block still gets a frame: 1000 samples with a shift of 80 give
    // 13 frames.
    const std::size_t frames = (sampleCount + shift - 1) / shift;
    std::vector<double> perFrame(frames, 0.0);
    if (f0.empty())
        return perFrame;
    // Estimate f covers 30 ms from f hops on; analysis frame j ends with sample (j + 1) x shift.
    const double window = 0.03;
    for (std::size_t j = 0; j < frames; ++j)
    {
        // Analysis frame j ends at sample (j + 1) x shift, so its centre lies half a frame length
        // before that end.
        const double centre =
            (static_cast<double>((j + 1) * shift) - 0.5 * static_cast<double>(c.frameLength())) /
            c.sampleRate;
        // Picks the estimate whose 30 ms window is centred on this time: its start is 15 ms
        // earlier. For example, with shift 80, frame length 400 at 16 kHz and a 10 ms hop, frame 9
        // is centred at 37.5 ms, its window starts at 22.5 ms, and 2.25 rounds to estimate 2.
        const double at = std::round((centre - 0.5 * window) / f0Settings.hopSeconds);
        // Frames before the first estimate or past the last take the nearest one; the early return
        // on an empty track keeps size() - 1 from wrapping.
        const auto f = static_cast<std::size_t>(std::clamp(at, 0.0, static_cast<double>(f0.size() - 1)));
        // An F0 the order cannot resolve counts as unvoiced, so the harmonics-free analysis treats
        // that frame as it would a noise frame.
        perFrame[j] = f0[f] >= resolvedHarmonicsHz(c) ? f0[f] : 0.0;
    }
    return perFrame;
}

/** Fisher-Yates on the generator's raw outputs, so that the choice does not depend on the
    standard library's distributions. */
std::vector<std::size_t> seededSubset(std::size_t count, std::size_t wanted, std::uint32_t seed)
{
    // Only the first `wanted` positions are shuffled (a partial Fisher-Yates); the caller keeps
    // wanted below count, so count - i never reaches zero.
    std::vector<std::size_t> indices(count);
    for (std::size_t i = 0; i < count; ++i)
        indices[i] = i;
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < wanted; ++i)
    {
        // mt19937's output sequence is fixed by the C++ standard, and taking it modulo directly
        // avoids the library's distributions, so a seed picks the same frames with every standard
        // library.
        const std::size_t j = i + static_cast<std::size_t>(random() % (count - i));
        std::swap(indices[i], indices[j]);
    }
    indices.resize(wanted);
    // Sorted so the kept frame pairs stay in their original order, and the same index list can be
    // applied to source and target rows alike.
    std::sort(indices.begin(), indices.end());
    return indices;
}

// Rows of 2 x order columns (static, then delta) that correspond one to one between source and
// target; meanDistanceDb is the alignment distance averaged over all path steps of all utterances.
struct PairedFrames
{
    FrameMatrix source;
    FrameMatrix target;
    double meanDistanceDb = 0.0;
};

/** Aligns each utterance's speech frames (`alignedSource`, static m columns per speech frame)
    with the target's, and pairs the source's features with the target's along the paths. */
PairedFrames pairFrames(const std::vector<Utterance>& sources, const std::vector<FrameMatrix>& alignedSource,
                        const std::vector<const Utterance*>& targetOf, std::size_t order, WarpingSteps warping,
                        const std::vector<double>& warps, const std::function<void()>& step)
{
    PairedFrames paired{FrameMatrix(0, 2 * order), FrameMatrix(0, 2 * order)};
    // One warper per requested delta; every matched frame then yields 1 + warps.size() row pairs.
    std::vector<zo::EnvelopeWarp> envelopeWarps;
    for (const double delta : warps)
    {
        envelopeWarps.emplace_back(static_cast<int>(order));
        envelopeWarps.back().setDelta(delta);
    }
    std::vector<double> warped(2 * order), warpedFrame(2 * order), harmonics(2 * order);
    double distance = 0.0;
    std::size_t steps = 0;
    for (std::size_t u = 0; u < sources.size(); ++u)
    {
        // Called once per utterance before its alignment, giving the caller a progress step and a
        // point to cancel.
        step();
        const Utterance* const target = targetOf[u];
        // Only the target's speech frames and static columns take part in the alignment.
        const FrameMatrix targetStatic = selectFrames(target->features, target->speech, 0, order);
        // alignedSource may be the source as converted by the previous round, but the rows
        // appended below are always the unconverted source features, so the model keeps learning
        // the mapping from the real source.
        const Alignment alignment =
            alignByDynamicTimeWarping(alignedSource[u], targetStatic, 0, order, warping);
        // Weighted by path length so that meanDistanceDb below is a mean per step over all
        // utterances, not a mean of per-utterance means.
        distance += meanDistortionDb(alignedSource[u], targetStatic, alignment, 0, order) *
                    static_cast<double>(alignment.path.size());
        steps += alignment.path.size();
        std::vector<double> frame(2 * order);
        for (const AlignedFrames& matched : alignment.path)
        {
            // Path indices count speech frames; these map them back to rows of the full feature
            // matrices.
            const std::size_t s = sources[u].speech[matched.first];
            const std::size_t t = target->speech[matched.second];
            paired.source.appendRow(sources[u].features.row(s));
            const double* y = target->features.row(t);
            std::copy(y, y + 2 * order, frame.begin());
            // The target's envelope without its harmonics, with the narrator's on top: the
            // difference then carries the change of envelope and leaves the harmonics alone.
            if (sources[u].harmonics.rows > 0)
                for (std::size_t i = 0; i < 2 * order; ++i)
                    frame[i] += sources[u].harmonics.row(s)[i] - target->harmonics.row(t)[i];
            paired.target.appendRow(frame.data());
            // Copies of the narrator with the envelope moved along the frequency axis, as speakers
            // with longer and shorter vocal tracts than the narrators would read the same words:
            // the static and the delta part, and the narrator's harmonics that the target carries.
            for (const zo::EnvelopeWarp& warp : envelopeWarps)
            {
                const double* x = sources[u].features.row(s);
                // The static and the delta halves are warped separately, each with the same order.
                warp.apply(x, warped.data());
                warp.apply(x + order, warped.data() + order);
                std::copy(frame.begin(), frame.end(), warpedFrame.begin());
                if (sources[u].harmonics.rows > 0)
                {
                    const double* h = sources[u].harmonics.row(s);
                    warp.apply(h, harmonics.data());
                    warp.apply(h + order, harmonics.data() + order);
                    // Adds only the change the warp makes to the narrator's harmonics, so the
                    // warped copy's target carries the warped narrator's harmonics as the unwarped
                    // pair carries the unwarped ones.
                    for (std::size_t i = 0; i < 2 * order; ++i)
                        warpedFrame[i] += harmonics[i] - h[i];
                }
                paired.source.appendRow(warped.data());
                paired.target.appendRow(warpedFrame.data());
            }
        }
    }
    // With no path steps at all the mean is 0 instead of a division by zero.
    paired.meanDistanceDb = distance / static_cast<double>(std::max<std::size_t>(steps, 1));
    return paired;
}

/** Moves each narrator's features (all columns) to the narrators' common mean over their speech
    frames and scales them to the common deviation. */
void normaliseNarratorDeviations(std::vector<Utterance>& sources, const std::vector<std::size_t>& narratorOf,
                                 std::size_t narrators)
{
    // Expects at least one utterance; the column count is taken from the first one.
    const std::size_t columns = sources.front().features.columns;
    std::vector<std::vector<double>> sum(narrators, std::vector<double>(columns, 0.0));
    std::vector<std::vector<double>> squares = sum;
    std::vector<double> frames(narrators, 0.0);
    // Means and deviations come from speech frames only, but the correction below is applied to
    // every row, pauses included.
    for (std::size_t u = 0; u < sources.size(); ++u)
        for (const std::size_t f : sources[u].speech)
        {
            const double* x = sources[u].features.row(f);
            for (std::size_t c = 0; c < columns; ++c)
            {
                sum[narratorOf[u]][c] += x[c];
                squares[narratorOf[u]][c] += x[c] * x[c];
            }
            frames[narratorOf[u]] += 1.0;
        }
    std::vector<std::vector<double>> mean(narrators), deviationOf(narrators);
    std::vector<double> commonMean(columns, 0.0), commonDeviation(columns, 0.0);
    for (std::size_t n = 0; n < narrators; ++n)
        for (std::size_t c = 0; c < columns; ++c)
        {
            mean[n].push_back(sum[n][c] / frames[n]);
            // The variance is floored at 1e-12 so that a constant column still gives a non-zero
            // deviation to divide by.
            deviationOf[n].push_back(std::sqrt(std::max(squares[n][c] / frames[n] - mean[n][c] * mean[n][c], 1e-12)));
            // The common mean and deviation are plain averages over narrators, whatever the number
            // of frames each one has.
            commonMean[c] += mean[n][c] / static_cast<double>(narrators);
            commonDeviation[c] += deviationOf[n][c] / static_cast<double>(narrators);
        }
    for (std::size_t u = 0; u < sources.size(); ++u)
    {
        const std::size_t n = narratorOf[u];
        for (std::size_t f = 0; f < sources[u].features.rows; ++f)
        {
            double* x = sources[u].features.row(f);
            for (std::size_t c = 0; c < columns; ++c)
                x[c] = (x[c] - mean[n][c]) * (commonDeviation[c] / deviationOf[n][c]) + commonMean[c];
        }
    }
}

/** Moves each narrator's envelope (the static columns) to the narrators' common average, each
    taken over the frames the engine's envelope tracker counts as it hears the narrator's
    recordings one after another; returns the common average. */
std::vector<double> moveNarratorsToCommonEnvelope(std::vector<Utterance>& sources,
                                                  const std::vector<std::size_t>& narratorOf,
                                                  std::size_t narrators, std::size_t order, double frameSeconds)
{
    // One tracker per narrator with unbounded memory, so each mean covers all of that narrator's
    // frames as the engine's tracker would have counted them.
    std::vector<zo::SpeakerEnvelopeTracker> trackers;
    for (std::size_t n = 0; n < narrators; ++n)
        trackers.emplace_back(static_cast<int>(order), frameSeconds, zo::SpeakerEnvelopeTracker::unboundedMemory);
    for (std::size_t u = 0; u < sources.size(); ++u)
        for (std::size_t f = 0; f < sources[u].features.rows; ++f)
            trackers[narratorOf[u]].hear(sources[u].features.row(f), sources[u].levelDb[f]);
    std::vector<double> common(order, 0.0);
    for (const zo::SpeakerEnvelopeTracker& tracker : trackers)
    {
        if (tracker.countedFrames() == 0)
            throw TrainingError("a narrator has no frame loud enough to learn their envelope from");
        for (std::size_t i = 0; i < order; ++i)
            common[i] += tracker.mean()[i] / static_cast<double>(narrators);
    }
    for (std::size_t u = 0; u < sources.size(); ++u)
    {
        const std::vector<double>& own = trackers[narratorOf[u]].mean();
        for (std::size_t f = 0; f < sources[u].features.rows; ++f)
        {
            double* x = sources[u].features.row(f);
            for (std::size_t i = 0; i < order; ++i)
                x[i] += common[i] - own[i];
        }
    }
    // trainModel stores this average in the package description as narratorMeanCepstrum.
    return common;
}

GvPostFilter identityPostFilter(std::size_t order)
{
    // Unit scale for every coefficient, for converting during alignment and for measuring the
    // converter's global variance before the real post-filter exists.
    return {std::vector<double>(order, 1.0), std::vector<double>(order, 0.0)};
}

/** Recordings with fewer speech frames than this (50 ms) cannot be aligned usefully. */
constexpr std::size_t minimumSpeechFrames = 10;

std::string rateName(double rate)
{
    // Truncates to a whole number, so 44100.0 gives "44100"; used in log lines and in member names
    // such as "16000.gmm".
    return std::to_string(static_cast<long>(rate));
}

} // namespace

void lowerThisThreadToBackgroundPriority() noexcept
{
    // On Linux the nice value belongs to the thread (its id), not to the whole process.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, thread, 19);
}

std::vector<double> transposeAsTheFacadeDoes(const std::vector<double>& samples, double pitch,
                                             const EngineConfiguration& c, bool following)
{
    // With a fixed ratio, one that equals 1 in float precision needs no shifting; a following
    // ratio always goes through the adjustable shifter, even at 1.
    if (!following && static_cast<float>(pitch) == 1.0f)
        return samples;
    const auto block = static_cast<std::size_t>(c.blockSize);
    // Both shifters take the same block, 2, rate, ratio and a 60..400 Hz range; only the
    // adjustable one is built for a ratio that changes while it runs.
    zo::PitchShifter shifter = following ? zo::PitchShifter(zo::PitchShifter::Adjustable{}, static_cast<int>(block),
                                                            2, c.sampleRate, pitch, 60.0, 400.0)
                                         : zo::PitchShifter(static_cast<int>(block), 2, c.sampleRate, pitch,
                                                            60.0, 400.0);
    // Padding of two periods at the lowest F0 (60 Hz) plus two blocks, so the delayed voice comes
    // out before the input ends: at 16 kHz with a block of 80, 533 + 160 = 693 samples.
    const std::size_t latency = static_cast<std::size_t>(2.0 * c.sampleRate / 60.0) + 2 * block;
    // Rounds the padded length up to whole blocks: 1000 samples + 693 with a block of 80 give 22
    // blocks, 1760 samples.
    const std::size_t blocks = (samples.size() + latency + block - 1) / block;
    std::vector<double> input(blocks * block, 0.0);
    std::copy(samples.begin(), samples.end(), input.begin());
    std::vector<double> output(input.size());
    for (std::size_t at = 0; at < input.size(); at += block)
        shifter.process(output.data() + at, 1, input.data() + at, 1, static_cast<int>(block));
    // The output keeps the shifter's delay and the padding; it is as long as the padded input.
    return output;
}

ModelMembers deriveMembers(const JointDensityGmm& joint, const GvPostFilter& postFilter,
                           DeltaWindowLayout window)
{
    ModelMembers members;
    // The intra-speaker and difference GMMs are derived from the joint one, and the delta windows
    // from the layout, so all members describe one model.
    members.classGmm = joint.toBytes();
    members.intraGmm = intraSpeakerGmm(joint).toBytes();
    members.differenceGmm = differenceGmm(joint).toBytes();
    members.postFilter = postFilter.toBytes();
    members.windows = doublesToBytes(deltaWindowCoefficients(window));
    return members;
}

std::vector<std::string> listRecordings(const std::string& folderOrList)
{
    std::vector<std::string> paths;
    std::error_code error;
    // A path that cannot be inspected as a folder is then tried as a list file.
    if (fs::is_directory(folderOrList, error))
    {
        fs::directory_iterator it(folderOrList, error);
        if (error)
            throw TrainingError(folderOrList + ": cannot read the folder (" + error.message() + ")");
        // Only the folder's own regular .wav files are taken, not those of subfolders.
        for (const fs::directory_entry& entry : it)
            if (entry.is_regular_file(error) && endsWithWav(entry.path().filename().string()))
                paths.push_back(entry.path().string());
    }
    else
    {
        std::ifstream list(folderOrList);
        if (!list)
            throw TrainingError(folderOrList + ": neither a folder of WAV files nor a readable list of them");
        const fs::path base = fs::path(folderOrList).parent_path();
        std::string line;
        while (std::getline(list, line))
        {
            // Each list line is trimmed on both sides; blank lines and lines starting with '#' are
            // skipped.
            while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
                line.pop_back();
            std::size_t start = 0;
            while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start])))
                ++start;
            line = line.substr(start);
            if (line.empty() || line[0] == '#')
                continue;
            const fs::path path(line);
            // Relative entries are resolved against the folder holding the list, not the working
            // directory.
            paths.push_back(path.is_absolute() ? path.string() : (base / path).string());
        }
    }
    if (paths.empty())
        throw TrainingError(folderOrList + ": no WAV recordings found");
    // Sorted so that training sees the recordings in the same order on every run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<RecordingPair> pairRecordings(const std::vector<std::string>& sources,
                                          const std::vector<std::string>& targets)
{
    // Keys by file name alone, so recordings in different folders with the same name collide and
    // are refused.
    auto byName = [](const std::vector<std::string>& paths, const char* side)
    {
        std::map<std::string, std::string> named;
        for (const std::string& path : paths)
        {
            const std::string name = fs::path(path).filename().string();
            if (!named.emplace(name, path).second)
                throw TrainingError(std::string("two ") + side + " recordings are named " + name + ": " +
                                    named[name] + " and " + path);
        }
        return named;
    };
    const auto sourceByName = byName(sources, "source");
    const auto targetByName = byName(targets, "target");
    std::vector<std::string> unmatched;
    std::vector<RecordingPair> pairs;
    // Walks a map, so the pairs come out sorted by file name; the narrator is left empty.
    for (const auto& [name, path] : sourceByName)
    {
        const auto partner = targetByName.find(name);
        if (partner == targetByName.end())
            unmatched.push_back("source " + path);
        else
            pairs.push_back({name, path, partner->second, {}});
    }
    for (const auto& [name, path] : targetByName)
        if (sourceByName.count(name) == 0)
            unmatched.push_back("target " + path);
    // Fails if any recording on either side lacks a partner, listing the first ten.
    if (!unmatched.empty())
    {
        std::string message = "recordings without a partner of the same name:";
        for (std::size_t i = 0; i < unmatched.size() && i < 10; ++i)
            message += "\n  " + unmatched[i];
        if (unmatched.size() > 10)
            message += "\n  ... and " + std::to_string(unmatched.size() - 10) + " more";
        throw TrainingError(message);
    }
    return pairs;
}

std::vector<RecordingPair> pairNarratorRecordings(const std::vector<NarratorRecordings>& narrators,
                                                  const std::vector<std::string>& targets)
{
    std::vector<RecordingPair> pairs;
    std::set<std::string> names, used;
    std::map<std::string, std::string> targetByName;
    for (const std::string& path : targets)
    {
        const std::string name = fs::path(path).filename().string();
        // Each target file name may occur once; narrators that read the same sentences share these
        // targets.
        if (!targetByName.emplace(name, path).second)
            throw TrainingError("two target recordings are named " + name + ": " + targetByName[name] + " and " +
                                path);
    }
    for (const NarratorRecordings& narrator : narrators)
    {
        if (!names.insert(narrator.name).second)
            throw TrainingError("two narrators are called " + narrator.name);
        std::vector<std::string> partners;
        for (const std::string& path : narrator.recordings)
        {
            // Narrator recordings without a target are left out of partners here and are then
            // refused by pairRecordings.
            const auto partner = targetByName.find(fs::path(path).filename().string());
            if (partner != targetByName.end())
            {
                partners.push_back(partner->second);
                // Recorded by name so that targets no narrator reads can be reported afterwards.
                used.insert(partner->first);
            }
        }
        // Unmatched narrator recordings are reported as pairRecordings does.
        for (RecordingPair& pair : pairRecordings(narrator.recordings, partners))
        {
            pair.narrator = narrator.name;
            pairs.push_back(std::move(pair));
        }
    }
    std::vector<std::string> unused;
    for (const auto& [name, path] : targetByName)
        if (used.count(name) == 0)
            unused.push_back(path);
    if (!unused.empty())
    {
        std::string message = "target recordings that no narrator reads:";
        for (std::size_t i = 0; i < unused.size() && i < 10; ++i)
            message += "\n  " + unused[i];
        if (unused.size() > 10)
            message += "\n  ... and " + std::to_string(unused.size() - 10) + " more";
        throw TrainingError(message);
    }
    return pairs;
}

namespace
{
/** A ratio of F0s as the model stores it: within the shifter's range, two decimals, 1 within 3 %. */
double roundedPitchRatio(double ratio)
{
    // Clamped to the pitch shifter's range first.
    ratio = std::clamp(ratio, zo::PitchShifter::lowestRatio, zo::PitchShifter::highestRatio);
    // Example: 0.975 and 1.02 both give 1; 1.234 gives 1.23.
    if (std::fabs(ratio - 1.0) < 0.03)
        return 1.0;
    return std::round(ratio * 100.0) / 100.0;
}

const char* const noVoicedSpeech =
    "no voiced speech found to estimate the pitch ratio; give the ratio as an option";
} // namespace

Recording sourceRecordingOf(const RecordingPair& pair)
{
    // Uses the recording already held by the pair when there is one, otherwise reads the WAV file;
    // either way returns a copy.
    return pair.sourceRecording != nullptr ? *pair.sourceRecording : readWavFile(pair.source);
}

Recording targetRecordingOf(const RecordingPair& pair)
{
    return pair.targetRecording != nullptr ? *pair.targetRecording : readWavFile(pair.target);
}

double pitchRatioFor(double sourceF0Hz, double targetF0Hz)
{
    // The negated comparisons also refuse NaN F0s.
    if (!(sourceF0Hz > 0.0) || !(targetF0Hz > 0.0))
        throw TrainingError(noVoicedSpeech);
    return roundedPitchRatio(targetF0Hz / sourceF0Hz);
}

double pitchRatioForSentences(const std::vector<SentenceF0>& sentences)
{
    std::vector<double> logRatios;
    for (const SentenceF0& s : sentences)
        if (s.sourceHz > 0.0 && s.targetHz > 0.0)
            logRatios.push_back(std::log(s.targetHz / s.sourceHz));
    if (logRatios.empty())
        throw TrainingError(noVoicedSpeech);
    std::sort(logRatios.begin(), logRatios.end());
    const std::size_t middle = logRatios.size() / 2;
    // With an even count, the geometric mean of the two middle ratios.
    const double median =
        logRatios.size() % 2 == 1 ? logRatios[middle] : 0.5 * (logRatios[middle - 1] + logRatios[middle]);
    return roundedPitchRatio(std::exp(median));
}

double typicalSpeakerF0(const std::vector<const std::vector<double>*>& recordings, double sampleRate)
{
    zo::SpeakerPitchTracker tracker(sampleRate);
    // Frame by frame (10 ms), so that every counted frame's F0 can be taken as it is counted; a
    // pause between recordings, as between sentences.
    const auto hop = static_cast<std::size_t>(std::lround(sampleRate * zo::SpeakerPitchTracker::hopSeconds));
    // 0.3 s of zeros fed after each recording.
    const std::vector<double> pause(static_cast<std::size_t>(0.3 * sampleRate), 0.0);
    std::vector<double> counted;
    auto feed = [&](const std::vector<double>& samples)
    {
        for (std::size_t at = 0; at < samples.size(); at += hop)
        {
            const std::int64_t before = tracker.countedFrames();
            tracker.process(samples.data() + at, static_cast<int>(std::min(hop, samples.size() - at)));
            // A frame counts when the tracker's counter grows during this chunk; only then is its
            // F0 collected.
            if (tracker.countedFrames() > before)
                counted.push_back(tracker.lastFrameF0Hz());
        }
    };
    for (const std::vector<double>* recording : recordings)
    {
        feed(*recording);
        feed(pause);
    }
    // The median of the counted frames' F0s; callers check that it is above 0 before dividing by
    // it.
    return voicedMedian(counted);
}

TrainedModel trainModel(const std::vector<RecordingPair>& pairs, const TrainingSettings& settings,
                        const ProgressLog& log)
{
    // Logging only: no progress reports and no cancellation.
    TrainingMonitor monitor;
    monitor.log = log;
    return trainModel(pairs, settings, monitor);
}

TrainedModel trainModel(const std::vector<RecordingPair>& pairs, const TrainingSettings& settings,
                        const TrainingMonitor& monitor)
{
    auto say = [&](const std::string& line)
    {
        if (monitor.log)
            monitor.log(line);
    };
    // Shares of the work: reading and F0 5 %, analysis 15 %, the rounds 70 %, the rest 10 %.
    double done = 0.0;
    // Checks for cancellation first, so advance(0.0) also serves as a cancellation point; progress
    // is capped at 1.
    auto advance = [&](double share)
    {
        if (monitor.cancel != nullptr && monitor.cancel->load())
            throw TrainingCancelled();
        done = std::min(1.0, done + share);
        if (monitor.progress)
            monitor.progress(done);
    };
    // The checks that need no file run before any recording is read.
    if (pairs.empty())
        throw TrainingError("no recordings to train on");
    if (settings.rounds < 1)
        throw TrainingError("training needs at least one alignment round");
    if (settings.pitch && !(*settings.pitch >= zo::PitchShifter::lowestRatio &&
                            *settings.pitch <= zo::PitchShifter::highestRatio))
        throw TrainingError("the pitch ratio must lie in 0.25 .. 4");
    const EngineConfiguration& config = engineConfigurationFor(settings.sampleRate);
    const auto order = static_cast<std::size_t>(config.order);
    // Share of one pair in the progress of a per-pair stage.
    const double pairShare = 1.0 / static_cast<double>(pairs.size());

    TrainedModel model;
    model.configuration = config;
    model.summary.recordings = pairs.size();
    model.summary.followsSpeakerPitch = settings.followSpeakerPitch;

    // The narrators in the order they come, and each target recording once: several narrators
    // read the same sentences to the same target.
    std::vector<std::string> narratorNames;
    std::vector<std::size_t> narratorOf(pairs.size());
    std::vector<std::string> targetPaths;
    std::vector<const RecordingPair*> targetPairs; // a pair that reads each target recording
    std::vector<std::size_t> targetIndexOf(pairs.size());
    {
        std::map<std::string, std::size_t> targetIndex;
        for (std::size_t u = 0; u < pairs.size(); ++u)
        {
            const auto n = std::find(narratorNames.begin(), narratorNames.end(), pairs[u].narrator);
            // Taken before any push, so a new narrator gets the current size, which is exactly the
            // index push_back gives it.
            narratorOf[u] = static_cast<std::size_t>(n - narratorNames.begin());
            if (n == narratorNames.end())
                narratorNames.push_back(pairs[u].narrator);
            // Targets are read once per distinct path; the first pair that reads each one supplies
            // its recording.
            const auto [at, added] = targetIndex.emplace(pairs[u].target, targetPaths.size());
            if (added)
            {
                targetPaths.push_back(pairs[u].target);
                targetPairs.push_back(&pairs[u]);
            }
            targetIndexOf[u] = at->second;
        }
    }

    // Load everything first so that an unreadable file stops training at once.
    const auto frameLength = static_cast<std::size_t>(config.frameLength());
    const auto shift = static_cast<std::size_t>(config.blockSize);
    // A recording with fewer than minimumSpeechFrames speech frames is refused before any
    // analysis.
    auto checkSpeech = [&](const std::string& path, const std::vector<double>& samples)
    {
        if (speechFrames(frameLevelsDb(samples, frameLength, shift), settings.silenceBelowLoudestDb).size() <
            minimumSpeechFrames)
            throw TrainingError(path + ": too little speech to train on");
    };
    std::vector<std::vector<double>> sourceAudio(pairs.size()), targetAudio(targetPaths.size());
    for (std::size_t u = 0; u < pairs.size(); ++u)
    {
        sourceAudio[u] = loadAtRate(pairs[u].source, sourceRecordingOf(pairs[u]), config.sampleRate);
        checkSpeech(pairs[u].source, sourceAudio[u]);
        advance(0.02 * pairShare);
    }
    for (std::size_t t = 0; t < targetPaths.size(); ++t)
    {
        targetAudio[t] = loadAtRate(targetPaths[t], targetRecordingOf(*targetPairs[t]), config.sampleRate);
        checkSpeech(targetPaths[t], targetAudio[t]);
    }
    say("read " + std::to_string(pairs.size()) + " recording pairs at " + rateName(config.sampleRate) + " Hz" +
        (narratorNames.size() > 1 ? " from " + std::to_string(narratorNames.size()) + " narrators" : ""));

    // F0: each speaker's median over voiced frames, the sentences' medians for a fixed ratio, and
    // each speaker's typical F0 as the engine will estimate it for a ratio that follows.
    std::vector<double> sourceF0, targetF0;
    // Kept so that the target's analysis can reuse these tracks instead of estimating F0 again.
    std::vector<std::vector<double>> targetF0Tracks(targetPaths.size()); // the targets are analysed as they are
    for (std::size_t t = 0; t < targetPaths.size(); ++t)
    {
        targetF0Tracks[t] = estimateFundamentalFrequency(targetAudio[t], config.sampleRate);
        targetF0.insert(targetF0.end(), targetF0Tracks[t].begin(), targetF0Tracks[t].end());
    }
    std::vector<SentenceF0> sentenceF0;
    for (std::size_t u = 0; u < pairs.size(); ++u)
    {
        const auto f = estimateFundamentalFrequency(sourceAudio[u], config.sampleRate);
        sourceF0.insert(sourceF0.end(), f.begin(), f.end());
        // Each sentence pairs its own source median with the median of the target it reads.
        sentenceF0.push_back({voicedMedian(f), voicedMedian(targetF0Tracks[targetIndexOf[u]])});
        advance(0.03 * pairShare);
    }
    model.summary.sourceF0Hz = voicedMedian(sourceF0);
    model.summary.targetF0Hz = voicedMedian(targetF0);
    {
        std::vector<const std::vector<double>*> recordings;
        for (const auto& samples : targetAudio)
            recordings.push_back(&samples);
        // All target recordings are heard as one speaker, with pauses between them.
        model.summary.targetTypicalF0Hz = typicalSpeakerF0(recordings, config.sampleRate);
    }
    std::vector<double> narratorTypicalF0;
    for (std::size_t n = 0; n < narratorNames.size(); ++n)
    {
        std::vector<const std::vector<double>*> recordings;
        NarratorSummary narrator;
        narrator.name = narratorNames[n];
        for (std::size_t u = 0; u < pairs.size(); ++u)
            if (narratorOf[u] == n)
            {
                recordings.push_back(&sourceAudio[u]);
                ++narrator.recordings;
            }
        narrator.typicalF0Hz = typicalSpeakerF0(recordings, config.sampleRate);
        narratorTypicalF0.push_back(narrator.typicalF0Hz);
        model.summary.narrators.push_back(narrator);
    }
    if (settings.followSpeakerPitch)
    {
        if (!(model.summary.targetTypicalF0Hz > 0.0))
            throw TrainingError("no voiced speech found in the target's recordings");
        for (NarratorSummary& narrator : model.summary.narrators)
        {
            if (!(narrator.typicalF0Hz > 0.0))
                throw TrainingError("no voiced speech found in the recordings of " +
                                    (narrator.name.empty() ? std::string("the narrator") : narrator.name));
            // Unrounded and per narrator: a target typical of 200 Hz and a narrator's 110 Hz give
            // 1.818.
            narrator.pitch = std::clamp(model.summary.targetTypicalF0Hz / narrator.typicalF0Hz,
                                        zo::PitchShifter::lowestRatio, zo::PitchShifter::highestRatio);
        }
        // Until the engine has heard the speaker: the ratio for a typical narrator of the model.
        model.summary.pitch =
            settings.pitch ? *settings.pitch
                           : pitchRatioFor(voicedMedian(narratorTypicalF0), model.summary.targetTypicalF0Hz);
        for (const NarratorSummary& narrator : model.summary.narrators)
            say(format("narrator %s: typical F0 %.1f Hz, transposed by %.3f", narrator.name.c_str(),
                       narrator.typicalF0Hz, narrator.pitch));
        say(format("target: typical F0 %.1f Hz; pitch follows the speaker, %.2f until heard",
                   model.summary.targetTypicalF0Hz, model.summary.pitch));
    }
    else
    {
        // With a fixed ratio every narrator is transposed by the same ratio, from the settings or
        // the median over sentences.
        model.summary.pitch = settings.pitch ? *settings.pitch : pitchRatioForSentences(sentenceF0);
        for (NarratorSummary& narrator : model.summary.narrators)
            narrator.pitch = model.summary.pitch;
        say(format("median F0: source %.1f Hz, target %.1f Hz; pitch ratio %.2f (median over the sentences)",
                   model.summary.sourceF0Hz, model.summary.targetF0Hz, model.summary.pitch));
    }

    // The sources as the engine will hear them: transposed by the facade's pitch shifter.
    std::vector<Utterance> sources(pairs.size()), targets(targetPaths.size());
    // Pointers into targets; the vector is sized once and never resized, so they stay valid.
    std::vector<const Utterance*> targetOf(pairs.size());
    {
        SpeechAnalyser analyser(config);
        // The harmonics are the features minus those of an analysis given the per-frame F0, so
        // only voiced, resolvable frames differ.
        auto analyse = [&](Utterance& speaker, std::vector<double> samples, std::vector<double> f0)
        {
            speaker.samples = std::move(samples);
            const AnalysedSpeech a = analyser.analyse(speaker.samples);
            speaker.features = dynamicFeatures(a.cepstra);
            speaker.speech = speechFrames(a.levelDb, settings.silenceBelowLoudestDb);
            speaker.levelDb = a.levelDb;
            if (settings.keepSourceHarmonics)
            {
                // Sources arrive with no track, so their F0 is estimated after transposition, from
                // the pitch the engine will hear.
                if (f0.empty())
                    f0 = estimateFundamentalFrequency(speaker.samples, config.sampleRate);
                const FrameMatrix smooth = dynamicFeatures(
                    analyser.analyse(speaker.samples, analysisFrameF0(f0, speaker.samples.size(), config)).cepstra);
                speaker.harmonics = speaker.features;
                for (std::size_t i = 0; i < smooth.values.size(); ++i)
                    speaker.harmonics.values[i] -= smooth.values[i];
            }
        };
        for (std::size_t t = 0; t < targetPaths.size(); ++t)
        {
            // The target was not transposed since its F0 was estimated.
            analyse(targets[t], std::move(targetAudio[t]), std::move(targetF0Tracks[t]));
            model.summary.targetSpeechFrames += targets[t].speech.size();
            advance(0.05 / static_cast<double>(targetPaths.size()));
        }
        for (std::size_t u = 0; u < pairs.size(); ++u)
        {
            const double pitch = model.summary.narrators[narratorOf[u]].pitch;
            analyse(sources[u], transposeAsTheFacadeDoes(sourceAudio[u], pitch, config, settings.followSpeakerPitch),
                    {});
            // Frees the untransposed audio; only the transposed samples are kept.
            std::vector<double>().swap(sourceAudio[u]);
            // Checked again because transposition can move frames below the speech threshold.
            if (sources[u].speech.size() < minimumSpeechFrames)
                throw TrainingError(pairs[u].source + ": too little speech left after transposing it");
            model.summary.sourceSpeechFrames += sources[u].speech.size();
            targetOf[u] = &targets[targetIndexOf[u]];
            advance(0.10 * pairShare);
        }
    }
    say("speech frames: source " + std::to_string(model.summary.sourceSpeechFrames) + ", target " +
        std::to_string(model.summary.targetSpeechFrames));

    if (settings.narratorWarp > 0.0)
    {
        // Each narrator's envelope moved back from where their own transposition put the formants
        // to where the model's typical one ("pitch") would, as the engine moves the speaker's.
        std::vector<double> warped(2 * order);
        zo::EnvelopeWarp warp(static_cast<int>(order));
        for (std::size_t u = 0; u < sources.size(); ++u)
        {
            // The warp depends on the ratio between this narrator's own transposition and the
            // model's typical one.
            warp.setDelta(zo::EnvelopeWarp::warpForPitch(settings.narratorWarp, model.summary.pitch,
                                                         model.summary.narrators[narratorOf[u]].pitch));
            // Harmonics are warped too; their matrix is empty when keepSourceHarmonics is off, and
            // then the loop does nothing.
            for (FrameMatrix* frames : {&sources[u].features, &sources[u].harmonics})
                for (std::size_t r = 0; r < frames->rows; ++r)
                {
                    warp.apply(frames->row(r), warped.data());
                    warp.apply(frames->row(r) + order, warped.data() + order);
                    std::copy(warped.begin(), warped.end(), frames->row(r));
                }
        }
        model.summary.narratorWarp = settings.narratorWarp;
        for (const NarratorSummary& narrator : model.summary.narrators)
        {
            const double delta =
                zo::EnvelopeWarp::warpForPitch(settings.narratorWarp, model.summary.pitch, narrator.pitch);
            say(format("narrator %s: envelope warped by %+.3f", narrator.name.c_str(), delta));
        }
    }
    // Deviation normalisation takes precedence over means; only the means mode stores a mean
    // cepstrum for the package.
    if (settings.normaliseSpeakerDeviation)
        normaliseNarratorDeviations(sources, narratorOf, narratorNames.size());
    else if (settings.normaliseSpeakerMeans)
    {
        model.summary.narratorMeanCepstrum = moveNarratorsToCommonEnvelope(
            sources, narratorOf, narratorNames.size(), order, config.shiftMs / 1000.0);
        say("each narrator's envelope moved to the narrators' average");
    }

    // EM iterations of a round, for its share of the progress: the splits and the final
    // iterations of the first, the refinement of the others.
    int splits = 0;
    // Counts doublings from one class: 8 classes give 3 splits, 5 classes also 3 (1, 2, 4).
    for (int k = 1; k < settings.gmm.classes; k *= 2)
        ++splits;
    const double firstRoundIterations = splits * settings.gmm.iterationsPerSplit + settings.gmm.finalIterations;
    // Per round, alignment takes 0.2 of this share (spread over the pairs) and EM iterations the
    // other 0.8.
    const double roundShare = 0.70 / settings.rounds;
    int round = 0;
    double roundStart = 0.0;
    const EmProgress emProgress = [&](const EmIteration& it)
    {
        say(format("  EM %d classes, iteration %d: log-likelihood %.4f", it.classes, it.iteration,
                   it.logLikelihood));
        const double iterations = round == 1 ? firstRoundIterations : settings.gmm.finalIterations;
        // Each iteration takes its share, and never more than the round has.
        const double share = std::min(0.8 * roundShare / iterations, roundStart + roundShare - done);
        advance(std::max(share, 0.0));
    };

    JointDensityGmm joint;
    for (round = 1; round <= settings.rounds; ++round)
    {
        roundStart = done;
        std::vector<FrameMatrix> alignedSource(pairs.size());
        // The first round aligns the raw source; later rounds convert it with the previous model
        // first, so that alignment compares voices closer to the target.
        if (round == 1)
            for (std::size_t u = 0; u < pairs.size(); ++u)
                alignedSource[u] = selectFrames(sources[u].features, sources[u].speech, 0, order);
        else
        {
            // Converts without post-filter, as the real-time path does before post-filtering.
            EnvelopeConverter converter(
                config, deriveMembers(joint, identityPostFilter(order), settings.deltaWindow));
            for (std::size_t u = 0; u < pairs.size(); ++u)
            {
                alignedSource[u] = selectFrames(converter.convert(sources[u].features).converted,
                                                sources[u].speech, 0, order);
                advance(0.0);
            }
        }
        // A slope limit keeps pauses and plosives from absorbing long stretches of the other
        // speaker's frames (sentences whose speech differs in length by more than a factor of two
        // are aligned without it).
        PairedFrames paired =
            pairFrames(sources, alignedSource, targetOf, order,
                       round == 1 ? settings.firstAlignment : WarpingSteps::slopeLimited, settings.warpedCopies,
                       [&] { advance(0.2 * roundShare * pairShare); });
        model.summary.alignmentDistanceDb.push_back(paired.meanDistanceDb);
        // Keeps a seeded subset of at most maxFrames pairs; the same indices apply to source and
        // target so pairs stay matched.
        if (paired.source.rows > settings.maxFrames)
        {
            const auto keep = seededSubset(paired.source.rows, settings.maxFrames, settings.seed);
            paired.source = selectFrames(paired.source, keep, 0, 2 * order);
            paired.target = selectFrames(paired.target, keep, 0, 2 * order);
        }
        model.summary.trainingFrames = paired.source.rows;
        say(format("round %d/%d: %zu frame pairs, mean distance along the alignment %.2f dB", round,
                   settings.rounds, paired.source.rows, paired.meanDistanceDb));
        // The first round trains from scratch through the class splits; later ones refine the
        // previous model with finalIterations only.
        joint = round == 1 ? trainJointDensityGmm(paired.source, paired.target, settings.gmm, emProgress)
                           : refineJointDensityGmm(std::move(joint), paired.source, paired.target,
                                                   settings.gmm, settings.gmm.finalIterations, emProgress);
        model.summary.logLikelihood = averageLogLikelihood(joint, paired.source, paired.target);
        // A round that converged early hands on the share it did not use.
        done = std::max(done, roundStart + roundShare);
        advance(0.0);
    }

    // The post-filter: the target's global variance against that of the training source
    // converted along the real-time path.
    std::vector<FrameMatrix> converted, target;
    {
        EnvelopeConverter converter(config,
                                    deriveMembers(joint, identityPostFilter(order), settings.deltaWindow));
        for (std::size_t u = 0; u < pairs.size(); ++u)
            converted.push_back(
                selectFrames(converter.convert(sources[u].features).converted, sources[u].speech, 0, order));
        for (const Utterance& t : targets)
            target.push_back(selectFrames(t.features, t.speech, 0, order));
    }
    const GvPostFilter postFilter =
        derivePostFilter(measureGlobalVariance(target, 0, order), measureGlobalVariance(converted, 0, order),
                         settings.gvMaximumScale);
    say(format("global variance post-filter: scale %.2f .. %.2f",
               *std::min_element(postFilter.scale.begin(), postFilter.scale.end()),
               *std::max_element(postFilter.scale.begin(), postFilter.scale.end())));
    advance(0.03);

    model.joint = std::move(joint);
    // The package members now carry the real post-filter.
    model.members = deriveMembers(model.joint, postFilter, settings.deltaWindow);

    if (settings.matchSpeechLevel)
    {
        // Training sentences through the real-time path as the application runs the model: a few
        // of each narrator's, spread over their sentences.
        std::vector<RecordingPair> levelPairs;
        for (std::size_t n = 0; n < narratorNames.size(); ++n)
        {
            std::vector<std::size_t> own;
            for (std::size_t u = 0; u < pairs.size(); ++u)
                if (narratorOf[u] == n)
                    own.push_back(u);
            // At least one pair per narrator and at most as many as they have; every narrator has
            // at least one pair, so own is never empty.
            const std::size_t wanted = std::max<std::size_t>(1, std::min(settings.levelPairsPerNarrator, own.size()));
            for (std::size_t k = 0; k < wanted; ++k)
                levelPairs.push_back(pairs[own[k * own.size() / wanted]]);
        }
        // An in-memory package of the model so far, with a default description and volume not yet
        // set.
        const std::vector<std::uint8_t> bytes = buildPackage(model, ModelDescription{}, {});
        Pupack package(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        EvaluationSettings evaluation;
        evaluation.sampleRate = config.sampleRate;
        // Full post-filter and no distortion measurement: only levels and F0 are needed here.
        evaluation.gvCoefficient = 1.0;
        evaluation.measureDistortion = false;
        const ModelEvaluation levels = evaluateModel(package, levelPairs, evaluation);
        model.summary.convertedF0Hz = levels.convertedF0Hz;
        say(format("converted training speech: median F0 %.1f Hz against the target's %.1f Hz",
                   levels.convertedF0Hz, levels.targetF0Hz));
        model.summary.speechLevelChangeDb = levels.outputSpeechDb - levels.inputSpeechDb;
        // The inverse of the level change: +6 dB through the model gives 10^(-0.3), about 0.50.
        const double gain = std::pow(10.0, -model.summary.speechLevelChangeDb / 20.0);
        // Clamped to 0.2..5 and rounded to two decimals.
        model.summary.volume = std::round(std::clamp(gain, 0.2, 5.0) * 100.0) / 100.0;
        say(format("speech level through the model %+.1f dB; volume %.2f", model.summary.speechLevelChangeDb,
                   model.summary.volume));
    }
    // Forces the final progress to 1 and gives one last cancellation point.
    done = 1.0;
    advance(0.0);
    return model;
}

std::vector<std::uint8_t> buildPackage(const TrainedModel& model, ModelDescription description,
                                       const std::vector<ArtworkImage>& images)
{
    return packageWriter(model, std::move(description), images).toBytes();
}

zo::PackageWriter packageWriter(const TrainedModel& model, ModelDescription description,
                                const std::vector<ArtworkImage>& images)
{
    // These description fields always come from the model, overriding the caller's values.
    description.formatVersion = 3.0;
    description.pitch = model.summary.pitch;
    description.volume = model.summary.volume;
    // Zero when the pitch is fixed.
    description.targetF0 = model.summary.followsSpeakerPitch ? model.summary.targetTypicalF0Hz : 0.0;
    description.narratorMeanCepstrum = model.summary.narratorMeanCepstrum;
    description.narratorMeanRate = model.configuration.sampleRate;
    description.narratorWarp = model.summary.narratorWarp;
    zo::PackageWriter writer;
    auto add = [&](const std::string& name, std::vector<std::uint8_t> bytes)
    {
        // A non-zero result from addMember stops packaging, with the writer's own message.
        if (writer.addMember(name, std::move(bytes)) != 0)
            throw TrainingError("cannot add " + name + " to the package: " + writer.lastError());
    };
    const std::string json = description.toJson();
    add("model.json", std::vector<std::uint8_t>(json.begin(), json.end()));
    add("dyn.win", model.members.windows);
    // Model members are named after the engine rate, such as "16000.gmm".
    const std::string rate = rateName(model.configuration.sampleRate);
    add(rate + ".gmm", model.members.classGmm);
    add(rate + ".intragmm", model.members.intraGmm);
    add(rate + ".diffgmm", model.members.differenceGmm);
    add(rate + ".gvpf", model.members.postFilter);
    // Portraits at 256 and 512 pixels are drawn only when no image is given.
    if (images.empty())
        for (const int size : {256, 512})
            add("img" + std::to_string(size) + ".png",
                encodePng(drawPortrait(size, description.targetIdentifier)));
    std::set<int> sizes;
    for (const auto& [size, png] : images)
    {
        // Each image size may occur once.
        if (!sizes.insert(size).second)
            throw TrainingError("two images of " + std::to_string(size) + " pixels");
        add("img" + std::to_string(size) + ".png", png);
    }
    return writer;
}

} // namespace training
