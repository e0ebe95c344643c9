/*
 * Exercises PupackManager through the LibraryTest fixture from LibraryTestSupport.h. Each test
 * registers built-in packages with addBuiltIn(), creates on disk or via makePackageFile() any
 * files it needs, and calls start(), restart() or stop(). It then checks the bundle folder, the
 * add-on (append) folder, the library's records and the warnings the manager raised. Built-ins are
 * extracted into the bundle folder, while installs copy into the append folder, and package
 * versions decide which copy is listed. The last two tests cover writeFileAtomically on its own
 * and the packages embedded in the build.
 */
#include "LibraryTestSupport.h"

#include "library/AtomicFileWrite.h"

#include <set>
#include <string>

using namespace library_test;
using tessel::PupackManager;

namespace
{
using PupackManagerTest = LibraryTest;

// Lists every file below the folder, recursing into subfolders, as paths relative to it (so nested
// files read "nested/x.ppc"). The list is sorted case-sensitively, because sort(false) does not
// ignore case, so expected arrays must be written in that sorted order.
juce::StringArray fileNames(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, true, "*"))
        names.add(file.getRelativePathFrom(folder));
    names.sort(false);
    return names;
}
} // namespace

TEST_F(PupackManagerTest, FirstStartExtractsEveryBuiltInPackageAndCreatesAnEmptyAddOnFolder)
{
    addBuiltIn("alice.ppc", spec("Alice", 1.0, "Male").withJapaneseTarget("アリス"));
    addBuiltIn("bob.ppc", spec("Bob", 1.0, "Female"));
    start("ja");

    EXPECT_EQ(fileNames(bundleFolder()), juce::StringArray("alice.ppc", "bob.ppc"));
    EXPECT_TRUE(appendFolder().isDirectory());
    EXPECT_TRUE(fileNames(appendFolder()).isEmpty());
    // The extracted file must match the embedded bytes exactly, not just open as a package.
    EXPECT_EQ(readBytes(bundleFolder().getChildFile("alice.ppc")), *builtInBytes[0]);

    // Identifiers join target and narrator: spec("Alice", 1.0, "Male") lists as "AliceMale".
    ASSERT_EQ(recordIdentifiers(), juce::StringArray("AliceMale", "BobFemale"));
    const auto& alice = *library->getRecords()[0];
    EXPECT_EQ(alice.installType, tessel::pupackBundle);
    EXPECT_EQ(alice.filePath, bundleFolder().getChildFile("alice.ppc").getFullPathName());
    // start("ja") makes the Japanese target the shown name, while targetIdentifier keeps the plain
    // "Alice" from which the identifier is built.
    EXPECT_EQ(alice.target, juce::String::fromUTF8("アリス"));
    EXPECT_EQ(alice.targetIdentifier, "Alice");
    EXPECT_EQ(alice.narratorIdentifier, "Male");
    EXPECT_EQ(alice.language, "ja");
    EXPECT_EQ(alice.formatVersion, 3.0);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(PupackManagerTest, BuiltInPackageIsWrittenOnlyWhenMissingOrOlderOnDisk)
{
    // Fields: onDisk is the version already in the bundle folder before start, inApplication is
    // the version of the built-in, listedVersion is the version the record must show, and
    // bytesOnDiskKept says whether the listed file still holds the bytes written before start.
    const struct
    {
        const char* name;
        double onDisk;
        double inApplication;
        const char* applicationFileName;
        double listedVersion;
        bool bytesOnDiskKept;
    } cases[] = {
        {"newer built-in replaces the older file", 1.0, 2.0, "alice.ppc", 2.0, false},
        {"newer built-in under another name removes the older file", 1.0, 2.0, "alice-v2.ppc", 2.0, false},
        {"equal version writes nothing", 1.0, 1.0, "alice.ppc", 1.0, true},
        {"older built-in writes nothing", 3.0, 2.0, "alice.ppc", 3.0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Stopping and wiping the bundle folder puts every case back to the same disk state, so a
        // file written by the previous case cannot decide this one.
        stop();
        bundleFolder().deleteRecursively();
        const auto onDisk = bundleFolder().getChildFile("alice.ppc");
        const auto diskBytes = packageBytes(spec("Alice", c.onDisk).withDescription("on disk"));
        writeBytes(onDisk, diskBytes);

        // Only this case's built-in may exist, so builtInBytes.back() below is exactly its bytes.
        builtIns.clear();
        addBuiltIn(c.applicationFileName,
                   spec("Alice", c.inApplication).withDescription("in the application"));
        start();

        ASSERT_EQ(library->getRecords().size(), 1u);
        EXPECT_EQ(library->getRecords()[0]->version, c.listedVersion);
        // In the second case the older alice.ppc must be gone and only alice-v2.ppc left; in the
        // last two the name is alice.ppc either way.
        EXPECT_EQ(fileNames(bundleFolder()), juce::StringArray(c.applicationFileName));
        const auto listedFile = juce::File(library->getRecords()[0]->filePath);
        EXPECT_EQ(readBytes(listedFile), c.bytesOnDiskKept ? diskBytes : *builtInBytes.back());
    }
}

TEST_F(PupackManagerTest, InstallCopiesANewPackageAndIgnoresOneThatIsNotNewer)
{
    addBuiltIn("alice.ppc", spec("Alice", 2.0));
    start();
    const auto bob = makePackageFile("bob.ppc", spec("Bob", 1.0));

    EXPECT_EQ(library->install(bob), PupackManager::InstallResult::installed);
    const auto copy = appendFolder().getChildFile("bob.ppc");
    EXPECT_EQ(readBytes(copy), readBytes(bob));
    ASSERT_EQ(recordIdentifiers(), juce::StringArray("AliceMale", "BobMale"));
    // The copied package is second and marked as an add-on, with its path in the append folder.
    EXPECT_EQ(library->getRecords()[1]->installType, tessel::pupackAppend);
    EXPECT_EQ(library->getRecords()[1]->filePath, copy.getFullPathName());

    // Same version again, and an older version of the built-in: nothing changes, nothing is shown.
    const auto sameBob = makePackageFile("again/bob.ppc", spec("Bob", 1.0).withDescription("x"));
    const auto oldAlice = makePackageFile("alice.ppc", spec("Alice", 1.0));
    // Bob 1.0 again (differing only in description) and Alice 1.0 against the built-in Alice 2.0
    // both count as already installed: only a higher version is installed.
    EXPECT_EQ(library->install(sameBob), PupackManager::InstallResult::alreadyInstalled);
    EXPECT_EQ(library->install(oldAlice), PupackManager::InstallResult::alreadyInstalled);
    EXPECT_EQ(fileNames(appendFolder()), juce::StringArray("bob.ppc"));
    EXPECT_EQ(readBytes(copy), readBytes(bob));
    EXPECT_EQ(recordIdentifiers(), juce::StringArray("AliceMale", "BobMale"));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(PupackManagerTest, InstallingANewerAddOnReplacesTheOldFileAndRecordAndGoesLast)
{
    start();
    library->install(makePackageFile("bob.ppc", spec("Bob", 1.0)));
    library->install(makePackageFile("carol.ppc", spec("Carol")));
    ASSERT_EQ(recordIdentifiers(), juce::StringArray("BobMale", "CarolMale"));

    const auto newer = makePackageFile("new/bob-2.ppc", spec("Bob", 2.0));
    // Bob 2.0 arrives under another name, so bob.ppc is removed and the record is moved after
    // Carol's.
    EXPECT_EQ(library->install(newer), PupackManager::InstallResult::installed);

    EXPECT_EQ(fileNames(appendFolder()), juce::StringArray("bob-2.ppc", "carol.ppc"));
    EXPECT_EQ(recordIdentifiers(), juce::StringArray("CarolMale", "BobMale"));
    EXPECT_EQ(library->getRecords()[1]->version, 2.0);

    // Same file name as the installed older version: the copy takes its place.
    const auto third = makePackageFile("newest/bob-2.ppc", spec("Bob", 3.0));
    // The copy keeps the name bob-2.ppc instead of getting a free name like "bob-2(2).ppc",
    // because the file it replaces is the older version of the same model.
    EXPECT_EQ(library->install(third), PupackManager::InstallResult::installed);
    EXPECT_EQ(fileNames(appendFolder()), juce::StringArray("bob-2.ppc", "carol.ppc"));
    EXPECT_EQ(readBytes(appendFolder().getChildFile("bob-2.ppc")), readBytes(third));
    EXPECT_EQ(library->getRecords()[1]->version, 3.0);
}

TEST_F(PupackManagerTest, NewerAddOnOfABuiltInPackageOutlivesTheNextExtraction)
{
    addBuiltIn("alice.ppc", spec("Alice", 1.0));
    start();
    // An add-on newer than the built-in takes over: the built-in file is deleted and the single
    // record becomes an add-on.
    EXPECT_EQ(library->install(makePackageFile("alice.ppc", spec("Alice", 5.0))),
              PupackManager::InstallResult::installed);
    EXPECT_FALSE(bundleFolder().getChildFile("alice.ppc").exists());
    ASSERT_EQ(library->getRecords().size(), 1u);
    EXPECT_EQ(library->getRecords()[0]->installType, tessel::pupackAppend);

    // The restart writes the missing built-in again, yet the listed record stays the add-on at
    // version 5, not the extracted 1.0.
    restart();
    EXPECT_TRUE(bundleFolder().getChildFile("alice.ppc").existsAsFile()); // extracted again
    ASSERT_EQ(library->getRecords().size(), 1u);
    EXPECT_EQ(library->getRecords()[0]->installType, tessel::pupackAppend);
    EXPECT_EQ(library->getRecords()[0]->version, 5.0);
}

TEST_F(PupackManagerTest, AnotherPackageWithTheSameFileNameGetsAFreeName)
{
    start();
    const auto bob = makePackageFile("one/voice.ppc", spec("Bob"));
    const auto carol = makePackageFile("two/voice.ppc", spec("Carol"));
    ASSERT_EQ(library->install(bob), PupackManager::InstallResult::installed);
    ASSERT_EQ(library->install(carol), PupackManager::InstallResult::installed);

    // The second voice.ppc gets "voice(2).ppc". It sorts first because '(' comes before '.' in
    // character order.
    EXPECT_EQ(fileNames(appendFolder()), juce::StringArray("voice(2).ppc", "voice.ppc"));
    EXPECT_EQ(readBytes(appendFolder().getChildFile("voice.ppc")), readBytes(bob));
    EXPECT_EQ(library->findRecord("CarolMale")->filePath,
              appendFolder().getChildFile("voice(2).ppc").getFullPathName());

    restart();
    // The order after a restart is not what is checked here, only which models are listed.
    auto listed = recordIdentifiers();
    listed.sort(false);
    EXPECT_EQ(listed, juce::StringArray("BobMale", "CarolMale"));
    EXPECT_EQ(readBytes(juce::File(library->findRecord("BobMale")->filePath)), readBytes(bob));
}

TEST_F(PupackManagerTest, CopyIsNamedSoThatTheNextStartFindsIt)
{
    start();
    // "Voice.PPC" is stored as "Voice.ppc" and "carol" gains ".ppc", so the copies carry the
    // lower-case extension under which the restart finds both.
    ASSERT_EQ(library->install(makePackageFile("Voice.PPC", spec("Bob"))),
              PupackManager::InstallResult::installed);
    ASSERT_EQ(library->install(makePackageFile("carol", spec("Carol"))),
              PupackManager::InstallResult::installed);
    EXPECT_EQ(fileNames(appendFolder()), juce::StringArray("Voice.ppc", "carol.ppc"));

    restart();
    EXPECT_EQ(recordIdentifiers(), juce::StringArray("BobMale", "CarolMale"));
}

TEST_F(PupackManagerTest, BrokenFilesAreSkippedAndABrokenInstallIsReported)
{
    // Cut to 700 bytes, the package is incomplete; together with 3000 bytes of 0x5a, an empty
    // built-in and a good package two folders deep, the scan must skip the broken files yet still
    // find deep/good.ppc.
    writeBytes(appendFolder().getChildFile("truncated.ppc"),
               []
               {
                   auto b = packageBytes(spec("Trunc"));
                   b.resize(700);
                   return b;
               }());
    writeBytes(appendFolder().getChildFile("nested/garbage.ppc"), Bytes(3000, 0x5a));
    writeBytes(bundleFolder().getChildFile("empty.ppc"), Bytes());
    writeBytes(appendFolder().getChildFile("deep/good.ppc"), packageBytes(spec("Good")));
    start();
    EXPECT_EQ(recordIdentifiers(), juce::StringArray("GoodMale"));

    const auto broken = home.getChildFile("downloads/broken.ppc");
    writeBytes(broken, Bytes(1024, 0));
    // 1024 zero bytes cannot be installed: one warning names the file's path in its detail, and
    // nothing is copied or listed.
    EXPECT_EQ(library->install(broken), PupackManager::InstallResult::failed);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].title, "Pupack_Msg_CanNotInstall");
    EXPECT_EQ(warnings[0].message, "Pupack_Msg_FileHasError");
    EXPECT_EQ(warnings[0].detail, broken.getFullPathName());
    EXPECT_FALSE(appendFolder().getChildFile("broken.ppc").exists());
    EXPECT_EQ(recordIdentifiers(), juce::StringArray("GoodMale"));
}

TEST_F(PupackManagerTest, TemporaryFileOfAnInterruptedWriteIsNeverListedAndIsCleanedUp)
{
    // What a crash between writing and renaming leaves behind: a hidden, complete-looking file.
    const auto leftover = appendFolder().getChildFile(".bob.ppc.1234abcd.partial");
    writeBytes(leftover, packageBytes(spec("Bob")));
    start();
    EXPECT_TRUE(library->getRecords().empty());
    EXPECT_FALSE(leftover.exists());
}

TEST_F(PupackManagerTest, UninstallRemovesAnAddOnButKeepsABuiltInPackageWithAWarning)
{
    addBuiltIn("alice.ppc", spec("Alice"));
    start();
    library->install(makePackageFile("bob.ppc", spec("Bob")));

    // A built-in cannot be uninstalled; the warning's detail is its path in the bundle folder, and
    // the file stays.
    EXPECT_FALSE(library->uninstall("AliceMale"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].title, "Pupack_Msg_CanNotUninstall");
    EXPECT_EQ(warnings[0].message, "Pupack_Msg_ItIsBundled");
    EXPECT_EQ(warnings[0].detail, bundleFolder().getChildFile("alice.ppc").getFullPathName());
    EXPECT_TRUE(bundleFolder().getChildFile("alice.ppc").existsAsFile());

    EXPECT_TRUE(library->uninstall("BobMale"));
    // An unknown identifier returns false without a warning: the count checked at the end is still
    // the single one from Alice.
    EXPECT_FALSE(library->uninstall("NobodyMale"));
    EXPECT_EQ(recordIdentifiers(), juce::StringArray("AliceMale"));
    EXPECT_TRUE(fileNames(appendFolder()).isEmpty());
    EXPECT_EQ(warnings.size(), 1u);
}

TEST(AtomicFileWrite, ReplacesTheWholeFileOrLeavesEverythingAsItWas)
{
    // The temporary file's path is used as a new folder.
    const auto folder = juce::File::createTempFile("");
    ASSERT_TRUE(folder.createDirectory());
    const auto target = folder.getChildFile("model.ppc");
    const char first[] = "first version";
    const char second[] = "second";

    // sizeof counts the terminating zero byte, so the first write is 14 bytes and the second 7;
    // the size check shows the shorter write replaced the whole file instead of overwriting its
    // start.
    EXPECT_TRUE(tessel::writeFileAtomically(target, first, sizeof first).wasOk());
    EXPECT_TRUE(tessel::writeFileAtomically(target, second, sizeof second).wasOk());
    EXPECT_EQ(target.loadFileAsString(), juce::String(second));
    EXPECT_EQ(target.getSize(), (juce::int64)sizeof second);

    // A copy that does not read back never takes the name.
    bool asked = false;
    // The check receives the temporary copy before it is renamed; asked records that it held the
    // new bytes when checked. Returning false rejects the copy.
    const auto rejectIt = [&asked](const juce::File& temporary)
    {
        asked = temporary.existsAsFile() && temporary.loadFileAsString() == juce::String("third");
        return false;
    };
    EXPECT_TRUE(tessel::writeFileAtomically(target, "third", 5, rejectIt).failed());
    EXPECT_TRUE(asked);
    EXPECT_EQ(target.loadFileAsString(), juce::String(second));

    // A folder in the way, and a folder that does not exist: failures, and nothing is left.
    const auto blocked = folder.getChildFile("blocked.ppc");
    // Creating a file inside "blocked.ppc" makes that name a non-empty folder, which the write
    // must not replace.
    ASSERT_TRUE(blocked.getChildFile("inside").create().wasOk());
    EXPECT_TRUE(tessel::writeFileAtomically(blocked, first, sizeof first).failed());
    EXPECT_TRUE(blocked.getChildFile("inside").existsAsFile());
    EXPECT_TRUE(
        tessel::writeFileAtomically(folder.getChildFile("missing/model.ppc"), first, sizeof first).failed());

    // Exactly model.ppc and the blocked folder remain: no temporary file is left and "missing" is
    // not created.
    EXPECT_EQ(folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(), 2);
    folder.deleteRecursively();
}

TEST(EmbeddedPupacks, EveryEmbeddedPackageOpensWithItsOwnIdentifier)
{
    // Whatever resources/models held at build time; the images and translations are not packages.
    const auto embeddedPupacks = PupackManager::getEmbeddedPupacks();
    ASSERT_FALSE(embeddedPupacks.empty()) << "the build embedded no model package";
    std::set<std::string> identifiers;
    for (const auto& embedded : embeddedPupacks)
    {
        SCOPED_TRACE(embedded.fileName);
        EXPECT_TRUE(embedded.fileName.endsWith(".ppc"));
        // Each package is opened from its embedded bytes; status 0 is taken as success.
        const Pupack package(embedded.data, embedded.size);
        EXPECT_EQ(package.status(), 0);
        EXPECT_FALSE(package.sampleRates().empty());
        // insert() reports false in .second for a display name already seen.
        EXPECT_TRUE(identifiers.insert(package.displayName()).second)
            << "two built-in packages share an identifier";
    }
}
