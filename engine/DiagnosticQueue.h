#pragma once

#include <cstdint>

/** Diagnostic lines written by processing code, printed away from the thread that processes.

    Processing runs on the audio thread, which must never wait: `printf` takes the stream's lock
    and `write` blocks on a full pipe. Processing code therefore `post`s its line instead. The line
    is formatted into one slot of a fixed ring (256 slots of 160 bytes, no allocation; a longer line
    is cut), claimed with one compare-and-swap, so posting never waits and never allocates, whatever
    the number of posting threads. The lines come out with the same text on the stream they name,
    in the order they were posted:

    - within about a tenth of a second, from a background thread of low priority, which the first
      construction of a class that posts (`startPrinter`) starts;
    - at once, when a caller off the audio thread calls `flush` (the facade does before it prepares
      and when it is destroyed; tests do before they read what was printed);
    - at the latest when the program ends normally, so command-line tools see every line.

    A ring that is full when a line is posted (nothing drained it for 256 lines) drops the line;
    the next `flush` then writes "%llu diagnostic lines were dropped" to the error stream. */
class DiagnosticQueue
{
public:
    enum class Stream
    {
        output, ///< standard output
        error   ///< the error stream
    };

    /** Formats a line (printf conventions, the caller supplies the line end) into the ring. Safe on
        the audio thread: no lock, no allocation, no system call. Any thread may post. */
    static void post(Stream stream, const char* format, ...) noexcept __attribute__((format(printf, 2, 3)));

    /** Prints every line posted so far and flushes the streams that got one. Blocks; never call
        it on the audio thread. */
    static void flush() noexcept;

    /** Starts the background printer if it is not running yet. Called by the constructors of the
        classes that post, so never on the audio thread. */
    static void startPrinter() noexcept;

    /** Lines dropped so far because the ring was full. */
    static std::uint64_t droppedLines() noexcept;
};
