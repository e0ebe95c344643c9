#pragma once

#include "audio/VirtualMicrophoneBuffer.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace tessel
{

/** "Tavilo Microphone": an audio source of the PipeWire sound server that carries Tavilo's output
    mix, so that other programs (calls, games, streaming) can pick Tavilo as their microphone.

    The source is a PipeWire stream node (node name "tavilo_microphone", media class Audio/Source,
    stereo 32-bit float at the device's rate) on a PipeWire thread loop of its own. The device
    callback hands each block to `write()`, which copies it into a `VirtualMicrophoneBuffer` and
    never waits or allocates; PipeWire's data thread takes one quantum per cycle out of it, plays
    silence on underflow and drops on overflow (both counted), and keeps the extra delay constant at
    no more than one quantum plus one device block. PipeWire is asked for a quantum of one device
    block. While the node is idle (no program records it) nothing is written, and the buffer starts
    afresh when a program starts recording.

    Switching it on connects to PipeWire and creates the node; switching it off, or destroying the
    object, removes the node. Without a PipeWire server it reports `Status::unavailable` and tries
    again every few seconds while it is switched on, so that the node appears when PipeWire starts
    and comes back when PipeWire restarts. Everything but `write()`, `setFormat()` and the figures
    runs on the message thread. */
class VirtualMicrophone : private juce::Timer, private juce::AsyncUpdater
{
public:
    /** The node's name, which programs that record it use ("parecord -d tavilo_microphone"). */
    static constexpr const char* nodeName = "tavilo_microphone";
    /** The name programs show in their lists of microphones. */
    static constexpr const char* nodeDescription = "Tavilo Microphone";

    enum class Status
    {
        off,         ///< switched off: no node
        unavailable, ///< switched on, but no PipeWire server could be reached
        starting,    ///< switched on; the node is being created, or waits for a device
        active,      ///< the node exists
        failed       ///< PipeWire refused or removed the node (see `getError()`)
    };

    using Statistics = VirtualMicrophoneBuffer::Statistics;

    VirtualMicrophone();
    /** Removes the node. */
    ~VirtualMicrophone() override;

    /** Switches the source on (connects and creates the node, once the device's format is known)
        or off (removes the node). Message thread. */
    void setEnabled(bool shouldBeEnabled);
    bool isEnabled() const noexcept { return enabled; }

    /** The device's rate (Hz) and block size (samples). A new rate creates the node again at that
        rate; a new block size only asks PipeWire for a matching quantum. Any thread: the node is
        created or changed on the message loop. */
    void setFormat(double sampleRate, int blockSize);

    Status getStatus() const noexcept { return status.load(); }
    /** Whether the node exists in PipeWire's graph. */
    bool isActive() const noexcept { return getStatus() == Status::active; }
    /** Whether a program records the node now. */
    bool isStreaming() const noexcept { return buffer.isAccepting(); }
    /** Why there is no node (empty when there is one or it is switched off). */
    juce::String getError() const;

    /** Hands one device block of the output mix to the source: `numSamples` samples of the left
        and right channel (null for silence). Audio thread; never blocks, never allocates. */
    void write(const float* left, const float* right, int numSamples) noexcept;

    Statistics getStatistics() const noexcept { return buffer.getStatistics(); }
    void resetStatistics() noexcept { buffer.resetStatistics(); }

private:
    struct PipeWireSession;

    void timerCallback() override;
    void handleAsyncUpdate() override;
    /** Creates, changes or removes the node for the switch and the format asked for. */
    void update();
    void connect();
    void disconnect();
    void setError(const juce::String& text);

    bool enabled = false;
    std::unique_ptr<PipeWireSession> session;
    std::atomic<Status> status{Status::off};
    juce::String error;
    juce::CriticalSection errorLock;

    // The format asked for (any thread) and the rate of the node (message thread).
    std::atomic<double> requestedRate{0.0};
    std::atomic<int> requestedBlock{0};
    double nodeRate = 0.0;

    VirtualMicrophoneBuffer buffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VirtualMicrophone)
};

} // namespace tessel
