#include "tools/training/ModelTrainer.h"

#include "TrainingTestData.h"
#include "tools/training/Artwork.h"
#include "tools/training/ModelEvaluation.h"
#include "tools/training/SincResampler.h"
#include "tools/training/TrainingError.h"

#include "engine/Vocaform.h"
#include "package/Pupack.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

using training::RecordingPair;
using training_test::speechPath;

namespace
{

std::vector<RecordingPair> trainingPairs()
{
    return {{"100001.wav", speechPath("vcc2016_SM1_100001.wav"), speechPath("vcc2016_TF1_100001.wav")},
            {"100002.wav", speechPath("vcc2016_SM1_100002.wav"), speechPath("vcc2016_TF1_100002.wav")}};
}

training::TrainingSettings smallSettings()
{
    training::TrainingSettings settings;
    settings.gmm.classes = 4;
    settings.rounds = 2;
    return settings;
}

training::ModelDescription description()
{
    training::ModelDescription d;
    d.targetIdentifier = "test.target";
    d.narratorIdentifier = "male";
    d.texts = {"Test voice", "Target", "Male narrator", "Trained by the tests"};
    d.localised = {{"ja", {"テスト", "ターゲット", "男性", ""}}};
    return d;
}

/** One small model trained once for the whole suite: SM1 to TF1 from two sentences. */
class TrainedModel : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        model = new training::TrainedModel(training::trainModel(
            trainingPairs(), smallSettings(), [](const std::string& line) { log.push_back(line); }));
        package = new std::vector<std::uint8_t>(training::buildPackage(*model, description(), {}));
    }
    static void TearDownTestSuite()
    {
        delete model;
        delete package;
        log.clear();
    }

    static training::TrainedModel* model;
    static std::vector<std::uint8_t>* package;
    static std::vector<std::string> log;
};

training::TrainedModel* TrainedModel::model = nullptr;
std::vector<std::uint8_t>* TrainedModel::package = nullptr;
std::vector<std::string> TrainedModel::log;

} // namespace

// The package a training run writes must load as a model package with every member the facade
// needs, and the facade must run it with the pitch shifter the model asks for.
TEST_F(TrainedModel, PackageLoadsAndTheFacadeRunsIt)
{
    Pupack pack(package->data(), package->size());
    ASSERT_EQ(pack.status(), 0);
    EXPECT_EQ(pack.sampleRates(), std::vector<double>{16000.0});
    EXPECT_EQ(pack.formatVersion(), 3.0);
    EXPECT_EQ(pack.volume(), model->summary.volume);
    // SM1 speaks near 95 Hz, TF1 above 200 Hz: beyond the 2 a single shifter stage can do.
    EXPECT_GT(pack.pitch(), 2.0);
    EXPECT_LT(pack.pitch(), 2.6);
    EXPECT_EQ(pack.displayName(), "test.targetmale");
    EXPECT_EQ(pack.title("ja_JP"), "テスト");
    EXPECT_EQ(pack.description("ja_JP"), "Trained by the tests");

    std::vector<std::uint8_t> bytes;
    for (const char* member : {"16000.gmm", "16000.intragmm", "16000.diffgmm"})
    {
        ASSERT_EQ(pack.readPackageMember(member, bytes), 0) << member;
        EXPECT_EQ(bytes.size(), 4u * (10 * 24 + 1) * 8) << member;
    }
    ASSERT_EQ(pack.readPackageMember("16000.gvpf", bytes), 0);
    EXPECT_EQ(bytes.size(), 2u * 24 * 8);
    ASSERT_EQ(pack.readPackageMember("dyn.win", bytes), 0);
    EXPECT_EQ(bytes, training::doublesToBytes({-0.5, 0.5}));
    for (const int size : {256, 512})
    {
        std::int64_t length = 0;
        ASSERT_EQ(pack.image(nullptr, &length, size, false), 0);
        std::vector<std::uint8_t> png(static_cast<std::size_t>(length));
        ASSERT_EQ(pack.image(png.data(), &length, size, false), 0);
        int w = 0, h = 0;
        ASSERT_TRUE(training::readPngSize(png, w, h));
        EXPECT_EQ(w, size);
    }

    Vocaform facade;
    facade.setPupack(&pack);
    ASSERT_EQ(facade.setSampleRate(16000.0), 0);
    facade.setParameter(Vocaform::ParamLimiterEnabled, false);
    ASSERT_EQ(facade.prepare(), 0);
    EXPECT_TRUE(facade.hasPitchShifter());
    const auto input = training_test::loadSpeech("vcc2016_SM1_100026.wav").samples;
    const auto output = training::convertWithFacade(facade, input);
    ASSERT_EQ(output.size(), input.size());
    double energy = 0.0, difference = 0.0;
    for (std::size_t i = 0; i < output.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(output[i]));
        energy += output[i] * output[i];
        difference += (output[i] - input[i]) * (output[i] - input[i]);
    }
    EXPECT_GT(energy, 0.01 * difference);
    EXPECT_GT(difference, 0.0);
}

// The same recordings and settings give the same package, byte for byte, whether the recordings
// are read from their files or handed over in memory (under names no file has).
TEST_F(TrainedModel, TrainingIsDeterministic)
{
    const auto again = training::trainModel(trainingPairs(), smallSettings());
    EXPECT_EQ(training::buildPackage(again, description(), {}), *package);

    auto inMemory = trainingPairs();
    for (RecordingPair& pair : inMemory)
    {
        pair.sourceRecording = std::make_shared<training::Recording>(training::readWavFile(pair.source));
        pair.targetRecording = std::make_shared<training::Recording>(training::readWavFile(pair.target));
        pair.source = "memory:source/" + pair.name;
        pair.target = "memory:target/" + pair.name;
    }
    const auto fromMemory = training::trainModel(inMemory, smallSettings());
    EXPECT_EQ(training::buildPackage(fromMemory, description(), {}), *package);
}

// Progress names the rounds and the EM iterations with their log-likelihood, which never falls
// within a round's final iterations.
TEST_F(TrainedModel, ReportsProgressAndFigures)
{
    int rounds = 0, iterations = 0;
    for (const std::string& line : log)
    {
        rounds += line.rfind("round ", 0) == 0;
        iterations += line.find("EM 4 classes") != std::string::npos;
    }
    EXPECT_EQ(rounds, 2);
    EXPECT_GT(iterations, 2);
    EXPECT_EQ(model->summary.recordings, 2u);
    EXPECT_GT(model->summary.targetF0Hz, 1.8 * model->summary.sourceF0Hz);
    ASSERT_EQ(model->summary.alignmentDistanceDb.size(), 2u);
    // Aligning the converted source is closer than aligning the speakers' own envelopes.
    EXPECT_LT(model->summary.alignmentDistanceDb[1], model->summary.alignmentDistanceDb[0]);
}

TEST(ModelTrainer, PitchRatioFollowsTheMedianF0)
{
    struct Case
    {
        double source, target, ratio;
    };
    for (const Case c : {Case{100, 150, 1.5}, Case{100, 119.4, 1.19}, Case{100, 102.5, 1.0},
                         Case{100, 97.5, 1.0}, Case{100, 103.6, 1.04}, Case{100, 240, 2.4},
                         Case{210, 100, 0.48}, Case{200, 124, 0.62}, Case{95, 420, 4.0}, Case{240, 50, 0.25}})
        EXPECT_DOUBLE_EQ(training::pitchRatioFor(c.source, c.target), c.ratio)
            << c.source << " -> " << c.target;
    EXPECT_THROW(training::pitchRatioFor(0.0, 200.0), training::TrainingError);
}

// For parallel recordings the ratio is the median of the sentences' own ratios; sentences
// without voiced speech on either side do not count.
TEST(ModelTrainer, PitchRatioIsTheMedianOfTheSentencesRatios)
{
    using S = training::SentenceF0;
    struct Case
    {
        std::vector<S> sentences;
        double ratio;
    };
    const Case cases[] = {
        {{S{100, 200}, S{100, 220}, S{100, 300}}, 2.2},
        {{S{100, 200}, S{0, 250}, S{100, 300}, S{100, 0}, S{90, 198}}, 2.2},
        // Two middle ratios, 2 and 2.42: their geometric mean.
        {{S{100, 200}, S{100, 242}}, 2.2},
        {{S{200, 204}, S{200, 198}, S{200, 206}}, 1.0},
        {{S{210, 230}, S{220, 120}, S{200, 130}}, 0.65},
        {{S{80, 400}}, 4.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(training::pitchRatioForSentences(c.sentences), c.ratio) << c.sentences.size();
    EXPECT_THROW(training::pitchRatioForSentences({S{0, 200}, S{100, 0}}), training::TrainingError);
    EXPECT_THROW(training::pitchRatioForSentences({}), training::TrainingError);
}

TEST(ModelTrainer, PairsRecordingsByFileNameAndNamesTheOnesWithoutPartner)
{
    const auto pairs = training::pairRecordings({"/a/s/2.wav", "/a/s/1.wav"}, {"/b/t/1.wav", "/b/t/2.wav"});
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].name, "1.wav");
    EXPECT_EQ(pairs[0].source, "/a/s/1.wav");
    EXPECT_EQ(pairs[0].target, "/b/t/1.wav");
    try
    {
        training::pairRecordings({"/a/1.wav", "/a/3.wav"}, {"/b/1.wav", "/b/4.wav"});
        ADD_FAILURE() << "unmatched recordings were paired";
    }
    catch (const training::TrainingError& e)
    {
        const std::string message = e.what();
        EXPECT_NE(message.find("source /a/3.wav"), std::string::npos) << message;
        EXPECT_NE(message.find("target /b/4.wav"), std::string::npos) << message;
    }
    EXPECT_THROW(training::pairRecordings({"/a/1.wav", "/c/1.wav"}, {"/b/1.wav"}), training::TrainingError);
}

// Several narrators pair with one target: each narrator file needs a target file of its name,
// every target file some narrator's, and a narrator may leave out a sentence others read.
TEST(ModelTrainer, PairsSeveralNarratorsWithOneTarget)
{
    const std::vector<std::string> targets = {"/t/1.wav", "/t/2.wav", "/t/3.wav"};
    const auto pairs = training::pairNarratorRecordings(
        {{"A", {"/a/2.wav", "/a/1.wav"}}, {"B", {"/b/3.wav", "/b/1.wav", "/b/2.wav"}}}, targets);
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(pairs[0].narrator, "A");
    EXPECT_EQ(pairs[0].source, "/a/1.wav");
    EXPECT_EQ(pairs[0].target, "/t/1.wav");
    EXPECT_EQ(pairs[4].narrator, "B");
    EXPECT_EQ(pairs[4].source, "/b/3.wav");
    EXPECT_EQ(pairs[4].target, "/t/3.wav");

    struct Case
    {
        std::vector<training::NarratorRecordings> narrators;
        const char* named; ///< what the message must name
    };
    const Case failures[] = {
        {{{"A", {"/a/1.wav", "/a/2.wav"}}, {"B", {"/b/1.wav", "/b/4.wav"}}}, "/b/4.wav"},
        {{{"A", {"/a/1.wav", "/a/2.wav"}}, {"B", {"/b/1.wav"}}}, "/t/3.wav"},
        {{{"A", {"/a/1.wav", "/a/2.wav", "/a/3.wav"}}, {"A", {"/b/1.wav"}}}, "A"},
    };
    for (const Case& c : failures)
    {
        try
        {
            training::pairNarratorRecordings(c.narrators, targets);
            ADD_FAILURE() << "paired; expected a message naming " << c.named;
        }
        catch (const training::TrainingError& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

namespace
{
/** A recording as a voice with a different vocal tract colour would give it: the test recording
    through a fixed first-order filter (y = x - 0.7 x[-1]), an offset of its mel-cepstrum. */
std::string tiltedCopy(const std::string& name, const training_test::TemporaryFolder& folder)
{
    auto recording = training_test::loadSpeech(name);
    double previous = 0.0;
    for (double& v : recording.samples)
    {
        const double x = v;
        v = 0.8 * (x - 0.7 * previous);
        previous = x;
    }
    const std::string path = folder.path("tilted_" + name);
    training::writeWavFile(path, recording);
    return path;
}
} // namespace

// A model trained from two narrators whose voices differ by an offset of their envelopes brings
// each one's held-out sentence towards the target, and each narrator was transposed to the
// target's typical F0 by their own ratio.
TEST(ModelTrainer, PooledNarratorsAreEachConvertedTowardsTheTarget)
{
    training_test::TemporaryFolder folder("pooled");
    std::vector<RecordingPair> plain, pooled;
    for (const char* n : {"100001", "100002"})
    {
        const std::string name = std::string(n) + ".wav";
        const auto target = speechPath("vcc2016_TF1_" + name);
        plain.push_back({name, speechPath("vcc2016_SM1_" + name), target, "plain"});
    }
    pooled = plain;
    for (const RecordingPair& pair : plain)
        pooled.push_back({pair.name, tiltedCopy("vcc2016_SM1_" + pair.name, folder), pair.target, "tilted"});
    const RecordingPair heldOutPlain{"100026.wav", speechPath("vcc2016_SM1_100026.wav"),
                                     speechPath("vcc2016_TF1_100026.wav")};
    const RecordingPair heldOutTilted{"100026.wav", tiltedCopy("vcc2016_SM1_100026.wav", folder),
                                      heldOutPlain.target};

    training::TrainingSettings settings = smallSettings();
    settings.gmm.classes = 8;
    // Both narrators are one voice at one pitch: the warp back from their transposition is 0 for
    // each, and the package carries the rule for the speaker.
    settings.narratorWarp = 0.3;
    const auto model = training::trainModel(pooled, settings);
    ASSERT_EQ(model.summary.narrators.size(), 2u);
    for (const auto& narrator : model.summary.narrators)
    {
        EXPECT_EQ(narrator.recordings, 2u);
        EXPECT_NEAR(narrator.pitch * narrator.typicalF0Hz / model.summary.targetTypicalF0Hz, 1.0, 1e-9);
    }
    const auto bytes = training::buildPackage(model, description(), {});
    Pupack pack(bytes.data(), bytes.size());
    EXPECT_EQ(pack.targetF0(), model.summary.targetTypicalF0Hz);
    EXPECT_EQ(pack.narratorWarp(), 0.3);
    for (const RecordingPair& heldOut : {heldOutPlain, heldOutTilted})
    {
        SCOPED_TRACE(heldOut.source);
        const auto evaluation = training::evaluateModel(pack, {heldOut}, training::EvaluationSettings{});
        EXPECT_GT(evaluation.meanUnconvertedDb - evaluation.meanConvertedDb, 2.0);
        EXPECT_NEAR(evaluation.convertedF0Hz / pack.targetF0(), 1.0, 0.06);
    }
}

// A voice the model never heard whose envelope differs from the narrator's by a fixed colour (a
// speaker with another vocal tract, another microphone): with the narrators moved to their
// average envelope, and the engine moving the voice it hears there as it learns it, that voice
// comes out about as near the target as the narrator's own; without, clearly further. The package
// carries the average for its rate.
TEST(ModelTrainer, AVoiceOfAnotherColourIsMovedToTheNarratorsEnvelope)
{
    training_test::TemporaryFolder folder("colour");
    const RecordingPair heldOut{"100026.wav", speechPath("vcc2016_SM1_100026.wav"),
                                speechPath("vcc2016_TF1_100026.wav")};
    const RecordingPair coloured{"100026.wav", tiltedCopy("vcc2016_SM1_100026.wav", folder), heldOut.target};

    double convertedDb[2][2] = {}; // [without, with the move][narrator, coloured voice]
    for (const bool normalise : {false, true})
    {
        SCOPED_TRACE(normalise);
        training::TrainingSettings settings = smallSettings();
        settings.normaliseSpeakerMeans = normalise;
        const auto model = training::trainModel(trainingPairs(), settings);
        EXPECT_EQ(model.summary.narratorMeanCepstrum.size(), normalise ? 24u : 0u);
        const auto bytes = training::buildPackage(model, description(), {});
        Pupack pack(bytes.data(), bytes.size());
        ASSERT_EQ(pack.load(), 0);
        EXPECT_EQ(pack.narratorMeanCepstrum(16000.0), model.summary.narratorMeanCepstrum);
        EXPECT_TRUE(pack.narratorMeanCepstrum(44100.0).empty());
        for (int voice = 0; voice < 2; ++voice)
            convertedDb[normalise][voice] =
                training::evaluateModel(pack, {voice == 0 ? heldOut : coloured}, training::EvaluationSettings{})
                    .meanConvertedDb;
    }
    const double gapWithout = convertedDb[0][1] - convertedDb[0][0];
    const double gapWith = convertedDb[1][1] - convertedDb[1][0];
    EXPECT_GT(gapWithout, 0.25);
    EXPECT_LT(gapWith, 0.5 * gapWithout);
    // The narrator's own voice converts as well as without the move.
    EXPECT_LT(convertedDb[1][0], convertedDb[0][0] + 0.15);
}

// A caller follows the work (the share done rises to 1) and can stop it between two steps.
TEST(ModelTrainer, ReportsItsProgressAndStopsWhenCancelled)
{
    std::vector<double> shares;
    training::TrainingMonitor monitor;
    monitor.progress = [&](double share) { shares.push_back(share); };
    training::trainModel(trainingPairs(), smallSettings(), monitor);
    ASSERT_GT(shares.size(), 10u);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_EQ(shares.back(), 1.0);
    EXPECT_GT(shares.front(), 0.0);

    std::atomic<bool> cancel{false};
    int calls = 0;
    monitor.cancel = &cancel;
    monitor.progress = [&](double share)
    {
        ++calls;
        if (share > 0.3)
            cancel = true;
    };
    EXPECT_THROW(training::trainModel(trainingPairs(), smallSettings(), monitor), training::TrainingCancelled);
    EXPECT_LT(calls, static_cast<int>(shares.size()));
}

TEST(ModelTrainer, ListsAFoldersRecordingsOrAListFile)
{
    training_test::TemporaryFolder folder("list");
    for (const char* name : {"b.wav", "a.WAV", "notes.txt"})
        std::ofstream(folder.path(name)) << "x";
    std::filesystem::create_directory(folder.path("sub"));
    std::ofstream(folder.path("sub/c.wav")) << "x";
    EXPECT_EQ(training::listRecordings(folder.root().string()),
              (std::vector<std::string>{folder.path("a.WAV"), folder.path("b.wav")}));

    std::ofstream(folder.path("list.txt")) << "# held out\n\nsub/c.wav  \n/abs/d.wav\n";
    EXPECT_EQ(training::listRecordings(folder.path("list.txt")),
              (std::vector<std::string>{"/abs/d.wav", folder.path("sub/c.wav")}));
    EXPECT_THROW(training::listRecordings(folder.path("missing")), training::TrainingError);
    std::filesystem::create_directory(folder.path("empty"));
    EXPECT_THROW(training::listRecordings(folder.path("empty")), training::TrainingError);
}

// Failures the user can cause stop training with a message that names the problem.
TEST(ModelTrainer, RefusesUnreadableRecordingsSilenceAndOtherRates)
{
    training_test::TemporaryFolder folder("bad");
    std::ofstream(folder.path("broken.wav")) << "not a recording";
    training::writeWavFile(folder.path("silent.wav"), {16000.0, std::vector<double>(16000, 0.0)});
    auto messageOf = [](const std::vector<RecordingPair>& pairs, const training::TrainingSettings& settings)
    {
        try
        {
            training::trainModel(pairs, settings);
        }
        catch (const training::TrainingError& e)
        {
            return std::string(e.what());
        }
        return std::string("trained");
    };
    const RecordingPair good = trainingPairs()[0];
    EXPECT_NE(messageOf({good, {"broken.wav", good.source, folder.path("broken.wav")}}, smallSettings())
                  .find(folder.path("broken.wav")),
              std::string::npos);
    EXPECT_NE(messageOf({{"silent.wav", folder.path("silent.wav"), good.target}}, smallSettings())
                  .find("silent.wav"),
              std::string::npos);
    training::TrainingSettings otherRate = smallSettings();
    otherRate.sampleRate = 22050.0;
    EXPECT_NE(messageOf({good}, otherRate).find("22050"), std::string::npos);
    // 16000 Hz recordings leave a 44100 Hz analysis an empty band above 8000 Hz.
    training::TrainingSettings higherRate = smallSettings();
    higherRate.sampleRate = 44100.0;
    const std::string upsampled = messageOf({good}, higherRate);
    EXPECT_NE(upsampled.find(good.source + ": recorded at 16000 Hz, below the engine's 44100 Hz"),
              std::string::npos)
        << upsampled;
}

// The package's volume brings the converted speech back to the speaker's own level at the
// application's default GV strength, and the capped post-filter keeps the pauses between words
// from rising by more than a few dB over the level of GV 0.
TEST_F(TrainedModel, VolumeMatchesTheSpeakersLevelAndPausesStayQuiet)
{
    Pupack pack(package->data(), package->size());
    ASSERT_EQ(pack.status(), 0);
    EXPECT_GT(pack.volume(), 0.2);
    EXPECT_LT(pack.volume(), 5.0);
    training::EvaluationSettings settings;
    settings.gvCoefficient = 1.0;
    const auto full = training::evaluateModel(pack, trainingPairs(), settings);
    EXPECT_NEAR(full.outputSpeechDb, full.inputSpeechDb, 1.0);
    settings.gvCoefficient = 0.0;
    const auto none = training::evaluateModel(pack, trainingPairs(), settings);
    EXPECT_LT(full.outputPauseDb, none.outputPauseDb + 4.0);
}

// The model brings a sentence it was not trained on closer to the target: through the real-time
// path the converted narrator is clearly nearer the target's envelope than the narrator himself,
// and speaks at the target's typical pitch (TF1 reads this sentence some 20 % above it).
TEST_F(TrainedModel, ConvertsAHeldOutSentenceCloserToTheTarget)
{
    Pupack pack(package->data(), package->size());
    ASSERT_EQ(pack.status(), 0);
    const std::vector<RecordingPair> heldOut = {
        {"100026.wav", speechPath("vcc2016_SM1_100026.wav"), speechPath("vcc2016_TF1_100026.wav")}};
    const auto evaluation = training::evaluateModel(pack, heldOut, training::EvaluationSettings{});
    EXPECT_LT(evaluation.meanConvertedDb, evaluation.meanUnconvertedDb - 2.0)
        << evaluation.meanConvertedDb << " dB against " << evaluation.meanUnconvertedDb << " dB unconverted";
    ASSERT_GT(pack.targetF0(), 0.0);
    EXPECT_NEAR(evaluation.convertedF0Hz / pack.targetF0(), 1.0, 0.06)
        << evaluation.convertedF0Hz << " Hz against the target's " << pack.targetF0() << " Hz";
}

// When the narrator's voice, transposed, lies high (here SF1 near 210 Hz raised by 1.6), the
// analysis takes up its lowest harmonics. A difference filter trained on the bare analysis
// flattens them in the waveform, and the converted voice loses its pitch; trained towards the
// harmonics-free envelope, it keeps the pitch the shifter gave it.
TEST(ModelTrainer, TheConvertedVoiceKeepsItsPitchWhenTheNarratorIsTransposedHigh)
{
    const std::vector<RecordingPair> pairs = {
        {"100001.wav", speechPath("vcc2016_SF1_100001.wav"), speechPath("vcc2016_TF1_100001.wav")}};
    training::TrainingSettings settings;
    settings.gmm.classes = 4;
    settings.rounds = 1;
    settings.followSpeakerPitch = false;
    settings.pitch = 1.6;
    settings.matchSpeechLevel = false;
    auto achievedRatio = [&](bool keepHarmonics)
    {
        settings.keepSourceHarmonics = keepHarmonics;
        const auto bytes = training::buildPackage(training::trainModel(pairs, settings), description(), {});
        Pupack pack(bytes.data(), bytes.size());
        const auto evaluation = training::evaluateModel(pack, pairs, training::EvaluationSettings{});
        return evaluation.convertedF0Hz / evaluation.sourceF0Hz;
    };
    const double kept = achievedRatio(true);
    const double flattened = achievedRatio(false);
    EXPECT_NEAR(kept, 1.6, 0.05);
    EXPECT_LT(flattened, kept - 0.05) << "the bare analysis no longer flattens the harmonics?";
}

/** The test's 16000 Hz recording at 44100 Hz as a microphone would give it: above its own band
    a low noise floor (about 50 dB below the speech), not an empty band. */
std::string fullBandCopy(const std::string& name, const training_test::TemporaryFolder& folder,
                         const std::string& as)
{
    const auto speech = training_test::loadSpeech(name);
    auto samples = training::resampleKeepingBandEdge(speech.samples, speech.sampleRate, 44100.0);
    std::mt19937 random(7);
    std::normal_distribution<double> normal(0.0, 0.002);
    std::vector<double> noise(samples.size());
    for (double& v : noise)
        v = normal(random);
    // The noise less its own band below 8 kHz.
    const auto low = training::resampleKeepingBandEdge(
        training::resampleKeepingBandEdge(noise, 44100.0, 16000.0), 16000.0, 44100.0);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] += noise[i] - (i < low.size() ? low[i] : 0.0);
    const std::string path = folder.path(as);
    training::writeWavFile(path, {44100.0, samples});
    return path;
}

// A model trained at 44100 Hz (order 60, 221-sample blocks) loads, runs at that rate and
// converts a sentence it was not trained on.
TEST(ModelTrainer, TrainsAt44100AndThePackageRunsAtThatRate)
{
    training_test::TemporaryFolder folder("rate44100");
    std::vector<RecordingPair> pairs;
    for (const std::string n : {"100001", "100002", "100026"})
        pairs.push_back({n + ".wav", fullBandCopy("vcc2016_SM1_" + n + ".wav", folder, "SM1_" + n + ".wav"),
                         fullBandCopy("vcc2016_TF1_" + n + ".wav", folder, "TF1_" + n + ".wav")});
    const std::vector<RecordingPair> heldOut = {pairs.back()};
    pairs.pop_back();

    training::TrainingSettings settings;
    settings.sampleRate = 44100.0;
    settings.gmm.classes = 2;
    settings.rounds = 1;
    const auto model = training::trainModel(pairs, settings);
    const auto bytes = training::buildPackage(model, description(), {});
    Pupack pack(bytes.data(), bytes.size());
    ASSERT_EQ(pack.status(), 0);
    EXPECT_EQ(pack.sampleRates(), std::vector<double>{44100.0});
    EXPECT_EQ(pack.volume(), model.summary.volume);
    std::vector<std::uint8_t> member;
    ASSERT_EQ(pack.readPackageMember("44100.diffgmm", member), 0);
    EXPECT_EQ(member.size(), 2u * (10 * 60 + 1) * 8);
    ASSERT_EQ(pack.readPackageMember("44100.gvpf", member), 0);
    EXPECT_EQ(member.size(), 2u * 60 * 8);

    // The application's path at 44100 Hz: pitch shifter, engine, limiter.
    const auto evaluation = training::evaluateModel(pack, heldOut, training::EvaluationSettings{});
    EXPECT_EQ(evaluation.sampleRate, 44100.0);
    EXPECT_TRUE(evaluation.limiter);
    EXPECT_LT(evaluation.meanConvertedDb, evaluation.meanUnconvertedDb - 1.0)
        << evaluation.meanConvertedDb << " dB against " << evaluation.meanUnconvertedDb << " dB unconverted";
    ASSERT_GT(pack.targetF0(), 0.0);
    EXPECT_NEAR(evaluation.convertedF0Hz / pack.targetF0(), 1.0, 0.06);
    EXPECT_NEAR(evaluation.outputSpeechDb, evaluation.inputSpeechDb, 6.0);
}
