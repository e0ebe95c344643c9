// tavilo-model eval: how well a voice model converts held-out recordings, measured as the
// mel-cepstral distortion to the target's recordings of the same sentences.

#include "CommandLine.h"
#include "Commands.h"

#include "tools/training/ModelEvaluation.h"
#include "tools/training/TrainingError.h"
#include "tools/training/WavFile.h"

#include "package/Pupack.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

const char* const usage =
    "Usage: tavilo-model eval MODEL.ppc SOURCE TARGET [options]\n"
    "\n"
    "Converts the narrator's recordings in SOURCE with the model, exactly as the application runs\n"
    "it (the engine's input gate, the pitch shifter the model asks for, the conversion and the\n"
    "limiter), and measures the mel-cepstral distortion of each to the\n"
    "target's recording of the same sentence in TARGET, next to that of the unconverted recording.\n"
    "SOURCE and TARGET are folders of WAV files or text files listing them, paired by file name as\n"
    "for training (unless --unpaired); keep them out of the model's training. Distortion is\n"
    "(10 / ln 10) sqrt(2 sum (c_d - c'_d)^2) over c1..c24 of the engine's 16 kHz analysis, whatever\n"
    "the model's rate, averaged over frames aligned by dynamic time warping, silence removed. F0 is\n"
    "the median over voiced frames. Levels are RMS over the input's speech frames (within 30 dB of\n"
    "its loudest 10 ms) and its pauses (more than 45 dB below), in the input and the output. A model\n"
    "whose pitch follows the speaker converts all of SOURCE through one engine, once to hear the\n"
    "speaker and once to measure, as a user meets it after some talk; other models get a fresh\n"
    "engine per recording.\n"
    "\n"
    "  --unpaired              SOURCE and TARGET read different sentences (a voice recorded\n"
    "                          elsewhere, such as another database's or a user's): each converted\n"
    "                          recording is measured by the distortion of each of its speech\n"
    "                          frames to the nearest speech frame of all of TARGET together, next\n"
    "                          to the unconverted recording's; lower for a voice nearer the\n"
    "                          target's, on a lower scale than the distortion of aligned sentences\n"
    "  --gv LIST               GV coefficients to evaluate, comma separated (default 0,1)\n"
    "  --rate 16000|44100|48000  the engine rate (default as in the application: 16000 when the\n"
    "                          model has it, else 44100)\n"
    "  --gate on|off           the engine's input noise gate (default on)\n"
    "  --gate-trigger <level>  the gate's trigger level, 0..1 (default 0, the application's)\n"
    "  --limiter on|off        the adaptive limiter (default on, as in the application)\n"
    "  --output-dir DIR        write the converted recordings there (as NAME at the engine rate,\n"
    "                          with the GV coefficient in the name when several are evaluated)\n"
    "  --verbose               show the engine's diagnostic lines\n"
    "\n"
    "Exit status: 0 when every recording was evaluated, 1 when not, 2 for a usage error.\n";

// Rounds to a fixed number of decimals through printf's "%.*f", so 0.5 with 2 decimals gives
// "0.50". A value too long for the 64-byte buffer is cut short by snprintf, never written past it.
std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

/** A sample magnitude in dB relative to full scale (1), -200 for silence. */
double dbfs(double magnitude)
{
    // For example 1 gives 0 dB and 0.5 gives about -6.0 dB. A zero or negative magnitude takes the
    // -200 floor instead of the -infinity or NaN of the logarithm.
    return magnitude > 0.0 ? 20.0 * std::log10(magnitude) : -200.0;
}

} // namespace

// Checks every option before opening the model, so a usage error goes out through usageError
// without touching any file. It then evaluates the model once per GV coefficient, reusing the same
// recording lists and pairs, and prints a table and summary lines for each. It fails when the
// model does not open, the output folder cannot be made or the evaluation throws a TrainingError.
int runEval(int argc, char** argv)
{
    using namespace model_tool;
    const std::string command = "eval";
    Arguments arguments;
    std::string error;
    // The first list names the options that take a value, the second the flags; --help is checked
    // below although neither list names it.
    if (!parseArguments(argc, argv,
                        {"--gv", "--rate", "--gate", "--gate-trigger", "--limiter", "--output-dir"},
                        {"--verbose", "--unpaired"}, arguments, error))
        return usageError(command, error);
    if (arguments.has("--help"))
    {
        std::fputs(usage, stdout);
        return exitSuccess;
    }
    // The three positionals are the model, the SOURCE recordings and the TARGET recordings, in
    // that order.
    if (arguments.positional.size() != 3)
        return usageError(command, "needs a model and the held-out recordings (MODEL.ppc SOURCE TARGET)");

    std::vector<double> coefficients;
    // With no --gv, the model is evaluated twice, at 0 and at 1.
    const std::string gvList = arguments.has("--gv") ? arguments.value("--gv") : "0,1";
    // Splits the list at commas and checks each item as a number in 0..1, so "0,0.5,1" gives 0,
    // 0.5 and 1. The loop stops after the item that no comma follows. Because of the <=, a
    // trailing comma yields an empty last item, which is checked like any other and not dropped.
    for (std::size_t start = 0; start <= gvList.size();)
    {
        const std::size_t comma = gvList.find(',', start);
        const std::string item =
            gvList.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double gv = 0.0;
        if (!parseNumber(item, gv) || gv < 0.0 || gv > 1.0)
            return usageError(command, "--gv takes numbers from 0 to 1, not '" + item + "'");
        coefficients.push_back(gv);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // Fields that no option sets keep the EvaluationSettings defaults; the options below only
    // overwrite them.
    training::EvaluationSettings settings;
    double number = 0.0;
    if (arguments.has("--rate"))
    {
        // Exact comparison is sound here because all three rates are whole numbers a double holds
        // exactly.
        if (!parseNumber(arguments.value("--rate"), number) ||
            (number != 16000.0 && number != 44100.0 && number != 48000.0))
            return usageError(command,
                              "--rate takes 16000, 44100 or 48000, not '" + arguments.value("--rate") + "'");
        settings.sampleRate = number;
    }
    if (arguments.has("--gate") && !parseSwitch(arguments.value("--gate"), settings.gateEnabled))
        return usageError(command, "--gate takes on or off, not '" + arguments.value("--gate") + "'");
    if (arguments.has("--gate-trigger") &&
        (!parseNumber(arguments.value("--gate-trigger"), settings.gateTrigger) ||
         settings.gateTrigger < 0.0 || settings.gateTrigger > 1.0))
        return usageError(command, "--gate-trigger takes a level from 0 to 1, not '" +
                                       arguments.value("--gate-trigger") + "'");
    // Parsed into a copy, so settings.limiter is only assigned once the value has been read as on
    // or off.
    if (arguments.has("--limiter"))
    {
        bool limiter = settings.limiter;
        if (!parseSwitch(arguments.value("--limiter"), limiter))
            return usageError(command,
                              "--limiter takes on or off, not '" + arguments.value("--limiter") + "'");
        settings.limiter = limiter;
    }
    // Empty means no --output-dir; the write callback below then returns without writing.
    const std::string outputFolder = arguments.value("--output-dir");

    std::string notes;
    const std::unique_ptr<Pupack> package = openPackage(arguments.positional[0], notes);
    if (package->status() != 0)
        return failure(command, "cannot open the model " + arguments.positional[0] + ": result " +
                                    describeResult(package->status()));
    // Made before the evaluation starts, so a folder that cannot be created is reported before any
    // recording is converted; a folder that already exists is not an error for create_directories.
    if (!outputFolder.empty())
    {
        std::error_code failed;
        fs::create_directories(outputFolder, failed);
        if (failed)
            return failure(command, "cannot create " + outputFolder + ": " + failed.message());
    }

    // Listing, pairing, converting and writing report their failures as TrainingError; any of them
    // ends the whole run, even after earlier coefficients were printed.
    try
    {
        const bool unpaired = arguments.has("--unpaired");
        const auto sources = training::listRecordings(arguments.positional[1]);
        const auto targets = training::listRecordings(arguments.positional[2]);
        // Unpaired recordings read different sentences, so nothing is paired and the unpaired
        // evaluator gets the two lists whole.
        const auto pairs =
            unpaired ? std::vector<training::RecordingPair>{} : training::pairRecordings(sources, targets);
        std::printf("model %s: %s\n", arguments.positional[0].c_str(), package->displayName().c_str());
        // The same settings object is reused; only gvCoefficient changes between passes, and each
        // pass starts from a fresh ModelEvaluation.
        for (const double gv : coefficients)
        {
            settings.gvCoefficient = gv;
            training::ModelEvaluation evaluation;
            {
                // Without --verbose the engine's diagnostic lines are captured instead of shown.
                // The braces end the capture's lifetime with the evaluation, before the results
                // are printed.
                SdkOutputCapture capture(!arguments.has("--verbose"));
                // Called by the evaluator with each converted recording. With several coefficients
                // the GV value goes into the name, so "a.wav" at 0.5 becomes "a_gv0.50.wav" and
                // the passes do not overwrite one another.
                const auto write = [&](const training::RecordingPair& pair, const training::Recording& converted)
                {
                    if (outputFolder.empty())
                        return;
                    std::string name = pair.name;
                    if (coefficients.size() > 1)
                        name = fs::path(name).stem().string() + "_gv" + fixed(gv, 2) +
                               fs::path(name).extension().string();
                    training::writeWavFile((fs::path(outputFolder) / name).string(), converted);
                };
                evaluation = unpaired ? training::evaluateModelUnpaired(*package, sources, targets, settings, write)
                                      : training::evaluateModel(*package, pairs, settings, write);
            }
            std::printf("\nGV coefficient %s, engine at %ld Hz, limiter %s\n", fixed(gv, 2).c_str(),
                        static_cast<long>(evaluation.sampleRate), evaluation.limiter ? "on" : "off");
            if (unpaired)
                std::printf("  MCD to the nearest frame of the target's speech (recordings of other sentences)\n");
            // Fixed-width columns; a sentence name longer than 16 characters pushes its row's
            // other columns right.
            std::printf("  %-16s %10s %12s %10s %10s %10s\n", "sentence", "MCD (dB)", "unconverted",
                        "F0 source", "F0 target", "F0 output");
            for (const auto& s : evaluation.sentences)
                std::printf("  %-16s %10s %12s %10s %10s %10s\n", s.name.c_str(),
                            fixed(s.convertedDb, 2).c_str(), fixed(s.unconvertedDb, 2).c_str(),
                            fixed(s.sourceF0Hz, 1).c_str(), fixed(s.targetF0Hz, 1).c_str(),
                            fixed(s.convertedF0Hz, 1).c_str());
            // The "all" row shows the evaluation's means, not sums of the rows above.
            std::printf(
                "  %-16s %10s %12s %10s %10s %10s\n", "all", fixed(evaluation.meanConvertedDb, 2).c_str(),
                fixed(evaluation.meanUnconvertedDb, 2).c_str(), fixed(evaluation.sourceF0Hz, 1).c_str(),
                fixed(evaluation.targetF0Hz, 1).c_str(), fixed(evaluation.convertedF0Hz, 1).c_str());
            // The improvement is unconverted minus converted distortion: 8.00 and 6.50 give 1.50,
            // and a positive value means the conversion moved nearer the target. Each F0 ratio
            // prints 0 when its denominator F0 is 0, instead of dividing by zero.
            std::printf(
                "mean gv %s: converted %s dB, unconverted %s dB, improvement %s dB; F0 ratio achieved %s "
                "(output / source), output / target %s\n",
                fixed(gv, 2).c_str(), fixed(evaluation.meanConvertedDb, 2).c_str(),
                fixed(evaluation.meanUnconvertedDb, 2).c_str(),
                fixed(evaluation.meanUnconvertedDb - evaluation.meanConvertedDb, 2).c_str(),
                fixed(evaluation.sourceF0Hz > 0 ? evaluation.convertedF0Hz / evaluation.sourceF0Hz : 0.0, 4)
                    .c_str(),
                fixed(evaluation.targetF0Hz > 0 ? evaluation.convertedF0Hz / evaluation.targetF0Hz : 0.0, 4)
                    .c_str());
            std::printf(
                "level gv %s: speech %s dB (input %s dB), pauses %s dB (input %s dB)\n", fixed(gv, 2).c_str(),
                fixed(evaluation.outputSpeechDb, 1).c_str(), fixed(evaluation.inputSpeechDb, 1).c_str(),
                fixed(evaluation.outputPauseDb, 1).c_str(), fixed(evaluation.inputPauseDb, 1).c_str());
            // Peaks are linear magnitudes turned into dBFS here, so a silent output shows the -200
            // floor from dbfs.
            std::printf("peak gv %s: output %s dBFS, %zu samples at full scale, clipped (input %s dBFS)\n",
                        fixed(gv, 2).c_str(), fixed(dbfs(evaluation.outputPeak), 1).c_str(),
                        evaluation.samplesAtFullScale, fixed(dbfs(evaluation.inputPeak), 1).c_str());
            // Shown only for models whose pitch follows the speaker. The package's targetF0 is
            // shown beside the speaker's F0 that the evaluation heard, and the shift it ended up
            // using.
            if (evaluation.followsSpeakerPitch)
                std::printf("pitch gv %s: follows the speaker: speaker's typical F0 %s Hz, target's %s Hz, "
                            "shifted by %s\n",
                            fixed(gv, 2).c_str(), fixed(evaluation.speakerF0Hz, 1).c_str(),
                            fixed(package->targetF0(), 1).c_str(), fixed(evaluation.pitchInUse, 3).c_str());
            // Needs both a speaker-following model and a positive narratorWarp in the package;
            // otherwise no envelope warp line is printed.
            if (evaluation.followsSpeakerPitch && package->narratorWarp() > 0.0)
                std::printf("envelope gv %s: warped by %s (narratorWarp %s)\n", fixed(gv, 2).c_str(),
                            fixed(evaluation.envelopeWarp, 3).c_str(),
                            fixed(package->narratorWarp(), 2).c_str());
        }
        return exitSuccess;
    }
    catch (const training::TrainingError& e)
    {
        return failure(command, e.what());
    }
}
