#include "tools/training/VoiceKit.h"

#include "TrainingTestData.h"
#include "tools/training/Artwork.h"
#include "tools/training/TrainingError.h"

#include "package/Pupack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using training_test::harmonicTone;
using training_test::loadSpeech;

namespace
{

std::shared_ptr<const training::Recording> shared(training::Recording recording)
{
    return std::make_shared<const training::Recording>(std::move(recording));
}

/** A kit of two corpus sentences, each repeated under ten sentence names (s00 ... s19). */
training::VoiceKit smallKit()
{
    training::VoiceKit kit;
    kit.character = "Mira";
    kit.targetF0Hz = 223.1;
    kit.names = {{"", "Mira"}, {"ja", "ミラ"}, {"zh", "米拉"}};
    const auto first = shared(loadSpeech("vcc2016_TF1_100001.wav"));
    const auto second = shared(loadSpeech("vcc2016_TF1_100002.wav"));
    for (int s = 0; s < 20; ++s)
        kit.sentences.push_back({(s < 10 ? "s0" : "s") + std::to_string(s), s % 2 == 0 ? first : second});
    kit.artwork.emplace_back(64, training::encodePng(training::drawPortrait(64, "Mira")));
    return kit;
}

std::vector<training::UserTake> takesFor(const training::VoiceKit& kit, std::size_t count)
{
    const auto first = shared(loadSpeech("vcc2016_SM1_100001.wav"));
    const auto second = shared(loadSpeech("vcc2016_SM1_100002.wav"));
    std::vector<training::UserTake> takes;
    for (std::size_t s = 0; s < count; ++s)
        takes.push_back({kit.sentences[s].name, s % 2 == 0 ? first : second});
    return takes;
}

training::TrainingSettings smallSettings()
{
    training::TrainingSettings settings = training::myVoiceTrainingSettings();
    settings.gmm.classes = 4;
    settings.rounds = 1;
    return settings;
}

} // namespace

// A kit's file gives back what was written: identity, F0, names, recordings and artwork. A cut or
// incomplete file is refused with a message, never read as a smaller kit.
TEST(VoiceKit, FileRoundTripsAndBrokenFilesAreRefused)
{
    const training::VoiceKit kit = smallKit();
    const std::vector<std::uint8_t> bytes = training::voiceKitBytes(kit);
    EXPECT_EQ(training::voiceKitBytes(kit), bytes);

    const training::VoiceKit back = training::readVoiceKit("mira.kit", bytes.data(), bytes.size());
    EXPECT_EQ(back.character, "Mira");
    EXPECT_NEAR(back.targetF0Hz, 223.1, 1e-9);
    EXPECT_EQ(back.nameIn("ja"), "ミラ");
    EXPECT_EQ(back.nameIn("fr"), "Mira");
    ASSERT_EQ(back.sentences.size(), 20u);
    EXPECT_EQ(back.sentences[13].name, "s13");
    EXPECT_EQ(back.sentences[13].recording->sampleRate, 16000.0);
    ASSERT_EQ(back.sentences[13].recording->samples.size(), kit.sentences[13].recording->samples.size());
    ASSERT_EQ(back.artwork.size(), 1u);
    EXPECT_EQ(back.artwork[0], kit.artwork[0]);

    EXPECT_THROW(training::readVoiceKit("cut.kit", bytes.data(), bytes.size() / 2), training::TrainingError);
    EXPECT_THROW(training::readVoiceKit("empty.kit", bytes.data(), 0), training::TrainingError);
    training::VoiceKit noCharacter = kit;
    noCharacter.character.clear();
    const auto nameless = training::voiceKitBytes(noCharacter);
    EXPECT_THROW(training::readVoiceKit("nameless.kit", nameless.data(), nameless.size()), training::TrainingError);
}

// Takes are judged as a user would: speech at a normal level passes, whatever its length; a take
// with the input overloaded, one far too quiet, and one that is mostly silence are refused.
TEST(VoiceKit, TakesThatCannotBeTrainedOnAreRefused)
{
    const double rate = 48000.0;
    const auto take = [rate](std::vector<double> samples) { return training::Recording{rate, std::move(samples)}; };
    const auto silence = [rate](double seconds) { return std::vector<double>(static_cast<std::size_t>(seconds * rate), 0.0); };
    const auto join = [](std::vector<double> a, const std::vector<double>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<double> speech = harmonicTone(140.0, rate, 2.0, 0.2);

    EXPECT_EQ(training::checkTake(loadSpeech("vcc2016_SM1_100001.wav")), training::TakeProblem::none);
    EXPECT_EQ(training::checkTake(loadSpeech("vcc2016_SM1_100002.wav")), training::TakeProblem::none);
    EXPECT_EQ(training::checkTake(take(join(join(silence(0.5), speech), silence(1.0)))), training::TakeProblem::none);

    std::vector<double> clipped = speech;
    for (double& s : clipped)
        s = std::clamp(s * 8.0, -1.0, 1.0);
    EXPECT_EQ(training::checkTake(take(clipped)), training::TakeProblem::clipped);

    std::vector<double> quiet = speech;
    for (double& s : quiet)
        s *= 0.003;
    EXPECT_EQ(training::checkTake(take(quiet)), training::TakeProblem::tooQuiet);

    const std::vector<double> blip = harmonicTone(140.0, rate, 0.3, 0.2);
    EXPECT_EQ(training::checkTake(take(join(join(silence(2.0), blip), silence(2.0)))),
              training::TakeProblem::mostlySilence);
    EXPECT_EQ(training::checkTake(take(join(speech, silence(12.0)))), training::TakeProblem::mostlySilence);
    EXPECT_EQ(training::checkTake(take({})), training::TakeProblem::mostlySilence);
    for (const auto problem : {training::TakeProblem::clipped, training::TakeProblem::tooQuiet,
                               training::TakeProblem::mostlySilence})
        EXPECT_STRNE(training::describeTakeProblem(problem), "");
}

// Twenty takes make a package that loads, of the kit's character, narrated by "My voice", titled
// by the user's name in every language, with the kit's artwork; the identity is the same whoever
// the user is, so that a second training replaces the first.
TEST(VoiceKit, TakesTrainAPackageOfTheCharacter)
{
    const training::VoiceKit kit = smallKit();
    const auto bytes = training::trainMyVoiceModel(kit, takesFor(kit, 20), "Ada", 3.0, {}, smallSettings());
    Pupack package(bytes.data(), bytes.size());
    ASSERT_EQ(package.status(), 0);
    EXPECT_EQ(package.targetIdentifier(), "Mira");
    EXPECT_EQ(package.displayName(), "MiraMyVoice");
    EXPECT_EQ(package.version(), 3.0);
    EXPECT_EQ(package.title(nullptr), "Mira (Ada)");
    EXPECT_EQ(package.title("ja_JP"), "ミラ（Ada）");
    EXPECT_EQ(package.narrator("zh_CN"), "我的声音");
    EXPECT_GT(package.targetF0(), 0.0);
    std::vector<std::uint8_t> image;
    EXPECT_EQ(package.readPackageMember("img64.png", image), 0);
    EXPECT_EQ(image, kit.artwork[0].second);

    EXPECT_EQ(training::myVoiceDescription(kit, "", 1.0).texts.title, "Mira (My voice)");
    EXPECT_EQ(training::myVoiceDescription(kit, "", 1.0).localised.at(0).second.title, "ミラ（自分の声）");
}

// Too few takes, a take of no sentence of the kit and two takes of one sentence are refused before
// any work; a set cancel flag stops training with TrainingCancelled.
TEST(VoiceKit, TrainingRefusesWrongTakesAndStopsWhenCancelled)
{
    const training::VoiceKit kit = smallKit();
    EXPECT_THROW(training::trainMyVoiceModel(kit, takesFor(kit, 19), "", 1.0, {}, smallSettings()),
                 training::TrainingError);
    auto takes = takesFor(kit, 20);
    takes[4].sentence = "100999";
    EXPECT_THROW(training::trainMyVoiceModel(kit, takes, "", 1.0, {}, smallSettings()), training::TrainingError);
    takes[4].sentence = takes[5].sentence;
    EXPECT_THROW(training::trainMyVoiceModel(kit, takes, "", 1.0, {}, smallSettings()), training::TrainingError);

    std::atomic<bool> cancel{true};
    training::TrainingMonitor monitor;
    monitor.cancel = &cancel;
    EXPECT_THROW(training::trainMyVoiceModel(kit, takesFor(kit, 20), "", 1.0, monitor, smallSettings()),
                 training::TrainingCancelled);
}
