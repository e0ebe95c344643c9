/*
 * Implements the shared helpers of the tavilo-model subcommands. They cover an argv scanner that
 * sorts arguments into positional ones and named options, fixed-form error messages that return
 * the exit statuses, and number and switch parsers that accept only the whole text.
 * SdkOutputCapture redirects descriptors 1 and 2 into a temporary file when built; finish restores
 * them and reads the file back, so it must run before the program prints its own results.
 * openPackage wraps package loading in such a capture and returns what the reader printed, with
 * its missing line breaks put back.
 */
#include "CommandLine.h"

#include "engine/DiagnosticQueue.h"
#include "package/Pupack.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace model_tool
{

std::string Arguments::value(const std::string& name) const
{
    const auto found = options.find(name);
    return found == options.end() ? std::string() : found->second;
}

bool parseArguments(int argc, char** argv, const std::set<std::string>& valued,
                    const std::set<std::string>& flags, Arguments& arguments, std::string& error)
{
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        // A lone "-" or any word not starting with '-' is positional, as is everything after "--";
        // so "-" stays a file name.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-')
        {
            arguments.positional.push_back(argument);
            continue;
        }
        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }
        if (argument == "-h" || argument == "--help")
        {
            arguments.options["--help"] = "";
            continue;
        }
        // With no '=' the find gives npos and substr keeps the whole argument, so "--gv=0.5"
        // yields "--gv" and "--trim-latency" stays itself.
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        if (valued.count(name) != 0)
        {
            // The inline form wins; otherwise the next argv entry is taken even if it starts with
            // '-', so "--gv --verbose" sets --gv to "--verbose".
            if (equals != std::string::npos)
                arguments.options[name] = argument.substr(equals + 1);
            else if (i + 1 < argc)
                arguments.options[name] = argv[++i];
            else
            {
                error = "option " + name + " needs a value";
                return false;
            }
        }
        else if (flags.count(name) != 0 && equals == std::string::npos)
        {
            arguments.options[name] = "";
        }
        else
        {
            // A known flag given with "=value" lands here and is reported as taking no value; any
            // other name is reported with the whole argument, e.g. "unknown option --x=1".
            error =
                flags.count(name) != 0 ? "option " + name + " takes no value" : "unknown option " + argument;
            return false;
        }
    }
    return true;
}

int usageError(const std::string& command, const std::string& message)
{
    std::fprintf(stderr, "tavilo-model %s: %s\nTry 'tavilo-model %s --help'.\n", command.c_str(),
                 message.c_str(), command.c_str());
    return exitUsage;
}

int failure(const std::string& command, const std::string& message)
{
    std::fprintf(stderr, "tavilo-model %s: %s\n", command.c_str(), message.c_str());
    return exitFailure;
}

std::string describeResult(ResultCode code)
{
    return std::to_string(code) + " (" + resultCodeMeaning(code) + ")";
}

std::string formatNumber(double value)
{
    // %.10g drops trailing zeros and switches to exponent form for very large or small magnitudes,
    // e.g. 16000.0 gives "16000" and 1e-12 gives "1e-12".
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::string listOfRates(const std::vector<double>& rates)
{
    std::string list;
    for (const double rate : rates)
        list += (list.empty() ? "" : ", ") + formatNumber(rate) + " Hz";
    return list;
}

bool parseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // errno is cleared first so that only this call's range error (ERANGE) counts; the end check
    // rejects trailing text such as "0.5x", and "inf" or "nan" parse but fail isfinite.
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool parseInteger(const std::string& text, long long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // Same scheme as parseNumber: clearing errno catches values beyond long long, and the end
    // check rejects "12.5" or "3k".
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size())
        return false;
    value = parsed;
    return true;
}

bool parseSwitch(const std::string& text, bool& value)
{
    // Matching is exact and case-sensitive: "On" or "TRUE" return false and leave value untouched.
    for (const char* on : {"on", "true", "1", "yes"})
        if (text == on)
        {
            value = true;
            return true;
        }
    for (const char* off : {"off", "false", "0", "no"})
        if (text == off)
        {
            value = false;
            return true;
        }
    return false;
}

SdkOutputCapture::SdkOutputCapture(bool active)
{
    if (!active)
        return;
    // Flushing before redirecting keeps text already buffered by stdio out of the capture file.
    std::fflush(stdout);
    std::fflush(stderr);
    file = std::tmpfile();
    if (file == nullptr)
        return;
    // The duplicates keep the real terminal descriptors open, so finish can restore them and
    // toTerminal can write past the capture.
    savedOut = dup(STDOUT_FILENO);
    savedErr = dup(STDERR_FILENO);
    if (savedOut < 0 || savedErr < 0 || dup2(fileno(file), STDOUT_FILENO) < 0 ||
        dup2(fileno(file), STDERR_FILENO) < 0)
    {
        // Leave the streams as they were: the SDK's lines then simply show.
        if (savedOut >= 0)
            dup2(savedOut, STDOUT_FILENO);
        if (savedErr >= 0)
            dup2(savedErr, STDERR_FILENO);
        return;
    }
    // Set only when both redirections succeeded; otherwise finish returns "" and toTerminal writes
    // to descriptor 2 directly.
    capturing = true;
}

SdkOutputCapture::~SdkOutputCapture()
{
    finish();
    if (file != nullptr)
        std::fclose(file);
}

std::string SdkOutputCapture::finish()
{
    if (capturing)
    {
        // Lines the engine's processing posted belong to this capture too.
        DiagnosticQueue::flush();
        // Flush before restoring so SDK lines still buffered in stdio reach the file, not the
        // terminal.
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedOut, STDOUT_FILENO);
        dup2(savedErr, STDERR_FILENO);
        capturing = false;
        // Both streams wrote to the same file at the descriptor level, so reading back starts at
        // its beginning; the file itself stays open until the destructor closes it.
        std::rewind(file);
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
    }
    // Runs even when capturing never started; resetting the descriptors to -1 lets a second call,
    // such as the destructor's, close nothing and return the same text.
    if (savedOut >= 0)
        close(savedOut);
    if (savedErr >= 0)
        close(savedErr);
    savedOut = savedErr = -1;
    return text;
}

void SdkOutputCapture::toTerminal(const std::string& line) const
{
    // While capturing, descriptor 2 points into the file, so the saved duplicate reaches the real
    // error stream; write is looped because it may take only part of the line.
    const int fd = capturing ? savedErr : STDERR_FILENO;
    if (!capturing)
        std::fflush(stderr);
    std::size_t written = 0;
    while (written < line.size())
    {
        const ssize_t n = write(fd, line.data() + written, line.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
}

std::unique_ptr<Pupack> openPackage(const std::string& path, std::string& notes)
{
    SdkOutputCapture capture;
    auto package = std::make_unique<Pupack>(path);
    std::string text = capture.finish();
    // The reader ends its notes without a line break.
    const std::string marker = "unknown file type in archive";
    // The search starts at 1 so text[at - 1] exists. Inserting the break moves the match one place
    // on, hence at++ before searching past it: "x.binunknown file type in archive" becomes
    // "x.bin\nunknown file type in archive".
    for (std::size_t at = text.find(marker, 1); at != std::string::npos; at = text.find(marker, at + 1))
        if (text[at - 1] != '\n')
            text.insert(at++, 1, '\n');
    notes = text;
    if (!notes.empty() && notes.back() != '\n')
        notes += '\n';
    return package;
}

std::string prefixLines(const std::string& text, const std::string& prefix)
{
    std::string out;
    std::size_t start = 0;
    // Empty lines are dropped, and a last line without a break still gets one: "a\n\nb" with
    // prefix "  " gives "  a\n  b\n".
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            out += prefix + text.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return out;
}

} // namespace model_tool
