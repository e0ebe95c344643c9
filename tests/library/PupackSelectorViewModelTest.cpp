/*
 * Exercises PupackSelectorViewModel on top of the LibraryTest fixture, with four built-in models
 * registered in SetUp. Each test calls start() to build the library and view model, then drives
 * the view model: its two slots and selected slot, the model order and target groups, and
 * per-model decibel offsets and GV coefficients. The results are checked in the fake audio side
 * (model, modelIdentifier, offsetDecibel, coefficientGV, setModelCalls), in the stored XML trees
 * and across restart(). Installs and uninstalls go through the library or the view model and must
 * leave the slots consistent.
 */
#include "LibraryTestSupport.h"

using namespace library_test;
using tessel::PupackSelectorViewModel;

namespace
{
/** Four models: two of Alice, one of Bob, one of "Émile" (UTF-8, sorts after ASCII). Installed in
    an order unlike the sorted one. */
class PupackSelectorViewModelTest : public LibraryTest
{
protected:
    // The registration order is unlike the sorted one, so a correct order can only come from
    // sorting. Alice Female alone has images, at widths 256, 512 and 1024, for the image test.
    void SetUp() override
    {
        LibraryTest::SetUp();
        addBuiltIn("bob.ppc", spec("Bob", 1.0, "Male"));
        addBuiltIn("emile.ppc", spec("Émile", 1.0, "Male"));
        addBuiltIn("alice-m.ppc", spec("Alice", 1.0, "Male"));
        addBuiltIn("alice-f.ppc", spec("Alice", 1.0, "Female").withImages({256, 512, 1024}));
    }

    // Counts notifications so a test can check that each selection change notifies exactly once.
    struct CountingListener : PupackSelectorViewModel::Listener
    {
        void pupackSelectionChanged() override { ++calls; }
        int calls = 0;
    };

    static const juce::String emile;
};

// The identifier contains a non-ASCII letter, so it is built from UTF-8 explicitly.
const juce::String PupackSelectorViewModelTest::emile = juce::String::fromUTF8("ÉmileMale");
} // namespace

TEST_F(PupackSelectorViewModelTest, WithoutSettingsModelsAreSortedByTargetAndNarratorAndNothingIsLoaded)
{
    start();
    // With no stored order, models sort by target and then narrator ("Female" before "Male"), and
    // the UTF-8 "Émile" comes after every ASCII target.
    EXPECT_EQ(orderedIdentifiers(), juce::StringArray("AliceFemale", "AliceMale", "BobMale", emile));
    EXPECT_EQ(groupTargets(), juce::StringArray("Alice", "Bob", juce::String::fromUTF8("Émile")));
    EXPECT_EQ(viewModel().getGroupMembers("Alice"), juce::StringArray("AliceFemale", "AliceMale"));
    EXPECT_TRUE(viewModel().getGroupMembers("Nobody").isEmpty());

    EXPECT_EQ(viewModel().getSelectedSlot(), PupackSelectorViewModel::slotA);
    EXPECT_EQ(viewModel().getSlotIdentifier(0), "");
    EXPECT_EQ(viewModel().getSlotIdentifier(1), "");
    EXPECT_EQ(audio->model, nullptr);
    EXPECT_EQ(viewModel().getCurrentPackage(), nullptr);

    const auto& entry = viewModel().findEntry("AliceMale");
    EXPECT_EQ(entry.getDisplayName(), "Alice - Male");
    EXPECT_EQ(entry.offsetDecibel, 0.0f);
    EXPECT_EQ(entry.coefficientGV, 1.0f);
    // An unknown identifier and an order past the last one (four models have orders 0 to 3) both
    // return the shared none entry, whose order is -1.
    const auto& none = viewModel().findEntry("missing");
    EXPECT_EQ(&none, &viewModel().getNoneEntry());
    EXPECT_EQ(none.order, -1);
    EXPECT_EQ(&viewModel().findEntryByOrder(4), &viewModel().getNoneEntry());
}

TEST_F(PupackSelectorViewModelTest, SelectionLoadsThePackageWithItsOffsetAndCoefficientAndNotifies)
{
    start();
    CountingListener listener;
    viewModel().addListener(&listener);

    viewModel().setOffsetDecibel(-3.5f, "BobMale");
    viewModel().setCoefficientGV(0.25f, "BobMale");
    // The fake's offset stays at -99, showing the call never reached the audio side.
    EXPECT_EQ(audio->offsetDecibel, -99.0f) << "a model that is not running leaves the audio side alone";

    // Filling the selected slot loads the model and hands over its stored offset and coefficient;
    // the listener is called once.
    viewModel().setSlot(PupackSelectorViewModel::slotA, "BobMale");
    EXPECT_EQ(audio->modelIdentifier, "BobMale");
    EXPECT_EQ(audio->model, viewModel().getCurrentPackage());
    EXPECT_EQ(audio->offsetDecibel, -3.5f);
    EXPECT_EQ(audio->coefficientGV, 0.25f);
    EXPECT_EQ(listener.calls, 1);

    // Changes of the running model reach the audio side at once.
    viewModel().setOffsetDecibel(2.0f, "BobMale");
    viewModel().setCoefficientGV(0.75f, "BobMale");
    EXPECT_EQ(audio->offsetDecibel, 2.0f);
    EXPECT_EQ(audio->coefficientGV, 0.75f);

    // Slot B holds nothing: selecting it leaves the converter without a model.
    viewModel().selectSlot(PupackSelectorViewModel::slotB);
    EXPECT_EQ(audio->model, nullptr);
    EXPECT_EQ(audio->offsetDecibel, 0.0f);
    EXPECT_EQ(audio->coefficientGV, 0.0f);
    EXPECT_EQ(listener.calls, 2);

    // An unknown identifier empties the slot.
    viewModel().setSlot(PupackSelectorViewModel::slotA, "Nobody");
    EXPECT_EQ(viewModel().getSlotIdentifier(0), "");
    viewModel().removeListener(&listener);
}

TEST_F(PupackSelectorViewModelTest, SelectingTheSlotThatHoldsTheLoadedModelDoesNotReopenIt)
{
    start();
    viewModel().setSlot(PupackSelectorViewModel::slotA, "AliceMale");
    viewModel().setSlot(PupackSelectorViewModel::slotB, "AliceMale");
    const auto* package = viewModel().getCurrentPackage();
    // The count of model loads so far, to show that none of the calls below loads the model again.
    const int calls = audio->setModelCalls;
    ASSERT_NE(package, nullptr);

    viewModel().selectSlot(PupackSelectorViewModel::slotB);
    viewModel().setSlot(PupackSelectorViewModel::slotB, "AliceMale");
    viewModel().selectSlot(PupackSelectorViewModel::slotB);
    viewModel().swapOrder("BobMale", "AliceFemale"); // reloads the settings

    EXPECT_EQ(audio->setModelCalls, calls);
    EXPECT_EQ(viewModel().getCurrentPackage(), package);
}

TEST_F(PupackSelectorViewModelTest, OrderSlotsOffsetsAndCoefficientsSurviveARestart)
{
    start();
    // Alice's two models swap places and the Bob group moves to Alice's position, giving Bob,
    // Alice Male, Alice Female, Émile.
    viewModel().swapOrder("AliceFemale", "AliceMale");
    viewModel().moveGroup("Bob", "Alice");
    EXPECT_EQ(orderedIdentifiers(), juce::StringArray("BobMale", "AliceMale", "AliceFemale", emile));
    viewModel().setSlot(PupackSelectorViewModel::slotA, "AliceFemale");
    viewModel().setSlot(PupackSelectorViewModel::slotB, emile);
    viewModel().setOffsetDecibel(4.5f, emile);
    viewModel().setCoefficientGV(0.4f, emile);
    viewModel().setOffsetDecibel(-1.25f, "AliceFemale");
    viewModel().selectSlot(PupackSelectorViewModel::slotB);

    // Everything set above must come back from the stored settings. Slot B was selected, so Émile
    // runs with its offset 4.5 and coefficient 0.4, while Bob keeps the default coefficient 1.0.
    restart();
    EXPECT_EQ(orderedIdentifiers(), juce::StringArray("BobMale", "AliceMale", "AliceFemale", emile));
    EXPECT_EQ(groupTargets(), juce::StringArray("Bob", "Alice", juce::String::fromUTF8("Émile")));
    EXPECT_EQ(viewModel().getSelectedSlot(), PupackSelectorViewModel::slotB);
    EXPECT_EQ(viewModel().getSlotIdentifier(0), "AliceFemale");
    EXPECT_EQ(viewModel().getSlotIdentifier(1), emile);
    EXPECT_EQ(viewModel().findEntry("AliceFemale").offsetDecibel, -1.25f);
    EXPECT_EQ(viewModel().findEntry(emile).coefficientGV, 0.4f);
    EXPECT_EQ(viewModel().findEntry("BobMale").coefficientGV, 1.0f);
    EXPECT_EQ(audio->modelIdentifier, emile.toStdString());
    EXPECT_EQ(audio->offsetDecibel, 4.5f);
    EXPECT_EQ(audio->coefficientGV, 0.4f);
}

TEST_F(PupackSelectorViewModelTest, StoredTreesHaveTheDocumentedShape)
{
    start();
    viewModel().setSlot(PupackSelectorViewModel::slotB, "BobMale");
    viewModel().setOffsetDecibel(1.5f, "BobMale");
    // The trees are written into the store only here.
    viewModel().propertiesWillBeSaved();

    const auto* meta = store->getXml("PupackMetaDataForNormal");
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->getTagName(), "PUPACKMETADATA");
    ASSERT_EQ(meta->getNumChildElements(), 4);
    // Child 2 is Bob because the children follow the order: Alice Female 0, Alice Male 1, Bob 2,
    // Émile 3.
    const auto* bob = meta->getChildElement(2);
    EXPECT_EQ(bob->getTagName(), "PUPACK");
    juce::StringArray attributes;
    for (int i = 0; i < bob->getNumAttributes(); ++i)
        attributes.add(bob->getAttributeName(i));
    // The attribute names and their order are compared exactly.
    EXPECT_EQ(attributes,
              juce::StringArray({"Identifier", "TargetIdentifier", "NarratorIdentifier", "Target", "Narrator",
                                 "FilePath", "Order", "OffsetDecibel", "CoefficientGV", "SkipVersion"}));
    EXPECT_EQ(bob->getStringAttribute("Identifier"), "BobMale");
    EXPECT_EQ(bob->getStringAttribute("TargetIdentifier"), "Bob");
    EXPECT_EQ(bob->getStringAttribute("FilePath"), bundleFolder().getChildFile("bob.ppc").getFullPathName());
    EXPECT_EQ(bob->getIntAttribute("Order"), 2);
    EXPECT_EQ(bob->getDoubleAttribute("OffsetDecibel"), 1.5);

    const auto* slots = store->getXml("PupackSelectorSlotForNormal");
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(slots->getTagName(), "PUPACKSELECTORSLOT");
    ASSERT_EQ(slots->getNumChildElements(), 3);
    EXPECT_EQ(slots->getChildElement(0)->getTagName(), "SELECTED_SLOT");
    // Slot A is 0. The "x" default would show the Identifier attribute missing, so an empty slot
    // must still write it, empty.
    EXPECT_EQ(slots->getChildElement(0)->getIntAttribute("SelectedSlot", -1), 0);
    EXPECT_EQ(slots->getChildElement(1)->getTagName(), "SLOT_A");
    EXPECT_EQ(slots->getChildElement(1)->getStringAttribute("Identifier", "x"), "");
    EXPECT_EQ(slots->getChildElement(2)->getTagName(), "SLOT_B");
    EXPECT_EQ(slots->getChildElement(2)->getStringAttribute("Identifier"), "BobMale");
    EXPECT_EQ(slots->getChildElement(2)->getStringAttribute("FilePath"),
              bundleFolder().getChildFile("bob.ppc").getFullPathName());
}

TEST_F(PupackSelectorViewModelTest, HandWrittenSettingsAreReadWithTheirDefaults)
{
    // Stored by hand: Bob first, then a model that is gone, then Alice Female without a GV
    // coefficient; slot B names the gone model.
    juce::XmlElement meta("PUPACKMETADATA");
    auto* bob = meta.createNewChildElement("PUPACK");
    bob->setAttribute("Identifier", "BobMale");
    bob->setAttribute("Order", 0);
    bob->setAttribute("CoefficientGV", 0.5);
    auto* gone = meta.createNewChildElement("PUPACK");
    gone->setAttribute("Identifier", "GoneMale");
    gone->setAttribute("Order", 1);
    gone->setAttribute("OffsetDecibel", 9.0);
    auto* alice = meta.createNewChildElement("PUPACK");
    alice->setAttribute("Identifier", "AliceFemale");
    alice->setAttribute("Order", 2);
    alice->setAttribute("OffsetDecibel", -2.0);
    juce::XmlElement slots("PUPACKSELECTORSLOT");
    slots.createNewChildElement("SELECTED_SLOT")->setAttribute("SelectedSlot", 1);
    slots.createNewChildElement("SLOT_A")->setAttribute("Identifier", "BobMale");
    slots.createNewChildElement("SLOT_B")->setAttribute("Identifier", "GoneMale");
    {
        // The file uses the options the application uses, so start() reads it; the block saves and
        // closes it before then.
        juce::PropertiesFile file(tessel::PropertiesFileManager::createOptions());
        file.setValue("PupackMetaDataForNormal", meta.toString());
        file.setValue("PupackSelectorSlotForNormal", slots.toString());
        ASSERT_TRUE(file.saveIfNeeded());
    }
    start();

    // The gone model moves nobody; the orders end as 0 ... n-1.
    EXPECT_EQ(orderedIdentifiers(), juce::StringArray("BobMale", "AliceMale", "AliceFemale", emile));
    // Without a stored coefficient a model runs at full strength, as a newly listed one does.
    EXPECT_EQ(viewModel().findEntry("AliceFemale").coefficientGV, 1.0f);
    EXPECT_EQ(viewModel().findEntry("AliceFemale").offsetDecibel, -2.0f);
    EXPECT_EQ(viewModel().findEntry("BobMale").coefficientGV, 0.5f);
    EXPECT_EQ(viewModel().findEntry("BobMale").offsetDecibel, 0.0f);
    EXPECT_EQ(viewModel().getNoneEntry().offsetDecibel, 0.0f);
    EXPECT_EQ(viewModel().getNoneEntry().order, -1);

    // The gone model's slot is empty, and it is the selected one: no model runs.
    EXPECT_EQ(viewModel().getSelectedSlot(), 1);
    EXPECT_EQ(viewModel().getSlotIdentifier(0), "BobMale");
    EXPECT_EQ(viewModel().getSlotIdentifier(1), "");
    EXPECT_EQ(audio->model, nullptr);
    EXPECT_EQ(audio->coefficientGV, 0.0f);
}

TEST_F(PupackSelectorViewModelTest, ModelWhoseFileWentAwayEmptiesItsSlotAtTheNextStart)
{
    start();
    library->install(makePackageFile("dave.ppc", spec("Dave")));
    viewModel().setSlot(PupackSelectorViewModel::slotA, "DaveMale");
    viewModel().setSlot(PupackSelectorViewModel::slotB, "BobMale");
    ASSERT_EQ(audio->modelIdentifier, "DaveMale");

    stop();
    // The file is deleted while stopped, so at the next start Dave is no longer listed. Slot A was
    // the selected one, so no model runs while Bob stays in slot B.
    ASSERT_TRUE(appendFolder().getChildFile("dave.ppc").deleteFile());
    start();
    EXPECT_EQ(viewModel().getSlotIdentifier(0), "");
    EXPECT_EQ(viewModel().getSlotIdentifier(1), "BobMale");
    EXPECT_EQ(audio->model, nullptr);
    EXPECT_EQ(orderedIdentifiers(), juce::StringArray("AliceFemale", "AliceMale", "BobMale", emile));
}

TEST_F(PupackSelectorViewModelTest, PackageThatNoLongerOpensLeavesTheConverterWithoutAModel)
{
    start();
    viewModel().setSlot(PupackSelectorViewModel::slotA, "BobMale");
    // The record stays listed, but its file now holds 2048 bytes of 0x11 and no longer opens.
    // Selecting it runs nothing and raises no warning.
    writeBytes(bundleFolder().getChildFile("alice-m.ppc"), Bytes(2048, 0x11));
    viewModel().setSlot(PupackSelectorViewModel::slotB, "AliceMale");
    viewModel().selectSlot(PupackSelectorViewModel::slotB);

    EXPECT_EQ(audio->model, nullptr);
    EXPECT_EQ(viewModel().getCurrentPackage(), nullptr);
    EXPECT_EQ(audio->offsetDecibel, 0.0f);
    EXPECT_EQ(audio->coefficientGV, 0.0f);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(PupackSelectorViewModelTest, MovingGroupsAndSwappingOrders)
{
    start();
    // Each move applies to the result of the one before. The moved group takes the target group's
    // place (Alice onto Bob gives Bob, Alice). An unknown destination sends the group last, while
    // an unknown source or a move onto itself changes nothing.
    const struct
    {
        const char* from;
        const char* to;
        std::vector<const char*> groups;
    } moves[] = {
        {"Alice", "Bob", {"Bob", "Alice", "Émile"}},
        {"Émile", "Bob", {"Émile", "Bob", "Alice"}},
        {"Bob", "Unknown target", {"Émile", "Alice", "Bob"}},
        {"Unknown target", "Alice", {"Émile", "Alice", "Bob"}},
        {"Alice", "Alice", {"Émile", "Alice", "Bob"}},
    };
    for (const auto& move : moves)
    {
        SCOPED_TRACE(move.from);
        viewModel().moveGroup(juce::String::fromUTF8(move.from), juce::String::fromUTF8(move.to));
        juce::StringArray expected;
        for (const auto* name : move.groups)
            expected.add(juce::String::fromUTF8(name));
        EXPECT_EQ(groupTargets(), expected);
    }
    EXPECT_EQ(orderedIdentifiers(), juce::StringArray(emile, "AliceFemale", "AliceMale", "BobMale"));

    // A change inside a group is a new revision of the groups, though their targets stay the same.
    const int revision = viewModel().getGroupsRevision();
    viewModel().swapOrder("AliceMale", "AliceFemale");
    EXPECT_EQ(viewModel().getGroupMembers("Alice"), juce::StringArray("AliceMale", "AliceFemale"));
    EXPECT_GT(viewModel().getGroupsRevision(), revision);
    // Swapping across groups changes the groups: Bob's model now comes first.
    viewModel().swapOrder("BobMale", emile);
    EXPECT_EQ(groupTargets(), juce::StringArray("Bob", "Alice", juce::String::fromUTF8("Émile")));
    // An unknown partner leaves every order as it was.
    viewModel().swapOrder("BobMale", "Nobody");
    EXPECT_EQ(orderedIdentifiers(), juce::StringArray("BobMale", "AliceMale", "AliceFemale", emile));
}

TEST_F(PupackSelectorViewModelTest, InstallAppendsTheNewModelAndPutsTheSlotsBack)
{
    start();
    // Swapping orders 0 and 3 gives Émile, Alice Male, Bob, Alice Female, which the final order
    // keeps.
    viewModel().swapOrder("AliceFemale", emile);
    const int revision = viewModel().getGroupsRevision();
    viewModel().setSlot(PupackSelectorViewModel::slotA, "BobMale");
    viewModel().setSlot(PupackSelectorViewModel::slotB, "AliceMale");
    viewModel().setOffsetDecibel(3.0f, "BobMale");
    EXPECT_EQ(viewModel().getGroupsRevision(), revision) << "slots and settings leave the groups alone";

    // As the model editor's drop area does it: release the slots, install, take over the list.
    viewModel().releaseSlotsForLibraryChange();
    EXPECT_EQ(audio->model, nullptr);
    library->install(makePackageFile("aaron.ppc", spec("Aaron")));
    viewModel().synchroniseWithLibrary();

    // The new model is appended last, not sorted in, and its target makes a fourth group.
    EXPECT_EQ(orderedIdentifiers(),
              juce::StringArray(emile, "AliceMale", "BobMale", "AliceFemale", "AaronMale"));
    EXPECT_EQ(viewModel().getSlotIdentifier(0), "BobMale");
    EXPECT_EQ(viewModel().getSlotIdentifier(1), "AliceMale");
    EXPECT_EQ(audio->modelIdentifier, "BobMale");
    EXPECT_EQ(audio->offsetDecibel, 3.0f);
    EXPECT_EQ(groupTargets().size(), 4);
    EXPECT_GT(viewModel().getGroupsRevision(), revision);
}

TEST_F(PupackSelectorViewModelTest, InstallingANewerVersionOfTheRunningModelRunsTheNewFile)
{
    start();
    library->install(makePackageFile("dave.ppc", spec("Dave", 1.0)));
    viewModel().setSlot(PupackSelectorViewModel::slotA, "DaveMale");
    viewModel().setCoefficientGV(0.3f, "DaveMale");
    // Without releasing or synchronising the slots, the installed version 2 replaces the running
    // version 1, and the coefficient of 0.3 carries over.
    ASSERT_EQ(audio->model->version(), 1.0);

    library->install(makePackageFile("v2/dave.ppc", spec("Dave", 2.0)));
    ASSERT_NE(audio->model, nullptr);
    EXPECT_EQ(audio->model->version(), 2.0);
    EXPECT_EQ(audio->coefficientGV, 0.3f);
    EXPECT_EQ(viewModel().getSlotIdentifier(0), "DaveMale");
}

TEST_F(PupackSelectorViewModelTest, UninstallingTheLoadedModelEmptiesItsSlotAndKeepsTheOther)
{
    start();
    library->install(makePackageFile("dave.ppc", spec("Dave")));
    viewModel().setSlot(PupackSelectorViewModel::slotA, "DaveMale");
    viewModel().setSlot(PupackSelectorViewModel::slotB, "BobMale");

    // Uninstalling through the view model empties only the slot that held Dave; his entry becomes
    // the none entry and the four built-ins remain.
    viewModel().uninstall("DaveMale");
    EXPECT_EQ(viewModel().getSlotIdentifier(0), "");
    EXPECT_EQ(viewModel().getSlotIdentifier(1), "BobMale");
    EXPECT_EQ(audio->model, nullptr);
    EXPECT_EQ(viewModel().getCurrentPackage(), nullptr);
    EXPECT_EQ(&viewModel().findEntry("DaveMale"), &viewModel().getNoneEntry());
    EXPECT_EQ(orderedIdentifiers().size(), 4);

    // A built-in model stays, with its slot, after the warning.
    viewModel().selectSlot(PupackSelectorViewModel::slotB);
    // A built-in cannot be removed, so after the library's warning Bob keeps his slot and keeps
    // running.
    viewModel().uninstall("BobMale");
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(viewModel().getSlotIdentifier(1), "BobMale");
    EXPECT_EQ(audio->modelIdentifier, "BobMale");
}

TEST_F(PupackSelectorViewModelTest, SlotImageIsThePackagesNearestImageOrThePlaceholder)
{
    start();
    viewModel().setSlot(PupackSelectorViewModel::slotA, "AliceFemale");
    viewModel().setSlot(PupackSelectorViewModel::slotB, "BobMale");

    // Alice Female's images are 256, 512 and 1024 wide: a 300 by 200 request gets the 256 image
    // and a 200 by 800 request the 1024 one.
    EXPECT_EQ(viewModel().getSlotImage(0, 300, 200).getWidth(), 256);
    EXPECT_EQ(viewModel().getSlotImage(0, 200, 800).getWidth(), 1024);

    // A model without images and an empty slot both get the placeholder, of the same bounds and
    // not Alice's 256 image.
    const auto placeholder = viewModel().getSlotImage(1, 300, 300); // Bob has no image
    viewModel().setSlot(PupackSelectorViewModel::slotB, "");
    const auto emptySlot = viewModel().getSlotImage(1, 300, 300);
    ASSERT_TRUE(placeholder.isValid());
    ASSERT_TRUE(emptySlot.isValid());
    EXPECT_EQ(placeholder.getBounds(), emptySlot.getBounds());
    EXPECT_NE(placeholder.getWidth(), 256);
}
