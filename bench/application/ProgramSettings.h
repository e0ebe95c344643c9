#pragma once

#include "app/PropertiesFileManager.h"
#include "audio/RoutingOrders.h"
#include "support/JackDeviceSetup.h"

#include <memory>

namespace testing_support
{
/** The settings file of the Tavilo program run with `home` as its home folder, opened with its
    folder made and no timed saves: the device is this JACK client at the rate and period (two
    inputs, two outputs), the voice on its first input and the AUX on its second. The caller adds
    what else it needs and calls `save()`. */
inline std::unique_ptr<juce::PropertiesFile> openProgramSettings(const juce::File& home, const juce::String& client,
                                                                 int rate, int period)
{
    const auto file = home.getChildFile(".config/Tavilo/Tavilo.settings");
    file.getParentDirectory().createDirectory();
    auto options = tessel::PropertiesFileManager::createOptions();
    options.millisecondsBeforeSaving = -1;
    auto settings = std::make_unique<juce::PropertiesFile>(file, options);

    auto device = jackDeviceSetup(client, rate, period);
    device->setAttribute("audioDeviceInChans", "11");
    settings->setValue(tessel::PropertiesFileManager::audioDeviceSetupKey, device.get());
    tessel::RoutingOrders routing;
    routing.voice = 0;
    routing.bgmLeft = 1;
    settings->setValue(tessel::PropertiesFileManager::audioRoutingSetupKey, routing.toXml().get());
    return settings;
}
} // namespace testing_support
