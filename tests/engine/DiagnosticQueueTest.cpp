// Diagnostic lines of processing code: posted on the processing thread, which never waits for a
// stream, and printed with their texts on their streams, in order, by whoever drains the queue.

#include "engine/DiagnosticQueue.h"

#include "ToolsTestSignals.h"
#include "engine/AdaptiveLimiter.h"
#include "engine/FEAT_CLASS.h"
#include "engine/Vocaform.h"
#include "models/TestPackage.h"
#include "package/Pupack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

int occurrences(const std::string& text, const std::string& line)
{
    int n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

/** What the processing printed on each stream, drained by this thread. */
struct Printed
{
    std::string out;
    std::string err;
};

/** Runs `work` on another thread while this thread holds the lock of both streams, as a slow
    terminal or a full pipe would: the work must finish regardless. Then releases the streams and
    returns what was printed. */
Printed runWithStreamsHeld(const std::function<void()>& work, bool& finishedWhileHeld)
{
    DiagnosticQueue::flush(); // nothing from earlier tests
    CaptureStdout();
    CaptureStderr();
    flockfile(stdout);
    flockfile(stderr);
    auto done = std::async(std::launch::async, work);
    finishedWhileHeld = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    funlockfile(stderr);
    funlockfile(stdout);
    done.get();
    DiagnosticQueue::flush();
    Printed printed;
    printed.err = GetCapturedStderr();
    printed.out = GetCapturedStdout();
    return printed;
}

/** A facade prepared with a small test package at 44100 Hz; the package lives as long as it. */
std::shared_ptr<Vocaform> preparedFacade()
{
    struct Prepared
    {
        std::unique_ptr<Pupack> package;
        Vocaform facade;
    };
    auto prepared = std::make_shared<Prepared>();
    const auto bytes = test_models::testPackageBytes(test_models::TestPackageOptions{});
    prepared->package = std::make_unique<Pupack>(bytes.data(), bytes.size());
    prepared->facade.setPupack(prepared->package.get());
    prepared->facade.setSampleRate(44100.0);
    EXPECT_EQ(prepared->facade.prepare(), 0);
    return std::shared_ptr<Vocaform>(prepared, &prepared->facade);
}

} // namespace

// The kinds of line that processing writes: the limiter's statistics, a change of the strength
// while converting (standard output) and the analysis's singular Newton step (error stream). With both
// streams locked by another thread, processing still runs to its end; the lines arrive afterwards.
TEST(DiagnosticQueue, ProcessingNeverWaitsForTheStreamsAndItsLinesArrive)
{
    struct Case
    {
        const char* what;
        /** Builds the stage (construction writes lines of its own, directly) and returns the
            processing to run. */
        std::function<std::function<void()>()> build;
        const char* line;
        bool toError;
        int count; ///< lines expected
    };
    const Case cases[] = {
        {"limiter statistics",
         []() -> std::function<void()>
         {
             auto limiter = std::make_shared<adaptiveLimiter>(1000, 441, 882);
             return [limiter]
             {
                 const std::vector<double> dry = tools_test::sine(300.0, 44100.0, 2500, 0.2);
                 std::vector<double> wet = dry;
                 for (double& s : wet)
                     s *= 2.0;
                 std::vector<double> out(dry.size());
                 limiter->process(out.data(), dry.data(), wet.data(), static_cast<std::int32_t>(dry.size()));
             };
         },
         "AdaptiveLimiter ratio average = 0.500000\n", false, 2},
        {"strength changed while converting",
         [&]() -> std::function<void()>
         {
             // The user moves the strength while the voice is converted: the audio thread sets it.
             auto facade = preparedFacade();
             return [facade]
             {
                 std::vector<double> block(221, 0.0);
                 for (const double strength : {0.25, 0.5, 0.75})
                 {
                     facade->setParameter(Vocaform::ParamGvCoefficient, strength);
                     facade->process(block.data(), 221);
                 }
             };
         },
         "GV coefficient is set to ", false, 3},
        {"singular analysis",
         []() -> std::function<void()>
         {
             auto analysis = std::make_shared<FEAT_CLASS>(512, 24, 16000, 25, 5, 0.42);
             return [analysis]
             {
                 // A silent spectrum: the refined autocorrelation is zero, the Newton system singular.
                 const std::vector<double> silent(512, 0.0);
                 std::vector<double> mc(25);
                 analysis->mcep(silent.data(), 512, mc.data(), 24, 0.42, 1, 1, 0.001, 1.0);
             };
         },
         "mcep : Error in theq() at 1th iteration !\n", true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        bool finished = false;
        CaptureStderr();
        std::function<void()> work = c.build();
        GetCapturedStderr();
        const Printed printed = runWithStreamsHeld(work, finished);
        CaptureStderr();
        work = nullptr;
        GetCapturedStderr();
        EXPECT_TRUE(finished) << "processing waited for a stream";
        const int expected = c.count;
        EXPECT_EQ(occurrences(c.toError ? printed.err : printed.out, c.line), expected)
            << printed.out << printed.err;
        EXPECT_EQ(occurrences(c.toError ? printed.out : printed.err, c.line), 0);
    }
}

// Threads post side by side: every line arrives once, each thread's lines in their order. A ring
// that nobody drains keeps its 256 lines and drops what comes after, with a notice.
TEST(DiagnosticQueue, LinesKeepTheirOrderAndAFullRingDropsTheRestWithANotice)
{
    const std::uint64_t droppedBefore = DiagnosticQueue::droppedLines();
    bool finished = false;
    const Printed printed = runWithStreamsHeld(
        []
        {
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t)
                threads.emplace_back(
                    [t]
                    {
                        for (int i = 0; i < 60; ++i)
                            DiagnosticQueue::post(t % 2 == 0 ? DiagnosticQueue::Stream::output
                                                             : DiagnosticQueue::Stream::error,
                                                  "thread %d line %d\n", t, i);
                    });
            for (std::thread& thread : threads)
                thread.join();
            // 240 lines wait; 16 more fit, 14 do not.
            for (int i = 0; i < 30; ++i)
                DiagnosticQueue::post(DiagnosticQueue::Stream::output, "late line %d\n", i);
        },
        finished);
    EXPECT_TRUE(finished);
    EXPECT_EQ(DiagnosticQueue::droppedLines() - droppedBefore, 14u);
    EXPECT_EQ(occurrences(printed.err, "14 diagnostic lines were dropped\n"), 1) << printed.err;

    for (int t = 0; t < 4; ++t)
    {
        const std::string& stream = t % 2 == 0 ? printed.out : printed.err;
        std::size_t previous = 0;
        for (int i = 0; i < 60; ++i)
        {
            const std::string line = "thread " + std::to_string(t) + " line " + std::to_string(i) + "\n";
            ASSERT_EQ(occurrences(stream, line), 1) << line;
            const std::size_t at = stream.find(line);
            ASSERT_GE(at, previous) << line;
            previous = at;
        }
    }
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(occurrences(printed.out, "late line " + std::to_string(i) + "\n"), i < 16 ? 1 : 0) << i;
}
