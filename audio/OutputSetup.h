#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tessel
{

/** The switches of the output side: whether the device outputs play the mix (the monitor) and
    whether other programs get it as a microphone (the virtual microphone). Stored as the element
    "OUTPUTSETUP" (settings key "AudioOutputSetup"); both are on in a fresh installation. */
struct OutputSetup
{
    bool monitor = true;           ///< "Monitor"
    bool virtualMicrophone = true; ///< "VirtualMicrophone"

    static constexpr const char* tagName = "OUTPUTSETUP";

    /** The switches of a stored element ("1" on, "0" off; a missing attribute or element reads as
        on, text that is no number as off). */
    static OutputSetup fromXml(const juce::XmlElement* element);

    /** A new "OUTPUTSETUP" element with both switches. */
    std::unique_ptr<juce::XmlElement> toXml() const;

    bool operator==(const OutputSetup&) const = default;
};

} // namespace tessel
