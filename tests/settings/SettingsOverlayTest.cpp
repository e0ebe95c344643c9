/*
 * Tests the settings overlay that command 15 shows over the main screen. They cover saving the
 * recorder settings on each opening and closing, the layout at several window sizes, the recorder
 * folder chooser and its path cleaning, and the next recording's file name. They also check that
 * the About and Acknowledgements dialogs open once and close on Return, and that the About labels
 * fit in each translation. Most tests call the fixture's openScreen first, and toggleSettings or
 * command 15 then opens or closes the overlay.
 */
#include "SettingsTestSupport.h"

#include "ui/AboutDialog.h"
#include "ui/OSSCreditsDialog.h"
#include "ui/OstrelAudioDeviceSelector.h"

namespace tessel::test
{
namespace
{
using testing_support::runMessageLoop;

using SettingsOverlay = OverlayOnScreen;

/** The recorder's settings as the settings file on disk holds them. */
juce::String storedRecorderSettings(testing_support::ScopedSettingsStore& settings)
{
    // Reads a separate PropertiesFile from the store's file, not the store in memory, so a match
    // proves the value was written to disk.
    const juce::PropertiesFile onDisk(settings.getFile().getFile(), PropertiesFileManager::createOptions());
    return onDisk.getValue(PropertiesFileManager::audioRecorderSetupKey);
}

// Panel 0 is the recorder editor and panel 1 the OSC editor, in the order openScreen pushes them.
TEST_F(SettingsOverlay, CommandFifteenOpensAndClosesItAndTheExtraPanelsComeBackEachTime)
{
    openScreen(1600, 1000);
    auto* recorder = screen().getExtraSettingsPanels()[0].get();
    auto* osc = screen().getExtraSettingsPanels()[1].get();
    const auto folder = settings->getFolder();

    // Opening saves the settings.
    service->setRecordingDirectory(folder.getChildFile("chosen-before-opening"));
    // The true argument invokes asynchronously, so the overlay exists only after the message loop
    // has run; runUntil waits up to 2000 ms.
    commands.invokeDirectly(15, true);
    ASSERT_TRUE(runUntil([&] { return overlay() != nullptr; }, 2000));
    EXPECT_TRUE(storedRecorderSettings(*settings).contains("chosen-before-opening"));

    // It covers the whole screen, in front of every panel and the message overlay.
    auto* shown = overlay();
    EXPECT_EQ(shown->getParentComponent(), &screen());
    EXPECT_EQ(shown->getBounds(), screen().getLocalBounds());
    EXPECT_TRUE(shown->isOpaque());
    // The last child is the topmost one, so nothing the screen holds is drawn over the overlay.
    EXPECT_EQ(screen().getChildren().getLast(), shown);
    EXPECT_EQ(shown->getExtraPanels(), (std::vector<juce::Component*>{recorder, osc}));
    for (auto* panel : {recorder, osc})
    {
        EXPECT_EQ(panel->getParentComponent(), shown);
        EXPECT_TRUE(panel->isShowing());
    }
    EXPECT_EQ(shown->getTitleLabel().getText(), "Application Settings");
    // SafePointers turn null when their components are deleted, which lets the test see that the
    // sections die with the overlay.
    juce::Component::SafePointer<juce::Component> firstEditor(&shown->getModelEditor()),
        firstAudioSection(&shown->getAudioSection());

    // Closing saves them too and leaves the panels with the screen.
    service->setRecordingDirectory(folder.getChildFile("chosen-while-open"));
    commands.invokeDirectly(15, true);
    ASSERT_TRUE(runUntil([&] { return overlay() == nullptr; }, 2000));
    EXPECT_TRUE(storedRecorderSettings(*settings).contains("chosen-while-open"));
    // The screen still owns the panels after closing; they are only detached from the overlay.
    EXPECT_EQ(screen().getExtraSettingsPanels()[0].get(), recorder);
    EXPECT_EQ(recorder->getParentComponent(), nullptr);
    EXPECT_EQ(osc->getParentComponent(), nullptr);
    EXPECT_EQ(firstEditor.getComponent(), nullptr) << "the sections go with the overlay";
    EXPECT_EQ(firstAudioSection.getComponent(), nullptr);

    // The next opening has fresh sections and the same panels.
    commands.invokeDirectly(15, true);
    ASSERT_TRUE(runUntil([&] { return overlay() != nullptr; }, 2000));
    EXPECT_EQ(recorder->getParentComponent(), overlay());
    EXPECT_EQ(osc->getParentComponent(), overlay());
    // Open, close and open again make 3, counted by the listener even though each invocation was
    // asynchronous.
    EXPECT_EQ(invocations.count, 3);
}

TEST_F(SettingsOverlay, CloseButtonInvokesTheCommandThatClosesIt)
{
    openScreen(1600, 1000);
    toggleSettings();
    ASSERT_NE(overlay(), nullptr);
    ASSERT_EQ(invocations.count, 1);
    auto& close = overlay()->getCloseButton();
    // Clicking Close must go through command 15: the count rising to 2 shows that it does not just
    // hide the overlay.
    clickAt(pointOf(close, close.getLocalBounds().getCentre()));
    ASSERT_TRUE(runUntil([&] { return overlay() == nullptr; }, 2000));
    EXPECT_EQ(invocations.count, 2);
}

TEST_F(SettingsOverlay, LayoutFollowsTheMainScreensContentArea)
{
    // The virtual display is 1920 pixels wide, which gives the content aspect 1.6.
    const struct
    {
        // x0 is where the content area starts. At 1600x1000 the aspect is already 1.6, so x0 is 0;
        // at 2000x1000 the area is 1600 wide and centred, so (2000 - 1600) / 2 = 200.
        int width, height, x0;
    } sizes[] = {{1600, 1000, 0}, {2000, 1000, 200}};
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(juce::String(size.width) + "x" + juce::String(size.height));
        openScreen(size.width, size.height);
        toggleSettings();
        ASSERT_NE(overlay(), nullptr);
        auto& o = *overlay();
        const int x = size.x0 + 22; // margin 0.0139 * 1600 = 22.24
        // The inner width 1556 is 1600 less the 22-pixel margin on both sides; the title row is
        // 156 high.
        EXPECT_EQ(o.getTitleLabel().getBounds(), juce::Rectangle<int>(x, 0, 1556, 156));
        // The close button is the title row's right-hand 156 square inset by 12 on each side: 156
        // - 24 = 132.
        EXPECT_EQ(o.getCloseButton().getBounds(), juce::Rectangle<int>(x + 1556 - 156 + 12, 12, 132, 132));
        // The model editor takes 777 of the 1556 and the full height below the title, 1000 - 156 =
        // 844.
        EXPECT_EQ(o.getModelEditor().getBounds(), juce::Rectangle<int>(x, 156, 777, 844));
        EXPECT_EQ(o.getAudioViewport().getBounds(), juce::Rectangle<int>(x + 777, 156, 779, 590));
        const auto audio = o.getAudioSection().getBounds();
        EXPECT_EQ(audio.getWidth(), 779) << "it fits: no scroll bar";
        EXPECT_LE(audio.getHeight(), 590) << "the audio section shrinks to its content";
        EXPECT_GT(audio.getHeight(), 300);
        ASSERT_EQ(o.getExtraPanels().size(), 2u);
        // The two panels are stacked at the bottom, 83 high each: 1000 - 2 * 83 = 834 and 834 + 83
        // = 917.
        EXPECT_EQ(o.getExtraPanels()[0]->getBounds(), juce::Rectangle<int>(x + 777, 834, 779, 83));
        EXPECT_EQ(o.getExtraPanels()[1]->getBounds(), juce::Rectangle<int>(x + 777, 917, 779, 83));
        // Tearing down by hand lets the next size start from a fresh screen and service; the
        // fixture's own TearDown still runs at the end.
        TearDown();
    }

    // In the smallest window the audio section needs more than its share: it scrolls, and the whole
    // routing panel can be reached.
    openScreen(1065, 665);
    toggleSettings();
    ASSERT_NE(overlay(), nullptr);
    auto& viewport = overlay()->getAudioViewport();
    // A reference dynamic_cast throws std::bad_cast if the section is of another type, which fails
    // the test.
    auto& selector = dynamic_cast<OstrelAudioDeviceSelector&>(overlay()->getAudioSection());
    EXPECT_GT(selector.getHeight(), viewport.getHeight());
    EXPECT_TRUE(viewport.getVerticalScrollBar().isVisible());
    // The visible vertical scroll bar takes its thickness from the selector's width.
    EXPECT_EQ(selector.getWidth(), viewport.getWidth() - viewport.getScrollBarThickness());
    // The routing panel ends inside the selector, so scrolling reaches all of it.
    EXPECT_LE(selector.getRoutingPanel().getBottom(), selector.getHeight());
}

TEST_F(SettingsOverlay, BrowseStoresTheChosenFolderWithoutIllegalCharacters)
{
    openScreen(1600, 1000);
    toggleSettings();
    auto& recorder = dynamic_cast<AudioRecorderEditor&>(*screen().getExtraSettingsPanels()[0]);
    juce::File answer;
    int asked = 0;
    // The stub chooser calls back at once with answer; a default File at first, which the editor
    // treats as a cancel.
    recorder.setDirectoryChooser(
        [&](std::function<void(const juce::File&)> chosen)
        {
            ++asked;
            chosen(answer);
        });
    const auto before = service->getRecordingDirectory();
    EXPECT_EQ(recorder.getDirectoryLabel().getText(), before.getFullPathName());
    EXPECT_EQ(recorder.getOutputLabel().getText(),
              "Recording data will save to\"" +
                  OstrelAudioService::recordingFileNameFor(juce::Time::getCurrentTime()) + "\"");
    EXPECT_TRUE(recorder.getOutputLabel().getText().endsWith(".wav\""));

    // Cancelled: nothing changes.
    recorder.getBrowseButton().triggerClick();
    runMessageLoop(50);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(service->getRecordingDirectory(), before);

    // A recording of the day exists already: the next one goes to its sibling, and the label says so.
    const auto today =
        before.getChildFile(OstrelAudioService::recordingFileNameFor(juce::Time::getCurrentTime()));
    // An existing file with today's name makes the service pick a sibling name; refresh makes the
    // label pick it up.
    ASSERT_TRUE(before.createDirectory());
    ASSERT_TRUE(today.create());
    recorder.refresh();
    const auto next = service->getNextRecordingFile();
    EXPECT_EQ(next.getParentDirectory(), before);
    EXPECT_NE(next.getFileName(), today.getFileName());
    EXPECT_EQ(recorder.getOutputLabel().getText(),
              "Recording data will save to\"" + next.getFileName() + "\"");

    // A colon after the first component is not a drive prefix, so it is dropped.
    answer = juce::File("/Users/a:b/rec");
    recorder.getBrowseButton().triggerClick();
    runMessageLoop(50);
    EXPECT_EQ(service->getRecordingDirectory().getFullPathName(), "/Users/ab/rec");
    EXPECT_EQ(recorder.getDirectoryLabel().getText(), "/Users/ab/rec");
}

TEST_F(SettingsOverlay, EachOpeningNamesTheFileTheNextRecordingReallyGets)
{
    openScreen(1600, 1000);
    const auto folder = settings->getFolder().getChildFile("recordings");
    ASSERT_TRUE(folder.createDirectory());
    service->setRecordingDirectory(folder);
    auto& recorder = dynamic_cast<AudioRecorderEditor&>(*screen().getExtraSettingsPanels()[0]);
    // Today's default name, which the first recording of the day takes if no file with it exists.
    const auto today = OstrelAudioService::recordingFileNameFor(juce::Time::getCurrentTime());

    toggleSettings();
    EXPECT_EQ(recorder.getOutputLabel().getText(), "Recording data will save to\"" + today + "\"");
    toggleSettings();

    // A recording made while the settings are closed takes the name.
    invoke(CommandIds::startStopRecording);
    ASSERT_TRUE(service->isRecording());
    // Records for 300 ms so that stopping leaves a file under today's name.
    runMessageLoop(300);
    invoke(CommandIds::startStopRecording);
    ASSERT_FALSE(service->isRecording());
    ASSERT_TRUE(folder.getChildFile(today).existsAsFile());

    toggleSettings();
    ASSERT_NE(overlay(), nullptr);
    // The label is rebuilt on each opening: the file just recorded now takes the name, so the
    // suggestion gains "(2)".
    EXPECT_EQ(recorder.getOutputLabel().getText(), "Recording data will save to\"" +
                                                       today.upToLastOccurrenceOf(".wav", false, false) +
                                                       "(2).wav\"");
}

// Only a leading letter and colon count as a drive prefix. "1:" loses its colon and "/:x" its
// stray one; the rest is cut to 1024 characters, with the prefix not counted.
TEST(RecorderFolderPath, KeepsADrivePrefixAndDropsIllegalCharactersFromTheRest)
{
    const juce::String longName = juce::String::repeatedString("d", 2000);
    const struct
    {
        juce::String chosen, stored;
    } cases[] = {
        {"/Users/a:b/rec", "/Users/ab/rec"},
        {"/home/u/Music/Tavilo", "/home/u/Music/Tavilo"},
        {"C:/Rec:ord", "C:/Record"},
        {"/:x/rec", "/x/rec"},
        {"1:/rec", "1/rec"},
        {"c:", "c:"},
        {"/a\"#@,;:<>*^|?b", "/ab"},
        {"/" + longName, ("/" + longName).substring(0, 1024)},
        {"C:/" + longName, "C:" + ("/" + longName).substring(0, 1024)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioRecorderEditor::makeLegalDirectoryPath(c.chosen), c.stored)
            << c.chosen.substring(0, 40);
}

/** The dialogs on the desktop of a kind. */
template <typename Dialog> int openDialogs()
{
    int count = 0;
    // Counts only windows that are AlertWindows of the given dialog type, so other alerts on the
    // desktop are ignored.
    for (auto* alert : alertWindows())
        count += dynamic_cast<Dialog*>(alert) != nullptr ? 1 : 0;
    return count;
}

TEST_F(SettingsOverlay, AboutOpenedTwiceShowsOneDialogThatReturnCloses)
{
    startService({0, 1, 2, 1});
    int shownWhileOpen = -1;
    juce::String version;
    int contentHeight = 0;
    // The queued lambda runs inside the modal loop of the show call below, while the first dialog
    // is open.
    juce::MessageManager::callAsync(
        [&]
        {
            // The second request comes while the first dialog runs: it returns at once.
            AboutDialog::show();
            // Exactly one dialog after the second show proves the repeated request opened nothing
            // new.
            shownWhileOpen = openDialogs<AboutDialog>();
            auto* dialog = AboutDialog::getOpenDialog();
            if (dialog == nullptr)
                return;
            version = dialog->getAboutComponent().getVersionLabel().getText();
            contentHeight = dialog->getAboutComponent().getContent().getHeight();
            // Return, delivered through the virtual keyPressed, closes the dialog and lets the
            // outer show return.
            static_cast<juce::Component*>(dialog)->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        });
    AboutDialog::show();

    EXPECT_EQ(shownWhileOpen, 1);
    EXPECT_EQ(version, "Version 1.5.0 Open Source Edition");
    EXPECT_EQ(contentHeight, 134);
    // The open-dialog pointer is cleared at once, but the window leaves the desktop only after the
    // message loop has run.
    EXPECT_EQ(AboutDialog::getOpenDialog(), nullptr);
    runMessageLoop(50);
    EXPECT_EQ(openDialogs<AboutDialog>(), 0);
}

TEST(AboutTexts, EveryLineFitsItsRowUnsqueezedInEachLanguage)
{
    const struct
    {
        const char* language;
        const char* data;
        int size;
    } translations[] = {{"en", BinaryData::en_tra, BinaryData::en_traSize},
                        {"ja", BinaryData::ja_tra, BinaryData::ja_traSize},
                        {"zh", BinaryData::zh_tra, BinaryData::zh_traSize}};
    for (const auto& translation : translations)
    {
        SCOPED_TRACE(translation.language);
        // The mappings object handed over is owned by JUCE from then on; the true argument makes
        // key lookups ignore case.
        juce::LocalisedStrings::setCurrentMappings(
            new juce::LocalisedStrings(juce::String::fromUTF8(translation.data, translation.size), true));
        AboutDialog::AboutComponent about;
        for (auto* label : {&about.getNameLabel(), &about.getVersionLabel(), &about.getNoticeLabel()})
        {
            const auto font = label->getFont();
            const auto area = label->getBorderSize().subtractedFrom(label->getLocalBounds());
            // The rows a label holds are its inner height over the font height, at least one. For
            // example, 50 pixels at a 16-pixel font give 3 rows.
            const int lines =
                juce::jmax(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight()));
            const auto givenLines = juce::StringArray::fromLines(label->getText());
            // Text with explicit line breaks must fit one sentence per row, so each line is
            // checked against the width.
            if (givenLines.size() > 1)
            {
                // Broken into sentences: each on a line of its own.
                EXPECT_LE(givenLines.size(), lines) << label->getText();
                for (const auto& line : givenLines)
                    EXPECT_LE(font.getStringWidthFloat(line), static_cast<float>(area.getWidth())) << line;
            }
            else
            {
                // Wrapped lines break unevenly: they get a tenth less than the whole width each.
                const float capacity =
                    static_cast<float>(lines * area.getWidth()) * (lines == 1 ? 1.0f : 0.9f);
                EXPECT_LE(font.getStringWidthFloat(label->getText()), capacity) << label->getText();
            }
            EXPECT_EQ(label->getMinimumHorizontalScale(), 1.0f) << "never squeezed";
        }
        EXPECT_LE(about.getContent().getHeight(), about.getHeight()) << "no scrolling";
    }
    // Clearing the mappings gives later tests the untranslated texts again.
    juce::LocalisedStrings::setCurrentMappings(nullptr);
}

TEST_F(SettingsOverlay, AcknowledgementsOpenedTwiceShowOneDialogNamingEveryLibraryAndItsLicence)
{
    startService({0, 1, 2, 1});
    int shownWhileOpen = -1;
    juce::String text;
    juce::MessageManager::callAsync(
        [&]
        {
            // As in the About test, this second show runs while the first dialog is modal and must
            // return at once.
            OSSCreditsDialog::show();
            shownWhileOpen = openDialogs<OSSCreditsDialog>();
            auto* dialog = OSSCreditsDialog::getOpenDialog();
            if (dialog == nullptr)
                return;
            text = dialog->getCreditsComponent().getText();
            static_cast<juce::Component*>(dialog)->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        });
    OSSCreditsDialog::show();

    EXPECT_EQ(shownWhileOpen, 1);
    EXPECT_EQ(OSSCreditsDialog::getOpenDialog(), nullptr);
    // Each library and licence must be named somewhere in the dialog's text.
    for (const char* name :
         {"JUCE", "GNU General Public License version 3", "picojson", "FFTW 3", "libcurl", "FreeType",
          "libpng", "libjpeg", "zlib", "ALSA", "JACK", "Noto Sans CJK", "SIL Open Font License",
          "Voice Conversion Challenge 2016", "Open Data Commons Attribution"})
        EXPECT_TRUE(text.contains(name)) << name;
}
} // namespace
} // namespace tessel::test
