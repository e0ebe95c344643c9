#include "library/MyVoiceTakes.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdlib>

namespace
{

constexpr double rate = 48000.0;

/** A voice-like take: 1.5 s of a buzzy tone between short pauses, at the amplitude given. */
training::Recording voiceTake(double f0, double amplitude = 0.2)
{
    training::Recording take{rate, std::vector<double>(static_cast<std::size_t>(2.0 * rate), 0.0)};
    for (std::size_t i = static_cast<std::size_t>(0.25 * rate); i < static_cast<std::size_t>(1.75 * rate); ++i)
        for (int h = 1; h <= 10; ++h)
            take.samples[i] += amplitude / h * std::sin(6.283185307179586 * h * f0 * static_cast<double>(i) / rate);
    return take;
}

/** A quarter of a second of voice in 4 s of silence. */
training::Recording blipInSilence()
{
    training::Recording take = voiceTake(120.0);
    for (std::size_t i = static_cast<std::size_t>(0.5 * rate); i < take.samples.size(); ++i)
        take.samples[i] = 0.0;
    take.samples.resize(static_cast<std::size_t>(4.0 * rate), 0.0);
    return take;
}

std::shared_ptr<const training::VoiceKit> kitOf(int sentences)
{
    auto kit = std::make_shared<training::VoiceKit>();
    kit->character = "Mira";
    for (int s = 0; s < sentences; ++s)
        kit->sentences.push_back({std::to_string(100001 + s), nullptr});
    return kit;
}

class MyVoiceTakesTest : public testing::Test
{
protected:
    void SetUp() override { settings.deleteRecursively(); }
    void TearDown() override { settings.deleteRecursively(); }

    juce::File settings = juce::File::getSpecialLocation(juce::File::tempDirectory)
                              .getChildFile("tavilo-my-voice-" + juce::String(juce::Time::currentTimeMillis()));
};

/** A tmpfs of a few kilobytes mounted on a folder of its own, for a disk that fills up or is
    read-only; unmounted at the end. Needs the right to mount (root, as in the project's CI). */
class SmallDisk
{
public:
    explicit SmallDisk(const juce::File& where) : folder(where)
    {
        folder.createDirectory();
        mounted = run("mount -t tmpfs -o size=160k tmpfs '" + folder.getFullPathName() + "' 2>/dev/null");
    }
    ~SmallDisk()
    {
        if (mounted)
            run("umount '" + folder.getFullPathName() + "'");
    }
    bool isMounted() const { return mounted; }
    bool makeReadOnly() { return run("mount -o remount,ro '" + folder.getFullPathName() + "'"); }

private:
    static bool run(const juce::String& command) { return std::system(command.toRawUTF8()) == 0; }
    juce::File folder;
    bool mounted = false;
};

} // namespace

// Takes are written as they are stored and found again by a new store (a restart), which goes on
// at the first sentence without a take; a take stored again replaces the first. Files that are no
// takes of the kit's sentences (a broken file, another name) do not count and are left alone.
TEST_F(MyVoiceTakesTest, TakesAreKeptOnDiskAndResumedAfterARestart)
{
    const auto kit = kitOf(4);
    {
        tessel::MyVoiceTakes takes(settings, kit);
        EXPECT_EQ(takes.countTakes(), 0);
        EXPECT_EQ(takes.getFolder(), settings.getChildFile("MyVoice/Mira"));
        EXPECT_TRUE(takes.store(0, voiceTake(120.0)).stored);
        EXPECT_TRUE(takes.store(1, voiceTake(120.0)).stored);
        EXPECT_TRUE(takes.store(1, voiceTake(180.0)).stored);
        EXPECT_TRUE(takes.getTakeFile(1).existsAsFile());
    }
    settings.getChildFile("MyVoice/Mira/100003.wav").replaceWithText("not a WAV file");
    settings.getChildFile("MyVoice/Mira/notes.txt").replaceWithText("mine");

    tessel::MyVoiceTakes again(settings, kit);
    EXPECT_EQ(again.countTakes(), 2);
    EXPECT_EQ(again.firstSentenceWithoutTake(), 2);
    ASSERT_NE(again.getTake(1), nullptr);
    EXPECT_EQ(again.getTake(1)->sampleRate, rate);
    EXPECT_NEAR(again.getTake(1)->samples[24000], voiceTake(180.0).samples[24000], 1.0 / 16384);
    const auto list = again.getTakes();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].sentence, "100002");
    EXPECT_TRUE(settings.getChildFile("MyVoice/Mira/notes.txt").existsAsFile());
    EXPECT_TRUE(settings.getChildFile("MyVoice/Mira/100003.wav").existsAsFile());
}

// A take that cannot be trained on is refused with its message and never replaces a good one.
TEST_F(MyVoiceTakesTest, RefusedTakesKeepTheEarlierTake)
{
    tessel::MyVoiceTakes takes(settings, kitOf(2));
    ASSERT_TRUE(takes.store(0, voiceTake(120.0)).stored);
    const auto before = takes.getTakeFile(0).loadFileAsString();

    for (const auto& [take, problem] :
         {std::pair{voiceTake(120.0, 3.0), training::TakeProblem::clipped},
          std::pair{voiceTake(120.0, 0.002), training::TakeProblem::tooQuiet},
          std::pair{blipInSilence(), training::TakeProblem::mostlySilence}})
    {
        const auto outcome = takes.store(0, take);
        EXPECT_FALSE(outcome.stored);
        EXPECT_EQ(outcome.problem, problem);
        EXPECT_TRUE(outcome.message.isNotEmpty());
    }
    EXPECT_EQ(takes.countTakes(), 1);
    EXPECT_EQ(takes.getTakeFile(0).loadFileAsString(), before);
    EXPECT_FALSE(takes.store(1, training::Recording{rate, {}}).stored);
    EXPECT_FALSE(takes.getTakeFile(1).exists());
}

// On a disk that fills up, and then on one that turns read-only, storing fails with a message
// that names the folder; every take stored before stays, on disk and in the list.
TEST_F(MyVoiceTakesTest, AFullOrReadOnlyDiskKeepsWhatWasStored)
{
    SmallDisk disk(settings);
    if (!disk.isMounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";

    tessel::MyVoiceTakes takes(settings, kitOf(4));
    // 2 s at 48000 Hz in 16 bits are 192 kB: the 160-kB disk holds no take of that length, but a
    // shorter one fits.
    training::Recording shortTake = voiceTake(120.0);
    shortTake.samples.resize(static_cast<std::size_t>(1.5 * rate));
    ASSERT_TRUE(takes.store(0, shortTake).stored);
    const auto full = takes.store(1, voiceTake(120.0));
    EXPECT_FALSE(full.stored);
    EXPECT_TRUE(full.message.contains(takes.getFolder().getFullPathName()));
    EXPECT_EQ(takes.countTakes(), 1);

    ASSERT_TRUE(disk.makeReadOnly());
    const auto readOnly = takes.store(0, shortTake);
    EXPECT_FALSE(readOnly.stored);
    EXPECT_TRUE(readOnly.message.isNotEmpty());
    EXPECT_EQ(takes.countTakes(), 1);
    EXPECT_TRUE(takes.getTakeFile(0).existsAsFile());
    EXPECT_EQ(tessel::MyVoiceTakes(settings, kitOf(4)).countTakes(), 1);
    EXPECT_EQ(takes.getFolder().findChildFiles(juce::File::findFiles, false, "*").size(), 1);
}
