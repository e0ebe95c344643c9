/*
 * Converts the two output switches to and from XML attributes; anything not stored reads as on, so
 * a missing element or attribute leaves both switches enabled.
 */
#include "audio/OutputSetup.h"

namespace tessel
{

OutputSetup OutputSetup::fromXml(const juce::XmlElement* element)
{
    OutputSetup setup;
    if (element == nullptr)
        return setup;

    // A missing attribute reads as on; otherwise any nonzero integer is on, and "0" or text like
    // "abc" (integer value 0) is off.
    const auto read = [element](const char* name)
    { return !element->hasAttribute(name) || element->getStringAttribute(name).getIntValue() != 0; };
    setup.monitor = read("Monitor");
    setup.virtualMicrophone = read("VirtualMicrophone");
    return setup;
}

std::unique_ptr<juce::XmlElement> OutputSetup::toXml() const
{
    auto element = std::make_unique<juce::XmlElement>(tagName);
    element->setAttribute("Monitor", monitor ? 1 : 0);
    element->setAttribute("VirtualMicrophone", virtualMicrophone ? 1 : 0);
    return element;
}

} // namespace tessel
