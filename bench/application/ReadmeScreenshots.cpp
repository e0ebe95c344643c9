// tavilo_screenshots: the README's pictures of the real Tavilo program, taken from the X screen while
// it runs on a private JACK server (dummy driver) whose device is this program's client, which plays
// a recorded voice into the voice input and a soft chord into the AUX input:
//   app-main-window.png       the main window converting with the built-in model Tobin (female speaker)
//   app-tool-menu.png         the Tool menu open
//   app-settings-overlay.png  the settings over the main screen (Ctrl+comma)
//   app-about.png             the About box, with a margin of the window around it
// The window gets its default size, 0.7 of the screen's width: a screen 1521 pixels wide gives the
// smallest window, 1065 x 665 under a 24-pixel menu bar.
// Usage: xvfb-run -a -s "-screen 0 1521x1000x24" build/bench/application/tavilo_screenshots [FOLDER]
// (FOLDER defaults to docs/images of the source tree).

#include "ProgramSettings.h"
#include "ProgramUnderTest.h"
#include "ScreenCapture.h"
#include "TestSpeech.h"
#include "support/display/WindowClose.h"

#include "app/PropertiesFileManager.h"
#include "processors/ProcessorSettings.h"
#include "support/JackTestServer.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>


#include <cmath>
#include <iostream>

using namespace testing_support;

namespace
{
constexpr int sampleRate = 44100;
constexpr int periodSize = 256;

bool save(const WindowGeometry& area, const juce::File& file)
{
    const auto pixels = captureScreenArea(area.x, area.y, area.width, area.height);
    if (pixels.empty())
        return false;
    juce::Image image(juce::Image::RGB, area.width, area.height, false);
    {
        const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x)
                data.setPixelColour(x, y, juce::Colour(pixels[static_cast<size_t>(y * area.width + x)]));
    }
    file.deleteFile();
    juce::FileOutputStream stream(file);
    const bool written = stream.openedOk() && juce::PNGImageFormat().writeImageToStream(image, stream);
    std::cout << (written ? "wrote " : "could not write ") << file.getFullPathName() << " (" << area.width
              << " x " << area.height << ")" << std::endl;
    return written;
}

std::vector<float> readVoice()
{
    auto voice = readTestSpeech("vcc2016_SF1_100001.wav", sampleRate);
    // A speaker close to the microphone: peaks at about -2 dB.
    for (auto& sample : voice)
        sample *= 2.0f;
    return voice;
}

/** A soft A-minor chord, swelling once a second, as background music. */
std::vector<float> music(size_t length)
{
    std::vector<float> result(length);
    for (size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        const double swell = 0.6 + 0.4 * std::sin(2.0 * M_PI * t);
        for (double hz : {220.0, 261.63, 329.63})
            result[i] += static_cast<float>(0.08 * swell * std::sin(2.0 * M_PI * hz * t));
    }
    return result;
}

void writeSettings(const juce::File& home, const juce::String& client)
{
    const auto settings = openProgramSettings(home, client, sampleRate, periodSize);
    ProcessorSettings values;
    values.voiceVocaformBypass = 0.0f;
    values.duckingChoice = 0.5f; // WEAK
    values.reverbLevel = 0.2f;
    settings->setValue(tessel::PropertiesFileManager::audioProcessorParametersKey, values.toXml().get());

    juce::XmlElement slots("PUPACKSELECTORSLOT");
    slots.createNewChildElement("SELECTED_SLOT")->setAttribute("SelectedSlot", 0);
    slots.createNewChildElement("SLOT_A")->setAttribute("Identifier", "TobinFemale");
    slots.createNewChildElement("SLOT_B")->setAttribute("Identifier", "MiraFemale");
    settings->setValue(tessel::PropertiesFileManager::pupackSelectorSlotKey, &slots);

    juce::XmlElement recorder("RECORDERSETUP");
    recorder.setAttribute("Directory", home.getChildFile("Music/Tavilo").getFullPathName());
    settings->setValue(tessel::PropertiesFileManager::audioRecorderSetupKey, &recorder);
    settings->save();
}

void xdotool(const juce::StringArray& arguments)
{
    juce::StringArray command{"xdotool"};
    command.addArray(arguments);
    runCommand(command);
    juce::Thread::sleep(700);
}

void clickAt(const WindowGeometry& window, int x, int y)
{
    xdotool({"mousemove", juce::String(window.x + x), juce::String(window.y + y), "click", "1"});
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (!internWindowManagerAtoms())
    {
        std::cerr << "tavilo_screenshots: no X display (run it under xvfb-run -a)" << std::endl;
        return 1;
    }
    const auto folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile(argv[1])
                                 : juce::File(TAVILO_SOURCE_DIR).getChildFile("docs/images");
    if (!folder.createDirectory())
        return 1;

    PrivateJackServer server(PrivateJackServer::Options{sampleRate, periodSize, 2, 2});
    if (!server.isRunning())
    {
        std::cerr << "jackd: " << server.getError() << std::endl;
        return 1;
    }
    JackTestClient client("tavilo_screenshots", 2, 2);
    const auto voice = readVoice();
    if (!client.isOpen() || voice.empty())
        return 1;

    // A fixed name: the settings show the recordings folder inside it.
    const auto home = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("tavilo-readme");
    home.deleteRecursively();
    home.createDirectory();
    writeSettings(home, client.getName());

    bool allWritten = false;
    {
        ProgramUnderTest program(juce::File(TAVILO_PROGRAM), home, home.getChildFile("tavilo.log"));
        const auto window = waitForWindow("Tavilo", 60000);
        if (window.isEmpty())
        {
            std::cerr << "no window; log:\n"
                      << home.getChildFile("tavilo.log").loadFileAsString() << std::endl;
            return 1;
        }
        // Without a network the start-up update check leaves its warning; it is closed.
        if (const auto alert = waitForWindow("Update confirmation error", 3000); alert.isNotEmpty())
            requestWindowClose(static_cast<unsigned long>(alert.getLargeIntValue()));
        for (int i = 0; i < 100 && !client.allSinksConnected(); ++i)
            juce::Thread::sleep(100);

        // The voice with a pause after it, and the music under it all the time.
        auto voiceLoop = voice;
        voiceLoop.resize(voice.size() + sampleRate / 2, 0.0f);
        client.startPlaying({voiceLoop, music(voiceLoop.size())});

        const auto area = windowGeometry(window);
        // The pointer rests on an empty part of the header, so that nothing shows a hover; it stays
        // over the window, which then gets the keys (a bare X server has no focus of its own).
        const auto movePointerAway = [&area] {
            xdotool({"mousemove", juce::String(area.x + 450), juce::String(area.y + 100)});
        };
        movePointerAway();
        juce::Thread::sleep(800); // into the sentence: the meters and the ducking move
        allWritten = save(area, folder.getChildFile("app-main-window.png"));

        // The in-window menu bar: "Tavilo" first, then "Tool".
        clickAt(area, 82, 12);
        allWritten = save(area, folder.getChildFile("app-tool-menu.png")) && allWritten;
        xdotool({"key", "Escape"});
        movePointerAway();

        xdotool({"key", "ctrl+comma"});
        allWritten = save(area, folder.getChildFile("app-settings-overlay.png")) && allWritten;
        xdotool({"key", "ctrl+comma"});

        // Tavilo > About Tavilo..., then the box with a margin of the window around it.
        clickAt(area, 28, 12);
        xdotool({"key", "Down", "Return"});
        const auto about = waitForWindow("About Tavilo", 5000);
        if (about.isNotEmpty())
        {
            auto box = windowGeometry(about);
            box = {box.x - 60, box.y - 40, box.width + 120, box.height + 80};
            allWritten = save(box, folder.getChildFile("app-about.png")) && allWritten;
            requestWindowClose(static_cast<unsigned long>(about.getLargeIntValue()));
        }
        else
        {
            std::cerr << "no About box" << std::endl;
            allWritten = false;
        }
        client.stopPlaying();

        requestWindowClose(static_cast<unsigned long>(window.getLargeIntValue()));
        int status = 0;
        program.waitForExit(20000, status);
    }
    home.deleteRecursively();
    return allWritten ? 0 : 1;
}
