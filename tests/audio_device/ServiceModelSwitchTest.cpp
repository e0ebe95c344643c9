// The speaker's own voice never reaches the outputs while the conversion is on: not while models
// are swapped under continuous speech, not while the chain is rebuilt around a model. The test
// speaks into the voice input and looks in every block of the output for the input as it came,
// at the delay the unconverted path has.

#include "ServiceOnJack.h"

#include "BinaryData.h"
#include "models/SpeechFile.h"
#include "package/Pupack.h"

#include <functional>
#include <sstream>
#include <string>

namespace
{
/** Normalised correlation of `output` over [start, start + window) with the looping `input` delayed
    by `lag`. */
double correlationAt(const std::vector<float>& output, const std::vector<float>& input, long start, int window,
                     int lag)
{
    const auto loop = static_cast<long>(input.size());
    double dot = 0.0, inEnergy = 0.0, outEnergy = 0.0;
    for (long i = start; i < start + window; ++i)
    {
        const double x = input[static_cast<size_t>(((i - lag) % loop + loop) % loop)];
        const double y = output[static_cast<size_t>(i)];
        dot += x * y;
        inEnergy += x * x;
        outEnergy += y * y;
    }
    return inEnergy > 0.0 && outEnergy > 0.0 ? dot / std::sqrt(inEnergy * outEnergy) : 0.0;
}

/** Windows of `window` samples of `output` that are `input` as it came: a correlation above 0.99 at
    a delay within `from`..`to`, and a sharp one (below 0.9 at 32 to 96 samples off), since quiet,
    smooth passages of a converted voice correlate with anything smooth at any delay. Only windows
    where the output is audible count; `audibleWindows` tells how many were. The input loops. */
int windowsLike(const std::vector<float>& output, const std::vector<float>& input, int from, int to,
                int window, int* audibleWindows, std::string* where = nullptr)
{
    int like = 0;
    *audibleWindows = 0;
    for (long start = to + 96; start + window <= static_cast<long>(output.size()); start += window)
    {
        double outEnergy = 0.0;
        for (long i = start; i < start + window; ++i)
            outEnergy += static_cast<double>(output[static_cast<size_t>(i)]) * output[static_cast<size_t>(i)];
        if (outEnergy / window < 1e-6)
            continue;
        ++*audibleWindows;
        double best = 0.0;
        for (int lag = from; lag <= to; ++lag)
            best = std::max(best, correlationAt(output, input, start, window, lag));
        if (best <= 0.99)
            continue;
        double off = 0.0;
        for (int shift = 32; shift <= 96; ++shift)
            off = std::max({off, std::abs(correlationAt(output, input, start, window, from - shift)),
                            std::abs(correlationAt(output, input, start, window, to + shift))});
        if (off >= 0.9)
            continue;
        ++like;
        if (where != nullptr)
        {
            std::ostringstream text;
            text << " " << static_cast<double>(start) / 44100.0 << " s (" << best << ", level "
                 << std::sqrt(outEnergy / window) << ")";
            *where += text.str();
        }
    }
    return like;
}
} // namespace

class ServiceModelSwitch : public ServiceOnJack
{
protected:
    /** Speech at the device rate, 3.5 s, looping. */
    static std::vector<float> speech()
    {
        std::vector<float> voice;
        for (const char* name : {"vcc2016_SM1_100001.wav", "vcc2016_TF1_100002.wav"})
        {
            const auto file = test_models::readSpeech(std::string(TAVILO_TEST_DATA_DIR) + "/speech/" + name);
            for (const double s : test_models::resampleLinear(file.samples, file.sampleRate, sampleRate))
                voice.push_back(static_cast<float>(0.8 * s / 32768.0));
        }
        return voice;
    }

    /** Plays `voice` and records `seconds` of the left output; `act(n)` runs on this thread once at
        each quarter of a second n of the recording. */
    std::vector<float> speakAndRecord(const std::vector<float>& voice, int seconds,
                                      const std::function<void(int)>& act)
    {
        const long long startCycle = client->cycles();
        int done = 0;
        client->setIdleFunction(
            [&]
            {
                testing_support::runMessageLoop(2);
                const long long elapsed = (client->cycles() - startCycle) * periodSize;
                while (done < 4 * seconds && elapsed >= static_cast<long long>(done + 1) * sampleRate / 4)
                    act(++done);
            });
        const bool recorded = client->playAndRecord({voice}, seconds * sampleRate, true, 60000);
        client->setIdleFunction([] { testing_support::runMessageLoop(2); });
        EXPECT_TRUE(recorded);
        return client->recorded(0);
    }
};

TEST_F(ServiceModelSwitch, NeitherModelSwapsNorRebuildsLetTheVoiceThrough)
{
    // Packages from files, as the model library opens them.
    const auto folder = settings->getFolder();
    const auto lowerFile = folder.getChildFile("lower.ppc"), higherFile = folder.getChildFile("higher.ppc");
    ASSERT_TRUE(lowerFile.replaceWithData(BinaryData::tobin_female_ppc,
                                          static_cast<size_t>(BinaryData::tobin_female_ppcSize)));
    ASSERT_TRUE(higherFile.replaceWithData(BinaryData::mira_male_ppc,
                                           static_cast<size_t>(BinaryData::mira_male_ppcSize)));
    Pupack lower(lowerFile.getFullPathName().toStdString());
    Pupack higher(higherFile.getFullPathName().toStdString());
    ASSERT_EQ(lower.status(), 0);
    ASSERT_EQ(higher.status(), 0);
    const auto voice = speech();
    // The unconverted path: the noise gate's 44-sample look-ahead and the period through the test
    // client, plus up to a few samples of the conversion stage's resampling.
    const int rawFrom = 44 + periodSize - 2, rawTo = 44 + periodSize + 8;
    // One device block at a time: a leak lasts whole blocks, and one raw block among silent or
    // converted ones would hide in a longer window.
    const int window = periodSize;

    // The detector finds the voice where it is heard as it came: the bypass.
    service->setConversionBypassed(true);
    auto output = speakAndRecord(voice, 2, [](int) {});
    int audible = 0;
    const int bypassed = windowsLike(output, voice, rawFrom, rawTo, window, &audible);
    ASSERT_GT(audible, 150);
    EXPECT_GT(bypassed, audible * 2 / 3) << "the detector must recognise the unconverted voice";

    // Converting: a swap every quarter of a second, and every second a rebuild of the chain in
    // its stead (a plain rebuild, a routing change, a soft reset in turn). A block meets a swap or
    // a rebuild only now and then (building an engine takes about a millisecond here), hence many.
    {
        const juce::ScopedLock sl(service->getGraphLock());
        service->setModel(&lower);
    }
    service->setConversionBypassed(false);
    testing_support::runMessageLoop(300);
    // Whatever the screens do when told of a rebuild, and however long it takes, the new chain must
    // not run without its model meanwhile.
    service->onGraphRebuilt = [] { juce::Thread::sleep(40); };
    int swaps = 0, rebuilds = 0;
    std::vector<std::unique_ptr<Pupack>> opened;
    output = speakAndRecord(voice, 12,
                            [&](int quarter)
                            {
                                if (quarter % 4 != 0)
                                {
                                    // A package opened afresh for every selection, as the model
                                    // library does; kept until the end.
                                    const auto& file = swaps++ % 2 == 0 ? higherFile : lowerFile;
                                    opened.push_back(std::make_unique<Pupack>(file.getFullPathName().toStdString()));
                                    service->setModel(opened.back().get());
                                    return;
                                }
                                switch ((quarter / 4) % 3)
                                {
                                    case 0: service->rebuildGraph(); break;
                                    case 1:
                                        service->setRouting(tessel::RoutingOrders{0, 1, 2, 1});
                                        service->rebuildGraph();
                                        break;
                                    default: service->softReset(); break;
                                }
                                ++rebuilds;
                            });
    EXPECT_GE(swaps, 30);
    EXPECT_GE(rebuilds, 10);
    std::string where;
    const int leaked = windowsLike(output, voice, rawFrom, rawTo, window, &audible, &where);
    EXPECT_GT(audible, 300) << "the converted voice is heard between the swaps";
    EXPECT_EQ(leaked, 0) << "blocks that were the speaker's own voice, of " << audible << ":"
                         << where;

    service->onGraphRebuilt = nullptr;
    service->setModel(nullptr);
}
