#include "audio/AudioRecorderProcessor.h"

AudioRecorderProcessor::AudioRecorderProcessor(Channels recorded) : recordedChannels(recorded)
{
    backgroundThread.startThread();
}

AudioRecorderProcessor::~AudioRecorderProcessor()
{
    stopRecording();
    backgroundThread.stopThread(4000);
}

const juce::String AudioRecorderProcessor::getName() const
{
    return "AudioRecorder";
}

void AudioRecorderProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const juce::ScopedLock lock(writerLock);
    deviceRate = sampleRate;

    // Sized here so that the audio thread never allocates: one prepared block in, and the most
    // samples such a block can become at the recording rate out.
    const int maxBlock = juce::jmax(1, maximumExpectedSamplesPerBlock);
    resampler.prepare(sampleRate, recordRate, recordChannels, maxBlock);
    mixBuffer.setSize(recordChannels, maxBlock);
    resampleBuffer.setSize(recordChannels, juce::jmax(1, resampler.mostOutputsFor(maxBlock)));
}

void AudioRecorderProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Never wait on the message thread: while start or stop holds the lock to swap the writer, this
    // block is simply not recorded.
    const juce::ScopedTryLock lock(writerLock);
    if (!lock.isLocked() || activeWriter == nullptr || deviceRate <= 0.0)
        return;

    const int capacity = mixBuffer.getNumSamples();
    const int numSamples = buffer.getNumSamples();
    if (capacity == 0)
        return;

    if (newRecording)
    {
        // A new file starts a new stream: nothing of the previous recording's last block leaks in.
        resampler.reset();
        newRecording = false;
    }

    // A block longer than prepared is taken in pieces; the resampler carries the stream across.
    for (int start = 0; start < numSamples; start += capacity)
        recordRange(buffer, start, juce::jmin(capacity, numSamples - start), *activeWriter);
}

void AudioRecorderProcessor::recordRange(const juce::AudioBuffer<float>& buffer, int start, int numSamples,
                                         juce::AudioFormatWriter::ThreadedWriter& writer)
{
    const int recorded = recordedChannels == Channels::outputs ? getTotalNumOutputChannels() : getTotalNumInputChannels();
    const int numInputs = juce::jmin(recorded, buffer.getNumChannels());
    for (int c = 0; c < recordChannels; ++c)
        mixBuffer.clear(c, 0, numSamples);
    for (int c = 0; c < numInputs; ++c)
    {
        if (c < recordChannels)
            mixBuffer.copyFrom(c, 0, buffer, c, start, numSamples);
        else
            mixBuffer.addFrom(c % recordChannels, 0, buffer, c, start, numSamples);
    }

    resampler.push(mixBuffer.getArrayOfReadPointers(), numSamples);
    const int resampled = resampler.read(resampleBuffer.getArrayOfWritePointers(), resampleBuffer.getNumSamples());
    if (resampled <= 0)
        return;

    // A full FIFO (the disk cannot keep up) drops the whole block.
    writer.write(resampleBuffer.getArrayOfReadPointers(), resampled);
}

bool AudioRecorderProcessor::startRecording(const juce::File& file)
{
    stopRecording();

    if (deviceRate <= 0.0)
        return false;

    file.deleteFile();
    if (file.create().failed())
        return false;

    auto stream = std::make_unique<juce::FileOutputStream>(file, 32768);
    if (stream->failedToOpen())
        return false;
    // A file that could not be deleted is emptied instead, so that nothing old survives behind the
    // new header.
    stream->setPosition(0);
    if (stream->truncate().failed())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), recordRate, recordChannels, bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // now owned by the writer

    auto newWriter = std::make_unique<juce::AudioFormatWriter::ThreadedWriter>(writer.release(),
                                                                               backgroundThread, fifoSamples);
    threadedWriter = std::move(newWriter);

    const juce::ScopedLock lock(writerLock);
    activeWriter = threadedWriter.get();
    newRecording = true;
    recording = true;
    return true;
}

void AudioRecorderProcessor::stopRecording()
{
    {
        const juce::ScopedLock lock(writerLock);
        activeWriter = nullptr;
        recording = false;
    }
    // Deleting the threaded writer writes what is still queued, finishes the header and closes the
    // file; the audio thread no longer sees it.
    threadedWriter.reset();
}
