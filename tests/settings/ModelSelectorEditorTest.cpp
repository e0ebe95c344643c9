/*
 * Tests the model editor in the settings overlay: the target and narrator tables, the reorder
 * buttons, the offset and GV sliders, uninstall, and the drag-and-drop install area. Results are
 * checked against the view model's slots, the running model, the library records and the add-on
 * files under AppendData. The fixture opens the screen, puts a model in the selected slot and then
 * opens the settings. It also presses buttons, lists the add-on files, counts green pixels in the
 * drop area and builds packages. In these tests the identifiers are the target and narrator names
 * lowercased and joined, such as "aliceben".
 */
#include "SettingsTestSupport.h"

#include "library/PupackManager.h"
#include "library/PupackSelectorViewModel.h"

namespace tessel::test
{
namespace
{
using testing_support::runMessageLoop;

/** The model settings in the overlay over the main screen, on three add-on models: "Alice" spoken
    by "Anna" and by "Ben", and "Bob" by "Anna". */
class ModelEditor : public OverlayOnScreen
{
protected:
    /** Opens the screen with the given model in the selected slot, then the settings. */
    void openSettingsWith(const juce::String& identifier)
    {
        openScreen(1600, 1000);
        // openScreen can fail with a fatal assertion; returning then keeps the view model from
        // being used on a screen that did not open.
        if (HasFatalFailure())
            return;
        // The slot is filled before the settings open, so the editor starts with that model's rows
        // selected.
        viewModel().setSlot(viewModel().getSelectedSlot(), identifier);
        ASSERT_EQ(runningModel(), identifier);
        toggleSettings();
        ASSERT_NE(overlay(), nullptr);
    }

    TableViewForNormal& tables() { return overlay()->getModelEditor().getTableView(); }
    PupackSelectorEditor::DragAndDropArea& dropArea() { return overlay()->getModelEditor().getDropArea(); }

    void press(juce::Button& button)
    {
        // triggerClick goes through the message queue; the 50 ms loop lets the press take effect
        // before the caller checks it.
        button.triggerClick();
        runMessageLoop(50);
    }

    juce::StringArray addOnFiles()
    {
        juce::StringArray names;
        for (const auto& file :
             settings->getFolder().getChildFile("AppendData").findChildFiles(juce::File::findFiles, false))
            names.add(file.getFileName());
        // The case-sensitive sort gives a fixed order, so whole lists can be compared.
        names.sort(false);
        return names;
    }

    /** Pixels of the drop area drawn in the install invitation's green. */
    int greenPixels()
    {
        const auto image = dropArea().createComponentSnapshot(dropArea().getLocalBounds(), true, 1.0f);
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt(x, y);
                // A pixel counts only when green is above 100 and both red and blue are below 60.
                // The teal of the test packages (0, 128, 128) therefore does not count, because
                // its blue is 128.
                count += c.getGreen() > 100 && c.getRed() < 60 && c.getBlue() < 60 ? 1 : 0;
            }
        return count;
    }

    std::vector<std::uint8_t> package(const juce::String& targetName, const juce::String& narratorName)
    {
        // The names serve both as the package's names and as the names it shows.
        return modelPackage(targetName, narratorName, targetName, narratorName, juce::Colours::teal);
    }
};

TEST_F(ModelEditor, OpeningKeepsTheSecondNarratorInTheSlotAndShowsItsRowsAndSettings)
{
    openScreen(1600, 1000);
    viewModel().setSlot(viewModel().getSelectedSlot(), "aliceben");
    // The offset and GV are set before the editor opens, so the sliders must show the stored
    // values.
    viewModel().setOffsetDecibel(-3.5f, "aliceben");
    viewModel().setCoefficientGV(0.25f, "aliceben");
    toggleSettings();
    ASSERT_NE(overlay(), nullptr);

    EXPECT_EQ(activeSlot(), "aliceben");
    EXPECT_EQ(runningModel(), "aliceben");
    EXPECT_EQ(tables().getTargetTable().getSelectedRow(), 0);
    // Alice's narrators are Anna and Ben in that order, so Ben is row 1.
    EXPECT_EQ(tables().getNarratorTable().getSelectedRow(), 1);
    EXPECT_EQ(tables().getTargetTable().getNumRows(), 2);
    EXPECT_EQ(tables().getNarratorTable().getNumRows(), 2);
    for (juce::Component* control :
         std::initializer_list<juce::Component*>{&tables().getUninstallButton(), &tables().getOffsetSlider(),
                                                 &tables().getGVSlider(), &tables().getOffsetLabel()})
        EXPECT_TRUE(control->isVisible()) << control->getName();
    EXPECT_DOUBLE_EQ(tables().getOffsetSlider().getValue(), -3.5);
    EXPECT_NEAR(tables().getGVSlider().getValue(), 0.25, 1e-6);

    // The sliders keep to their ranges and steps, and what they set is the model's own.
    tables().getOffsetSlider().setValue(20.0, juce::sendNotificationSync);
    tables().getGVSlider().setValue(0.257, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(viewModel().findEntry("aliceben").offsetDecibel, 12.0f);
    EXPECT_FLOAT_EQ(viewModel().findEntry("aliceben").coefficientGV, 0.26f);
    tables().getOffsetSlider().setValue(-4.04, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(viewModel().findEntry("aliceben").offsetDecibel, -4.0f);
    // The other narrator's offset stays at 0, so the settings belong to each model separately.
    EXPECT_FLOAT_EQ(viewModel().findEntry("aliceanna").offsetDecibel, 0.0f);
}

TEST_F(ModelEditor, ClickingATargetOrANarratorRowPutsThatModelIntoTheActiveSlot)
{
    openSettingsWith("aliceben");
    auto& targets = tables().getTargetTable();
    auto& narrators = tables().getNarratorTable();

    // Another target: its first narrator, and the narrator table follows.
    clickAt(rowOf(targets, 1));
    EXPECT_EQ(activeSlot(), "bobanna");
    EXPECT_EQ(runningModel(), "bobanna");
    EXPECT_EQ(narrators.getNumRows(), 1);
    EXPECT_EQ(narrators.getSelectedRow(), 0);

    // The row already selected changes nothing.
    clickAt(rowOf(targets, 1));
    EXPECT_EQ(activeSlot(), "bobanna");

    clickAt(rowOf(targets, 0));
    EXPECT_EQ(activeSlot(), "aliceanna");
    clickAt(rowOf(narrators, 1));
    EXPECT_EQ(activeSlot(), "aliceben");
    EXPECT_EQ(runningModel(), "aliceben");
    EXPECT_EQ(targets.getSelectedRow(), 0);

    // The other slot is left alone.
    EXPECT_EQ(viewModel().getSlotIdentifier(1 - viewModel().getSelectedSlot()), juce::String());
}

TEST_F(ModelEditor, UpAndDownChangeTheOrderOfTheModelCommandsAndSurviveARestart)
{
    openSettingsWith("aliceanna");
    ASSERT_EQ(groupTargets(), juce::StringArray("Alice", "Bob"));
    ASSERT_EQ(viewModel().getGroupMembers("Alice"), juce::StringArray("aliceanna", "aliceben"));

    // At the ends the buttons do nothing.
    press(tables().getTargetUpButton());
    press(tables().getNarratorUpButton());
    EXPECT_EQ(groupTargets(), juce::StringArray("Alice", "Bob"));
    EXPECT_EQ(viewModel().getGroupMembers("Alice"), juce::StringArray("aliceanna", "aliceben"));

    // Alice moves below Bob, and the selection moves with it to row 1.
    press(tables().getTargetDownButton());
    EXPECT_EQ(groupTargets(), juce::StringArray("Bob", "Alice"));
    EXPECT_EQ(tables().getTargetTable().getSelectedRow(), 1) << "the selection follows the active model";
    press(tables().getTargetDownButton());
    EXPECT_EQ(groupTargets(), juce::StringArray("Bob", "Alice"));

    press(tables().getNarratorDownButton());
    EXPECT_EQ(viewModel().getGroupMembers("Alice"), juce::StringArray("aliceben", "aliceanna"));
    EXPECT_EQ(tables().getNarratorTable().getSelectedRow(), 1);
    press(tables().getNarratorDownButton());
    EXPECT_EQ(viewModel().getGroupMembers("Alice"), juce::StringArray("aliceben", "aliceanna"));
    EXPECT_EQ(activeSlot(), "aliceanna") << "moving never changes the slot";

    // "Select Model Order 1" and "2" now run the first model of Bob, then of Alice.
    invoke(CommandIds::selectModelOrder1);
    EXPECT_EQ(runningModel(), "bobanna");
    invoke(CommandIds::selectModelOrder2);
    EXPECT_EQ(runningModel(), "aliceben");

    // Closed, quit, started again from the settings file.
    toggleSettings();
    dropCommandTarget();
    closeScreen();
    library.reset();
    settings->saveAndReload();
    startLibrary();
    viewModel().load();
    EXPECT_EQ(groupTargets(), juce::StringArray("Bob", "Alice"));
    EXPECT_EQ(viewModel().getGroupMembers("Alice"), juce::StringArray("aliceben", "aliceanna"));
}

TEST_F(ModelEditor, UninstallOfABuiltInShowsTheAlertAndKeepsTheModelInItsSlot)
{
    const auto builtIn = package("Carol", "Dee");
    // The built-in model is given as bytes in memory rather than as a file in AppendData.
    builtInPupacks.push_back({"Carol_Dee.ppc", builtIn.data(), builtIn.size()});
    libraryWarningsExpected = true;
    openSettingsWith("caroldee");
    ASSERT_TRUE(tables().getUninstallButton().isVisible());

    clickAt(
        pointOf(tables().getUninstallButton(), tables().getUninstallButton().getLocalBounds().getCentre()));
    ASSERT_TRUE(runUntil([] { return alertWindows().size() == 1; }, 2000));
    EXPECT_EQ(alertWindows()[0]->getName(), "Can not uninstall Voice Conversion Model");

    // The built-in model stays, and so does the conversion the user was listening to.
    EXPECT_NE(library->findRecord("caroldee"), nullptr) << "a built-in model stays";
    // A selected row in both tables shows that the failed uninstall left the editor on the model.
    EXPECT_NE(tables().getTargetTable().getSelectedRow(), -1);
    EXPECT_NE(tables().getNarratorTable().getSelectedRow(), -1);
    EXPECT_EQ(activeSlot(), juce::String("caroldee"));
    EXPECT_EQ(runningModel(), juce::String("caroldee"));
    EXPECT_TRUE(tables().getUninstallButton().isVisible());
    EXPECT_TRUE(tables().getOffsetLabel().isVisible());
}

TEST_F(ModelEditor, UninstallRemovesAnAddOnAndItsFile)
{
    openSettingsWith("aliceben");
    ASSERT_TRUE(addOnFiles().contains("Alice_Ben.ppc"));

    press(tables().getUninstallButton());
    // Removing the model from the library also clears the slot that held it, and no model runs
    // afterwards.
    EXPECT_EQ(library->findRecord("aliceben"), nullptr);
    EXPECT_FALSE(addOnFiles().contains("Alice_Ben.ppc"));
    EXPECT_EQ(viewModel().getGroupMembers("Alice"), juce::StringArray("aliceanna"));
    EXPECT_EQ(activeSlot(), juce::String());
    EXPECT_EQ(runningModel(), juce::String());
}

TEST_F(ModelEditor, DroppingTwoPackagesInstallsBothAndKeepsTheSlot)
{
    openSettingsWith("aliceanna");
    // The middle file is not a model, and the last one has the extension in capitals.
    const juce::StringArray files{downloadedFile("Dan_Eve.ppc", package("Dan", "Eve")).getFullPathName(),
                                  downloadedFile("notes.txt", {'h', 'i'}).getFullPathName(),
                                  downloadedFile("Fay_Gus.PPC", package("Fay", "Gus")).getFullPathName()};

    // Only a drag that holds a model file is of interest, and only that one lights the area up.
    const juce::StringArray textOnly{files[1]};
    EXPECT_FALSE(dropArea().isInterestedInFileDrag(textOnly));
    dropArea().fileDragEnter(textOnly, 5, 5);
    // A drag that holds only the text file leaves the hover state at 0.
    EXPECT_EQ(dropArea().getDragHover(), 0);
    ASSERT_TRUE(dropArea().isInterestedInFileDrag(files));
    EXPECT_EQ(greenPixels(), 0);
    dropArea().fileDragEnter(files, 5, 5);
    EXPECT_EQ(dropArea().getDragHover(), 1);
    // More than 50 green pixels shows that the install wording is drawn.
    EXPECT_GT(greenPixels(), 50) << "the install wording in green";
    dropArea().fileDragExit(files);
    EXPECT_EQ(dropArea().getDragHover(), 0);
    EXPECT_EQ(greenPixels(), 0);

    dropArea().fileDragEnter(files, 5, 5);
    dropArea().filesDropped(files, 5, 5);
    runMessageLoop(100);
    EXPECT_EQ(dropArea().getDragHover(), 0);
    EXPECT_NE(library->findRecord("daneve"), nullptr);
    EXPECT_NE(library->findRecord("faygus"), nullptr);
    EXPECT_EQ(groupTargets(), juce::StringArray("Alice", "Bob", "Dan", "Fay"));
    EXPECT_EQ(tables().getTargetTable().getNumRows(), 4);
    // The text file is not installed, and Fay_Gus comes out with the extension in lower case.
    EXPECT_EQ(addOnFiles(), juce::StringArray("Alice_Anna.ppc", "Alice_Ben.ppc", "Bob_Anna.ppc",
                                              "Dan_Eve.ppc", "Fay_Gus.ppc"));
    EXPECT_EQ(activeSlot(), "aliceanna");
    EXPECT_EQ(runningModel(), "aliceanna");
}

TEST_F(ModelEditor, DroppingABrokenPackageShowsTheErrorAndChangesNothing)
{
    libraryWarningsExpected = true;
    openSettingsWith("aliceanna");
    const auto filesBefore = addOnFiles();
    const auto groupsBefore = groupTargets();

    auto bytes = package("Hal", "Ivy");
    // Cutting the package to a third of its bytes makes it unreadable as a model.
    bytes.resize(bytes.size() / 3);
    const auto broken = downloadedFile("Hal_Ivy.ppc", bytes);
    dropArea().filesDropped({broken.getFullPathName()}, 5, 5);

    ASSERT_TRUE(runUntil([] { return alertWindows().size() == 1; }, 2000));
    EXPECT_EQ(alertWindows()[0]->getName(), "Can not install the Voice Conversion Model file");
    EXPECT_EQ(addOnFiles(), filesBefore);
    EXPECT_EQ(groupTargets(), groupsBefore);
    EXPECT_TRUE(broken.existsAsFile()) << "the dropped file is left where it was";
    EXPECT_EQ(activeSlot(), "aliceanna");
    EXPECT_EQ(runningModel(), "aliceanna");
    // Anna stays the selected narrator, row 0, of the active model aliceanna.
    EXPECT_EQ(tables().getNarratorTable().getSelectedRow(), 0);
    EXPECT_EQ(dropArea().getDragHover(), 0);
}
} // namespace
} // namespace tessel::test
