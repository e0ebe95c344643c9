// tavilo-model train: a voice model package from parallel recordings of a narrator (the source
// speaker) and a target voice.

#include "CommandLine.h"
#include "Commands.h"

#include "tools/training/Artwork.h"
#include "tools/training/ModelTrainer.h"
#include "tools/training/TrainingError.h"
#include "tools/training/VoiceKit.h"

#include "resources/EmbeddedVoiceKits.h"

#include "engine/EngineError.h"
#include "package/PackageWriter.h"
#include "package/Pupack.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The help text that runTrain prints unchanged for --help. Its first block covers training from
// SOURCE and TARGET recordings, its second the --kit mode that runTrain passes to runKitTraining.
// The defaults it names are not set here: the options below only check and overwrite fields of a
// default TrainingSettings and ModelDescription, so if one of those defaults changes, this text
// must change with it.
const char* const usage =
    "Usage: tavilo-model train SOURCE [SOURCE...] TARGET --output OUT.ppc [options]\n"
    "\n"
    "Trains a voice model from parallel recordings. Each SOURCE holds one narrator's recordings and\n"
    "TARGET the target voice's: each is a folder of WAV files or a text file listing WAV files (one\n"
    "a line, relative to the list's folder; '#' starts a comment line). Files of the same name hold\n"
    "the same sentence; every narrator file needs a target file of its name, and every target file\n"
    "a narrator file. With several narrators one model learns them all, so that it converts voices\n"
    "it has not heard better than a model of one narrator. Recordings at the model's rate or above are\n"
    "resampled to it (a lower rate leaves the band above its Nyquist frequency empty, which the\n"
    "analysis cannot work with). The same recordings and options give the same package, byte\n"
    "for byte. Progress (alignment rounds, EM iterations with their log-likelihood) goes to the\n"
    "error stream, a summary to standard output.\n"
    "\n"
    "  -o, --output FILE.ppc       the package to write (required)\n"
    "  --rate 16000|44100|48000    the engine rate of the model (default 16000)\n"
    "  --classes N                 mixture classes (default 32)\n"
    "  --rounds N                  alignment rounds (default 3)\n"
    "  --first-alignment limited|free\n"
    "                              warping of the first alignment, the two speakers' own\n"
    "                              mel-cepstra: slope-limited as the further rounds (default) or\n"
    "                              any warp, however steep (as earlier versions trained)\n"
    "  --pitch-follows on|off      on (default): the package gives the target's typical F0, and\n"
    "                              the engine shifts each speaker's pitch by the target's F0 over\n"
    "                              their own, as it hears them; training transposes each narrator\n"
    "                              that way. off: one fixed ratio (--pitch) for every speaker\n"
    "  --warped-copies W,W...      train on copies of the narrators' frames as well, their envelope\n"
    "                              moved along the frequency axis by about 1 + 2 W (W between\n"
    "                              -0.2 and 0.2), as voices with other vocal tracts (default none)\n"
    "  --pitch RATIO               pitch ratio applied before conversion, 0.25..4; with the pitch\n"
    "                              following, until the engine has heard the speaker (default: the\n"
    "                              target's typical F0 over the narrators' median one; when fixed,\n"
    "                              the median over the sentences of the target's F0 over the\n"
    "                              narrator's; 1 within 3 %)\n"
    "  --normalise-speakers none|mean|deviation\n"
    "                              mean: move each narrator's envelope to the narrators' average\n"
    "                              before pooling them; the package carries the average and the\n"
    "                              engine moves the speaker's voice there as it learns it.\n"
    "                              deviation: move every feature to the common mean and deviation\n"
    "                              (for measuring: the engine does not do that). Default none\n"
    "  --narrator-warp K           move each narrator's envelope back along the frequency axis by\n"
    "                              K x ln(the model's pitch / their own transposition), 0..1: the\n"
    "                              pitch shifter moves the formants with the pitch. The package\n"
    "                              gives K and the engine warps the speaker by the same rule from\n"
    "                              the shift in use. Needs --pitch-follows on (default 0: none)\n"
    "  --variance-floor F          variance floor, fraction of each feature's variance (default 0.01)\n"
    "  --max-frames N              frame pairs each round trains on at most, chosen at random when\n"
    "                              there are more (default 200000)\n"
    "  --seed N                    seed of the choice of training frames when there are more than\n"
    "                              --max-frames (default 1)\n"
    "  --delta-window two|three    the delta window's layout: two coefficients (default; the\n"
    "                              converted envelope lines up with the waveform it filters) or the\n"
    "                              three of the first shipped models (-0.5, 0.5, 0)\n"
    "  --harmonics keep|flatten    what the difference filter does with the narrator's harmonics\n"
    "                              that the analysis takes up at high F0: keep them (default) or\n"
    "                              flatten them as a difference trained on the bare analysis does\n"
    "  --title TEXT                the model's title (default \"TARGET (NARRATOR)\")\n"
    "  --target-name TEXT          the target voice's name (default: TARGET's folder name)\n"
    "  --narrator-name TEXT        the narrator's name (default: the SOURCE folder names)\n"
    "  --description TEXT          a description (default empty)\n"
    "  --title-ja, --target-name-ja, --narrator-name-ja, --description-ja TEXT\n"
    "  --title-zh, --target-name-zh, --narrator-name-zh, --description-zh TEXT\n"
    "                              Japanese and Chinese texts (left out when not given)\n"
    "  --target-id ID              target identifier (default: the target's name)\n"
    "  --narrator-id ID            narrator identifier (default: the narrator's name)\n"
    "  --version N                 the model's version (default 1)\n"
    "  --images A.png,B.png        artwork, each stored as img<width>.png (default: portraits of\n"
    "                              256 and 512 pixels drawn for the target identifier)\n"
    "  --force                     replace OUT.ppc when it exists\n"
    "  --quiet                     no progress lines\n"
    "  --verbose                   show the engine's diagnostic lines\n"
    "\n"
    "\n"
    "Usage: tavilo-model train --kit CHARACTER MY_TAKES --output OUT.ppc [--name NAME] [--version N]\n"
    "\n"
    "Trains a model of your own voice as a character from your takes of the character's sentences,\n"
    "as Tavilo's \"Make a Model of Your Voice\" does: MY_TAKES is a folder of WAV files named after\n"
    "the kit's sentences (100001.wav ...), at least 16000 Hz, at least 20 of them. CHARACTER is a\n"
    "built-in character (Mira, Tobin, Sela, Bram) or a voice kit file (.kit). Takes that are clipped,\n"
    "too quiet or mostly silence are left out with a message. The model's title is \"CHARACTER\n"
    "(NAME)\", \"CHARACTER (My voice)\" without --name.\n"
    "\n"
    "Exit status: 0 when the package was written, 1 when not, 2 for a usage error.\n";

// The help text that runKit prints unchanged for --help. Its 16000 Hz and 0.25 s figures match the
// checks and the trimming in runKit.
const char* const kitUsage =
    "Usage: tavilo-model kit --package CHARACTER.ppc --output OUT.kit [--f0 HZ] RECORDING.wav...\n"
    "\n"
    "Makes a voice kit: the character's recordings of the sentences a user repeats to make a model of\n"
    "their own voice, with the character's identifier, names and artwork taken from one of its\n"
    "packages, and its typical F0 (--f0; default: the package's \"targetF0\", else measured on the\n"
    "recordings). Each recording is stored at 16000 Hz, mono, 16 bits, with its silence at either\n"
    "end cut to 0.25 s; its file name (without .wav) names the sentence.\n";

// Names a speaker from a SOURCE or TARGET argument, which may be a folder or a list file. For
// "rec/anna/" the normalised path ends in an empty filename, so it steps up to "rec/anna" and, if
// that is a folder, gives "anna". For the list "rec/anna/list.txt" the path is not a folder, so
// its parent "rec/anna" gives "anna". A bare "list.txt" has no parent folder name, so its stem
// gives "list".
std::string folderName(const std::string& path)
{
    fs::path p = fs::path(path).lexically_normal();
    if (p.filename().empty())
        p = p.parent_path();
    // This asks the file system, so a folder that does not exist is handled as a file: "rec/anna"
    // then gives "rec".
    if (!fs::is_directory(p))
        p = p.parent_path().filename().empty() ? p.stem() : p.parent_path();
    return p.filename().string();
}

// Splits comma-separated option values and drops empty items, so "a,,b," gives {"a", "b"} and an
// empty text gives an empty list. Spaces are not trimmed, so "a, b" keeps " b" with its space.
std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    // The test uses <= so that the text after the last comma is still read when start has reached
    // the end. The break on npos is what ends the loop.
    while (start <= text.size())
    {
        const std::size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty())
            items.push_back(item);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return items;
}

// Reads a whole file as bytes. It returns false when the file cannot be opened or a read fails;
// reaching the end of the file is not a failure, so an empty file gives true and no bytes.
bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The eof and fail bits are always set once the iterator reaches the end, so only badbit marks
    // a real read error.
    return !in.bad();
}

// Formats a number with a fixed count of decimals for the summary lines, so fixed(3.14159, 2)
// gives "3.14". snprintf cuts anything longer than 63 characters to fit the buffer.
std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

/** The kit a --kit argument names: a kit file, or a built-in kit by its character's name. */
training::VoiceKit findKit(const std::string& name)
{
    // A file path wins over a built-in name, so a file called "Mira" in the working folder is read
    // as a kit file rather than as the built-in character.
    if (fs::is_regular_file(name))
        return training::readVoiceKitFile(name);
    // Built-in kits are matched by lower-cased name plus ".kit", so "Mira" and "MIRA" both look
    // for "mira.kit". The list in known is only used in the error, and by then every kit has been
    // added to it.
    std::string wanted = name + ".kit", known;
    for (char& c : wanted)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const tavilo::EmbeddedVoiceKit& kit : tavilo::embeddedVoiceKits())
    {
        if (wanted == kit.fileName)
            return training::readVoiceKit(kit.fileName, kit.data, kit.size);
        const std::string file = kit.fileName;
        // Cuts the last four characters, the ".kit", from each file name to list the characters a
        // user can name.
        known += (known.empty() ? "" : ", ") + file.substr(0, file.size() - 4);
    }
    throw training::TrainingError("no voice kit " + name + " (built in: " + (known.empty() ? "none" : known) + ")");
}

// The --kit mode, in which CHARACTER is the value of --kit and the one positional argument is the
// folder of takes. The cheap checks (argument count, output, version, an existing output) run
// before any audio is read. Each take named after no sentence of the kit stops the whole run,
// while a take that fails checkTake is only left out with a message. The package goes to
// OUT.ppc.part first and is then renamed over OUT.ppc.
int runKitTraining(const model_tool::Arguments& arguments)
{
    using namespace model_tool;
    const std::string command = "train";
    // SOURCE and TARGET count are not accepted here; one folder of takes only. Options of the
    // other mode, such as --rate or --classes, are not read in this function.
    if (arguments.positional.size() != 1)
        return usageError(command, "--kit takes one folder of takes (--kit CHARACTER MY_TAKES)");
    const std::string output = arguments.has("-o") ? arguments.value("-o") : arguments.value("--output");
    if (output.empty())
        return usageError(command, "where to? (--output OUT.ppc)");
    double version = 1.0;
    // Only checked when given, so the version stays at 1 without --version; a negative number is a
    // usage error, not a failure.
    if (arguments.has("--version") && (!parseNumber(arguments.value("--version"), version) || version < 0.0))
        return usageError(command, "--version takes a number, not '" + arguments.value("--version") + "'");
    if (fs::exists(output) && !arguments.has("--force"))
        return failure(command, output + " exists; give --force to replace it");

    const bool quiet = arguments.has("--quiet");
    // SdkOutputCapture is given true unless --verbose is set. From here on, every exit path calls
    // capture.finish() before it reports or prints, and messages go through capture.toTerminal.
    SdkOutputCapture capture(!arguments.has("--verbose"));
    const auto started = std::chrono::steady_clock::now();
    try
    {
        const training::VoiceKit kit = findKit(arguments.value("--kit"));
        std::vector<training::UserTake> takes;
        for (const std::string& path : training::listRecordings(arguments.positional.front()))
        {
            const std::string sentence = fs::path(path).stem().string();
            // A take whose file name is not one of the kit's sentences throws, which ends the run
            // with a failure and writes nothing; only the checkTake problems below are skipped.
            if (kit.findSentence(sentence) == nullptr)
                throw training::TrainingError(path + ": no sentence of " + kit.character + "'s kit is called " +
                                              sentence);
            // The recording is held through a shared pointer to const, so the UserTake in takes
            // owns it once it is pushed.
            auto take = std::make_shared<const training::Recording>(training::readWavFile(path));
            if (const auto problem = training::checkTake(*take); problem != training::TakeProblem::none)
            {
                capture.toTerminal("left out " + path + ": " + training::describeTakeProblem(problem) + "\n");
                continue;
            }
            takes.push_back({sentence, std::move(take)});
        }
        training::TrainingMonitor monitor;
        // The monitor prints progress lines unless --quiet is set; the messages about left-out
        // takes above are printed even with --quiet.
        monitor.log = [&](const std::string& line)
        {
            if (!quiet)
                capture.toTerminal(line + "\n");
        };
        const std::vector<std::uint8_t> bytes =
            training::trainMyVoiceModel(kit, takes, arguments.value("--name"), version, monitor);
        // Writing to a ".part" file and renaming it afterwards means a failed write or a failed
        // rename never leaves a half-written OUT.ppc; an existing OUT.ppc stays until the rename.
        std::ofstream file(output + ".part", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        file.close();
        std::error_code renamed;
        // The comma expression runs the rename only when the stream is still good after close, and
        // then tests the rename's error code. Either failure removes the .part file with the
        // non-throwing overload.
        if (!file || (fs::rename(output + ".part", output, renamed), renamed))
        {
            fs::remove(output + ".part", renamed);
            capture.finish();
            return failure(command, "cannot write " + output);
        }
        capture.finish();
        // The time counts everything from reading the kit to the rename, not training alone.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The title is rebuilt from the kit, --name and the version with myVoiceDescription, the
        // same inputs trainMyVoiceModel got; the count is the takes kept, not the files listed.
        std::printf("wrote %s (%zu bytes): %s from %zu takes\n", output.c_str(), bytes.size(),
                    training::myVoiceDescription(kit, arguments.value("--name"), version).texts.title.c_str(),
                    takes.size());
        std::printf("training time: %s s\n", fixed(seconds, 1).c_str());
        return exitSuccess;
    }
    catch (const training::TrainingError& e)
    {
        capture.finish();
        return failure(command, e.what());
    }
    catch (const EngineError& e)
    {
        capture.finish();
        return failure(command, std::string("the engine refused the trained model: ") + e.what());
    }
}

} // namespace

// Makes a voice kit from a character's package and its recordings. The character's identifier and
// its names in the default language, Japanese and Chinese come from the package, as do its img*
// members as artwork. The recordings become the kit's sentences after their silent ends are
// trimmed, and the typical F0 comes from --f0, else the package, else a measurement.
int runKit(int argc, char** argv)
{
    using namespace model_tool;
    const std::string command = "kit";
    Arguments arguments;
    std::string error;
    if (!parseArguments(argc, argv, {"--package", "--output", "-o", "--f0"}, {"--force"}, arguments, error))
        return usageError(command, error);
    if (arguments.has("--help"))
    {
        std::fputs(kitUsage, stdout);
        return exitSuccess;
    }
    const std::string output = arguments.has("-o") ? arguments.value("-o") : arguments.value("--output");
    if (output.empty() || !arguments.has("--package") || arguments.positional.empty())
        return usageError(command, "needs --package, --output and the recordings");
    if (fs::exists(output) && !arguments.has("--force"))
        return failure(command, output + " exists; give --force to replace it");

    // The package is opened before any recording is read, so an unreadable package stops the
    // command early.
    Pupack package(arguments.value("--package"));
    if (package.status() != 0)
        return failure(command, arguments.value("--package") + " is not a readable package");
    training::VoiceKit kit;
    kit.character = package.targetIdentifier();
    // Names go in as (language, text) pairs, with the empty language standing for the package's
    // default text.
    kit.names.emplace_back("", package.target(nullptr));
    for (const char* language : {"ja", "zh"})
        kit.names.emplace_back(language, package.target(language));
    for (const std::string& member : package.memberNames())
    {
        std::vector<std::uint8_t> png;
        int width = 0, height = 0;
        // Only members whose names begin with "img" and whose bytes read as a PNG become artwork,
        // stored by width alone; others are passed over without a message.
        if (member.rfind("img", 0) == 0 && package.readPackageMember(member, png) == 0 &&
            training::readPngSize(png, width, height))
            kit.artwork.emplace_back(width, std::move(png));
    }
    try
    {
        // Pointers to each sentence's samples, for typicalSpeakerF0. They point into the
        // recordings that kit.sentences owns through shared pointers, so they stay valid while kit
        // lives.
        std::vector<const std::vector<double>*> all;
        for (const std::string& path : arguments.positional)
        {
            training::Recording recording = training::readWavFile(path);
            // Recordings are not resampled here: any rate but exactly 16000 Hz ends the command,
            // and a kit is written only when every recording passes.
            if (recording.sampleRate != 16000.0)
                return failure(command, path + ": a kit's recordings are at 16000 Hz");
            // The silence at either end, cut to 0.25 s: stretches of 20 ms more than 40 dB below the
            // loudest one.
            const std::size_t hop = 320, margin = 4000;
            std::vector<double> levels;
            // Only whole 20 ms stretches are measured; a shorter tail is never counted as speech,
            // though the margin can still keep it.
            for (std::size_t at = 0; at + hop <= recording.samples.size(); at += hop)
            {
                double sum = 0.0;
                for (std::size_t i = at; i < at + hop; ++i)
                    sum += recording.samples[i] * recording.samples[i];
                levels.push_back(sum / hop);
            }
            const double loudest = levels.empty() ? 0.0 : *std::max_element(levels.begin(), levels.end());
            std::size_t first = levels.size(), last = 0;
            // first ends as the first stretch above the threshold, and last as one past the last
            // one. Example: 48000 samples give 150 stretches; if stretches 30 to 119 are louder,
            // first is 30 and last is 120, so the kept span runs from 9600 - 4000 = 5600 to
            // min(48000, 38400 + 4000) = 42400.
            for (std::size_t s = 0; s < levels.size(); ++s)
                if (levels[s] > loudest * 1e-4)
                {
                    first = std::min(first, s);
                    last = s + 1;
                }
            // A silent recording has its loudest level at 0, so no stretch passes the test, first
            // stays above last, and the recording is kept untrimmed.
            if (first < last)
            {
                // Clamped at both ends, so speech that starts within the first 0.25 s keeps the
                // recording's start, and speech that ends near the end keeps its end.
                const std::size_t begin = first * hop > margin ? first * hop - margin : 0;
                const std::size_t end = std::min(recording.samples.size(), last * hop + margin);
                recording.samples = std::vector<double>(recording.samples.begin() + static_cast<std::ptrdiff_t>(begin),
                                                        recording.samples.begin() + static_cast<std::ptrdiff_t>(end));
            }
            // The sentence is named after the file name without its extension, so two recordings
            // of the same stem give two sentences of one name.
            kit.sentences.push_back({fs::path(path).stem().string(),
                                     std::make_shared<const training::Recording>(std::move(recording))});
        }
        for (const auto& sentence : kit.sentences)
            all.push_back(&sentence.recording->samples);
        // The package's own typical F0 is used when it is above zero, else the recordings are
        // measured at 16000 Hz. A valid --f0 overrides both, and it is only checked after every
        // recording has been read.
        kit.targetF0Hz = package.targetF0() > 0.0 ? package.targetF0() : training::typicalSpeakerF0(all, 16000.0);
        double f0 = 0.0;
        if (arguments.has("--f0"))
        {
            if (!parseNumber(arguments.value("--f0"), f0) || f0 <= 0.0)
                return usageError(command, "--f0 takes a frequency in Hz, not '" + arguments.value("--f0") + "'");
            kit.targetF0Hz = f0;
        }
        const std::vector<std::uint8_t> bytes = training::voiceKitBytes(kit);
        // Unlike training, the kit is written straight to OUT.kit with no .part file in between.
        std::ofstream file(output, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file)
            return failure(command, "cannot write " + output);
        std::printf("wrote %s (%zu bytes): %s, %zu sentences, typical F0 %s Hz\n", output.c_str(), bytes.size(),
                    kit.character.c_str(), kit.sentences.size(), fixed(kit.targetF0Hz, 1).c_str());
        return exitSuccess;
    }
    catch (const training::TrainingError& e)
    {
        return failure(command, e.what());
    }
}

// The main train command. It checks every option into TrainingSettings and a ModelDescription
// before any audio is read, refuses an existing output without --force, and reads the artwork. It
// then lists and pairs the recordings, trains, and builds the package in memory. The package is
// loaded back with Pupack before writeToFile, so a package the reader rejects is never written.
int runTrain(int argc, char** argv)
{
    using namespace model_tool;
    const std::string command = "train";
    // Every option that takes a value, in both modes; the three flags are passed apart to
    // parseArguments, and --kit and --name are only read by runKitTraining.
    const std::set<std::string> valued = {"-o",
                                          "--output",
                                          "--rate",
                                          "--classes",
                                          "--rounds",
                                          "--first-alignment",
                                          "--pitch-follows",
                                          "--normalise-speakers",
                                          "--narrator-warp",
                                          "--warped-copies",
                                          "--max-frames",
                                          "--pitch",
                                          "--variance-floor",
                                          "--seed",
                                          "--delta-window",
                                          "--harmonics",
                                          "--title",
                                          "--target-name",
                                          "--narrator-name",
                                          "--description",
                                          "--title-ja",
                                          "--target-name-ja",
                                          "--narrator-name-ja",
                                          "--description-ja",
                                          "--title-zh",
                                          "--target-name-zh",
                                          "--narrator-name-zh",
                                          "--description-zh",
                                          "--target-id",
                                          "--narrator-id",
                                          "--version",
                                          "--images",
                                          "--kit",
                                          "--name"};
    Arguments arguments;
    std::string error;
    if (!parseArguments(argc, argv, valued, {"--force", "--quiet", "--verbose"}, arguments, error))
        return usageError(command, error);
    if (arguments.has("--help"))
    {
        std::fputs(usage, stdout);
        return exitSuccess;
    }
    // Checked before the positional count, because the kit mode has one positional argument where
    // this mode needs at least two.
    if (arguments.has("--kit"))
        return runKitTraining(arguments);
    if (arguments.positional.size() < 2)
        return usageError(command, "needs the narrator's and the target's recordings (SOURCE TARGET)");
    const std::string output = arguments.has("-o") ? arguments.value("-o") : arguments.value("--output");
    if (output.empty())
        return usageError(command, "where to? (--output OUT.ppc)");

    training::TrainingSettings settings;
    double number = 0.0;
    long long whole = 0;
    // Each option below only overwrites its setting when given, so TrainingSettings keeps its own
    // default otherwise. An invalid value is a usage error, exit status 2, before any file is
    // touched.
    if (arguments.has("--rate"))
    {
        // The rate must equal one of the three engine rates exactly; a number in between is
        // refused, not rounded.
        if (!parseNumber(arguments.value("--rate"), number) ||
            (number != 16000.0 && number != 44100.0 && number != 48000.0))
            return usageError(command,
                              "--rate takes 16000, 44100 or 48000, not '" + arguments.value("--rate") + "'");
        settings.sampleRate = number;
    }
    if (arguments.has("--classes"))
    {
        if (!parseInteger(arguments.value("--classes"), whole) || whole < 1 || whole > 1024)
            return usageError(command, "--classes takes a whole number from 1 to 1024, not '" +
                                           arguments.value("--classes") + "'");
        settings.gmm.classes = static_cast<int>(whole);
    }
    if (arguments.has("--rounds"))
    {
        if (!parseInteger(arguments.value("--rounds"), whole) || whole < 1 || whole > 10)
            return usageError(command, "--rounds takes a whole number from 1 to 10, not '" +
                                           arguments.value("--rounds") + "'");
        settings.rounds = static_cast<int>(whole);
    }
    if (arguments.has("--first-alignment"))
    {
        const std::string warping = arguments.value("--first-alignment");
        if (warping != "limited" && warping != "free")
            return usageError(command, "--first-alignment takes limited or free, not '" + warping + "'");
        // limited maps to slope-limited warping steps, free to unconstrained ones.
        settings.firstAlignment = warping == "limited" ? training::WarpingSteps::slopeLimited
                                                       : training::WarpingSteps::unconstrained;
    }
    if (arguments.has("--pitch-follows"))
    {
        const std::string follows = arguments.value("--pitch-follows");
        if (follows != "on" && follows != "off")
            return usageError(command, "--pitch-follows takes on or off, not '" + follows + "'");
        settings.followSpeakerPitch = follows == "on";
    }
    if (arguments.has("--normalise-speakers"))
    {
        const std::string normalise = arguments.value("--normalise-speakers");
        if (normalise != "none" && normalise != "mean" && normalise != "deviation")
            return usageError(command,
                              "--normalise-speakers takes none, mean or deviation, not '" + normalise + "'");
        // deviation implies mean as well: none gives false/false, mean gives true/false, deviation
        // gives true/true.
        settings.normaliseSpeakerMeans = normalise != "none";
        settings.normaliseSpeakerDeviation = normalise == "deviation";
    }
    if (arguments.has("--narrator-warp"))
    {
        if (!parseNumber(arguments.value("--narrator-warp"), number) || number < 0.0 || number > 1.0)
            return usageError(command, "--narrator-warp takes a number from 0 to 1, not '" +
                                           arguments.value("--narrator-warp") + "'");
        // This reads followSpeakerPitch as --pitch-follows set it just above, so --pitch-follows
        // must be parsed before --narrator-warp in this code, whatever their order on the command
        // line. A warp of 0 is accepted with the pitch fixed.
        if (number > 0.0 && !settings.followSpeakerPitch)
            return usageError(command, "--narrator-warp needs --pitch-follows on: with one fixed ratio every "
                                       "narrator is transposed alike");
        settings.narratorWarp = number;
    }
    if (arguments.has("--max-frames"))
    {
        if (!parseInteger(arguments.value("--max-frames"), whole) || whole < 1000 || whole > 10000000)
            return usageError(command, "--max-frames takes a whole number from 1000 to 10000000, not '" +
                                           arguments.value("--max-frames") + "'");
        settings.maxFrames = static_cast<std::size_t>(whole);
    }
    if (arguments.has("--warped-copies"))
    {
        // Each comma-separated item is checked on its own; a duplicate warp adds a second copy,
        // and 0 is accepted. The bounds are open, so -0.2 and 0.2 themselves are refused.
        for (const std::string& item : splitList(arguments.value("--warped-copies")))
        {
            if (!parseNumber(item, number) || number <= -0.2 || number >= 0.2)
                return usageError(command, "--warped-copies takes warps between -0.2 and 0.2, not '" + item + "'");
            settings.warpedCopies.push_back(number);
        }
    }
    if (arguments.has("--pitch"))
    {
        if (!parseNumber(arguments.value("--pitch"), number) || number < 0.25 || number > 4.0)
            return usageError(command, "--pitch takes a ratio from 0.25 to 4, not '" +
                                           arguments.value("--pitch") + "'");
        settings.pitch = number;
    }
    if (arguments.has("--variance-floor"))
    {
        // An open interval: 0 and 1 are refused, so some floor always applies.
        if (!parseNumber(arguments.value("--variance-floor"), number) || number <= 0.0 || number >= 1.0)
            return usageError(command, "--variance-floor takes a fraction between 0 and 1, not '" +
                                           arguments.value("--variance-floor") + "'");
        settings.gmm.varianceFloor = number;
    }
    if (arguments.has("--seed"))
    {
        // The bounds are the range of std::uint32_t, so the cast keeps the value unchanged.
        if (!parseInteger(arguments.value("--seed"), whole) || whole < 0 || whole > 4294967295LL)
            return usageError(command, "--seed takes a whole number from 0 to 4294967295, not '" +
                                           arguments.value("--seed") + "'");
        settings.seed = static_cast<std::uint32_t>(whole);
    }
    if (arguments.has("--delta-window"))
    {
        const std::string layout = arguments.value("--delta-window");
        if (layout != "two" && layout != "three")
            return usageError(command, "--delta-window takes two or three, not '" + layout + "'");
        settings.deltaWindow = layout == "two" ? training::DeltaWindowLayout::twoCoefficients
                                               : training::DeltaWindowLayout::threeCoefficients;
    }
    if (arguments.has("--harmonics"))
    {
        const std::string harmonics = arguments.value("--harmonics");
        if (harmonics != "keep" && harmonics != "flatten")
            return usageError(command, "--harmonics takes keep or flatten, not '" + harmonics + "'");
        settings.keepSourceHarmonics = harmonics == "keep";
    }

    // The texts below default one from another: the target name from TARGET's folder name, the
    // narrator name from the SOURCE folder names, and the title and identifiers from those. For
    // sources "rec/anna" and "rec/ben" and target "rec/mira", that gives narrator "anna, ben" and
    // title "mira (anna, ben)".
    training::ModelDescription description;
    if (arguments.has("--version"))
    {
        if (!parseNumber(arguments.value("--version"), number) || number < 0.0)
            return usageError(command,
                              "--version takes a number, not '" + arguments.value("--version") + "'");
        description.version = number;
    }
    // All positional arguments but the last are narrators and the last is the target; the check
    // above guarantees at least one of each.
    const std::vector<std::string> sourceArguments(arguments.positional.begin(), arguments.positional.end() - 1);
    const std::string& targetArgument = arguments.positional.back();
    std::string narratorNames;
    for (const std::string& source : sourceArguments)
        narratorNames += (narratorNames.empty() ? "" : ", ") + folderName(source);
    description.texts.target =
        arguments.has("--target-name") ? arguments.value("--target-name") : folderName(targetArgument);
    description.texts.narrator =
        arguments.has("--narrator-name") ? arguments.value("--narrator-name") : narratorNames;
    description.texts.title = arguments.has("--title")
                                  ? arguments.value("--title")
                                  : description.texts.target + " (" + description.texts.narrator + ")";
    description.texts.description = arguments.value("--description");
    description.targetIdentifier =
        arguments.has("--target-id") ? arguments.value("--target-id") : description.texts.target;
    description.narratorIdentifier =
        arguments.has("--narrator-id") ? arguments.value("--narrator-id") : description.texts.narrator;
    // Only refused when both identifiers are empty, which needs empty folder names or empty
    // --target-id and --narrator-id values.
    if (description.targetIdentifier.empty() && description.narratorIdentifier.empty())
        return usageError(command, "the model needs an identifier (--target-id, --narrator-id)");
    // Both languages always get an entry, built from the four options with that language's suffix.
    for (const char* language : {"ja", "zh"})
    {
        const std::string suffix = std::string("-") + language;
        training::ModelTexts texts{
            arguments.value("--title" + suffix), arguments.value("--target-name" + suffix),
            arguments.value("--narrator-name" + suffix), arguments.value("--description" + suffix)};
        description.localised.emplace_back(language, texts);
    }

    // Checked after all the options but before the images and the training, so a long training
    // does not end in this refusal.
    if (fs::exists(output) && !arguments.has("--force"))
        return failure(command, output + " exists; give --force to replace it");

    std::vector<training::ArtworkImage> images;
    // Without --images the list is empty, so no image is read here. Each image must read as a PNG
    // and be square, and it is stored by its width.
    for (const std::string& path : splitList(arguments.value("--images")))
    {
        std::vector<std::uint8_t> png;
        int width = 0, height = 0;
        if (!readFile(path, png))
            return failure(command, "cannot read the image " + path);
        if (!training::readPngSize(png, width, height))
            return failure(command, path + " is not a PNG image");
        if (width != height)
            return failure(command, path + " is " + std::to_string(width) + " x " + std::to_string(height) +
                                        " pixels; artwork is square");
        images.emplace_back(width, std::move(png));
    }

    // From here on every exit path calls capture.finish() before it reports or prints, as in the
    // kit mode.
    const bool quiet = arguments.has("--quiet");
    SdkOutputCapture capture(!arguments.has("--verbose"));
    const auto started = std::chrono::steady_clock::now();
    try
    {
        std::vector<training::NarratorRecordings> narrators;
        for (const std::string& source : sourceArguments)
        {
            // Two narrators of the same folder name are told apart by their position.
            std::string name = folderName(source);
            // A clashing name gets the new narrator's position, one-based, so "a/take" and
            // "b/take" give "take" and "take (2)", and a third gives "take (3)". The loop keeps
            // comparing with the later narrators after a suffix is added.
            for (const auto& other : narrators)
                if (other.name == name)
                    name += " (" + std::to_string(narrators.size() + 1) + ")";
            narrators.push_back({name, training::listRecordings(source)});
        }
        // One narrator is paired with pairRecordings and several with pairNarratorRecordings; the
        // target list is read in both branches.
        const auto pairs = narrators.size() == 1
                               ? training::pairRecordings(narrators.front().recordings,
                                                          training::listRecordings(targetArgument))
                               : training::pairNarratorRecordings(narrators, training::listRecordings(targetArgument));
        // Progress lines are passed on unless --quiet is set.
        const training::TrainedModel model = training::trainModel(pairs, settings,
                                                                  [&](const std::string& line)
                                                                  {
                                                                      if (!quiet)
                                                                          capture.toTerminal(line + "\n");
                                                                  });
        const zo::PackageWriter writer = training::packageWriter(model, description, images);
        const std::vector<std::uint8_t> bytes = writer.toBytes();

        // Check the package with the reader before it replaces anything.
        Pupack check(bytes.data(), bytes.size());
        if (check.status() != 0 || !check.supportsSampleRate(settings.sampleRate))
        {
            capture.finish();
            return failure(command,
                           "the package does not load (result " + describeResult(check.status()) + ")");
        }
        // This is the only place where this mode writes the output; a non-zero result reports
        // writer.lastError().
        if (writer.writeToFile(output) != 0)
        {
            capture.finish();
            return failure(command, "cannot write " + output + ": " + writer.lastError());
        }
        capture.finish();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const auto& s = model.summary;
        // s.pitch is printed with two decimals, and the rate is cast to long for %ld.
        std::printf("wrote %s (%zu bytes): %ld Hz, %d classes, pitch %s\n", output.c_str(), bytes.size(),
                    static_cast<long>(settings.sampleRate), model.joint.classes, fixed(s.pitch, 2).c_str());
        std::printf("recordings: %zu pairs; median F0: narrator %s Hz, target %s Hz\n", s.recordings,
                    fixed(s.sourceF0Hz, 1).c_str(), fixed(s.targetF0Hz, 1).c_str());
        // The per-narrator typical F0 and transposition are only printed when the pitch follows
        // the speaker.
        if (s.followsSpeakerPitch)
        {
            std::printf("pitch follows the speaker: target's typical F0 %s Hz\n",
                        fixed(s.targetTypicalF0Hz, 1).c_str());
            for (const auto& narrator : s.narrators)
                std::printf("narrator %s: %zu recordings, typical F0 %s Hz, transposed by %s\n",
                            narrator.name.c_str(), narrator.recordings, fixed(narrator.typicalF0Hz, 1).c_str(),
                            fixed(narrator.pitch, 3).c_str());
        }
        std::printf("speech frames: narrator %zu, target %zu; frame pairs %zu; log-likelihood %s per frame\n",
                    s.sourceSpeechFrames, s.targetSpeechFrames, s.trainingFrames,
                    fixed(s.logLikelihood, 3).c_str());
        std::string distances;
        // One distance per alignment round, joined with commas, in dB with two decimals.
        for (const double d : s.alignmentDistanceDb)
            distances += (distances.empty() ? "" : ", ") + fixed(d, 2);
        std::printf("distance along the alignment by round: %s dB\n", distances.c_str());
        // Printed only when the summary's converted F0 is above zero.
        if (s.convertedF0Hz > 0.0)
            std::printf("converted training speech at GV 1: median F0 %s Hz\n",
                        fixed(s.convertedF0Hz, 1).c_str());
        std::printf("speech level through the model at GV 1: %s dB; volume %s\n",
                    fixed(s.speechLevelChangeDb, 1).c_str(), fixed(s.volume, 2).c_str());
        std::printf("training time: %s s\n", fixed(seconds, 1).c_str());
        return exitSuccess;
    }
    catch (const training::TrainingError& e)
    {
        capture.finish();
        return failure(command, e.what());
    }
    catch (const EngineError& e)
    {
        capture.finish();
        return failure(command, std::string("the engine refused the trained model: ") + e.what());
    }
    catch (const std::bad_alloc&)
    {
        capture.finish();
        return failure(command, "out of memory");
    }
}
