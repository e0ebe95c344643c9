#pragma once

#include "tools/training/ModelDescription.h"
#include "tools/training/ModelTrainer.h"
#include "tools/training/WavFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace training
{

/** One sentence of a voice kit: its name (the corpus file name without ".wav", for example
    "100001") and the character's recording of it. */
struct KitSentence
{
    std::string name;
    std::shared_ptr<const Recording> recording;
};

/** What a user needs to make a model of their own voice against a character: the character's
    recordings of the sentences its models were trained on, its identity and its typical F0.

    A kit file (".kit") is a ustar archive, written by the package writer: "kit.tsv" first (lines
    of a key, a tab and a value: "character", "targetF0", "name" and "name.LANG" per language,
    "sentences" as a comma-separated list), then one mono 16-bit WAV file per sentence
    ("NAME.wav") and the character's artwork ("imgN.png"). */
struct VoiceKit
{
    /** The character's target identifier, as its built-in models give it (for example "Mira"). */
    std::string character;
    /** The character's typical F0 in Hz, as the engine estimates a speaker's. */
    double targetF0Hz = 0.0;
    /** The character's name by language code ("" for English, "ja", "zh"). */
    std::vector<std::pair<std::string, std::string>> names;
    std::vector<KitSentence> sentences;
    std::vector<ArtworkImage> artwork;

    /** The name in that language, or the English one when the kit has none for it. */
    std::string nameIn(const std::string& language) const;
    /** The sentence of that name, or null. */
    const KitSentence* findSentence(const std::string& name) const;
};

/** Reads a kit from its file's bytes; `fileName` stands for it in messages. Raises TrainingError
    for anything that is not a whole kit (a missing or unreadable recording, no sentences, no
    character). */
VoiceKit readVoiceKit(const std::string& fileName, const std::uint8_t* bytes, std::size_t size);
/** Reads a kit file. */
VoiceKit readVoiceKitFile(const std::string& path);
/** The kit file's bytes; the same kit gives the same bytes. */
std::vector<std::uint8_t> voiceKitBytes(const VoiceKit& kit);

/** Why a take cannot be trained on. */
enum class TakeProblem
{
    none,
    clipped,      ///< the input overloaded: samples at full scale
    tooQuiet,     ///< the loudest speech stays far below a normal speaking level
    mostlySilence ///< less than half a second of speech, or speech in under a fifth of the take
};

/** The take's problem, if any. The loudest 20 ms stretch must reach -36 dBFS (RMS); three or more
    samples in a row at 99.9 % of full scale or beyond count as clipping; speech (20 ms stretches
    within 30 dB of the loudest and above -55 dBFS) must last 0.5 s and a fifth of the take. */
TakeProblem checkTake(const Recording& take);

/** A sentence for checkTake's message, in English ("" for none). */
const char* describeTakeProblem(TakeProblem problem);

/** One of the user's takes: the sentence it repeats and the recording. */
struct UserTake
{
    std::string sentence;
    std::shared_ptr<const Recording> recording;
};

/** The fewest takes a model is trained from. */
constexpr std::size_t minimumTakes = 20;

/** The narrator identifier of every model of the user's own voice: a character has one such model,
    which a newer version replaces. */
inline constexpr const char* myVoiceNarratorIdentifier = "MyVoice";

/** The description of a model of the user's voice as the character: title "<name> (<user's name
    or 'My voice'>)", narrator "My voice", in English, Japanese and Chinese. */
ModelDescription myVoiceDescription(const VoiceKit& kit, const std::string& userName, double version);

/** The training settings of a model of the user's voice (16000 Hz, 32 classes, three rounds). */
TrainingSettings myVoiceTrainingSettings();

/** Trains a model of the user's voice as the kit's character from the takes (each paired with the
    kit's recording of its sentence) and returns the package's bytes, checked by the package
    reader. Raises TrainingError for fewer than minimumTakes takes, a take of a sentence the kit
    lacks, two takes of one sentence, or what trainModel raises; TrainingCancelled when the
    monitor's flag is set. */
std::vector<std::uint8_t> trainMyVoiceModel(const VoiceKit& kit, const std::vector<UserTake>& takes,
                                            const std::string& userName, double version,
                                            const TrainingMonitor& monitor,
                                            const TrainingSettings& settings = myVoiceTrainingSettings());

} // namespace training
