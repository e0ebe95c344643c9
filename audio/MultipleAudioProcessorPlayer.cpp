/*
 * Runs the added processors in order on one device's callback, each working in place on the block
 * the previous one left. The callback copies inputs into the output channels (extra inputs into a
 * spare buffer) and splits blocks longer than the prepared size into pieces. Under the player's
 * lock it fades the mix and runs each non-suspended processor. Buffers are sized, and processors
 * prepared, when the device starts or a processor is added. An installed fader ramps the mix to
 * silence and calls its action there. Once set to fade in, it returns to full level and is retired
 * by the audio thread.
 */
#include "audio/MultipleAudioProcessorPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tessel
{

MultipleAudioProcessorPlayer::MultipleAudioProcessorPlayer() = default;

MultipleAudioProcessorPlayer::~MultipleAudioProcessorPlayer()
{
    // Taking the lock waits for any piece in progress, so the list and the faders are not cleared
    // under a running callback.
    const juce::ScopedLock sl(lock);
    processors.clear();
    fader.reset();
    retiredFader.reset();
}

void MultipleAudioProcessorPlayer::prepareProcessor(juce::AudioProcessor& processor)
{
    // Processors get the device's announced channel counts, rate and block size. Double precision
    // is used only when the processor supports it and the player is set to it.
    processor.setPlayConfigDetails(numInputChannels, numOutputChannels, sampleRate, blockSize);
    const bool useDouble = processor.supportsDoublePrecisionProcessing() && isDoublePrecision;
    processor.setProcessingPrecision(useDouble ? juce::AudioProcessor::doublePrecision
                                               : juce::AudioProcessor::singlePrecision);
    processor.prepareToPlay(sampleRate, blockSize);
}

void MultipleAudioProcessorPlayer::addProcessor(juce::AudioProcessor* processor)
{
    const juce::ScopedLock sl(lock);
    // Duplicates are ignored; a null entry is kept in the list but skipped by the callback. A
    // processor added while no device runs is prepared at the next device start.
    if (std::find(processors.begin(), processors.end(), processor) != processors.end())
        return;
    processors.push_back(processor);
    if (processor != nullptr && sampleRate > 0.0 && blockSize > 0)
        prepareProcessor(*processor);
}

void MultipleAudioProcessorPlayer::removeProcessor(juce::AudioProcessor* processor)
{
    const juce::ScopedLock sl(lock);
    // Removes every occurrence. The callback holds this lock through the whole processor loop, so
    // once this returns the audio thread is not calling the processor.
    processors.erase(std::remove(processors.begin(), processors.end(), processor), processors.end());
}

std::vector<juce::AudioProcessor*> MultipleAudioProcessorPlayer::getProcessors() const
{
    const juce::ScopedLock sl(lock);
    return processors;
}

void MultipleAudioProcessorPlayer::installFader(std::unique_ptr<RestartActionDelegate> newFader)
{
    std::unique_ptr<RestartActionDelegate> oldFader;
    std::unique_ptr<RestartActionDelegate> finishedFader;
    {
        const juce::ScopedLock sl(lock);
        // The new fader takes over the old one's level, target and rate, so a replacement mid-fade
        // continues from the level the audio is at. A null fader ends any fade at once: from the
        // next piece on, the mix passes at full level.
        if (newFader != nullptr && fader != nullptr)
        {
            newFader->currentGainDb = fader->currentGainDb;
            newFader->targetGainDb = fader->targetGainDb;
            newFader->sampleRate = fader->sampleRate;
        }
        if (newFader != nullptr)
            newFader->state = RestartActionDelegate::fadingOut;
        oldFader = std::move(fader);
        fader = std::move(newFader);
        finishedFader = std::move(retiredFader);
    }
    // Deleted outside the lock: the audio thread need not wait for it.
}

bool MultipleAudioProcessorPlayer::isFading() const
{
    const juce::ScopedLock sl(lock);
    // Stays true until a fade-in reaches 0 dB and the audio thread retires the fader.
    return fader != nullptr;
}

float MultipleAudioProcessorPlayer::getFadeLevelDb() const
{
    const juce::ScopedLock sl(lock);
    return fader != nullptr ? fader->currentGainDb : 0.0f;
}

double MultipleAudioProcessorPlayer::getSampleRate() const
{
    const juce::ScopedLock sl(lock);
    return sampleRate;
}

int MultipleAudioProcessorPlayer::getBlockSize() const
{
    const juce::ScopedLock sl(lock);
    return blockSize;
}

int MultipleAudioProcessorPlayer::getNumInputChannels() const
{
    const juce::ScopedLock sl(lock);
    return numInputChannels;
}

int MultipleAudioProcessorPlayer::getNumOutputChannels() const
{
    const juce::ScopedLock sl(lock);
    return numOutputChannels;
}

void MultipleAudioProcessorPlayer::setMidiOutput(juce::MidiOutput* output)
{
    const juce::ScopedLock sl(lock);
    midiOutput = output;
}

void MultipleAudioProcessorPlayer::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    const double newRate = device->getCurrentSampleRate();
    const int newBlockSize = device->getCurrentBufferSizeSamples();
    const int newInputs = device->getActiveInputChannels().countNumberOfSetBits();
    const int newOutputs = device->getActiveOutputChannels().countNumberOfSetBits();

    const juce::ScopedLock sl(lock);
    sampleRate = newRate;
    blockSize = newBlockSize;
    numInputChannels = newInputs;
    numOutputChannels = newOutputs;
    // The collector is reset with 44100 Hz when the device reports no rate.
    messageCollector.reset(newRate > 0.0 ? newRate : 44100.0);
    // Two pointers more than the wider side: 2 inputs and 2 outputs give 4. The spare buffer holds
    // the inputs beyond the outputs, with at least one channel (4 in, 2 out gives 2).
    channels.assign(static_cast<size_t>(std::max(newInputs, newOutputs) + 2), nullptr);

    // Everything the callback needs is sized here, so that it does not allocate.
    const int samples = std::max(1, newBlockSize);
    tempBuffer.setSize(std::max(1, newInputs - newOutputs), samples);
    conversionBuffer.setSize(static_cast<int>(channels.size()), samples);
    incomingMidi.ensureSize(4096);

    if (sampleRate > 0.0 && blockSize > 0)
        for (auto* processor : processors)
            if (processor != nullptr)
                prepareProcessor(*processor);
}

void MultipleAudioProcessorPlayer::audioDeviceStopped()
{
    const juce::ScopedLock sl(lock);
    // A zero rate and block size make the callback clear its outputs until the device starts
    // again, and keep addProcessor from preparing.
    sampleRate = 0.0;
    blockSize = 0;
    tempBuffer.setSize(1, 1);
}

void MultipleAudioProcessorPlayer::handleIncomingMidiMessage(juce::MidiInput*,
                                                             const juce::MidiMessage& message)
{
    messageCollector.addMessageToQueue(message);
}

void MultipleAudioProcessorPlayer::audioDeviceIOCallbackWithContext(const float* const* inputChannelData,
                                                                    int numInputs,
                                                                    float* const* outputChannelData,
                                                                    int numOutputs, int numSamples,
                                                                    const juce::AudioIODeviceCallbackContext&)
{
    callbackCount.fetch_add(1, std::memory_order_relaxed);
    // The callback's buffers and the processors are prepared for blocks of up to blockSize
    // samples: a longer block is taken in pieces of that size rather than growing anything here.
    const int piece = blockSize;
    if (piece <= 0)
    {
        for (int i = 0; i < numOutputs; ++i)
            juce::FloatVectorOperations::clear(outputChannelData[i], numSamples);
        return;
    }
    // With blockSize 256 and a 600-sample callback, the pieces are 256, 256 and 88 samples at
    // offsets 0, 256 and 512.
    for (int done = 0; done < numSamples; done += piece)
        processPiece(inputChannelData, numInputs, outputChannelData, numOutputs, done,
                     std::min(piece, numSamples - done));
}

void MultipleAudioProcessorPlayer::processPiece(const float* const* inputChannelData, int numInputs,
                                                float* const* outputChannelData, int numOutputs, int offset,
                                                int numSamples)
{
    incomingMidi.clear();
    if (sampleRate > 0.0)
        messageCollector.removeNextBlockOfMessages(incomingMidi, numSamples);

    // The working channels are those the device announced (plus spare room). A device that
    // delivers more than that gets its extra outputs cleared and its extra inputs ignored, instead
    // of buffers grown on the audio thread.
    const auto bytes = static_cast<size_t>(numSamples) * sizeof(float);
    const int capacity = static_cast<int>(channels.size());
    const int usedOutputs = std::min(numOutputs, capacity);
    // Inputs are also capped by the outputs plus the spare channels. A device announced as 4 in, 2
    // out that delivers 8 inputs works on 4 of them.
    const int usedInputs = std::min({numInputs, capacity, usedOutputs + tempBuffer.getNumChannels()});
    const int totalChannels = std::max(usedInputs, usedOutputs);
    for (int i = usedOutputs; i < numOutputs; ++i)
        std::memset(outputChannelData[i] + offset, 0, bytes);

    if (usedInputs > usedOutputs)
    {
        // Inputs without an output channel are worked on in the spare buffer; the device's input
        // data itself must not be written.
        for (int i = 0; i < usedOutputs; ++i)
        {
            channels[static_cast<size_t>(i)] = outputChannelData[i] + offset;
            std::memcpy(outputChannelData[i] + offset, inputChannelData[i] + offset, bytes);
        }
        for (int i = usedOutputs; i < usedInputs; ++i)
        {
            float* spare = tempBuffer.getWritePointer(i - usedOutputs);
            channels[static_cast<size_t>(i)] = spare;
            std::memcpy(spare, inputChannelData[i] + offset, bytes);
        }
    }
    else
    {
        for (int i = 0; i < usedInputs; ++i)
        {
            channels[static_cast<size_t>(i)] = outputChannelData[i] + offset;
            std::memcpy(outputChannelData[i] + offset, inputChannelData[i] + offset, bytes);
        }
        // Outputs without an input start from silence, not from whatever the device left in them.
        for (int i = usedInputs; i < usedOutputs; ++i)
        {
            channels[static_cast<size_t>(i)] = outputChannelData[i] + offset;
            std::memset(outputChannelData[i] + offset, 0, bytes);
        }
    }

    juce::AudioBuffer<float> buffer(channels.data(), totalChannels, numSamples);

    const juce::ScopedLock sl(lock);

    if (fader != nullptr)
        applyFade(buffer);

    bool anyProcessor = false;
    for (auto* processor : processors)
    {
        if (processor == nullptr)
            continue;
        anyProcessor = true;

        // The processor's callback lock is held while it runs; a suspended one leaves the block
        // unchanged.
        const juce::ScopedLock processorLock(processor->getCallbackLock());
        if (processor->isSuspended())
            continue;

        if (processor->isUsingDoublePrecision())
        {
            // The conversion buffer was sized for the most channels and samples a piece has, so
            // copying with avoidReallocating set does not allocate.
            conversionBuffer.makeCopyOf(buffer, true);
            processor->processBlock(conversionBuffer, incomingMidi);
            buffer.makeCopyOf(conversionBuffer, true);
        }
        else
        {
            processor->processBlock(buffer, incomingMidi);
        }

        if (midiOutput != nullptr)
            midiOutput->sendBlockOfMessagesNow(incomingMidi);
    }

    // With no processor, the inputs copied above would otherwise reach the outputs.
    if (!anyProcessor)
        for (int i = 0; i < numOutputs; ++i)
            juce::FloatVectorOperations::clear(outputChannelData[i] + offset, numSamples);
}

void MultipleAudioProcessorPlayer::applyFade(juce::AudioBuffer<float>& buffer)
{
    auto& f = *fader;
    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0 || sampleRate <= 0.0)
        return;

    f.sampleRate = sampleRate;
    // Negative dB per sample: a block moves the level by its length times this, e.g.
    // fadeDecibelsPerSecond / 100 dB for 480 samples at 48000 Hz.
    const auto stepDb = static_cast<float>(-fadeDecibelsPerSecond / sampleRate);
    const int state = f.state.load();

    // Fading out, the target drops one block's worth, floored at silenceDb; fading in, it rises,
    // capped at 0 dB. In any other state the target stays where the last block ended, so the level
    // holds.
    if (state == RestartActionDelegate::fadingOut)
        f.targetGainDb = std::max(f.currentGainDb + stepDb * static_cast<float>(numSamples), silenceDb);
    else if (state == RestartActionDelegate::fadingIn)
        f.targetGainDb = std::min(f.currentGainDb - stepDb * static_cast<float>(numSamples), 0.0f);

    // At or below silenceDb the gain is exactly 0; -20 dB gives 0.1.
    const auto toGain = [](float db) { return db > silenceDb ? std::pow(10.0f, db / 20.0f) : 0.0f; };
    const float g0 = toGain(f.currentGainDb);
    const float g1 = toGain(f.targetGainDb);

    // The gain, not the dB level, is ramped linearly and reaches g1 where the next block starts: 1
    // to 0.5 over 4 samples gives 1, 0.875, 0.75, 0.625.
    if (g0 != g1)
    {
        const float increment = (g1 - g0) / static_cast<float>(numSamples);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            float* data = buffer.getWritePointer(c);
            for (int k = 0; k < numSamples; ++k)
                data[k] *= g0 + static_cast<float>(k) * increment;
        }
    }
    else if (g0 == 0.0f)
    {
        // Held at silence after the fade-out until the fader is set to fade in.
        buffer.clear();
    }
    else if (g0 != 1.0f)
    {
        buffer.applyGain(g0);
    }

    f.currentGainDb = f.targetGainDb;

    // f still refers to the fader, now owned by retiredFader, and returning skips the fade-out
    // check.
    if (state == RestartActionDelegate::fadingIn && f.currentGainDb >= 0.0f)
    {
        f.state = RestartActionDelegate::finished;
        // Not deleted here: the message thread frees it at the next installation or with the
        // player.
        retiredFader = std::move(fader);
        return;
    }

    if (state == RestartActionDelegate::fadingOut && f.currentGainDb <= silenceDb)
    {
        f.state = RestartActionDelegate::fadedOut;
        // beginAction runs on the audio thread while the player's lock is held, so whatever it
        // does delays this piece and every caller waiting on the lock.
        f.beginAction();
    }
}

} // namespace tessel
