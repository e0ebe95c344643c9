#include "audio/VirtualMicrophone.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

namespace tessel
{

namespace
{
std::int64_t monotonicNanoseconds() noexcept
{
    // steady_clock is CLOCK_MONOTONIC here: a vDSO read, safe on the audio thread.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void initialisePipeWire()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

constexpr int channels = 2;
constexpr std::size_t frameBytes = channels * sizeof(float);
} // namespace

//======================================================================================================
/** One connection to PipeWire with the node's stream, on a thread loop of its own. Created and
    destroyed on the message thread; its callbacks run on the thread loop (state, errors) and on
    PipeWire's data thread (process). */
struct VirtualMicrophone::PipeWireSession
{
    explicit PipeWireSession(VirtualMicrophone& owner) : microphone(owner) {}

    ~PipeWireSession()
    {
        if (loop == nullptr)
            return;
        // The stream and the connection go under the loop's lock; then the loop thread ends, and
        // with the stream destroyed no process callback can run any more.
        pw_thread_loop_lock(loop);
        if (stream != nullptr)
        {
            spa_hook_remove(&streamListener);
            pw_stream_destroy(stream);
        }
        if (core != nullptr)
        {
            spa_hook_remove(&coreListener);
            pw_core_disconnect(core);
        }
        pw_thread_loop_unlock(loop);
        pw_thread_loop_stop(loop);
        if (context != nullptr)
            pw_context_destroy(context);
        pw_thread_loop_destroy(loop);
    }

    /** Connects and creates the node for `sampleRate`; false (with the reason) when PipeWire
        cannot be reached. */
    bool open(double sampleRate, int blockSize, juce::String& reason)
    {
        initialisePipeWire();
        rate = sampleRate;
        loop = pw_thread_loop_new("tavilo-microphone", nullptr);
        if (loop == nullptr)
        {
            reason = "no PipeWire thread loop";
            return false;
        }
        // The real-time client configuration gives the data thread real-time scheduling where the
        // system allows it.
        context = pw_context_new(pw_thread_loop_get_loop(loop),
                                 pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
        if (context == nullptr)
        {
            reason = "PipeWire's client libraries are not installed";
            return false;
        }
        if (pw_thread_loop_start(loop) < 0)
        {
            reason = "the PipeWire thread did not start";
            return false;
        }

        pw_thread_loop_lock(loop);
        core = pw_context_connect(context, nullptr, 0);
        if (core == nullptr)
        {
            pw_thread_loop_unlock(loop);
            reason = "no PipeWire server";
            return false;
        }
        coreEvents.version = PW_VERSION_CORE_EVENTS;
        coreEvents.error = &PipeWireSession::onCoreError;
        pw_core_add_listener(core, &coreListener, &coreEvents, this);

        auto* properties = pw_properties_new(
            PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_CLASS, "Audio/Source",
            PW_KEY_MEDIA_ROLE, "Communication", PW_KEY_NODE_NAME, nodeName, PW_KEY_NODE_DESCRIPTION,
            nodeDescription, PW_KEY_NODE_NICK, "Tavilo", PW_KEY_MEDIA_ICON_NAME, "tavilo", nullptr);
        setLatencyProperty(properties, blockSize);

        stream = pw_stream_new(core, nodeDescription, properties);
        if (stream == nullptr)
        {
            pw_thread_loop_unlock(loop);
            reason = "PipeWire refused the stream";
            return false;
        }
        streamEvents.version = PW_VERSION_STREAM_EVENTS;
        streamEvents.state_changed = &PipeWireSession::onStateChanged;
        streamEvents.process = &PipeWireSession::onProcess;
        pw_stream_add_listener(stream, &streamListener, &streamEvents, this);

        std::uint8_t podBuffer[1024];
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, podBuffer, sizeof(podBuffer));
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.channels = channels;
        info.rate = static_cast<std::uint32_t>(std::lround(sampleRate));
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
        const spa_pod* parameters[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};

        // Not connected to anything: it is a source that programs choose, as they choose a
        // microphone. Process runs on PipeWire's data thread, which never locks here.
        const int result = pw_stream_connect(
            stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS), parameters, 1);
        pw_thread_loop_unlock(loop);
        if (result < 0)
        {
            reason = juce::String("PipeWire refused the node: ") + juce::String(std::strerror(-result));
            return false;
        }
        return true;
    }

    /** Asks the graph for a quantum of about one device block. */
    void setLatency(int blockSize)
    {
        if (loop == nullptr || stream == nullptr || blockSize <= 0)
            return;
        pw_thread_loop_lock(loop);
        spa_dict_item item[1];
        const auto latency = latencyText(blockSize);
        item[0].key = PW_KEY_NODE_LATENCY;
        item[0].value = latency.c_str();
        spa_dict dictionary{};
        dictionary.n_items = 1;
        dictionary.items = item;
        pw_stream_update_properties(stream, &dictionary);
        pw_thread_loop_unlock(loop);
    }

    std::string latencyText(int blockSize) const
    {
        return std::to_string(blockSize) + "/" + std::to_string(std::lround(rate));
    }

    void setLatencyProperty(pw_properties* properties, int blockSize) const
    {
        if (blockSize > 0)
            pw_properties_set(properties, PW_KEY_NODE_LATENCY, latencyText(blockSize).c_str());
    }

    static void onCoreError(void* data, std::uint32_t id, int, int result, const char* message)
    {
        auto& self = *static_cast<PipeWireSession*>(data);
        if (id != PW_ID_CORE)
            return;
        // The server went away (-EPIPE) or refused the connection: the node is gone.
        self.microphone.buffer.setAccepting(false);
        self.microphone.setError(message != nullptr ? juce::String(message) : juce::String("error"));
        self.microphone.status = result == -EPIPE ? Status::unavailable : Status::failed;
    }

    static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* message)
    {
        auto& self = *static_cast<PipeWireSession*>(data);
        auto& microphone = self.microphone;
        switch (state)
        {
            case PW_STREAM_STATE_STREAMING:
                // A program records the node: from now on blocks are taken.
                microphone.status = Status::active;
                microphone.buffer.setAccepting(true);
                break;
            case PW_STREAM_STATE_PAUSED:
                // The node exists, idle.
                microphone.status = Status::active;
                microphone.buffer.setAccepting(false);
                break;
            case PW_STREAM_STATE_ERROR:
                microphone.buffer.setAccepting(false);
                microphone.setError(message != nullptr ? juce::String(message) : juce::String("error"));
                microphone.status = Status::failed;
                break;
            case PW_STREAM_STATE_UNCONNECTED:
                microphone.buffer.setAccepting(false);
                // Removed by someone else (the session manager, a patchbay): tried again later.
                if (microphone.status == Status::active)
                {
                    microphone.setError("the node was removed");
                    microphone.status = Status::failed;
                }
                break;
            case PW_STREAM_STATE_CONNECTING:
            default: break;
        }
    }

    static void onProcess(void* data)
    {
        auto& self = *static_cast<PipeWireSession*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(self.stream);
        if (buffer == nullptr)
            return;
        spa_data& target = buffer->buffer->datas[0];
        if (target.data == nullptr)
        {
            pw_stream_queue_buffer(self.stream, buffer);
            return;
        }
        auto frames = static_cast<int>(target.maxsize / frameBytes);
        if (buffer->requested > 0)
            frames = std::min(frames, static_cast<int>(buffer->requested));
        self.microphone.buffer.read(static_cast<float*>(target.data), frames, monotonicNanoseconds());
        target.chunk->offset = 0;
        target.chunk->stride = static_cast<std::int32_t>(frameBytes);
        target.chunk->size = static_cast<std::uint32_t>(frames * static_cast<int>(frameBytes));
        pw_stream_queue_buffer(self.stream, buffer);
    }

    VirtualMicrophone& microphone;
    double rate = 0.0;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook streamListener{};
    pw_core_events coreEvents{};
    pw_stream_events streamEvents{};
};

//======================================================================================================
VirtualMicrophone::VirtualMicrophone() = default;

VirtualMicrophone::~VirtualMicrophone()
{
    stopTimer();
    cancelPendingUpdate();
    disconnect();
}

void VirtualMicrophone::setEnabled(bool shouldBeEnabled)
{
    if (enabled == shouldBeEnabled)
        return;
    enabled = shouldBeEnabled;
    update();
}

void VirtualMicrophone::setFormat(double sampleRate, int blockSize)
{
    requestedRate = sampleRate;
    requestedBlock = blockSize;
    // Never here: the player prepares its stages under the lock its audio thread takes.
    triggerAsyncUpdate();
}

juce::String VirtualMicrophone::getError() const
{
    const juce::ScopedLock sl(errorLock);
    return error;
}

void VirtualMicrophone::setError(const juce::String& text)
{
    const juce::ScopedLock sl(errorLock);
    error = text;
}

void VirtualMicrophone::handleAsyncUpdate()
{
    update();
}

void VirtualMicrophone::timerCallback()
{
    // Connects again while PipeWire is missing, after it went away, or after it refused the node.
    const auto current = getStatus();
    if (enabled && (current == Status::unavailable || current == Status::failed) && requestedRate.load() > 0.0)
    {
        disconnect();
        connect();
    }
}

void VirtualMicrophone::update()
{
    if (!enabled)
    {
        stopTimer();
        disconnect();
        setError({});
        status = Status::off;
        return;
    }
    startTimer(3000);

    const double rate = requestedRate.load();
    if (rate <= 0.0)
    {
        // No device yet: the node appears with the device's rate.
        disconnect();
        status = Status::starting;
        return;
    }
    if (session != nullptr && nodeRate == rate)
    {
        session->setLatency(requestedBlock.load());
        return;
    }
    disconnect();
    connect();
}

void VirtualMicrophone::connect()
{
    nodeRate = requestedRate.load();
    buffer.setSampleRate(nodeRate);
    setError({});
    status = Status::starting;
    auto newSession = std::make_unique<PipeWireSession>(*this);
    juce::String reason;
    if (!newSession->open(nodeRate, requestedBlock.load(), reason))
    {
        newSession.reset();
        setError(reason);
        status = Status::unavailable;
        return;
    }
    session = std::move(newSession);
}

void VirtualMicrophone::disconnect()
{
    buffer.setAccepting(false);
    if (session != nullptr)
    {
        // What the node did, for the log: programs that recorded it heard this.
        const auto figures = buffer.getStatistics();
        if (figures.cycles > 0)
            juce::Logger::writeToLog(juce::String(nodeDescription) + ": " + juce::String(figures.cycles) +
                                     " cycles of " + juce::String(figures.quantumFrames) + " frames, " +
                                     juce::String(figures.underflows) + " underflows, " +
                                     juce::String(figures.overflows) + " overflows, extra delay " +
                                     juce::String(figures.meanDelayMicroseconds / 1000.0, 2) + " ms (" +
                                     juce::String(figures.minDelayMicroseconds / 1000.0, 2) + " to " +
                                     juce::String(figures.maxDelayMicroseconds / 1000.0, 2) + " ms)");
    }
    session.reset();
    nodeRate = 0.0;
}

void VirtualMicrophone::write(const float* left, const float* right, int numSamples) noexcept
{
    buffer.write(left, right, numSamples, monotonicNanoseconds());
}

} // namespace tessel
