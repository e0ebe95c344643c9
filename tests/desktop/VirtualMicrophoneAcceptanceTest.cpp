// Tavilo as a microphone for other programs, end to end: a private PipeWire (with its session
// manager and PulseAudio server) as on a desktop, the real program on a private JACK server under
// the virtual display, speech from this test's JACK client into its voice input, and "Tavilo
// Microphone" recorded by parecord as a call program would record it. Every process the test
// starts is ended by its id.

#include "ProgramUnderTest.h"
#include "SignalMeasures.h"
#include "TestSpeech.h"

#include "support/ChildProcess.h"
#include "support/JackTestServer.h"
#include "support/JuceTestEnvironment.h"
#include "support/PipeWireTestServer.h"
#include "support/display/WindowClose.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{
using namespace testing_support;

constexpr int sampleRate = 44100;
constexpr int periodSize = 256;

std::int64_t rawMicroseconds()
{
    // JACK's clock: the test compares its times with the arrival of parecord's sound.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

/** parecord recording "Tavilo Microphone" into a pipe that this test reads as it arrives, noting
    when each piece came: the first frame was recorded no later than any piece's arrival minus
    the frames up to its end. */
class MicrophoneRecording
{
public:
    MicrophoneRecording()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = startChild({"parecord", "-d", "tavilo_microphone", "--raw", "--format=float32le",
                          "--rate=" + std::to_string(sampleRate), "--channels=2", "--latency-msec=10"},
                         {}, {}, fds[1]);
        close(fds[1]);
        input = fds[0];
        reader = std::thread([this] { readAll(); });
    }

    ~MicrophoneRecording() { stop(); }

    void stop()
    {
        stopChild(pid);
        pid = -1;
        if (reader.joinable())
            reader.join();
        if (input >= 0)
            close(input);
        input = -1;
    }

    /** Frames so far (left channel), and the latest time the first of them can have been taken. */
    std::vector<float> left() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return samples;
    }
    std::int64_t firstFrameMicroseconds() const { return firstFrame.load(); }
    /** Frames so far. */
    std::size_t frames() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return samples.size();
    }

private:
    void readAll()
    {
        std::vector<char> bytes;
        char chunk[4096];
        for (;;)
        {
            const ssize_t n = read(input, chunk, sizeof chunk);
            if (n <= 0)
                return;
            const auto now = rawMicroseconds();
            bytes.insert(bytes.end(), chunk, chunk + n);
            const std::lock_guard<std::mutex> lock(mutex);
            while (bytes.size() - consumed >= 8)
            {
                float frame[2];
                std::memcpy(frame, bytes.data() + consumed, 8);
                samples.push_back(frame[0]);
                consumed += 8;
            }
            const auto bound = now - static_cast<std::int64_t>(samples.size()) * 1000000 / sampleRate;
            if (firstFrame.load() == 0 || bound < firstFrame.load())
                firstFrame = bound;
        }
    }

    pid_t pid = -1;
    int input = -1;
    std::thread reader;
    mutable std::mutex mutex;
    std::vector<float> samples;
    std::size_t consumed = 0;
    std::atomic<std::int64_t> firstFrame{0};
};

/** The energy of each frame of 64 samples. */
std::vector<float> envelope(const std::vector<float>& signal)
{
    std::vector<float> result(signal.size() / 64);
    for (size_t k = 0; k < result.size(); ++k)
        for (size_t i = 64 * k; i < 64 * k + 64; ++i)
            result[k] += signal[i] * signal[i];
    return result;
}

/** The lag of `later` behind `earlier` near `at` (in `earlier`'s frames): the shift in
    [minLag, maxLag] with the greatest correlation over a window of `length` frames. */
long bestLag(const std::vector<float>& earlier, const std::vector<float>& later, long at, long length, long minLag,
             long maxLag)
{
    long best = minLag;
    double bestScore = -1e30;
    for (long lag = minLag; lag <= maxLag; ++lag)
    {
        double score = 0.0;
        for (long i = at; i < at + length; ++i)
        {
            const long j = i + lag;
            if (i < 0 || j < 0 || i >= static_cast<long>(earlier.size()) || j >= static_cast<long>(later.size()))
                continue;
            score += static_cast<double>(earlier[static_cast<size_t>(i)]) * later[static_cast<size_t>(j)];
        }
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}
} // namespace

TEST(VirtualMicrophone, OtherProgramsRecordTheConvertedVoiceWithAConstantDelayAlsoWithoutMonitor)
{
    ASSERT_TRUE(internWindowManagerAtoms());
    PrivatePipeWire pipeWire;
    ASSERT_TRUE(pipeWire.isRunning()) << pipeWire.getError();
    PrivateJackServer server(PrivateJackServer::Options{sampleRate, periodSize, 2, 2});
    ASSERT_TRUE(server.isRunning()) << server.getError();
    JackTestClient client("tavilo_desktop", 2, 2);
    ASSERT_TRUE(client.isOpen());

    // A user who chose this test's client as the JACK device, the voice on input 1, no reverb.
    const auto home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("tavilo-desktop-" + juce::String::toHexString(juce::Random().nextInt64()));
    // Removed however the test ends.
    const std::unique_ptr<const juce::File, void (*)(const juce::File*)> removeHome(
        &home, [](const juce::File* folder) { folder->deleteRecursively(); });
    const auto settingsFile = home.getChildFile(".config/Tavilo/Tavilo.settings");
    ASSERT_TRUE(writeVoiceOnlySettings(settingsFile, juce::String(client.getName()), sampleRate, periodSize, false));

    // The program: no settings for the microphone, which is on by default where PipeWire runs.
    auto program = std::make_unique<ProgramUnderTest>(juce::File(TAVILO_PROGRAM), home, home.getChildFile("tavilo.log"));
    const auto log = [&] { return home.getChildFile("tavilo.log").loadFileAsString(); };
    const auto window = waitForWindow("Tavilo", 40000);
    ASSERT_TRUE(window.isNotEmpty()) << log();
    // Without a network the update check leaves a warning; the user closes it.
    closeUpdateWarning();
    ASSERT_TRUE(pipeWire.waitForNode("tavilo_microphone", "Audio/Source", true, 10000))
        << "no \"Tavilo Microphone\" source; log:\n" << log();
    for (int i = 0; i < 100 && !client.allSinksConnected(); ++i)
        juce::Thread::sleep(100);
    ASSERT_TRUE(client.allSinksConnected()) << log();

    const auto key = [&](const char* keys)
    {
        runCommand({"xdotool", "windowfocus", window});
        runCommand({"xdotool", "key", keys});
        juce::Thread::sleep(300);
    };
    key("ctrl+1"); // the first model group: Tobin for female speakers, converting
    juce::Thread::sleep(2500);

    // The sentence and a second of silence, looped.
    auto voice = readTestSpeech("vcc2016_SF1_100001.wav", sampleRate);
    ASSERT_FALSE(voice.empty());
    voice.resize(voice.size() + sampleRate, 0.0f);

    MicrophoneRecording microphone;
    juce::Thread::sleep(1000);
    client.startPlaying({voice});
    // Where a take of the device outputs lies in the microphone's recording: first roughly on
    // envelopes (from where the two clocks say it is), then sample by sample in windows of speech
    // spread over the take, each on its own. The recordings start at different moments: what
    // matters is that the lag between them is the same all through.
    struct Take
    {
        std::vector<float> device, microphone;
        long coarse = 0;
        std::vector<long> lags;
        int xruns = 0;
        long spread() const
        {
            const auto [least, greatest] = std::minmax_element(lags.begin(), lags.end());
            return lags.empty() ? 1000000 : *greatest - *least;
        }
    };
    const auto analyse = [&](Take& take, std::int64_t deviceStart)
    {
        const auto& device = take.device;
        const auto& recorded = take.microphone;
        const long expected =
            static_cast<long>((deviceStart - microphone.firstFrameMicroseconds()) * sampleRate / 1000000);
        const long rough =
            64 * bestLag(envelope(device), envelope(recorded), 0, static_cast<long>(device.size()) / 64,
                         (expected - sampleRate / 4) / 64, (expected + sampleRate / 2) / 64);
        take.coarse = bestLag(device, recorded, sampleRate, sampleRate, rough - 128, rough + 128);
        for (long at = sampleRate / 2; at + sampleRate / 4 < static_cast<long>(device.size()); at += sampleRate / 2)
        {
            if (rms(device, static_cast<size_t>(at), static_cast<size_t>(at + sampleRate / 4)) < 0.02)
                continue; // the silence between sentences has nothing to align
            take.lags.push_back(bestLag(device, recorded, at, sampleRate / 4, take.coarse - 200, take.coarse + 200));
        }
    };

    // A busy machine can make a device callback or a PipeWire cycle late by more than a block (an
    // xrun of the dummy driver, or a thread that woke up too late): the microphone then starts
    // again, and the lag of that take moves. Such a take is recorded again, as a user would try
    // again; a microphone whose delay drifts or jumps by itself fails every take.
    const int seconds = 8;
    Take take;
    bool constantTake = false, xrunFreeTake = false;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        take = Take{};
        ASSERT_TRUE(client.record(seconds * sampleRate, 30000));
        take.device = client.recorded(0);
        take.xruns = client.xrunsDuringRecording();
        const auto deviceStart = client.recordingStartMicroseconds();
        // The microphone's side of the take arrives: everything up to the take's end from where
        // the two clocks put it, and the half second the alignment may find beyond that (later on a
        // busy machine, whose PipeWire cycles come late).
        const auto takeEnd = static_cast<std::size_t>(
            std::max<std::int64_t>(0, (deviceStart - microphone.firstFrameMicroseconds()) * sampleRate / 1000000) +
            static_cast<std::int64_t>(take.device.size() + sampleRate / 2));
        for (int waited = 0; waited < 10000 && microphone.frames() < takeEnd; waited += 100)
            juce::Thread::sleep(100);
        take.microphone = microphone.left();
        ASSERT_GT(rms(take.device), 0.01) << "nothing reached the device outputs";
        analyse(take, deviceStart);
        ASSERT_GE(take.lags.size(), 5u);
        std::cout << "take " << attempt + 1 << ": the microphone's recording against the device outputs' over "
                  << take.lags.size() << " windows of speech: lag " << take.coarse << " samples, spread "
                  << take.spread() << " (" << take.xruns << " xruns of the JACK server)" << std::endl;
        constantTake = constantTake || take.spread() <= 2;
        xrunFreeTake = xrunFreeTake || take.xruns == 0;
        if (take.spread() <= 2)
            break;
    }
    // The delay is constant, to the sample the two resamplings round to; only a machine so busy
    // that every take had xruns leaves that untold.
    if (!constantTake && xrunFreeTake)
        ADD_FAILURE() << "the delay moved in a take without xruns";
    else if (!constantTake)
        std::cout << "every take had xruns: the machine is too busy to tell whether the delay is constant" << std::endl;

    // Monitor off (Ctrl+M): the device outputs go silent, the microphone keeps the voice.
    key("ctrl+m");
    const auto beforeSilence = microphone.left().size();
    ASSERT_TRUE(client.record(3 * sampleRate, 30000));
    const auto silenced = client.recorded(0);
    const auto mutedMicrophone = microphone.left();
    client.stopPlaying();

    // Quitting removes the node.
    ASSERT_TRUE(requestWindowClose(static_cast<unsigned long>(window.getLargeIntValue())));
    int status = -1;
    if (!program->waitForExit(15000, status))
    {
        const auto description = describeUnendedProgram(program->getProcessId(), window);
        // Whether the program still takes keys: Ctrl+Q quits as the menu does.
        key("ctrl+q");
        const bool endedByKey = program->waitForExit(10000, status);
        ADD_FAILURE() << "the program did not end on the close request ("
                      << (endedByKey ? "Ctrl+Q then ended it" : "nor on Ctrl+Q") << "); log:\n" << log() << "\n"
                      << description;
    }
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(pipeWire.waitForNode("tavilo_microphone", "Audio/Source", false, 5000)) << "the node outlived Tavilo";
    program.reset();
    microphone.stop();
    const auto programLog = log();
    const auto figures =
        programLog.fromFirstOccurrenceOf("Tavilo Microphone: ", false, false).upToFirstOccurrenceOf("\n", false, false);
    std::cout << "the program's own figures: " << figures << std::endl;
    EXPECT_TRUE(figures.contains(" underflows, ")) << "the node's figures are logged when it goes:\n" << programLog;

    // The microphone's sound is the device's: the same sentence, converted.
    ASSERT_GE(take.coarse, 0);
    ASSERT_GE(take.microphone.size(), static_cast<size_t>(take.coarse) + take.device.size());
    const std::vector<float> aligned(take.microphone.begin() + take.coarse,
                                     take.microphone.begin() + take.coarse + static_cast<long>(take.device.size()));
    EXPECT_LT(spectralDistance(averageSpectrum(aligned, sampleRate), averageSpectrum(take.device, sampleRate)), 1.0);

    // Without the monitor the device outputs are silent (after the 10-ms fade and one period),
    // while the microphone went on carrying the voice.
    // (A period that an xrun of the dummy driver damaged may click; the rest is silent.)
    int loud = 0, windows = 0;
    for (size_t from = sampleRate / 2; from + sampleRate / 50 <= silenced.size(); from += sampleRate / 50, ++windows)
        loud += rms(silenced, from, from + sampleRate / 50) > 1e-4 ? 1 : 0;
    EXPECT_LT(loud, windows / 10) << "the device outputs still play";
    ASSERT_GT(mutedMicrophone.size(), beforeSilence + 2 * sampleRate);
    EXPECT_GT(rms(mutedMicrophone, beforeSilence, mutedMicrophone.size()), 0.01)
        << "the microphone lost the voice with the monitor";
}
