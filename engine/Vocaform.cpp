#include "engine/Vocaform.h"

#include "engine/AdaptiveLimiter.h"
#include "engine/Delay.h"
#include "engine/DiagnosticQueue.h"
#include "engine/EngineError.h"
#include "engine/FEAT_CLASS.h"
#include "engine/MemoryFile.h"
#include "engine/NoiseGate.h"
#include "engine/PitchShifter.h"
#include "engine/RTVC_CLASS.h"
#include "engine/SpeakerPitchTracker.h"
#include "package/Pupack.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace
{

/** The pipeline's settings for one engine rate (5 ms frame shift, one mel-cepstral iteration). */
struct EngineConfiguration
{
    double sampleRate;
    std::int64_t fftMin;
    std::int64_t order;
    std::int64_t lag;
    double frameMs;
    double alpha;
};

constexpr EngineConfiguration configurations[] = {
    {16000.0, 512, 24, 3, 25.0, 0.42},
    {44100.0, 1024, 60, 5, 20.0, 0.5},
    {48000.0, 1024, 65, 5, 20.0, 0.5},
};

constexpr double frameShiftMs = 5.0;

const EngineConfiguration* configurationFor(double rate)
{
    for (const EngineConfiguration& c : configurations)
        if (c.sampleRate == rate)
            return &c;
    return nullptr;
}

// The gate's settings, seconds.
constexpr double gateAttackSeconds = 0.001;
constexpr double gateHoldSeconds = 0.02;
constexpr double gateDecaySeconds = 0.05;

// The pitch shifter's detector: lag step in samples and the voice's pitch range in Hz.
constexpr int shifterLagStep = 2;
constexpr double shifterLowestFrequency = 60.0;
constexpr double shifterHighestFrequency = 400.0;

double clampedTrigger(double level)
{
    return std::clamp(level, 0.0, 1.0);
}

/** The largest change of a followed pitch ratio in one pause between words: two semitones. */
const double followingStep = std::pow(2.0, 2.0 / 12.0);
/** Followed ratios closer than this to the one in use (a sixth of a semitone, less than a listener
    hears) are not worth a change: the estimate wanders that much as the speaker goes on. */
constexpr double followingTolerance = 1.01;

} // namespace

class Vocaform_private
{
public:
    double sampleRate = 44100.0;
    double gvCoefficient = 1.0;
    bool noiseGateEnabled = true;
    double noiseGateTrigger = 0.005;
    bool limiterEnabled = true;
    Pupack* package = nullptr;
    bool ready = false;
    std::int32_t mSilence = 0;
    std::int64_t blockSize = 0;
    /** 4 × blockSize: the block being collected (and the last processed block), then the work
        area (gate output, dry signal). */
    std::vector<double> blockBuffer;
    std::int64_t fill = 0;
    std::unique_ptr<RTVC_CLASS> engine;
    std::unique_ptr<zo::NoiseGate> noiseGate;
    std::unique_ptr<zo::Delay> dryDelay;
    std::unique_ptr<adaptiveLimiter> limiter;
    std::unique_ptr<zo::PitchShifter> pitchShifter;
    /** The speaker's F0 while a package with "targetF0" runs. Kept from one prepare to the next:
        the same speaker goes on talking into the next model. */
    std::unique_ptr<zo::SpeakerPitchTracker> speakerPitch;
    /** The prepared package's "targetF0"; 0 when the pitch shift is fixed. */
    double targetF0 = 0.0;
    /** The prepared package's "pitch" and "narratorWarp" (0: the engine does not warp the
        speaker's envelope). */
    double referencePitch = 1.0;
    double narratorWarp = 0.0;
    /** Whether the followed ratio has changed in the current pause. */
    bool changedThisPause = false;
    // Read by other threads while this one processes.
    std::atomic<double> pitchInUse{1.0};
    std::atomic<double> speakerF0{0.0};
    std::atomic<double> warpInUse{0.0};

    ResultCode prepare();
    void process(double* x, std::int32_t n) noexcept;

private:
    ResultCode buildEngine(const EngineConfiguration& configuration);
    void releaseStages() noexcept;
    void processBlock() noexcept;
    void followSpeaker(const double* block, std::int32_t count) noexcept;
    double followedRatio() const noexcept;
};

void Vocaform_private::releaseStages() noexcept
{
    engine.reset();
    noiseGate.reset();
    dryDelay.reset();
    limiter.reset();
    pitchShifter.reset();
    fill = 0;
    targetF0 = 0.0;
    narratorWarp = 0.0;
    pitchInUse = 1.0;
    warpInUse = 0.0;
}

double Vocaform_private::followedRatio() const noexcept
{
    return std::clamp(targetF0 / speakerPitch->typicalF0Hz(), zo::PitchShifter::lowestRatio,
                      zo::PitchShifter::highestRatio);
}

ResultCode Vocaform_private::prepare()
{
    // Off the audio thread: the lines processing has posted come out before this model's.
    DiagnosticQueue::flush();
    ready = false;
    if (package == nullptr)
    {
        releaseStages();
        ready = true;
        return result::success;
    }

    const ResultCode loaded = package->load();
    if (loaded != result::success)
    {
        releaseStages();
        return loaded;
    }
    const EngineConfiguration* configuration = configurationFor(sampleRate);
    if (configuration == nullptr || !package->supportsSampleRate(sampleRate))
    {
        releaseStages();
        return result::invalidArgument;
    }

    ResultCode code = result::wrongState;
    try
    {
        code = buildEngine(*configuration);
    }
    catch (const EngineError&)
    {
        // The engine has written what it refused to the error stream.
        code = result::wrongState;
    }
    catch (const std::bad_alloc&)
    {
        std::fprintf(stderr, "Vocaform: out of memory while building the engine\n");
        code = result::wrongState;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "Vocaform: cannot build the engine: %s\n", e.what());
        code = result::wrongState;
    }
    if (code != result::success)
    {
        releaseStages();
        return code;
    }

    ready = true;
    mSilence = Vocaform::silentBlocksAfterPrepare;
    std::printf("mSilence = %d\n", mSilence);
    return result::success;
}

ResultCode Vocaform_private::buildEngine(const EngineConfiguration& configuration)
{
    engine.reset();

    std::vector<std::uint8_t> bytes;
    ResultCode code = package->readPackageMember("dyn.win", bytes);
    if (code == result::missingMember)
        return result::missingWindows;
    if (code != result::success)
        return code;
    const MemoryFile windows(bytes);

    const auto readRate = [&](const char* extension, MemoryFile& image)
    {
        const ResultCode read = package->readRateMember(extension, sampleRate, bytes);
        if (read == result::success)
            image = MemoryFile(bytes);
        return read;
    };
    MemoryFile classGmm, intraGmm, diffGmm, postFilter;
    for (auto [extension, image] : {std::pair<const char*, MemoryFile*>{".gmm", &classGmm},
                                    {".intragmm", &intraGmm},
                                    {".diffgmm", &diffGmm},
                                    {".gvpf", &postFilter}})
        if ((code = readRate(extension, *image)) != result::success)
            return code;

    const double volume = package->volume();
    const double pitch = package->pitch();

    auto newEngine =
        std::make_unique<RTVC_CLASS>(configuration.fftMin, configuration.order, configuration.lag,
                                     windows.name(), configuration.sampleRate, configuration.frameMs,
                                     frameShiftMs, configuration.alpha, FEAT_CLASS::oneIteration);
    newEngine->setGmm(classGmm.name());
    newEngine->setIntraGmm(intraGmm.name());
    newEngine->setDiffGmm(diffGmm.name());
    newEngine->setGvPostfilter(postFilter.name());
    // The engine's own clip stays out of the limiter's way; the facade clips at full scale after
    // the limiter (processBlock).
    newEngine->setClippingLimiter(true);
    newEngine->setGain(volume);
    newEngine->setGvCoefficient(gvCoefficient * 100.0);
    // A model of several narrators moved to their average envelope moves the speaker there too.
    newEngine->setSpeakerNormalisation(package->narratorMeanCepstrum(sampleRate));

    blockSize = std::llround(5.0 * sampleRate / 1000.0);
    if (newEngine->frameShift() != blockSize)
        raiseEngineError(EngineError::Kind::invalidArgument, 1,
                         "Vocaform: engine frame shift %lld differs from the block of %lld samples\n",
                         static_cast<long long>(newEngine->frameShift()), static_cast<long long>(blockSize));
    blockBuffer.assign(static_cast<std::size_t>(4 * blockSize), 0.0);
    fill = 0;

    noiseGate.reset();
    if (noiseGateEnabled)
        noiseGate = std::make_unique<zo::NoiseGate>(1, sampleRate, clampedTrigger(noiseGateTrigger),
                                                    gateAttackSeconds, gateHoldSeconds, gateDecaySeconds);

    dryDelay.reset();
    limiter.reset();
    if (limiterEnabled)
    {
        // The dry signal must line up with the engine's output, whose delay depends on the rate
        // (400, 1435 or 1560 samples): a dry signal later than the wet one holds the gain near 0
        // at every onset until the voice reaches it.
        dryDelay = std::make_unique<zo::Delay>(static_cast<std::int32_t>(newEngine->delaySamples()));
        limiter =
            std::make_unique<adaptiveLimiter>(static_cast<std::int32_t>(2.0 * sampleRate),
                                              Vocaform::limiterDelaySamples, Vocaform::limiterWindowSamples);
        dryDelay->clear();
        limiter->reset();
    }

    pitchShifter.reset();
    targetF0 = package->targetF0();
    if (targetF0 > 0.0)
    {
        // The shift follows the speaker: their F0 as heard so far (also by an engine before this
        // one), else the package's "pitch" until enough voiced speech has been heard.
        if (speakerPitch == nullptr || speakerPitch->sampleRate() != sampleRate)
        {
            auto tracker = std::make_unique<zo::SpeakerPitchTracker>(sampleRate);
            if (speakerPitch != nullptr)
                tracker->adoptHistory(*speakerPitch);
            speakerPitch = std::move(tracker);
        }
        const double start = speakerPitch->hasEstimate() ? followedRatio() : pitch;
        pitchShifter = std::make_unique<zo::PitchShifter>(
            zo::PitchShifter::Adjustable{}, static_cast<int>(blockSize), shifterLagStep, sampleRate, start,
            shifterLowestFrequency, shifterHighestFrequency);
        changedThisPause = false;
    }
    else if (static_cast<float>(pitch) != 1.0f)
        pitchShifter =
            std::make_unique<zo::PitchShifter>(static_cast<int>(blockSize), shifterLagStep, sampleRate, pitch,
                                               shifterLowestFrequency, shifterHighestFrequency);
    pitchInUse = pitchShifter ? pitchShifter->pitchRatio() : 1.0;
    speakerF0 = speakerPitch ? speakerPitch->typicalF0Hz() : 0.0;

    // The shifter moves the formants with the pitch; the narrators were moved back to where the
    // model's typical ratio puts them, and so is the speaker, from the ratio in use.
    referencePitch = pitch;
    narratorWarp = targetF0 > 0.0 ? package->narratorWarp() : 0.0;
    if (narratorWarp > 0.0)
    {
        newEngine->enableSpeakerWarp();
        newEngine->setSpeakerWarp(zo::EnvelopeWarp::warpForPitch(narratorWarp, referencePitch, pitchInUse));
    }
    warpInUse = newEngine->speakerWarp();

    engine = std::move(newEngine);
    return result::success;
}

void Vocaform_private::followSpeaker(const double* block, std::int32_t count) noexcept
{
    speakerPitch->process(block, count);
    speakerF0.store(speakerPitch->typicalF0Hz(), std::memory_order_relaxed);
    // One step per pause: the ratio never moves within a word, nor by more than a step between two.
    if (speakerPitch->lastFrameF0Hz() > 0.0)
        changedThisPause = false;
    if (changedThisPause || !speakerPitch->inPause() || !speakerPitch->hasEstimate())
        return;
    const double current = pitchShifter->pitchRatio();
    const double step = std::clamp(followedRatio() / current, 1.0 / followingStep, followingStep);
    if (step < followingTolerance && step > 1.0 / followingTolerance)
        return;
    pitchShifter->setPitchRatio(current * step);
    changedThisPause = true;
    pitchInUse.store(pitchShifter->pitchRatio(), std::memory_order_relaxed);
    if (narratorWarp > 0.0)
    {
        engine->setSpeakerWarp(
            zo::EnvelopeWarp::warpForPitch(narratorWarp, referencePitch, pitchShifter->pitchRatio()));
        warpInUse.store(engine->speakerWarp(), std::memory_order_relaxed);
    }
}

void Vocaform_private::process(double* x, std::int32_t n) noexcept
{
    double* const block = blockBuffer.data();
    double* const work = block + blockSize;
    while (n > 0)
    {
        const auto len = static_cast<std::int32_t>(std::min<std::int64_t>(n, blockSize - fill));
        if (noiseGate)
        {
            // The gate clamps (with a printed line) what lies outside 0..1; compare the clamped
            // value so an out-of-range parameter is applied once, not on every call.
            const double trigger = clampedTrigger(noiseGateTrigger);
            if (trigger != noiseGate->triggerLevel())
                noiseGate->setTriggerLevel(trigger);
            noiseGate->process(work, 1, x, 1, len);
        }
        else
        {
            std::copy(x, x + len, work);
        }
        std::copy(block + fill, block + fill + len, x);
        std::copy(work, work + len, block + fill);
        x += len;
        fill += len;
        if (fill == blockSize)
            processBlock();
        n -= len;
    }
}

void Vocaform_private::processBlock() noexcept
{
    double* const block = blockBuffer.data();
    double* const dry = block + blockSize;
    const auto count = static_cast<std::int32_t>(blockSize);

    if (pitchShifter)
    {
        if (targetF0 > 0.0)
            followSpeaker(block, count);
        pitchShifter->process(block, 1, block, 1, count);
    }
    if (limiter)
        dryDelay->process(dry, 1, block, 1, count);
    engine->pushSamples(block);
    for (std::int32_t i = 0; i < count; ++i)
        block[i] = engine->popSample();
    if (limiter)
        limiter->process(block, dry, block, count);
    // Full scale is the most a device takes: a loud model (a volume up to 5, a strong filter, or no
    // limiter at 16000 Hz) is clipped there, after the limiter has done what it can.
    for (std::int32_t i = 0; i < count; ++i)
        block[i] = std::clamp(block[i], -1.0, 1.0);
    if (mSilence > 0)
    {
        std::fill(block, block + count, 0.0);
        --mSilence;
    }
    fill = 0;
}

Vocaform::Vocaform() : impl(std::make_unique<Vocaform_private>())
{
    DiagnosticQueue::startPrinter(); // a change of the GV coefficient posts its line
}

Vocaform::~Vocaform()
{
    impl.reset();
    // The last lines of this facade's processing, while the caller's streams are still its own.
    DiagnosticQueue::flush();
}

ResultCode Vocaform::setSampleRate(double rate)
{
    if (configurationFor(rate) == nullptr)
        return result::invalidArgument;
    impl->sampleRate = rate;
    return result::success;
}

double Vocaform::sampleRate() const
{
    return impl->sampleRate;
}

ResultCode Vocaform::setPupack(Pupack* package)
{
    impl->package = package;
    impl->ready = false;
    return result::success;
}

ResultCode Vocaform::getParameter(std::int32_t id, double& value) const
{
    switch (id)
    {
        case ParamGvCoefficient:
            value = impl->gvCoefficient;
            return result::success;
        case ParamNoiseGateTrigger:
            value = impl->noiseGateTrigger;
            return result::success;
        default:
            return result::unknownParameter;
    }
}

ResultCode Vocaform::getParameter(std::int32_t id, bool& value) const
{
    switch (id)
    {
        case ParamNoiseGateEnabled:
            value = impl->noiseGateEnabled;
            return result::success;
        case ParamLimiterEnabled:
            value = impl->limiterEnabled;
            return result::success;
        default:
            return result::unknownParameter;
    }
}

ResultCode Vocaform::setParameter(std::int32_t id, double value)
{
    if (id != ParamGvCoefficient && id != ParamNoiseGateTrigger)
        return result::unknownParameter;
    // A NaN would pass any clamp and disable the gate or reach the engine as its coefficient.
    if (!std::isfinite(value))
        return result::invalidArgument;
    if (id == ParamNoiseGateTrigger)
    {
        impl->noiseGateTrigger = value;
        return result::success;
    }
    impl->gvCoefficient = std::clamp(value, 0.0, 1.0);
    // The application sets it from the audio thread: the line goes through the queue.
    if (impl->engine)
        impl->engine->changeGvCoefficient(impl->gvCoefficient * 100.0);
    return result::success;
}

ResultCode Vocaform::setParameter(std::int32_t id, bool value)
{
    switch (id)
    {
        case ParamNoiseGateEnabled:
            impl->noiseGateEnabled = value;
            return result::success;
        case ParamLimiterEnabled:
            impl->limiterEnabled = value;
            return result::success;
        default:
            return result::unknownParameter;
    }
}

ResultCode Vocaform::prepare()
{
    return impl->prepare();
}

ResultCode Vocaform::process(double* samples, std::int32_t count)
{
    if (!impl->ready || impl->package == nullptr || !impl->engine || count <= 0)
        return result::success;
    if (samples == nullptr)
        return result::invalidArgument;
    impl->process(samples, count);
    return result::success;
}

bool Vocaform::isReady() const
{
    return impl->ready;
}

bool Vocaform::hasNoiseGate() const
{
    return impl->ready && impl->noiseGate != nullptr;
}

bool Vocaform::hasPitchShifter() const
{
    return impl->ready && impl->pitchShifter != nullptr;
}

bool Vocaform::hasLimiter() const
{
    return impl->ready && impl->limiter != nullptr;
}

bool Vocaform::followsSpeakerPitch() const
{
    return impl->ready && impl->pitchShifter != nullptr && impl->targetF0 > 0.0;
}

double Vocaform::pitchRatioInUse() const noexcept
{
    return impl->pitchInUse.load(std::memory_order_relaxed);
}

double Vocaform::speakerF0Hz() const noexcept
{
    return impl->speakerF0.load(std::memory_order_relaxed);
}

double Vocaform::envelopeWarpInUse() const noexcept
{
    return impl->warpInUse.load(std::memory_order_relaxed);
}

std::int64_t Vocaform::blockSize() const
{
    return impl->ready && impl->engine ? impl->blockSize : 0;
}

std::int64_t Vocaform::latencySamples() const
{
    const auto parts = latencyParts();
    return parts.noiseGate + parts.block + parts.pitchShifter + parts.engine + parts.limiter;
}

Vocaform::LatencyParts Vocaform::latencyParts() const
{
    const Vocaform_private& p = *impl;
    LatencyParts parts;
    if (!p.ready || p.package == nullptr || !p.engine)
        return parts;
    parts.block = p.blockSize;
    parts.engine = p.engine->delaySamples();
    if (p.noiseGate)
        parts.noiseGate = p.noiseGate->attackSamples();
    if (p.limiter)
        parts.limiter = limiterDelaySamples;
    if (p.pitchShifter)
        parts.pitchShifter = p.pitchShifter->averageDelaySamples();
    return parts;
}

const char* Vocaform::version()
{
    return "2.1.0";
}
