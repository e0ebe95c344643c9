#include "MainWindowOnJack.h"

#include "app/CommandIds.h"
#include "app/WindowEventQueueWatch.h"
#include "remote/OstrelOSCReciever.h"
#include "support/display/WindowClose.h"

#include <thread>

namespace tessel::test
{
namespace
{
using RealMainWindow = MainWindowOnJack;

// The atoms of a window manager's close request exist before the program opens the display, as
// under a desktop: JUCE only looks them up. Made before main() runs; the connection stays open.
const bool windowManagerAtoms = testing_support::internWindowManagerAtoms();

/** Runs xdotool with `arguments` and waits for it. */
void xdotool(const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    juce::StringArray command{"xdotool"};
    command.addArray(arguments);
    ASSERT_TRUE(process.start(command)) << command.joinIntoString(" ").toStdString();
    process.waitForProcessToFinish(10000);
}

/** Runs the message loop until `done()` holds or `milliseconds` have passed; whether it holds. */
template <typename Condition> bool runUntil(Condition done, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)milliseconds;
    while (!done() && juce::Time::getMillisecondCounter() < end)
        testing_support::runMessageLoop(20);
    return done();
}
} // namespace

TEST_F(RealMainWindow, TitleBarCheckBringsTheWindowBackOnceNoButtonIsHeld)
{
    openWindow();
    const auto userArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto backInside = [this, userArea]
    { return userArea.contains(window->getScreenBounds().getTopLeft()); };

    // A window left with its title strip partly off the left edge goes back by the least distance,
    // within a check period of 500 ms.
    window->setTopLeftPosition(userArea.getX() - 300, userArea.getY() + 100);
    ASSERT_EQ(window->getScreenPosition().x, userArea.getX() - 300);
    EXPECT_TRUE(runUntil(backInside, 600));
    EXPECT_EQ(window->getScreenPosition(), juce::Point<int>(userArea.getX(), userArea.getY() + 100));

    // While a button is held (pressed outside the window, as in a drag by the window manager's title
    // bar, of which the program sees no event) the window stays where it is; it comes back once the
    // button is released.
    xdotool({"mousemove", juce::String(userArea.getRight() - 5), juce::String(userArea.getBottom() - 5),
             "mousedown", "1"});
    window->setTopLeftPosition(userArea.getX() - 300, userArea.getY() + 100);
    testing_support::runMessageLoop(1200);
    EXPECT_EQ(window->getScreenPosition().x, userArea.getX() - 300) << "moved while the button was held";
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(runUntil(backInside, 600));
    EXPECT_EQ(window->getScreenPosition(), juce::Point<int>(userArea.getX(), userArea.getY() + 100));
}

TEST_F(RealMainWindow, DeactivatingTheWindowSavesTheSettings)
{
    openWindow();
    window->toFront(true);
    ASSERT_TRUE(runUntil([this] { return window->isActiveWindow(); }, 2000))
        << "the window never became active";

    // A change kept in memory reaches the file when another window takes the focus.
    component().getOSCReceiver()->setPort(9124);
    juce::DocumentWindow other("Another program", juce::Colours::grey, 0);
    other.setBounds(10, 10, 200, 100);
    other.setVisible(true);
    other.toFront(true);
    ASSERT_TRUE(runUntil([this] { return !window->isActiveWindow(); }, 2000)) << "the window stayed active";

    settings->getFile().reload();
    const auto stored = juce::parseXML(settings->getFile().getValue(PropertiesFileManager::oscSetupKey));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getIntAttribute("PortNumber"), 9124);
}

// A close request that arrives while the program waits for an answer from the X server (the
// screens ask whether the window is minimised many times a second) is read into the X library's
// queue rather than arriving as new data on the connection. On a screen that does not repaint (the
// settings open) it waited there for the next event, for as long as nothing else happened; the
// watch hands it on within its period.
TEST_F(RealMainWindow, ACloseRequestReadWhileWaitingForTheServerIsAnswered)
{
    ASSERT_TRUE(windowManagerAtoms);
    openWindow();
    WindowEventQueueWatch watch;
    invoke(CommandIds::showHideSettingsUI);
    testing_support::runMessageLoop(500);
    int closeRequests = 0;
    window->onCloseRequested = [&] { ++closeRequests; };

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        SCOPED_TRACE(attempt);
        closeRequests = 0;
        ASSERT_TRUE(testing_support::requestWindowClose(
            static_cast<unsigned long>(reinterpret_cast<juce::pointer_sized_uint>(window->getWindowHandle()))));
        // The request is on its way to the program's connection; an answer the program then waits
        // for reads it in along with the answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(window->isShowing());
        // Within the watch's period on a quiet machine; a busy one (the whole suite beside other
        // builds) has kept the message thread away for over a second. Unwatched, it waits for good.
        EXPECT_TRUE(runUntil([&] { return closeRequests > 0; }, 3000)) << "the close request was not answered";
        EXPECT_EQ(closeRequests, 1);
    }
    window->onCloseRequested = nullptr;
}
} // namespace tessel::test
