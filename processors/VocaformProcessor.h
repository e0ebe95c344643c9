#pragma once

#include "engine/Vocaform.h"
#include "processors/ModelRateAdapter.h"
#include "processors/ProcessorBase.h"

#include <atomic>
#include <cstdint>
#include <memory>

class Pupack;

namespace tessel
{

/** The chain stage that converts the speaker's voice into the selected character's voice (one
    channel in and out, after the noise gate).

    It owns one conversion engine facade (`Vocaform`) and feeds it the voice block by block in
    double precision at the model's rate: 16000 Hz for a model that offers exactly that rate,
    44100 Hz otherwise. A `ModelRateAdapter` resamples the device's blocks to that rate and back
    with fourth-order Lagrange interpolators at a constant speed, carrying the rounding from block to
    block, so that the engine runs at exactly its rate (441 samples per 480-sample block at 48000 Hz
    for a 44100-Hz model; 185 or 186 per 512-sample block at 44100 Hz for a 16000-Hz one). The
    facade delays the voice by its own latency (1700 samples at 44100 Hz with its gate on); the
    interpolators add only their short history. The facade's adaptive limiter runs at every model
    rate (it adds no delay): it keeps the converted voice from growing louder than the voice that
    came in.

    Parameters (index, ID): 0 "NoiseGateOnOff" (engine gate, default on), 1 "NoiseGateLevel"
    (engine gate trigger, 0 to 1, default 0), 2 "GVCoefficient" (0 to 1, default 1),
    3 "AdaptiveLimiterOnOff" (default on). They are copied into the facade at the start of every
    block and of every preparation, and only when they differ; the two switches take effect at the
    facade's next preparation, the level and the coefficient at once.

    The speaker's own voice never leaves this stage while it converts (the chain's bypass, which
    does not call `processBlock`, is the one way to hear it): from construction until the first
    `setModel`, while a model is swapped in, and while a model is set whose engine could not be
    built, every block comes out silent. A swap first lets the old engine fade out over one block
    (the message thread waits a few blocks at most for that), then builds the new engine; the new
    engine's voice fades in over 5 ms where it begins. Only `setModel(nullptr)` (no model at all)
    lets the voice pass unconverted, as the chain's bypass would.

    Threads: `processBlock` runs on the audio thread, everything else on the message thread. A
    recursive lock serialises every facade call and every use of the work buffers. A model swap
    holds it from the new package to the prepared engine; the audio thread never waits for it: a
    block that finds it taken comes out silent. The getters read copies kept in atomics and never
    take the lock. Buffers are sized in `prepareToPlay`; processing does not allocate. */
class VocaformProcessor : public ProcessorBase
{
public:
    VocaformProcessor();
    /** Destroys the facade (not the model package). */
    ~VocaformProcessor() override;

    /** The empty string. */
    const juce::String getName() const override;

    /** Copies the parameters into the facade; with a valid rate (Hz) and block size (samples)
        also stores both, resets the interpolators, sizes the work buffers and prepares the facade
        at the conversion rate. Zeros leave the processor as it was. */
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** Converts channel 0 in place. */
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    /** Converts a double-precision block through the float path. */
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;

    /** The chain's bypass: the voice passes as it came; a swap waiting for a fade-out need not. */
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** Hands a model package (not owned; may be null) to the facade, chooses the conversion rate
        and the limiter, and prepares the engine for the current device rate and block size.
        While blocks are running, first waits until the old engine has faded out (a few blocks at
        most). Message thread; the caller holds the audio service's graph lock. */
    void setModel(Pupack* model);

    /** The package last accepted by the facade, or null. Does not take the lock. */
    Pupack* getModel() const noexcept { return currentModel.load(); }

    /** The rate (Hz) the facade runs at: 16000 or 44100, 0 before the first model swap. Does not
        take the lock. */
    double getConversionRate() const noexcept { return conversionRate.load(); }

    /** Samples handed to the facade during the last converted block, counted as they were handed
        over (0 before the first one). */
    int getLastEngineBlockSamples() const noexcept { return lastEngineBlockSamples.load(); }

    /** The facade's delay of the voice in samples at the conversion rate, for the prepared
        engine (0 when it converts nothing). Does not take the lock. */
    std::int64_t getEngineLatencySamples() const noexcept { return engineLatency.load(); }

    /** The pitch ratio the voice is shifted by now (1 without a shift). For a model whose pitch
        follows the speaker it changes as the speaker is heard. Does not take the lock. */
    double getPitchShift() const noexcept;

    /** Whether the prepared model's pitch shift follows the speaker. Does not take the lock. */
    bool followsSpeakerPitch() const noexcept { return followsSpeaker.load(); }

    /** The speaker's typical F0 in Hz as the conversion has heard it so far, 0 before enough voiced
        speech (or with a model whose pitch does not follow the speaker). Does not take the lock. */
    double getSpeakerF0Hz() const noexcept;

    /** Whether blocks come out silent now because no engine is ready: before the first model,
        during a swap, or with a model whose engine could not be built. Does not take the lock. */
    bool isSilencedWithoutEngine() const noexcept
    {
        return awaitingModel.load() || swapping.load() || modelWithoutEngine.load();
    }

    /** Length of the fade-in of a new engine's voice, in seconds. */
    static constexpr double fadeInSeconds = 0.005;

    /** Parameter indices. */
    enum ParameterIndex
    {
        noiseGateOnOffIndex = 0,
        noiseGateLevelIndex = 1,
        gvCoefficientIndex = 2,
        adaptiveLimiterOnOffIndex = 3
    };

private:
    void synchroniseParameters();
    void resetResampling();
    void prepareFacade();
    void waitForFadeOut();
    void convert(juce::AudioBuffer<float>& buffer);
    void fadeIn(juce::AudioBuffer<float>& buffer) noexcept;

    std::unique_ptr<Vocaform> facade;
    juce::CriticalSection lock;
    // Written under the lock, read by the getters without it.
    std::atomic<Pupack*> currentModel{nullptr};
    std::atomic<double> conversionRate{0.0};
    std::atomic<std::int64_t> engineLatency{0};
    std::atomic<bool> followsSpeaker{false};
    double deviceRate = 0.0;
    int blockSize = 0;
    ModelRateAdapter adapter; // resampling between the device and the conversion rate

    std::atomic<int> lastEngineBlockSamples{0};

    // The voice never passes unconverted: see the class comment.
    std::atomic<bool> awaitingModel{true};      // until the first setModel has finished
    std::atomic<bool> swapping{false};          // set by setModel before it takes the lock
    std::atomic<bool> fadedOut{false};          // the audio thread's answer to `swapping`
    std::atomic<bool> modelWithoutEngine{false}; // a model is set, but its engine could not be built
    std::atomic<std::uint32_t> blocksSeen{0};   // blocks the audio thread has met, bypassed or not
    /** What the facade was last prepared for; equal settings and no block since make a second
        preparation needless. */
    struct PreparedFor
    {
        double deviceRate = 0.0;
        int blockSize = 0;
        double conversionRate = 0.0;
        Pupack* model = nullptr;
        bool gateOn = false;
        bool limiterOn = false;
        std::uint32_t blocksSeen = 0;
        bool operator==(const PreparedFor&) const = default;
    };
    PreparedFor preparedFor{-1.0};

    // Audio thread only.
    bool silencedLastBlock = true; // the last block came out silent: the next voice fades in
    bool fadeInWaiting = false;     // a fade-in starts at the first sound of the engine
    int fadeInPosition = 0;         // samples of the running fade-in done
    int fadeInLength = 0;           // samples of a fade-in at the device rate

    juce::AudioParameterBool* noiseGateOnOff;
    juce::AudioParameterFloat* noiseGateLevel;
    juce::AudioParameterFloat* gvCoefficient;
    juce::AudioParameterBool* adaptiveLimiterOnOff;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VocaformProcessor)
};

} // namespace tessel
