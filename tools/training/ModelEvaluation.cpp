/*
 * Evaluates a model package by running recordings through the engine facade in device-sized blocks
 * and measuring the result. evaluateModel takes paired source and target sentences and compares
 * each converted output with its target by aligned distortion. evaluateModelUnpaired compares
 * converted sources with a pool of frames from target recordings of other sentences. Both start
 * from startEvaluation, convert each recording with convertCounting into a shared Gathered, add
 * one SentenceEvaluation per recording and end with finishEvaluation. A facade is recreated per
 * recording unless the pitch follows the speaker; then one is kept per narrator and may be warmed
 * up first.
 */
#include "tools/training/ModelEvaluation.h"

#include "tools/training/FundamentalFrequency.h"
#include "tools/training/MelCepstralDistortion.h"
#include "tools/training/SincResampler.h"
#include "tools/training/TrainingError.h"

#include "engine/Vocaform.h"
#include "package/Pupack.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

namespace training
{

namespace
{
namespace fs = std::filesystem;

// Samples per process call, so the engine sees fixed-size blocks as an audio device would deliver
// them; the last block may be shorter.
constexpr std::int32_t deviceBlock = 512;

/** Power sums of the speech and the pause frames of `input` and of `output` (aligned with it). */
struct LevelSums
{
    double inputSpeech = 0.0, outputSpeech = 0.0, inputPause = 0.0, outputPause = 0.0;
    std::size_t speechSamples = 0, pauseSamples = 0;

    void add(const std::vector<double>& input, const std::vector<double>& output, double sampleRate)
    {
        // Uses 10 ms frames, which is 160 samples at 16 kHz; only whole frames present in both
        // signals are measured.
        const auto frame = static_cast<std::size_t>(0.01 * sampleRate);
        const std::size_t frames = std::min(input.size(), output.size()) / frame;
        std::vector<double> energy(frames, 0.0);
        double peak = 0.0;
        // The facade's output starts with 130 ms of silence: frames from 200 ms on count.
        const std::size_t first = static_cast<std::size_t>(0.2 * sampleRate) / frame;
        // At 16 kHz, first is 3200 / 160 = 20. The peak comes from the input alone, so speech and
        // pauses of both signals are classified by the input.
        for (std::size_t f = first; f < frames; ++f)
        {
            for (std::size_t i = f * frame; i < (f + 1) * frame; ++i)
                energy[f] += input[i] * input[i];
            peak = std::max(peak, energy[f]);
        }
        // Frames within speechBelowPeakDb of the loudest input frame count as speech, and frames
        // more than pauseBelowPeakDb below it count as pause. Frames between the two thresholds
        // count as neither.
        const double speech = peak * std::pow(10.0, -ModelEvaluation::speechBelowPeakDb / 10.0);
        const double pause = peak * std::pow(10.0, -ModelEvaluation::pauseBelowPeakDb / 10.0);
        for (std::size_t f = first; f < frames; ++f)
        {
            // Output power is summed over the same sample range, which relies on convertWithFacade
            // having removed the engine's latency.
            double out = 0.0;
            for (std::size_t i = f * frame; i < (f + 1) * frame; ++i)
                out += output[i] * output[i];
            if (energy[f] >= speech)
            {
                inputSpeech += energy[f];
                outputSpeech += out;
                speechSamples += frame;
            }
            else if (energy[f] < pause)
            {
                inputPause += energy[f];
                outputPause += out;
                pauseSamples += frame;
            }
        }
    }
};

// Mean power per sample in dB. Returns -200 when there are no samples or no power, which avoids
// the logarithm of zero.
double decibels(double powerSum, std::size_t samples)
{
    return samples > 0 && powerSum > 0.0 ? 10.0 * std::log10(powerSum / static_cast<double>(samples))
                                         : -200.0;
}
} // namespace

void checkRecordingRate(const std::string& path, double recordingRate, double engineRate)
{
    // A recording at the engine's rate or above passes; only a lower rate raises an error.
    if (recordingRate >= engineRate)
        return;
    // Rates are truncated to whole hertz in the message.
    const auto hz = [](double rate) { return std::to_string(static_cast<long>(rate)); };
    throw TrainingError(path + ": recorded at " + hz(recordingRate) + " Hz, below the engine's " +
                        hz(engineRate) + " Hz: the band above " + hz(recordingRate / 2.0) +
                        " Hz is empty, and the analysis at " + hz(engineRate) +
                        " Hz cannot work with it (use recordings at " + hz(engineRate) +
                        " Hz or more, or a model rate at most " + hz(recordingRate) + " Hz)");
}

std::vector<double> convertWithFacade(Vocaform& facade, const std::vector<double>& samples)
{
    // A negative reported latency is treated as 0.
    const auto latency = static_cast<std::size_t>(std::max<std::int64_t>(0, facade.latencySamples()));
    // Room for the latency and the pitch shifter's variation around its average delay.
    const std::size_t tail = latency + static_cast<std::size_t>(0.1 * facade.sampleRate());
    // Zeros after the input let the delayed output come out. A latency of 1000 at 16 kHz gives a
    // tail of 1000 + 1600 = 2600 samples.
    std::vector<double> buffer(samples.size() + tail, 0.0);
    std::copy(samples.begin(), samples.end(), buffer.begin());
    for (std::size_t at = 0; at < buffer.size(); at += deviceBlock)
    {
        const auto count = static_cast<std::int32_t>(std::min<std::size_t>(deviceBlock, buffer.size() - at));
        // The facade processes in place, so after the loop the buffer holds the output.
        facade.process(buffer.data() + at, count);
    }
    // Skipping the first latency samples lines the output up with the input, and the returned
    // length equals the input's.
    return std::vector<double>(buffer.begin() + static_cast<std::ptrdiff_t>(latency),
                               buffer.begin() + static_cast<std::ptrdiff_t>(latency + samples.size()));
}

namespace
{
/** Raises TrainingError for no recordings or a package that does not load. */
void checkEvaluation(const Pupack& package, bool haveRecordings)
{
    if (!haveRecordings)
        throw TrainingError("no recordings to evaluate");
    // A nonzero status means the package did not load.
    if (package.status() != 0)
        throw TrainingError("the model package does not load (result " + std::to_string(package.status()) +
                            ", " + resultCodeMeaning(package.status()) + ")");
}

/** An evaluation's rate, limiter and GV, as the application runs the package. */
ModelEvaluation startEvaluation(const Pupack& package, const EvaluationSettings& settings)
{
    ModelEvaluation evaluation;
    // An explicit rate wins; otherwise the evaluation runs at 16 kHz when the package supports it,
    // and at 44.1 kHz if not.
    evaluation.sampleRate = settings.sampleRate ? *settings.sampleRate
                                                : (package.supportsSampleRate(16000.0) ? 16000.0 : 44100.0);
    evaluation.limiter = settings.limiter;
    evaluation.gvCoefficient = settings.gvCoefficient;
    // A package with a target F0 makes the engine follow the speaker's pitch, which decides below
    // whether facades are shared.
    evaluation.followsSpeakerPitch = package.targetF0() > 0.0;
    return evaluation;
}

std::unique_ptr<Vocaform> prepareFacade(Pupack& package, const ModelEvaluation& evaluation,
                                        const EvaluationSettings& settings)
{
    auto facade = std::make_unique<Vocaform>();
    // The rate and parameters are set before prepare, which reports whether the engine can run the
    // model with them.
    facade->setPupack(&package);
    if (facade->setSampleRate(evaluation.sampleRate) != 0)
        throw TrainingError("the engine does not run at " + std::to_string(evaluation.sampleRate) + " Hz");
    facade->setParameter(Vocaform::ParamGvCoefficient, settings.gvCoefficient);
    facade->setParameter(Vocaform::ParamNoiseGateEnabled, settings.gateEnabled);
    facade->setParameter(Vocaform::ParamNoiseGateTrigger, settings.gateTrigger);
    facade->setParameter(Vocaform::ParamLimiterEnabled, evaluation.limiter);
    if (const ResultCode code = facade->prepare(); code != 0)
        throw TrainingError("the engine cannot run the model at " +
                            std::to_string(static_cast<long>(evaluation.sampleRate)) + " Hz (result " +
                            std::to_string(code) + ", " + resultCodeMeaning(code) + ")");
    return facade;
}

std::vector<double> engineInput(const Recording& source, const ModelEvaluation& evaluation)
{
    // checkRecordingRate has already rejected sources below this rate, so this call never has to
    // raise the rate of a source.
    return resampleKeepingBandEdge(source.samples, source.sampleRate, evaluation.sampleRate);
}

/** What every evaluation gathers over its recordings besides the distortion. */
struct Gathered
{
    LevelSums levels;
    // Per-frame F0 estimates from all recordings, pooled so that each final median is taken over
    // all frames together.
    std::vector<double> sourceF0, targetF0, convertedF0;
    double convertedSum = 0.0;
    double unconvertedSum = 0.0;
};

/** Converts one recording through the facade, counting its levels, peaks and the speaker's F0 the
    engine heard. */
Recording convertCounting(Vocaform& facade, const Recording& source, ModelEvaluation& evaluation, Gathered& gathered)
{
    Recording output;
    output.sampleRate = evaluation.sampleRate;
    const std::vector<double> input = engineInput(source, evaluation);
    output.samples = convertWithFacade(facade, input);
    if (evaluation.followsSpeakerPitch)
    {
        // These are overwritten for each recording, so at the end they hold the values after the
        // last conversion.
        evaluation.speakerF0Hz = facade.speakerF0Hz();
        evaluation.pitchInUse = facade.pitchRatioInUse();
        evaluation.envelopeWarp = facade.envelopeWarpInUse();
    }
    // Levels are measured on the resampled input, the signal the engine actually received.
    gathered.levels.add(input, output.samples, evaluation.sampleRate);
    for (const double v : input)
        evaluation.inputPeak = std::max(evaluation.inputPeak, std::fabs(v));
    for (const double v : output.samples)
    {
        evaluation.outputPeak = std::max(evaluation.outputPeak, std::fabs(v));
        // Adds 1 for each output sample whose magnitude is at or above full scale.
        evaluation.samplesAtFullScale += std::fabs(v) >= 1.0;
    }
    return output;
}

/** F0 of the source and the output of one sentence, kept for the medians over all of them. */
void addFundamentalFrequencies(SentenceEvaluation& sentence, const Recording& source, const Recording& output,
                               Gathered& gathered)
{
    // Source F0 is estimated from the recording at its own rate, not from the resampled engine
    // input.
    const auto s = estimateFundamentalFrequency(source.samples, source.sampleRate);
    const auto c = estimateFundamentalFrequency(output.samples, output.sampleRate);
    sentence.sourceF0Hz = voicedMedian(s);
    sentence.convertedF0Hz = voicedMedian(c);
    gathered.sourceF0.insert(gathered.sourceF0.end(), s.begin(), s.end());
    gathered.convertedF0.insert(gathered.convertedF0.end(), c.begin(), c.end());
}

void addSentence(ModelEvaluation& evaluation, const SentenceEvaluation& sentence, Gathered& gathered)
{
    gathered.convertedSum += sentence.convertedDb;
    gathered.unconvertedSum += sentence.unconvertedDb;
    evaluation.sentences.push_back(sentence);
}

void finishEvaluation(ModelEvaluation& evaluation, const Gathered& gathered)
{
    // Never zero: both callers reject empty input and add one sentence per recording.
    const auto count = static_cast<double>(evaluation.sentences.size());
    evaluation.meanConvertedDb = gathered.convertedSum / count;
    evaluation.meanUnconvertedDb = gathered.unconvertedSum / count;
    evaluation.sourceF0Hz = voicedMedian(gathered.sourceF0);
    evaluation.targetF0Hz = voicedMedian(gathered.targetF0);
    evaluation.convertedF0Hz = voicedMedian(gathered.convertedF0);
    evaluation.inputSpeechDb = decibels(gathered.levels.inputSpeech, gathered.levels.speechSamples);
    evaluation.outputSpeechDb = decibels(gathered.levels.outputSpeech, gathered.levels.speechSamples);
    evaluation.inputPauseDb = decibels(gathered.levels.inputPause, gathered.levels.pauseSamples);
    evaluation.outputPauseDb = decibels(gathered.levels.outputPause, gathered.levels.pauseSamples);
}
} // namespace

ModelEvaluation evaluateModel(Pupack& package, const std::vector<RecordingPair>& pairs,
                              const EvaluationSettings& settings,
                              const std::function<void(const RecordingPair&, const Recording&)>& converted)
{
    checkEvaluation(package, !pairs.empty());
    ModelEvaluation evaluation = startEvaluation(package, settings);
    DistortionMeter meter;
    Gathered gathered;
    std::unique_ptr<Vocaform> session;
    for (std::size_t p = 0; p < pairs.size(); ++p)
    {
        const RecordingPair& pair = pairs[p];
        const Recording source = sourceRecordingOf(pair);
        const Recording target = targetRecordingOf(pair);
        // Checked before this pair is converted, so a low-rate source stops the run with a
        // message.
        checkRecordingRate(pair.source, source.sampleRate, evaluation.sampleRate);

        // A fresh engine per sentence, as after a model change in the application; one per
        // narrator when the pitch follows the speaker, which has heard them once.
        const bool newNarrator = p == 0 || pairs[p - 1].narrator != pair.narrator;
        // Holds the facade for this sentence when the pitch does not follow the speaker. Otherwise
        // session, declared outside the loop, lives across one narrator's pairs.
        std::unique_ptr<Vocaform> fresh;
        if (!evaluation.followsSpeakerPitch)
            fresh = prepareFacade(package, evaluation, settings);
        else if (newNarrator)
        {
            session = prepareFacade(package, evaluation, settings);
            // Warm-up converts each consecutive recording of this narrator once and discards the
            // output, so the facade has already heard the speaker when the measured conversion
            // runs.
            if (settings.warmUp)
                for (std::size_t q = p; q < pairs.size() && pairs[q].narrator == pair.narrator; ++q)
                {
                    // Reuses the source already read for the current pair.
                    const Recording heard = q == p ? source : sourceRecordingOf(pairs[q]);
                    convertWithFacade(*session, engineInput(heard, evaluation));
                }
        }
        Vocaform& facade = evaluation.followsSpeakerPitch ? *session : *fresh;
        const Recording output = convertCounting(facade, source, evaluation, gathered);
        if (converted)
            converted(pair, output);

        SentenceEvaluation sentence;
        sentence.name = pair.name;
        if (settings.measureDistortion)
        {
            // Each measure call resamples and analyses both recordings again. The unconverted
            // source against the target gives the baseline that the conversion is compared with.
            sentence.convertedDb = meter.measure(output, target).distortionDb;
            sentence.unconvertedDb = meter.measure(source, target).distortionDb;
        }
        addFundamentalFrequencies(sentence, source, output, gathered);
        const auto t = estimateFundamentalFrequency(target.samples, target.sampleRate);
        sentence.targetF0Hz = voicedMedian(t);
        gathered.targetF0.insert(gathered.targetF0.end(), t.begin(), t.end());
        addSentence(evaluation, sentence, gathered);
    }
    finishEvaluation(evaluation, gathered);
    return evaluation;
}

ModelEvaluation evaluateModelUnpaired(Pupack& package, const std::vector<std::string>& sources,
                                      const std::vector<std::string>& targets, const EvaluationSettings& settings,
                                      const std::function<void(const RecordingPair&, const Recording&)>& converted)
{
    checkEvaluation(package, !sources.empty() && !targets.empty());
    ModelEvaluation evaluation = startEvaluation(package, settings);
    DistortionMeter meter;
    Gathered gathered;

    // Speech frames of every target, stacked into one matrix that measureNearest searches.
    FrameMatrix targetFrames;
    for (const std::string& path : targets)
    {
        const Recording target = readWavFile(path);
        if (settings.measureDistortion)
        {
            const FrameMatrix frames = meter.speechCepstra(target);
            // Set again for each target; all frames come from the same meter's analysis.
            targetFrames.columns = frames.columns;
            for (std::size_t r = 0; r < frames.rows; ++r)
                targetFrames.appendRow(frames.row(r));
        }
        const auto t = estimateFundamentalFrequency(target.samples, target.sampleRate);
        gathered.targetF0.insert(gathered.targetF0.end(), t.begin(), t.end());
    }
    // One median over all target frames, given to every sentence.
    const double targetF0 = voicedMedian(gathered.targetF0);

    std::vector<Recording> recordings;
    // All sources are read and rate-checked before any conversion, so a bad file stops the run
    // before any work is done.
    for (const std::string& path : sources)
    {
        recordings.push_back(readWavFile(path));
        checkRecordingRate(path, recordings.back().sampleRate, evaluation.sampleRate);
    }
    // One speaker talking: one engine for all of it when the pitch follows the speaker, after
    // hearing it once; otherwise a fresh engine per recording, as evaluateModel runs them.
    std::unique_ptr<Vocaform> facade;
    // A single facade hears every source during warm-up, since all of them are treated as one
    // speaker.
    if (evaluation.followsSpeakerPitch)
    {
        facade = prepareFacade(package, evaluation, settings);
        if (settings.warmUp)
            for (const Recording& heard : recordings)
                convertWithFacade(*facade, engineInput(heard, evaluation));
    }
    for (std::size_t i = 0; i < recordings.size(); ++i)
    {
        const Recording& source = recordings[i];
        if (!evaluation.followsSpeakerPitch)
            facade = prepareFacade(package, evaluation, settings);
        const Recording output = convertCounting(*facade, source, evaluation, gathered);
        // The file name serves as the sentence name for the callback and the report.
        const RecordingPair named(fs::path(sources[i]).filename().string(), sources[i], {});
        if (converted)
            converted(named, output);

        SentenceEvaluation sentence;
        sentence.name = named.name;
        if (settings.measureDistortion)
        {
            // Uses the nearest pooled target frame, since the sources and targets need not be the
            // same sentences.
            sentence.convertedDb = meter.measureNearest(output, targetFrames);
            sentence.unconvertedDb = meter.measureNearest(source, targetFrames);
        }
        addFundamentalFrequencies(sentence, source, output, gathered);
        sentence.targetF0Hz = targetF0;
        addSentence(evaluation, sentence, gathered);
    }
    finishEvaluation(evaluation, gathered);
    return evaluation;
}

} // namespace training
