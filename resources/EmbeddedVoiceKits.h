#pragma once

#include <cstddef>
#include <vector>

namespace tavilo
{

/** A voice kit built into the program: its file name ("mira.kit") and bytes, which live as long as
    the program. */
struct EmbeddedVoiceKit
{
    const char* fileName;
    const unsigned char* data;
    std::size_t size;
};

/** The built-in voice kits, by file name. */
std::vector<EmbeddedVoiceKit> embeddedVoiceKits();

} // namespace tavilo
