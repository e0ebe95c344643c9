// tavilo-model convert: a WAV file through a voice model, the way the application's conversion
// stage runs it: resampled block by block from the file's rate to the model's (16000 Hz when the
// model has it, else 44100 Hz) and back, through the conversion facade.

#include "CommandLine.h"
#include "Commands.h"
#include "Int32WavWriter.h"

#include "engine/Vocaform.h"
#include "package/Pupack.h"
#include "processors/ModelRateAdapter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Printed to standard output for --help; the defaults it names match the initial values runConvert
// gives gv, gate, trigger, limiter and blockSize.
const char* const usage =
    "Usage: tavilo-model convert --model FILE.ppc IN.wav OUT.wav [options]\n"
    "\n"
    "Converts the voice of a WAV file (mono, or the first channel) through a voice model, as the\n"
    "application does live: in blocks of the device's size, resampled from the file's rate to the\n"
    "model's rate (16000 Hz when the model has it, else 44100 Hz) and back. Reads PCM of 8, 16, 24\n"
    "or 32 bits and 32-bit float (not 64-bit float, A-law, mu-law or ADPCM) and writes a mono WAV\n"
    "file of the same rate, length and sample format. The output keeps the conversion's latency, as\n"
    "a listener hears it live, and starts with 125 ms of silence while the engine settles. Prints\n"
    "the latency and the real-time factor (conversion time over the audio's duration); shows\n"
    "progress for files of three seconds and more.\n"
    "\n"
    "  --model FILE.ppc        the voice model package (required)\n"
    "  --gv <0..1>             strength of the global-variance post-filter (default 1)\n"
    "  --gate on|off           the engine's input noise gate (default on)\n"
    "  --gate-trigger <level>  the gate's trigger level, 0..1 (default 0.005)\n"
    "  --limiter on|off        the adaptive limiter (default on)\n"
    "  --trim-latency          shift the latency out of the output (zeros are fed at the end, so the\n"
    "                          length stays)\n"
    "  --block-size <N>        device block size in samples (default 512)\n"
    "  --verbose               show the engine's diagnostic lines\n"
    "\n"
    "Exit status: 0 when the file was converted, 1 when not, 2 for a usage error.\n";

/** Progress lines appear for inputs of at least this many seconds. */
constexpr double progressFromSeconds = 3.0;

/** Most channels of an input file (a frame of 1024 32-bit samples fits JUCE's read buffer). */
constexpr unsigned int maximumChannels = 1024;

// Unlike formatNumber, keeps a fixed count of decimals: (44100, 0) gives "44100" and (0.5, 2)
// gives "0.50".
std::string formatFixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

/** The sample frames a RIFF WAV file really holds: its data chunk's declared length, or less when
    the file ends before the chunk does (a recording cut short, whose missing end JUCE's reader
    would give as silence). -1 when the file is not a plain RIFF WAV file with a data chunk. */
juce::int64 framesPresent(const juce::File& file, int frameBytes)
{
    // Walks the RIFF chunks from offset 12. Each chunk has a 4-byte id and a 4-byte little-endian
    // size, and the walk stops at the first "data" chunk.
    juce::FileInputStream in(file);
    char riff[12];
    if (frameBytes <= 0 || !in.openedOk() || in.read(riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return -1;
    const juce::int64 fileSize = in.getTotalLength();
    juce::int64 at = 12;
    while (at + 8 <= fileSize && in.setPosition(at))
    {
        char id[4];
        if (in.read(id, 4) != 4)
            return -1;
        // Read as an unsigned 32-bit value so that sizes above 2 GiB don't turn negative.
        const auto size = static_cast<juce::int64>(static_cast<std::uint32_t>(in.readInt()));
        if (std::memcmp(id, "data", 4) == 0)
            return std::min(size, fileSize - at - 8) / frameBytes;
        // Chunks of odd size are followed by a pad byte, hence size & 1.
        at += 8 + size + (size & 1);
    }
    // Running past the end without finding a data chunk gives -1, which runConvert treats as no
    // correction.
    return -1;
}

/** Reads count samples of the first channel from position into out, in -1..1. Integer samples are
    scaled by a power of two, so 8-, 16- and 24-bit values come through exactly. */
bool readFirstChannel(juce::AudioFormatReader& reader, juce::int64 position, int count, float* out,
                      std::vector<int>& scratch)
{
    // Float data is read straight into out. Integer data goes through scratch, which must hold at
    // least count ints.
    if (reader.usesFloatingPointData)
    {
        float* channels[] = {out};
        return reader.read(channels, 1, position, count);
    }
    int* channels[] = {scratch.data()};
    // false keeps JUCE from converting to float, so scratch receives left-justified 32-bit
    // integers. Dividing by 2^31 then maps a 16-bit value of 16384 (stored as 16384 << 16) to
    // exactly 0.5.
    if (!reader.read(channels, 1, position, count, false))
        return false;
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<float>(scratch[static_cast<std::size_t>(i)] * (1.0 / 2147483648.0));
    return true;
}

/** Writes count samples, the inverse of readFirstChannel for integer formats (clipped to full
    scale). */
bool writeSamples(juce::AudioFormatWriter& writer, bool floatingPoint, const float* samples, int count,
                  std::vector<int>& scratch)
{
    if (floatingPoint)
    {
        const float* channels[] = {samples};
        return writer.writeFromFloatArrays(channels, 1, count);
    }
    // Scales by 2^31 and clamps to the int range, so 1.0 becomes 2147483647 instead of
    // overflowing; the writer receives left-justified 32-bit values, matching what the reader
    // delivered.
    for (int i = 0; i < count; ++i)
    {
        const double scaled =
            std::clamp(static_cast<double>(samples[i]) * 2147483648.0, -2147483648.0, 2147483647.0);
        scratch[static_cast<std::size_t>(i)] = static_cast<int>(std::llround(scaled));
    }
    // The channel pointer array ends with a null entry, as the JUCE write call takes it.
    const int* channels[] = {scratch.data(), nullptr};
    return writer.write(channels, count);
}

} // namespace

// Checks every option before touching a file, then opens the model, the reader and a temporary
// output. It converts block by block through a ModelRateAdapter and the Vocaform facade, and
// replaces the output only when every block was read and written.
int runConvert(int argc, char** argv)
{
    using namespace model_tool;
    const std::string command = "convert";
    Arguments arguments;
    std::string error;
    if (!parseArguments(argc, argv,
                        {"--model", "--gv", "--gate", "--gate-trigger", "--limiter", "--block-size"},
                        {"--trim-latency", "--verbose"}, arguments, error))
        return usageError(command, error);
    // --help wins over the other checks, so it works without --model or files.
    if (arguments.has("--help"))
    {
        std::fputs(usage, stdout);
        return exitSuccess;
    }
    if (!arguments.has("--model"))
        return usageError(command, "which model? (--model FILE.ppc)");
    if (arguments.positional.size() != 2)
        return usageError(command, "needs an input and an output file (IN.wav OUT.wav)");

    double gv = 1.0;
    // An option that is given but unparsable or out of range is a usage error (status 2), and the
    // message quotes the text as given.
    if (arguments.has("--gv") && (!parseNumber(arguments.value("--gv"), gv) || gv < 0.0 || gv > 1.0))
        return usageError(command, "--gv takes a number from 0 to 1, not '" + arguments.value("--gv") + "'");
    bool gate = true;
    if (arguments.has("--gate") && !parseSwitch(arguments.value("--gate"), gate))
        return usageError(command, "--gate takes on or off, not '" + arguments.value("--gate") + "'");
    double trigger = 0.005;
    if (arguments.has("--gate-trigger") &&
        (!parseNumber(arguments.value("--gate-trigger"), trigger) || trigger < 0.0 || trigger > 1.0))
        return usageError(command, "--gate-trigger takes a level from 0 to 1, not '" +
                                       arguments.value("--gate-trigger") + "'");
    bool limiter = true;
    if (arguments.has("--limiter") && !parseSwitch(arguments.value("--limiter"), limiter))
        return usageError(command, "--limiter takes on or off, not '" + arguments.value("--limiter") + "'");
    long long blockSize = 512;
    if (arguments.has("--block-size") &&
        (!parseInteger(arguments.value("--block-size"), blockSize) || blockSize < 1 || blockSize > 65536))
        return usageError(command, "--block-size takes a whole number of samples from 1 to 65536, not '" +
                                       arguments.value("--block-size") + "'");
    const bool trim = arguments.has("--trim-latency");
    const bool verbose = arguments.has("--verbose");

    const std::string modelPath = arguments.value("--model");
    // Relative paths resolve against the current working directory.
    const juce::File input = juce::File::getCurrentWorkingDirectory().getChildFile(arguments.positional[0]);
    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile(arguments.positional[1]);
    if (!input.existsAsFile())
        return failure(command, "cannot read " + arguments.positional[0]);
    // Rejects an output that is the input itself or a link resolving to the same file.
    if (output == input || (output.exists() && output.getLinkedTarget() == input.getLinkedTarget()))
        return failure(command, "the output would replace the input; give another output file");
    if (output.isDirectory())
        return failure(command, arguments.positional[1] + " is a folder");

    // The model, and the rate the application's conversion stage would run it at.
    std::string notes;
    const auto package = openPackage(modelPath, notes);
    if (verbose)
        std::fputs(notes.c_str(), stderr);
    // The notes are shown before the status check, so --verbose still shows what the reader
    // printed for a package it cannot use.
    if (package->status() != result::success)
        return failure(command,
                       "cannot use the model " + modelPath + ": status " + describeResult(package->status()));
    // 16000 Hz is preferred; when the model has neither rate, the fallback of 44100 fails the
    // check below.
    const double modelRate = package->supportsSampleRate(16000.0) ? 16000.0 : 44100.0;
    if (!package->supportsSampleRate(modelRate))
        return failure(command, "the model " + modelPath +
                                    " has no parameters for 16000 or 44100 Hz, the rates the application "
                                    "converts at");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(input.createInputStream().release(), true));
    if (reader == nullptr)
        return failure(command,
                       arguments.positional[0] +
                           " is not a WAV file it can read: it reads PCM of 8, 16, 24 or 32 bits and "
                           "32-bit float, not 64-bit float, A-law, mu-law or ADPCM");
    const int bits = static_cast<int>(reader->bitsPerSample);
    // The writer must accept the input's bit depth, because the output keeps the input's sample
    // format.
    if (!wav.getPossibleBitDepths().contains(bits) || reader->sampleRate <= 0.0 || reader->numChannels < 1)
        return failure(command, arguments.positional[0] + " has a sample format it cannot write back (" +
                                    std::to_string(bits) + " bits)");
    // JUCE's reader takes at least one frame per pass through a buffer of 5760 bytes; a wider
    // frame would never advance.
    if (reader->numChannels > maximumChannels)
        return failure(command, arguments.positional[0] + " has " + std::to_string(reader->numChannels) +
                                    " channels; it reads files of up to " + std::to_string(maximumChannels));
    const double fileRate = reader->sampleRate;
    juce::int64 length = reader->lengthInSamples;
    // Frame bytes are channels times bytes per sample, e.g. 2 × 24/8 = 6. A shortfall can only
    // shorten length, and -1 (not a plain RIFF file) keeps JUCE's length.
    const juce::int64 present = framesPresent(input, static_cast<int>(reader->numChannels) *
                                                         static_cast<int>(reader->bitsPerSample / 8));
    if (present >= 0 && present < length)
    {
        std::fprintf(stderr,
                     "tavilo-model %s: %s is cut short: it holds %lld of the %lld samples its header "
                     "declares; converting the %lld it holds\n",
                     command.c_str(), arguments.positional[0].c_str(), static_cast<long long>(present),
                     static_cast<long long>(length), static_cast<long long>(present));
        length = present;
    }

    // Capturing starts only after the option and file checks, whose messages go straight to the
    // error stream; with --verbose the capture is inactive and the engine's lines appear as they
    // come.
    SdkOutputCapture capture(!verbose);
    auto facadeObject = std::make_unique<Vocaform>();
    Vocaform& facade = *facadeObject;
    facade.setPupack(package.get());
    facade.setSampleRate(modelRate);
    // All parameters are set before prepare.
    facade.setParameter(Vocaform::ParamGvCoefficient, gv);
    facade.setParameter(Vocaform::ParamNoiseGateEnabled, gate);
    facade.setParameter(Vocaform::ParamNoiseGateTrigger, trigger);
    facade.setParameter(Vocaform::ParamLimiterEnabled, limiter);
    const ResultCode prepared = facade.prepare();
    if (prepared != result::success)
    {
        // The facade is destroyed before finish, so any lines it writes while going away land in
        // the capture, which is printed ahead of the error.
        facadeObject.reset();
        const std::string lines = capture.finish();
        std::fputs(lines.c_str(), stderr);
        return failure(command, "the model " + modelPath + " cannot convert at " + formatFixed(modelRate, 0) +
                                    " Hz: status " + describeResult(prepared));
    }

    const int block = static_cast<int>(blockSize);
    tessel::ModelRateAdapter adapter;
    adapter.prepare(fileRate, modelRate, block);
    // The result is used as samples at the file's rate: it becomes the trimmed count and is
    // divided by fileRate for milliseconds.
    const double latency = adapter.latencySamples(facade.latencySamples());
    // Without --trim-latency nothing is skipped, so the output keeps the delay a live listener
    // hears.
    const auto skip = trim ? static_cast<juce::int64>(std::llround(latency)) : juce::int64{0};

    // Writing goes to a temporary file beside the output, and the target is overwritten only at
    // the end, so a failed run leaves an existing output as it was.
    juce::TemporaryFile temporary(output);
    std::unique_ptr<juce::FileOutputStream> stream = temporary.getFile().createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer;
    // JUCE's WAV writer writes 32 bits only as float; 32-bit integers get a writer of their own.
    if (stream != nullptr && bits == 32 && !reader->usesFloatingPointData)
    {
        writer = std::make_unique<model_tool::Int32WavWriter>(stream.release(), fileRate, 1);
    }
    else if (stream != nullptr)
    {
        // The stream passes to the writer only when a writer was created; otherwise the unique_ptr
        // still deletes it.
        writer.reset(wav.createWriterFor(stream.get(), fileRate, 1, bits, {}, 0));
        if (writer != nullptr)
            stream.release(); // the writer owns it now
    }
    if (writer == nullptr)
    {
        facadeObject.reset();
        capture.finish();
        return failure(command, "cannot write " + arguments.positional[1]);
    }

    // samples holds one device block; scratch serves both the integer reader and the writer, each
    // using at most block entries.
    std::vector<float> samples(static_cast<std::size_t>(block));
    std::vector<int> scratch(static_cast<std::size_t>(block));
    const bool floatingPoint = writer->isFloatingPoint();
    juce::int64 readPosition = 0;
    juce::int64 produced = 0;
    juce::int64 written = 0;
    std::chrono::duration<double> converting{0.0};
    // Progress on a terminal every per cent on one line, elsewhere a line every quarter.
    const bool showProgress = static_cast<double>(length) / fileRate >= progressFromSeconds;
    const bool terminal = isatty(STDERR_FILENO) != 0;
    const int progressStep = terminal ? 1 : 25;
    int shownPercent = 0;
    bool readFailed = false;
    bool writeFailed = false;
    // The loop runs until length samples are written, not read. Once the input runs out, zero
    // blocks keep feeding the adapter, so the delayed tail (and, when trimming, the skipped part)
    // is produced and the output length equals the input's.
    while (written < length)
    {
        const auto available = static_cast<int>(std::min<juce::int64>(block, length - readPosition));
        // Zeroing first pads a short last read, and every block past the input's end, with
        // silence.
        std::fill(samples.begin(), samples.end(), 0.0f);
        if (available > 0)
        {
            if (!readFirstChannel(*reader, readPosition, available, samples.data(), scratch))
            {
                readFailed = true;
                break;
            }
            readPosition += available;
        }
        const auto start = std::chrono::steady_clock::now();
        // The adapter always takes a whole block, even when fewer samples were read; only this
        // call is timed for the real-time factor.
        adapter.process(samples.data(), block, facade);
        converting += std::chrono::steady_clock::now() - start;

        // The first `skip` converted samples are the latency being shifted out.
        const juce::int64 from = std::clamp<juce::int64>(skip - produced, 0, block);
        produced += block;
        // The last write is cut so the output ends at exactly length samples.
        const auto count = static_cast<int>(std::min<juce::int64>(block - from, length - written));
        if (count > 0)
        {
            if (!writeSamples(*writer, floatingPoint, samples.data() + from, count, scratch))
            {
                writeFailed = true;
                break;
            }
            written += count;
        }
        const int percent = static_cast<int>(100 * written / std::max<juce::int64>(length, 1));
        // A line shows only when the percentage enters a new step. With a step of 25, values from
        // 1 to 24 print nothing, 25 prints one line and 100 prints the last.
        if (showProgress && percent / progressStep != shownPercent / progressStep)
        {
            shownPercent = percent;
            const std::string line = "converting: " + std::to_string(percent) + "%";
            // On a terminal, a carriage return rewrites one line, and a break ends it at
            // completion. toTerminal writes to the real error stream even while capturing.
            capture.toTerminal(terminal ? "\r" + line + (written >= length ? "\n" : "") : line + "\n");
        }
    }
    // The writer is destroyed first so the WAV file is complete before it replaces the output; the
    // stage states are read before the facade goes.
    writer.reset();
    const bool noiseGateOn = facade.hasNoiseGate();
    const bool pitchShifterOn = facade.hasPitchShifter();
    const bool limiterOn = facade.hasLimiter();
    facadeObject.reset();
    // The captured text is printed only on failure, so a successful run shows just the summary
    // unless --verbose is given.
    const std::string lines = capture.finish();
    if (readFailed)
    {
        std::fputs(lines.c_str(), stderr);
        return failure(command, "cannot read the samples of " + arguments.positional[0]);
    }
    if (writeFailed || !temporary.overwriteTargetFileWithTemporary())
    {
        std::fputs(lines.c_str(), stderr);
        return failure(command, "cannot write " + arguments.positional[1]);
    }

    const double duration = static_cast<double>(length) / fileRate;
    std::printf("Converted %s (%s s at %s Hz, %d bits%s) through %s at %s Hz into %s\n",
                arguments.positional[0].c_str(), formatFixed(duration, 2).c_str(),
                formatFixed(fileRate, 0).c_str(), bits, reader->usesFloatingPointData ? " float" : "",
                modelPath.c_str(), formatFixed(modelRate, 0).c_str(), arguments.positional[1].c_str());
    std::printf("Stages: noise gate %s, pitch shifter %s, adaptive limiter %s\n", noiseGateOn ? "on" : "off",
                pitchShifterOn ? "on" : "off", limiterOn ? "on" : "off");
    // Within 0.005 of a whole number only the rounded count shows; otherwise the fraction is
    // added, e.g. 700.4 at 44100 Hz prints "700 samples (700.40; 15.9 ms at 44100 Hz)".
    const bool whole = std::abs(latency - std::round(latency)) < 0.005;
    std::printf("latency: %lld samples (%s%s ms at %s Hz)%s\n", static_cast<long long>(std::llround(latency)),
                whole ? "" : (formatFixed(latency, 2) + "; ").c_str(),
                formatFixed(1000.0 * latency / fileRate, 1).c_str(), formatFixed(fileRate, 0).c_str(),
                trim ? ", shifted out of the output" : "");
    // Conversion time covers only the adapter calls, not reading or writing; a zero duration
    // prints 0.
    std::printf("real-time factor: %s (conversion time / duration)\n",
                formatFixed(duration > 0.0 ? converting.count() / duration : 0.0, 4).c_str());
    return exitSuccess;
}
