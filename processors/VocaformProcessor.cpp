#include "processors/VocaformProcessor.h"

#include "package/Pupack.h"

#include <algorithm>

namespace tessel
{

namespace
{
constexpr double modelRateLow = 16000.0;
constexpr double modelRateHigh = 44100.0;
} // namespace

VocaformProcessor::VocaformProcessor()
    : facade(std::make_unique<Vocaform>()),
      noiseGateOnOff(new juce::AudioParameterBool("NoiseGateOnOff", "Noise Gate Enable", true)),
      noiseGateLevel(new juce::AudioParameterFloat("NoiseGateLevel", "Noise Gate Level", 0.0f, 1.0f, 0.0f)),
      gvCoefficient(new juce::AudioParameterFloat("GVCoefficient", "GV coefficient", 0.0f, 1.0f, 1.0f)),
      adaptiveLimiterOnOff(
          new juce::AudioParameterBool("AdaptiveLimiterOnOff", "Adaptive Limiter Enable", true))
{
    addParameter(noiseGateOnOff);
    addParameter(noiseGateLevel);
    addParameter(gvCoefficient);
    addParameter(adaptiveLimiterOnOff);
}

VocaformProcessor::~VocaformProcessor()
{
    const juce::ScopedLock sl(lock);
    facade.reset();
}

const juce::String VocaformProcessor::getName() const
{
    return {};
}

void VocaformProcessor::synchroniseParameters()
{
    // Only values that differ are written: a write of the coefficient reaches the engine at once.
    bool gateOn = true;
    if (facade->getParameter(Vocaform::ParamNoiseGateEnabled, gateOn) == 0 && gateOn != isOn(*noiseGateOnOff))
        facade->setParameter(Vocaform::ParamNoiseGateEnabled, isOn(*noiseGateOnOff));

    double trigger = 0.0;
    const double level = noiseGateLevel->get();
    if (facade->getParameter(Vocaform::ParamNoiseGateTrigger, trigger) == 0 && trigger != level)
        facade->setParameter(Vocaform::ParamNoiseGateTrigger, level);

    double coefficient = 0.0;
    const double wanted = gvCoefficient->get();
    if (facade->getParameter(Vocaform::ParamGvCoefficient, coefficient) == 0 && coefficient != wanted)
        facade->setParameter(Vocaform::ParamGvCoefficient, wanted);

    bool limiterOn = true;
    if (facade->getParameter(Vocaform::ParamLimiterEnabled, limiterOn) == 0 &&
        limiterOn != isOn(*adaptiveLimiterOnOff))
        facade->setParameter(Vocaform::ParamLimiterEnabled, isOn(*adaptiveLimiterOnOff));
}

void VocaformProcessor::resetResampling()
{
    // Sized for the largest block at the conversion rate (the high rate before the first model),
    // so that no block allocates.
    const double rate = conversionRate.load();
    adapter.prepare(deviceRate, rate > 0.0 ? rate : modelRateHigh, blockSize);
}

void VocaformProcessor::prepareFacade()
{
    facade->prepare();
    engineLatency = facade->latencySamples();
    followsSpeaker = facade->followsSpeakerPitch();
    // A model whose engine could not be built must not let the voice through unconverted.
    modelWithoutEngine = currentModel.load() != nullptr && !facade->isReady();
}

double VocaformProcessor::getPitchShift() const noexcept
{
    // The facade publishes both in atomics for other threads; the facade itself lives as long as
    // this processor.
    return facade->pitchRatioInUse();
}

double VocaformProcessor::getSpeakerF0Hz() const noexcept
{
    return facade->speakerF0Hz();
}

void VocaformProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const juce::ScopedLock sl(lock);
    synchroniseParameters();
    if (sampleRate == 0.0 || maximumExpectedSamplesPerBlock == 0)
        return;

    // A chain rebuilt around a model hands the model to the new processor before the chain goes
    // live, which prepares it; the graph then prepares the new node once more. An engine prepared
    // for exactly this and not run since is as good as a new one, and building it again would only
    // keep the old chain playing longer.
    const PreparedFor wanted{sampleRate, maximumExpectedSamplesPerBlock, conversionRate.load(),
                             currentModel.load(), isOn(*noiseGateOnOff), isOn(*adaptiveLimiterOnOff),
                             blocksSeen.load()};
    if (facade->isReady() && wanted == preparedFor)
        return;

    deviceRate = sampleRate;
    blockSize = maximumExpectedSamplesPerBlock;
    fadeInLength = std::max(1, static_cast<int>(fadeInSeconds * sampleRate));
    resetResampling();
    if (conversionRate > 0.0)
        facade->setSampleRate(conversionRate);
    prepareFacade();
    preparedFor = wanted;
}

void VocaformProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    blocksSeen.fetch_add(1, std::memory_order_relaxed);
    if (buffer.getNumChannels() < 1)
        return;

    if (swapping.load())
    {
        // A swap waits for this answer before it takes the lock: the old engine's last block fades
        // out, and every block after it is silent until the new engine is ready.
        if (!fadedOut.load() && !silencedLastBlock)
        {
            convert(buffer);
            buffer.applyGainRamp(0, 0, buffer.getNumSamples(), 1.0f, 0.0f);
        }
        else
            buffer.clear(0, 0, buffer.getNumSamples());
        fadedOut = true;
        silencedLastBlock = true;
        return;
    }

    if (awaitingModel.load() || modelWithoutEngine.load())
    {
        buffer.clear(0, 0, buffer.getNumSamples());
        silencedLastBlock = true;
        return;
    }

    convert(buffer);
}

void VocaformProcessor::convert(juce::AudioBuffer<float>& buffer)
{
    // A model swap holds the lock while it builds the engine: this block comes out silent instead
    // of holding up the device (or letting the voice through).
    const juce::ScopedTryLock sl(lock);
    if (!sl.isLocked() || deviceRate <= 0.0 || conversionRate <= 0.0 || blockSize <= 0)
    {
        buffer.clear(0, 0, buffer.getNumSamples());
        silencedLastBlock = true;
        return;
    }

    synchroniseParameters();

    // Counted as handed over, not computed: the figure shows what the facade really received.
    int handed = 0;
    adapter.process(buffer.getWritePointer(0), buffer.getNumSamples(),
                    [this, &handed](double* samples, int count)
                    {
                        facade->process(samples, count);
                        handed += count;
                    });
    lastEngineBlockSamples = handed;

    if (silencedLastBlock)
    {
        fadeInWaiting = true;
        fadeInPosition = 0;
        silencedLastBlock = false;
    }
    fadeIn(buffer);
}

void VocaformProcessor::fadeIn(juce::AudioBuffer<float>& buffer) noexcept
{
    // After silence the engine's voice begins wherever the speaker was: it fades in from its first
    // sound instead of starting at full level.
    if (!fadeInWaiting && fadeInPosition >= fadeInLength)
        return;
    float* samples = buffer.getWritePointer(0);
    const int n = buffer.getNumSamples();
    int i = 0;
    if (fadeInWaiting)
    {
        while (i < n && samples[i] == 0.0f)
            ++i;
        if (i == n)
            return;
        fadeInWaiting = false;
        fadeInPosition = 0;
    }
    for (; i < n && fadeInPosition < fadeInLength; ++i, ++fadeInPosition)
        samples[i] *= static_cast<float>(fadeInPosition) / static_cast<float>(fadeInLength);
}

void VocaformProcessor::processBlockBypassed(juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    blocksSeen.fetch_add(1, std::memory_order_relaxed);
    // The voice passes as it came (the chain's bypass). Nothing of the engine is heard, so a swap
    // need not wait for a fade-out, and a later return to conversion fades its voice in.
    if (swapping.load())
        fadedOut = true;
    silencedLastBlock = true;
}

void VocaformProcessor::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    // Not used by the chain (it runs in single precision); kept for completeness, at the cost of
    // a conversion buffer of the block's size.
    juce::AudioBuffer<float> single;
    single.makeCopyOf(buffer);
    processBlock(single, midi);
    buffer.makeCopyOf(single);
}

void VocaformProcessor::waitForFadeOut()
{
    // Blocks running: the audio thread answers within a block. No blocks (the device is stopped,
    // the processor is not in the running chain yet): nobody answers, and nothing is heard
    // anyway. Waiting on the message thread is bounded; the audio thread never waits.
    if (deviceRate <= 0.0 || blockSize <= 0)
        return;
    const double blockMs = 1000.0 * blockSize / deviceRate;
    const auto seenAtStart = blocksSeen.load();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (!fadedOut.load())
    {
        const double waited = juce::Time::getMillisecondCounterHiRes() - start;
        const bool blocksRunning = blocksSeen.load() != seenAtStart;
        if ((!blocksRunning && waited > 3.0 * blockMs + 10.0) || waited > 250.0)
            return;
        juce::Thread::sleep(1);
    }
}

void VocaformProcessor::setModel(Pupack* model)
{
    preparedFor = {};
    fadedOut = false;
    swapping = true;
    waitForFadeOut();

    {
        // Held from the new package to the prepared engine: the audio thread sees the old engine
        // or the new one, never one half-built.
        const juce::ScopedLock sl(lock);

        if (facade->setPupack(model) == 0)
            currentModel = model;

        bool lowRate = false;
        if (model != nullptr)
            for (const double rate : model->sampleRates())
                lowRate = lowRate || rate == modelRateLow;
        conversionRate = lowRate ? modelRateLow : modelRateHigh;

        // The limiter keeps the converted voice from growing louder than the voice that came in:
        // a voice unlike the model's narrators can make the synthesis filter boost its lowest
        // frequencies by 50 dB and more, and without the limiter that reaches the audience as
        // thumps at full scale. It adds no delay, so it runs at every model rate.
        const bool limiterOn = true;
        facade->setParameter(Vocaform::ParamLimiterEnabled, limiterOn);
        static_cast<juce::AudioProcessorParameter*>(adaptiveLimiterOnOff)->setValue(limiterOn ? 1.0f : 0.0f);

        if (getSampleRate() > 0.0 && getBlockSize() > 0)
        {
            // prepareToPlay sets the rate and prepares the engine: preparing it here as well would
            // only build the same engine twice.
            prepareToPlay(getSampleRate(), getBlockSize());
        }
        else
        {
            facade->setSampleRate(conversionRate);
            prepareFacade();
        }
    }

    awaitingModel = false;
    swapping = false;
}

} // namespace tessel
