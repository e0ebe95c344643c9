#include "engine/DiagnosticQueue.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
constexpr std::uint64_t slotCount = 256;
constexpr std::size_t lineBytes = 160;

/** One line. For the position p = lap × slotCount + index, `stamp` says whose turn the slot is:
    2 lap, free for the writer of position p; 2 lap + 1, written by it and waiting for the reader.
    The reader hands the slot on to the writer of the next lap with 2 lap + 2. */
struct Slot
{
    std::atomic<std::uint64_t> stamp{0};
    DiagnosticQueue::Stream stream = DiagnosticQueue::Stream::output;
    char text[lineBytes] = {};
};

/** A bounded queue of many writers and one reader at a time (after D. Vyukov's bounded queue). */
struct Ring
{
    Slot slots[slotCount];
    std::atomic<std::uint64_t> head{0}; // next position to write
    std::atomic<std::uint64_t> dropped{0};
    std::uint64_t tail = 0;            // next position to read; under readerMutex
    std::uint64_t droppedReported = 0; // under readerMutex
};

// Constant-initialised, so that posting works before and after every dynamic initialisation.
constinit Ring ring;
constinit std::mutex readerMutex;

/** The background printer: wakes every 100 ms and flushes the ring. It runs at a low priority; a
    line waits at most one period, and the audio thread never hears of it. */
class Printer
{
public:
    void start() noexcept
    {
        const std::lock_guard lock(mutex);
        if (started)
            return;
        started = true;
        try
        {
            thread = std::thread([this] { run(); });
        }
        catch (const std::system_error&)
        {
            // No thread: the lines still come out at every flush and at exit.
        }
    }

    void stop() noexcept
    {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
            started = true; // no start after the stop
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
        DiagnosticQueue::flush();
    }

private:
    void run()
    {
        // Nice 10: below the application's threads, and far below the audio thread.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
        std::unique_lock lock(mutex);
        while (!stopping)
        {
            wake.wait_for(lock, std::chrono::milliseconds(100));
            lock.unlock();
            DiagnosticQueue::flush();
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool started = false;
    bool stopping = false;
    std::thread thread;
};

/** Never destroyed (a late `startPrinter` finds it stopped, not gone); stopped at exit. */
Printer& printer()
{
    static Printer* const instance = []
    {
        auto* p = new Printer;
        std::atexit([] { printer().stop(); });
        return p;
    }();
    return *instance;
}

/** Prints what is left when the program ends normally, also when no printer was started, before
    the streams are closed. */
struct FlushAtExit
{
    ~FlushAtExit() { DiagnosticQueue::flush(); }
} flushAtExit;

} // namespace

void DiagnosticQueue::post(Stream stream, const char* format, ...) noexcept
{
    std::uint64_t position = ring.head.load(std::memory_order_relaxed);
    Slot* slot = nullptr;
    std::uint64_t lap = 0;
    for (;;)
    {
        slot = &ring.slots[position % slotCount];
        lap = position / slotCount;
        const std::uint64_t stamp = slot->stamp.load(std::memory_order_acquire);
        if (stamp == 2 * lap)
        {
            if (ring.head.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (stamp < 2 * lap)
        {
            // The line of the previous lap has not been read yet: the ring is full.
            ring.dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        else
        {
            position = ring.head.load(std::memory_order_relaxed);
        }
    }
    slot->stream = stream;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(slot->text, lineBytes, format, arguments);
    va_end(arguments);
    slot->stamp.store(2 * lap + 1, std::memory_order_release);
}

void DiagnosticQueue::flush() noexcept
{
    const std::lock_guard lock(readerMutex);
    bool output = false;
    bool error = false;
    for (;;)
    {
        Slot& slot = ring.slots[ring.tail % slotCount];
        const std::uint64_t lap = ring.tail / slotCount;
        // A slot claimed but not yet written stops the reading here, so the order is kept.
        if (slot.stamp.load(std::memory_order_acquire) != 2 * lap + 1)
            break;
        const bool toError = slot.stream == Stream::error;
        std::fputs(slot.text, toError ? stderr : stdout);
        (toError ? error : output) = true;
        slot.stamp.store(2 * lap + 2, std::memory_order_release);
        ++ring.tail;
    }
    const std::uint64_t dropped = ring.dropped.load(std::memory_order_relaxed);
    if (dropped != ring.droppedReported)
    {
        std::fprintf(stderr, "%llu diagnostic lines were dropped\n",
                     static_cast<unsigned long long>(dropped - ring.droppedReported));
        ring.droppedReported = dropped;
        error = true;
    }
    if (output)
        std::fflush(stdout);
    if (error)
        std::fflush(stderr);
}

void DiagnosticQueue::startPrinter() noexcept
{
    printer().start();
}

std::uint64_t DiagnosticQueue::droppedLines() noexcept
{
    return ring.dropped.load(std::memory_order_relaxed);
}
