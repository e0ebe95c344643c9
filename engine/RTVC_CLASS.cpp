/*
 * Converts a voice frame by frame with a fixed lag. pushSamples appends shiftl new samples to an
 * overlapping frame, and runFrame analyses its mel-cepstrum. It stores that cepstrum and the
 * frame's centre samples in a delay line lagFrames frames deep. It then maps the current frame's
 * features through three GMMs: classMap picks a class, and intraMap and diffMap map within it. The
 * delayed centre is synthesised with the resulting difference, scaled by the gain, optionally
 * clipped, and queued in a ring that popSample drains. Conversion runs only once all three GMMs
 * are set; until then the output is silence. Speaker normalisation and warping optionally adjust
 * features before the mapping and the filter after it.
 */
#include "engine/RTVC_CLASS.h"

#include "engine/DiagnosticQueue.h"
#include "engine/EngineError.h"
#include "engine/MemoryFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
// A memory file is copied as its header plus payload; anything else is taken as a path and copied
// with its terminator. Either way the copy must fit the fixed array that replaceGmm later passes
// to every GMM it builds.
std::array<char, RTVC_CLASS::windowsCopySize> copyWindowDescription(const char* windows)
{
    std::array<char, RTVC_CLASS::windowsCopySize> copy{};
    if (windows == nullptr)
        raiseEngineError(EngineError::Kind::invalidArgument, 1, "RTVC_CLASS: no delta window description\n");
    if (isMemoryFile(windows))
    {
        const std::int64_t length = memoryFileLength(windows);
        const auto capacity = static_cast<std::int64_t>(copy.size() - MemoryFile::headerSize);
        if (length < 0 || length > capacity)
            raiseEngineError(EngineError::Kind::corruptParameters, 1,
                             "delta window description of %lld bytes does not fit the %lld bytes the engine "
                             "keeps\n",
                             static_cast<long long>(length), static_cast<long long>(capacity));
        std::memcpy(copy.data(), windows, MemoryFile::headerSize + static_cast<std::size_t>(length));
    }
    else
    {
        const std::size_t length = std::strlen(windows);
        // Equal to the size would leave no room for the terminating zero, so the limit is one
        // character less.
        if (length >= copy.size())
            raiseEngineError(EngineError::Kind::invalidArgument, 1,
                             "delta window path of %zu characters is longer than %zu\n", length,
                             copy.size() - 1);
        std::memcpy(copy.data(), windows, length + 1);
    }
    return copy;
}

std::int64_t checkedLag(std::int64_t lag)
{
    // The read slot starts lag slots behind the write slot. Each frame writes before it reads, so
    // lag 0 reads back the frame just written, and lag 2 reads the frame from two calls earlier.
    if (lag < 0 || lag >= RTVC_CLASS::delayLineSlots)
        raiseEngineError(EngineError::Kind::invalidArgument, 1, "RTVC_CLASS: lag %lld outside 0..%d frames\n",
                         static_cast<long long>(lag), RTVC_CLASS::delayLineSlots - 1);
    return lag;
}

int checkedIterations(int iterations)
{
    if (iterations < FEAT_CLASS::noIteration || iterations > FEAT_CLASS::fullIteration)
        raiseEngineError(EngineError::Kind::invalidArgument, 1,
                         "RTVC_CLASS: iteration mode %d outside 0..2\n", iterations);
    return iterations;
}
} // namespace

// The function try block turns a bad_alloc from any member initialiser or buffer assignment into
// an outOfMemory engine error.
RTVC_CLASS::RTVC_CLASS(std::int64_t fftMin, std::int64_t order, std::int64_t lag, const char* windows,
                       double sampleRate, double frameMs, double shiftMs, double alpha, int iterations)
try : windowsCopy(copyWindowDescription(windows)), m(order), lagFrames(checkedLag(lag)),
    iterationMode(checkedIterations(iterations)),
    features(fftMin, order, sampleRate, frameMs, shiftMs, alpha), framel(features.frameLength),
    shiftl(features.frameShift)
{
    const auto cepstrumSize = static_cast<std::size_t>(m + 1);
    frame.assign(static_cast<std::size_t>(framel), 0.0);
    previousFrame.assign(static_cast<std::size_t>(framel), 0.0);
    centre.assign(static_cast<std::size_t>(shiftl), 0.0);
    melCepstrum.assign(cepstrumSize, 0.0);
    previousMelCepstrum.assign(cepstrumSize, 0.0);
    // The first m entries hold coefficients 1..m, and the second m hold half their change since
    // the previous frame; coefficient 0 is not used for the mapping.
    featureVector.assign(static_cast<std::size_t>(2 * m), 0.0);
    converted.assign(cepstrumSize, 0.0);
    difference.assign(cepstrumSize, 0.0);
    delayCepstra.assign(delayLineSlots * cepstrumSize, 0.0);
    delayWaves.assign(static_cast<std::size_t>(delayLineSlots * shiftl), 0.0);
    writeSlot = 0;
    // With delayLineSlots N and lag 2, readSlot starts at N - 2, which still holds zeros during
    // the first two frames.
    readSlot = static_cast<int>((delayLineSlots - lagFrames) % delayLineSlots);
    output.assign(static_cast<std::size_t>(shiftl), 0.0);
    // A power of two of at least 512 and at least four hops, so indices can be masked by
    // ringLength - 1: shiftl 160 needs 640, which rounds up to 1024.
    ringLength = 512;
    while (ringLength < 4 * shiftl)
        ringLength *= 2;
    outputRing.assign(static_cast<std::size_t>(ringLength), 0.0);
    std::fputs("Constractor has been done!\n", stderr);
}
catch (const std::bad_alloc&)
{
    raiseEngineError(EngineError::Kind::outOfMemory, -1, "can't malloc the conversion buffers\n");
}

RTVC_CLASS::~RTVC_CLASS()
{
    // Members go after this line; the GMMs and the analysis write their own lines then.
    std::fputs("RTVC_CLASS was destructed.\n", stderr);
}

void RTVC_CLASS::checkClassCounts(const GMMMAP* classes, const GMMMAP* intra, const GMMMAP* diff) const
{
    // The class chosen by the class GMM indexes the other two: they must have that class.
    if (classes == nullptr)
        return;
    // Without a class of positive weight every class scores alike (-1e38), and the choice falls
    // on classes nothing has checked.
    const std::vector<double>& logWeights = classes->prepared().logWeight;
    // A class whose log weight is not above -1e38 counts as weight 0 or below, so at least one
    // class must be choosable.
    if (std::none_of(logWeights.begin(), logWeights.end(), [](double w) { return w > -1.0e38; }))
        raiseEngineError(EngineError::Kind::corruptParameters, 1,
                         "the class GMM has no usable class: every weight is 0 or below\n");
    const GMMMAP* others[2] = {intra, diff};
    for (const GMMMAP* other : others)
    {
        if (other == nullptr)
            continue;
        // A mapping GMM may have extra classes but not fewer, since any class index the class GMM
        // returns is used with it.
        if (other->classes() < classes->classes())
            raiseEngineError(
                EngineError::Kind::corruptParameters, 1,
                "GMM class counts do not match: the class GMM has %ld classes, a mapping GMM %ld\n",
                static_cast<long>(classes->classes()), static_cast<long>(other->classes()));
        // Loading refuses unusable classes of positive weight; a mapping GMM's class of weight 0
        // is still used whenever the class GMM chooses that class.
        const PreparedGmm& chooser = classes->prepared();
        // Only classes the class GMM can choose are checked, so a bad class of weight 0 in the
        // chooser is left alone.
        for (std::int64_t k = 0; k < chooser.classes; ++k)
        {
            if (!(chooser.logWeight[static_cast<std::size_t>(k)] > -1.0e38))
                continue;
            if (const ClassProblem problem = classProblem(other->prepared(), k); problem.what != nullptr)
                raiseEngineError(EngineError::Kind::corruptParameters, 1,
                                 "GMM class %ld can be chosen, but a mapping GMM has %s in it\n",
                                 static_cast<long>(k), problem.text().c_str());
        }
    }
}

void RTVC_CLASS::replaceGmm(std::unique_ptr<GMMMAP>& slot, const char* name, const char* firstMessage)
{
    std::unique_ptr<GMMMAP> replacement;
    try
    {
        replacement = std::make_unique<GMMMAP>(m, lagFrames, name, windowsCopy.data());
    }
    catch (const std::bad_alloc&)
    {
        raiseEngineError(EngineError::Kind::outOfMemory, 1, "Cannot Allocate Memory\n");
    }
    // The check sees the replacement in its own slot and the current GMMs in the other two. If it
    // throws, the slot keeps its old GMM.
    const GMMMAP* classes = &slot == &classMap ? replacement.get() : classMap.get();
    const GMMMAP* intra = &slot == &intraMap ? replacement.get() : intraMap.get();
    const GMMMAP* diff = &slot == &diffMap ? replacement.get() : diffMap.get();
    checkClassCounts(classes, intra, diff);
    const bool first = slot == nullptr;
    slot = std::move(replacement);
    // The message is printed only when the slot was empty before, not on later replacements.
    if (first)
        std::fprintf(stderr, firstMessage, printableName(name));
}

void RTVC_CLASS::setGmm(const char* name)
{
    replaceGmm(classMap, name, "GMM parameter changed into %s\n");
}

void RTVC_CLASS::setIntraGmm(const char* name)
{
    replaceGmm(intraMap, name, "Intra GMM parameter changed into %s\n");
}

void RTVC_CLASS::setDiffGmm(const char* name)
{
    replaceGmm(diffMap, name, "DIFFGMM parameter changed into %s\n");
}

void RTVC_CLASS::setGvPostfilter(const char* name)
{
    MatrixPtr replacement;
    // A null or empty name clears the postfilter, so runFrame then passes the mapped difference
    // through unchanged.
    if (name != nullptr && name[0] != '\0')
    {
        const MatrixPtr read = readMatrixData(name, m, false);
        if (!read)
            raiseEngineError(EngineError::Kind::corruptParameters, 1, "Can't read GV postfilter file: %s\n",
                             printableName(name));
        // Row 0 holds the scales and row 1 the offsets, m values each, for coefficients 1..m.
        if (read->rows < 2)
            raiseEngineError(EngineError::Kind::corruptParameters, 1,
                             "GV postfilter %s holds %ld row of %ld values; it needs scales and offsets\n",
                             printableName(name), static_cast<long>(read->rows), static_cast<long>(m));
        for (std::int64_t r = 0; r < 2; ++r)
            for (std::int64_t i = 0; i < m; ++i)
            {
                const double value = read->re[r][i];
                if (!std::isfinite(value))
                    raiseEngineError(EngineError::Kind::corruptParameters, 1,
                                     "GV postfilter %s: value %ld is not a finite number\n",
                                     printableName(name), static_cast<long>(r * m + i));
                if (std::fabs(value) > maximumPostfilterMagnitude)
                    raiseEngineError(EngineError::Kind::corruptParameters, 1,
                                     "GV postfilter %s: value %ld is %g, beyond +-100\n", printableName(name),
                                     static_cast<long>(r * m + i), value);
            }
        // The matrix that was read is copied, so gvPostfilter does not share storage with it.
        replacement = copyMatrix(*read);
    }
    std::fprintf(stderr, "GV is change into %s\n", name == nullptr ? "" : printableName(name));
    gvPostfilter = std::move(replacement);
}

void RTVC_CLASS::setGvCoefficient(double percent)
{
    if (!std::isfinite(percent))
        raiseEngineError(EngineError::Kind::invalidArgument, 1, "GV coefficient %f is not a finite number\n",
                         percent);
    // Percent becomes a blend weight: 50 gives a gamma of 0.5, halfway between the mapped envelope
    // and the postfiltered one.
    gamma = percent / 100.0;
    std::printf("GV coefficient is set to %lf\n", gamma);
}

// Unlike setGvCoefficient, this never throws: it ignores a non-finite value and posts its line to
// DiagnosticQueue for later printing instead of printing here.
void RTVC_CLASS::changeGvCoefficient(double percent) noexcept
{
    if (!std::isfinite(percent))
        return;
    gamma = percent / 100.0;
    DiagnosticQueue::post(DiagnosticQueue::Stream::output, "GV coefficient is set to %lf\n", gamma);
}

void RTVC_CLASS::setClippingLimiter(bool on)
{
    clipping = on;
    std::fputs(on ? "Clipping limitter enables.\n" : "Clipping limitter disables.\n", stderr);
}

void RTVC_CLASS::setClippingLevel(double level)
{
    if (!std::isfinite(level) || level <= 0.0)
        raiseEngineError(EngineError::Kind::invalidArgument, 1, "clipping level %f is not a number above 0\n",
                         level);
    clipLevel = level;
}

void RTVC_CLASS::setGain(double g)
{
    if (std::isnan(g))
        raiseEngineError(EngineError::Kind::invalidArgument, 1, "output gain is not a number\n");
    // A negative gain would turn the voice over and, beyond -5, amplify it without bound.
    outputGain = std::clamp(g, 0.0, 5.0);
}

void RTVC_CLASS::setSpeakerNormalisation(const std::vector<double>& mean)
{
    // An empty mean turns normalisation off. runFrame then skips both the level measurement and
    // the envelope shift.
    if (mean.empty())
    {
        envelopeTracker.reset();
        narratorMean.clear();
        envelopeShift.clear();
        return;
    }
    if (static_cast<std::int64_t>(mean.size()) != m)
        raiseEngineError(EngineError::Kind::corruptParameters, 1,
                         "the narrators' mean envelope holds %zu coefficients; the engine's order is %lld\n",
                         mean.size(), static_cast<long long>(m));
    for (std::size_t i = 0; i < mean.size(); ++i)
        if (!std::isfinite(mean[i]) || std::fabs(mean[i]) > 100.0)
            raiseEngineError(EngineError::Kind::corruptParameters, 1,
                             "the narrators' mean envelope: coefficient %zu is %g, not a number within +-100\n",
                             i + 1, mean[i]);
    // The tracker gets the frame period in seconds: shiftl 80 at 16000 Hz is 0.005 s.
    envelopeTracker = std::make_unique<zo::SpeakerEnvelopeTracker>(
        static_cast<int>(m), static_cast<double>(shiftl) / features.sampleRate);
    narratorMean = mean;
    envelopeShift.assign(mean.size(), 0.0);
}

void RTVC_CLASS::enableSpeakerWarp()
{
    envelopeWarp = std::make_unique<zo::EnvelopeWarp>(static_cast<int>(m));
    warpedFeatures.assign(static_cast<std::size_t>(2 * m), 0.0);
    warpedMean.assign(static_cast<std::size_t>(m), 0.0);
    // One row of m shifts per delay slot, so each frame's warp correction waits in the delay line
    // alongside its cepstrum.
    frameShifts.assign(static_cast<std::size_t>(delayLineSlots * m), 0.0);
}

void RTVC_CLASS::setSpeakerWarp(double delta) noexcept
{
    // Does nothing while the warp is not enabled, and skips the call when delta is unchanged.
    if (envelopeWarp && delta != envelopeWarp->delta())
        envelopeWarp->setDelta(delta);
}

void RTVC_CLASS::pushSamples(const double* samples) noexcept
{
    const std::int64_t keep = framel - shiftl;
    // The last framel - shiftl samples of the previous frame start the new one. samples must hold
    // shiftl values.
    std::copy(previousFrame.begin() + shiftl, previousFrame.end(), frame.begin());
    // A sample that is not a number would stay in the filter memory for good: take it as 0.
    for (std::int64_t i = 0; i < shiftl; ++i)
        frame[keep + i] = std::isfinite(samples[i]) ? samples[i] : 0.0;
    // The frame is copied before runFrame hands it to the analysis, so the next call shifts the
    // samples as received.
    std::copy(frame.begin(), frame.end(), previousFrame.begin());
    runFrame();
}

void RTVC_CLASS::runFrame() noexcept
{
    const auto cepstrumSize = static_cast<std::size_t>(m + 1);
    // -200 dB stands for silence when the tracker is off or the frame's energy is zero; otherwise
    // this is the frame's mean power in dB.
    double levelDb = -200.0;
    if (envelopeTracker)
    {
        double energy = 0.0;
        for (const double s : frame)
            energy += s * s;
        if (energy > 0.0)
            levelDb = 10.0 * std::log10(energy / static_cast<double>(framel));
    }
    features.ditherSilentFrame(frame.data());
    // The centre hop of the frame: framel 400 and shiftl 80 give samples 160..239. These are what
    // the delay line keeps for synthesis.
    const std::int64_t centreStart = framel / 2 - shiftl / 2;
    std::copy(frame.begin() + centreStart, frame.begin() + centreStart + shiftl, centre.begin());

    // A singular Newton system leaves the unrefined analysis in melCepstrum; go on with it.
    features.analyzeSpectrum(frame.data());
    features.analyzeMelCepstrum(melCepstrum.data(), iterationMode);
    // A spectrum with an exact zero (a tone at the Nyquist frequency, say) has no logarithm:
    // keep the previous frame's envelope rather than let the result into the generators and
    // the filter, whose memories would never recover.
    if (!std::all_of(melCepstrum.begin(), melCepstrum.end(), [](double c) { return std::isfinite(c); }))
        std::copy(previousMelCepstrum.begin(), previousMelCepstrum.end(), melCepstrum.begin());

    std::copy(melCepstrum.begin(), melCepstrum.end(), delayCepstra.begin() + writeSlot * cepstrumSize);
    std::copy(centre.begin(), centre.end(), delayWaves.begin() + writeSlot * shiftl);
    // The slot is written and advanced before readSlot is used below, which is what makes lag 0 a
    // zero-frame delay.
    writeSlot = (writeSlot + 1) % delayLineSlots;

    for (std::int64_t i = 0; i < m; ++i)
    {
        featureVector[i] = melCepstrum[i + 1];
        // The delta uses previousMelCepstrum, which is updated only after this, when it still
        // holds the last frame.
        featureVector[m + i] = 0.5 * (melCepstrum[i + 1] - previousMelCepstrum[i + 1]);
    }
    if (envelopeWarp)
    {
        envelopeWarp->apply(featureVector.data(), warpedFeatures.data());
        envelopeWarp->apply(featureVector.data() + m, warpedFeatures.data() + m);
    }
    if (envelopeTracker)
    {
        // Before the mapping: the frame as if the speaker had the narrators' average envelope.
        envelopeTracker->hear(melCepstrum.data() + 1, levelDb);
        const double w = envelopeTracker->weight();
        const double* speakerMean = envelopeTracker->mean().data();
        if (envelopeWarp)
        {
            envelopeWarp->apply(speakerMean, warpedMean.data());
            speakerMean = warpedMean.data();
        }
        for (std::int64_t i = 0; i < m; ++i)
            envelopeShift[i] = w * (narratorMean[i] - speakerMean[i]);
        // Without a warp the shift moves the mapped features directly. With a warp it is folded
        // into the warped features below instead.
        if (!envelopeWarp)
            for (std::int64_t i = 0; i < m; ++i)
                featureVector[i] += envelopeShift[i];
    }
    if (envelopeWarp)
    {
        // The mapping sees the warped (and moved) frame; the filter of this frame, once it leaves
        // the delay line, adds back what that differs from the frame as heard.
        const int slot = (writeSlot + delayLineSlots - 1) % delayLineSlots;
        double* shift = frameShifts.data() + slot * m;
        for (std::int64_t i = 0; i < m; ++i)
        {
            const double seen = warpedFeatures[i] + (envelopeTracker ? envelopeShift[i] : 0.0);
            shift[i] = seen - featureVector[i];
            featureVector[i] = seen;
            featureVector[m + i] = warpedFeatures[m + i];
        }
    }
    // Updated here, after the delta and the shift, so the next frame's delta compares against this
    // frame.
    std::copy(melCepstrum.begin(), melCepstrum.end(), previousMelCepstrum.begin());

    // The class index from classMap selects the class used by both mapping GMMs, which
    // checkClassCounts made sure exist.
    const bool configured = classMap && intraMap && diffMap;
    if (configured)
    {
        const std::int64_t k = classMap->bestClass(featureVector.data());
        intraMap->map(k, featureVector.data(), converted.data());
        diffMap->map(k, featureVector.data(), difference.data());
    }

    std::copy(delayCepstra.begin() + readSlot * cepstrumSize,
              delayCepstra.begin() + (readSlot + 1) * cepstrumSize, melCepstrum.begin());
    std::copy(delayWaves.begin() + readSlot * shiftl, delayWaves.begin() + (readSlot + 1) * shiftl,
              centre.begin());
    // The mapping used the current frame, but synthesis uses the cepstrum and centre lagFrames
    // frames old.
    readSlot = (readSlot + 1) % delayLineSlots;

    std::int64_t produced = 0;
    if (configured)
    {
        if (gvPostfilter)
        {
            const double* scale = gvPostfilter->re[0];
            const double* offset = gvPostfilter->re[1];
            for (std::int64_t i = 1; i <= m; ++i)
            {
                const double z = converted[i] + difference[i];
                const double shaped = (1.0 - gamma) * z + gamma * (scale[i - 1] * z + offset[i - 1]);
                // converted + difference becomes the blended value. With gamma 0.5, scale 2,
                // offset 0 and z 1, shaped is 0.5 + 1 = 1.5.
                difference[i] = shaped - converted[i];
            }
        }
        // The filter works on the voice as it is: the difference includes the move to the
        // narrators' envelope.
        if (envelopeWarp)
        {
            // The slot just read, since readSlot has already advanced: the shift stored when that
            // delayed frame was analysed.
            const double* shift = frameShifts.data() + ((readSlot + delayLineSlots - 1) % delayLineSlots) * m;
            for (std::int64_t i = 1; i <= m; ++i)
                difference[i] += shift[i - 1];
        }
        else if (envelopeTracker)
            for (std::int64_t i = 1; i <= m; ++i)
                difference[i] += envelopeShift[i - 1];
        produced = features.synthesizeFrame(centre.data(), difference.data(), output.data());
    }
    else
    {
        // No model: silence, with the same timing as a converted voice.
        std::fill(output.begin(), output.end(), 0.0);
        // No samples for the very first frame, then one hop per frame.
        produced = framesRun > 0 ? shiftl : 0;
    }
    ++framesRun;

    if (outputGain != 1.0)
        for (double& sample : output)
            sample *= outputGain;
    // A model that asks the synthesis filter for more than its range (several tens of dB of
    // change) makes it diverge; its output then stops at the clipping level and, once it is no
    // longer a number, at silence: never a value that is not finite.
    if (clipping)
        for (double& sample : output)
            sample = std::isnan(sample) ? 0.0 : std::clamp(sample, -clipLevel, clipLevel);

    for (std::int64_t i = 0; i < produced; ++i)
    {
        // Masking works because ringLength is a power of two; writeCount and readCount only grow.
        outputRing[static_cast<std::size_t>(writeCount & (ringLength - 1))] = output[i];
        ++writeCount;
    }
    if (produced > 0)
        outputState = 0;
}

double RTVC_CLASS::popSample() noexcept
{
    if (outputState == -1)
        return 0.0;
    // Reads the next sample in write order from the ring.
    const double sample = outputRing[static_cast<std::size_t>(readCount & (ringLength - 1))];
    ++readCount;
    return sample;
}
