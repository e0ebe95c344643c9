/*
 * Writes a ModelDescription as JSON text by hand. toJson appends the keys in a fixed order to one
 * string. Every string, keys included, passes through appendString, which rejects invalid UTF-8
 * and escapes it, and every number passes through appendNumber, which rejects non-finite values. A
 * failure throws before toJson returns, so no partial text reaches the caller.
 */
#include "tools/training/ModelDescription.h"

#include "tools/training/TrainingError.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace training
{

namespace
{

// Reads each sequence's length from its lead byte (110xxxxx, 1110xxxx or 11110xxx for one to three
// continuation bytes). It rejects stray continuation bytes and longer lead bytes, truncated
// sequences, overlong forms, values above U+10FFFF and surrogates; an empty string is valid.
bool isValidUtf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size())
    {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        std::uint32_t code = 0;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0)
        {
            extra = 1;
            code = c & 0x1F;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            extra = 2;
            code = c & 0x0F;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            extra = 3;
            code = c & 0x07;
        }
        else
            return false;
        // The last continuation byte sits at i + extra, so that index must lie inside the string.
        if (i + static_cast<std::size_t>(extra) >= s.size())
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80)
                return false;
            code = code << 6 | (d & 0x3F);
        }
        // Rejects overlong forms: the two bytes C0 80 decode to 0, below the 0x80 that a two-byte
        // sequence must reach.
        const std::uint32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

void appendString(std::string& out, const std::string& text)
{
    // Validation comes first, so nothing is appended for a rejected text.
    if (!isValidUtf8(text))
        throw TrainingError("text \"" + text + "\" is not valid UTF-8");
    out += '"';
    for (const char ch : text)
    {
        const auto c = static_cast<unsigned char>(ch);
        // Switches on the plain char but tests the unsigned value below, so bytes of 0x80 and
        // above, the parts of UTF-8 sequences, reach default and are copied unchanged.
        switch (ch)
        {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20)
                {
                    // The six characters of the escape plus the terminator fit in 8 bytes.
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                }
                else
                    out += ch;
        }
    }
    out += '"';
}

void appendNumber(std::string& out, double value)
{
    if (!std::isfinite(value))
        throw TrainingError("a number of the model description is not finite");
    char buffer[64];
    // std::to_chars without a format gives the shortest text that reads back as the same double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // A whole number such as 3 comes out as "3" and becomes "3.0", so every number is written in
    // floating-point form; texts with an exponent, such as 1e+20, are left as they are.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    out += text;
}

void appendTexts(std::string& out, const ModelTexts& texts, const std::string& indent)
{
    // Each field is followed by ",\n". At the top level pitch always comes next; in a localised
    // object the caller strips the last comma.
    const std::pair<const char*, const std::string*> fields[] = {{"title", &texts.title},
                                                                 {"target", &texts.target},
                                                                 {"narrator", &texts.narrator},
                                                                 {"description", &texts.description}};
    for (const auto& [key, value] : fields)
    {
        out += indent;
        appendString(out, key);
        out += ": ";
        appendString(out, *value);
        out += ",\n";
    }
}

} // namespace

std::string ModelDescription::toJson() const
{
    std::string out = "{\n";
    out += "  \"version\": ";
    appendNumber(out, version);
    out += ",\n  \"formatVersion\": ";
    appendNumber(out, formatVersion);
    out += ",\n  \"targetIdentifier\": ";
    appendString(out, targetIdentifier);
    out += ",\n  \"narratorIdentifier\": ";
    appendString(out, narratorIdentifier);
    out += ",\n";
    // The comma after the last top-level text is kept because at least one localised object or
    // pitch always follows.
    appendTexts(out, texts, "  ");
    for (const auto& [language, localisedTexts] : localised)
    {
        // A language whose four texts are all empty is left out entirely.
        if (localisedTexts.empty())
            continue;
        out += "  ";
        appendString(out, language);
        out += ": {\n";
        appendTexts(out, localisedTexts, "    ");
        // Removes the comma of the ",\n" written after description and keeps the line break.
        out.erase(out.size() - 2, 1); // the last field takes no comma
        out += "  },\n";
    }
    out += "  \"pitch\": ";
    appendNumber(out, pitch);
    out += ",\n  \"volume\": ";
    appendNumber(out, volume);
    // From here on, each optional key brings its own leading ",\n", so the object stays well
    // formed whichever of them are written.
    if (targetF0 > 0.0)
    {
        out += ",\n  \"targetF0\": ";
        appendNumber(out, targetF0);
    }
    if (!narratorMeanCepstrum.empty())
    {
        out += ",\n  \"narratorMeanCepstrum\": {";
        // The key is the rate rounded to a whole number written as a string; 44100.4 gives
        // "44100".
        appendString(out, std::to_string(static_cast<long long>(std::llround(narratorMeanRate))));
        out += ": [";
        for (std::size_t i = 0; i < narratorMeanCepstrum.size(); ++i)
        {
            if (i > 0)
                out += ", ";
            appendNumber(out, narratorMeanCepstrum[i]);
        }
        out += "]}";
    }
    if (narratorWarp > 0.0)
    {
        out += ",\n  \"narratorWarp\": ";
        appendNumber(out, narratorWarp);
    }
    out += "\n}\n";
    return out;
}

} // namespace training
