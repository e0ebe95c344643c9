/*
 * These tests exercise Pupack, which scans an archive given as a memory buffer or a file path,
 * reads its "model.json" description and answers queries about names, rates, images and members.
 * The helpers start from completePackageMembers() and derive variant member lists, which archiveOf
 * turns into archive bytes. openInMemory builds the package from those bytes. The scan runs in the
 * constructor, so every test reads status() right after construction. scanOutput captures what
 * that scan prints to standard output, so tests can check which member names it reports.
 */
#include "package/Pupack.h"

#include "package/PackageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace package_test;
using Members = std::vector<zo::PackageWriter::Member>;

namespace
{

// Replaces the bytes of every member named "model.json" and leaves the list unchanged when there
// is none. Tests that need no description at all use without() instead. The list is taken and
// returned by value so the helpers nest.
Members withDescription(Members members, const std::string& description)
{
    for (auto& member : members)
        if (member.name == "model.json")
            member.bytes = textBytes(description);
    return members;
}

// Erase-remove drops every member with this exact full name; a name that matches nothing leaves
// the list as it was.
Members without(Members members, const std::string& name)
{
    members.erase(
        std::remove_if(members.begin(), members.end(), [&](const auto& m) { return m.name == name; }),
        members.end());
    return members;
}

// Appends even when the name is already present, so the new member comes after the original;
// LaterMemberOfTheSameNameWins depends on that order.
Members with(Members members, const std::string& name, Bytes bytes)
{
    members.push_back({name, std::move(bytes)});
    return members;
}

std::unique_ptr<Pupack> openInMemory(const Bytes& archive)
{
    // The package is built from a pointer and a size, the same two arguments the file-free
    // constructor takes elsewhere in these tests.
    return std::make_unique<Pupack>(archive.data(), archive.size());
}

std::unique_ptr<Pupack> openInMemory(const Members& members)
{
    return openInMemory(archiveOf(members));
}

// Opens the package and returns what the scan wrote to standard output.
std::string scanOutput(const Members& members, ResultCode expectedStatus)
{
    // The archive is built before capturing starts, so only what the Pupack constructor prints
    // ends up in the result.
    const Bytes archive = archiveOf(members);
    ::testing::internal::CaptureStdout();
    Pupack package(archive.data(), archive.size());
    const std::string output = ::testing::internal::GetCapturedStdout();
    // The status is checked here so that callers compare only the printed text.
    EXPECT_EQ(package.status(), expectedStatus);
    return output;
}

} // namespace

TEST(Pupack, CompletePackageLoadsAndAnswersItsQueries)
{
    const Members members = completePackageMembers();
    const auto package = openInMemory(members);
    // Status 0 means the scan succeeded. load() then returns 0 as well, and path() is empty
    // because no file was given.
    ASSERT_EQ(package->status(), 0);
    EXPECT_EQ(package->load(), 0);
    EXPECT_EQ(package->path(), "");
    EXPECT_DOUBLE_EQ(package->version(), 3.0);
    EXPECT_DOUBLE_EQ(package->formatVersion(), 3.0);
    EXPECT_DOUBLE_EQ(package->pitch(), 1.5);
    EXPECT_DOUBLE_EQ(package->volume(), 0.8);
    EXPECT_EQ(package->targetIdentifier(), "Ririka");
    EXPECT_EQ(package->narratorIdentifier(), "Male");
    EXPECT_EQ(package->displayName(), "RirikaMale");
    // A null locale reads the top-level strings, while "ja_JP" and "zh_CN" read the localised
    // ones.
    EXPECT_EQ(package->title(nullptr), "Ririka for male voices");
    EXPECT_EQ(package->title("ja_JP"), "りりか（男性用）");
    EXPECT_EQ(package->target("zh_CN"), "莉莉卡");
    // The complete package carries only the 44100 parameter members, so 48000 and 16000 are
    // refused.
    EXPECT_EQ(package->sampleRates(), std::vector<double>{44100.0});
    EXPECT_TRUE(package->supportsSampleRate(44100.0));
    EXPECT_FALSE(package->supportsSampleRate(48000.0));
    EXPECT_FALSE(package->supportsSampleRate(16000.0));
    EXPECT_EQ(package->memberNames().size(), members.size());
}

TEST(Pupack, ReadsMembersByBaseName)
{
    Members members = completePackageMembers();
    // Moves a member into a folder; rate members are still found by base name, here "44100.gmm"
    // built from the rate and the extension.
    members[2].name = "voices/ririka/44100.gmm";
    const auto package = openInMemory(members);
    ASSERT_EQ(package->status(), 0);

    std::int64_t length = -1;
    // A null buffer with a length pointer asks only for the size: 24 for this window member.
    ASSERT_EQ(package->readPackageMember("dyn.win", nullptr, &length), 0);
    ASSERT_EQ(length, 24);
    Bytes window(static_cast<std::size_t>(length));
    ASSERT_EQ(package->readPackageMember("dyn.win", window.data(), &length), 0);
    EXPECT_EQ(window, members[1].bytes);

    Bytes gmm;
    // readRateMember joins the rate with the extension; the double 44100.0 and the integer 44100
    // find the same members.
    ASSERT_EQ(package->readRateMember(".gmm", 44100.0, gmm), 0);
    EXPECT_EQ(gmm, members[2].bytes);
    Bytes postFilter;
    ASSERT_EQ(package->readRateMember(".gvpf", 44100, postFilter), 0);
    EXPECT_EQ(postFilter, members[5].bytes);

    // No member exists for 48000, so the result is missingMember rather than an empty read.
    EXPECT_EQ(package->readRateMember(".gmm", 48000, gmm), result::missingMember);
    EXPECT_EQ(package->readPackageMember("absent", nullptr, &length), result::missingMember);
    // A null length pointer is refused with invalidArgument.
    EXPECT_EQ(package->readPackageMember("dyn.win", nullptr, nullptr), result::invalidArgument);

    // A buffer smaller than the member gets nothing; the length tells what is needed.
    Bytes small(10, 0xAA);
    // On input the length is the buffer's capacity: 10 is below 24, so the read fails, writes back
    // 24 and leaves all ten 0xAA bytes untouched.
    length = static_cast<std::int64_t>(small.size());
    EXPECT_EQ(package->readPackageMember("dyn.win", small.data(), &length), result::memberReadFailed);
    EXPECT_EQ(length, 24);
    EXPECT_EQ(small, Bytes(10, 0xAA));
}

TEST(Pupack, LaterMemberOfTheSameNameWins)
{
    // Both duplicates come after the originals in the archive, and both queries below see the
    // later copy.
    const Members members = with(with(completePackageMembers(), "dyn.win", patternBytes(16, 77)),
                                 "model.json", textBytes(R"({"title": "second"})"));
    const auto package = openInMemory(members);
    ASSERT_EQ(package->status(), 0);
    EXPECT_EQ(package->title(nullptr), "second");
    Bytes window;
    // This overload sizes the vector itself, with no separate length query.
    ASSERT_EQ(package->readPackageMember("dyn.win", window), 0);
    EXPECT_EQ(window, patternBytes(16, 77));
}

TEST(Pupack, ResourceForkCompanionIsIgnoredSilently)
{
    // Names starting with "._" print nothing and leave the status at 0.
    const Members members = with(completePackageMembers(), "._model.json", patternBytes(82, 3));
    EXPECT_EQ(scanOutput(members, 0), "");
}

TEST(Pupack, UnknownMemberIsReportedAndIgnored)
{
    const Members members = with(completePackageMembers(), "extras/notes.txt", textBytes("hello"));
    // The message names the base name, not "extras/notes.txt", and has no trailing newline.
    EXPECT_EQ(scanOutput(members, 0), "unknown file type in archive [notes.txt]");

    // Empty members are ignored without a message, whatever their name.
    EXPECT_EQ(scanOutput(with(completePackageMembers(), "readme", {}), 0), "");
}

// A name counts as known when adding it prints nothing.
TEST(Pupack, RecognisedMemberNames)
{
    struct Case
    {
        const char* name;
        bool known;
    };
    // The cases show that 16000, 44100 and 48000 are accepted as rates, but 22050 and a 23-digit
    // number are not. Text between the digits and the extension is allowed, as is any name
    // starting with "img". "model.json.bak" is unknown. The last name's part after the final '/'
    // is "dyn.win".
    const Case cases[]{
        {"16000.intragmm", true}, {"48000.diffgmm", true},   {"44100abc.gvpf", true},
        {"22050.gmm", false},     {"x.gmm", false},          {"img", true},
        {"imgfoo.jpg", true},     {"model.json.bak", false}, {"99999999999999999999999.gmm", false},
        {"a:b\\c/dyn.win", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each added member is one byte long, because an empty member would print nothing whatever
        // its name.
        const std::string output = scanOutput(with(completePackageMembers(), c.name, textBytes("x")), 0);
        EXPECT_EQ(output.empty(), c.known) << output;
    }
}

TEST(Pupack, RateNeedsAllFourParameterMembers)
{
    // Dropping "44100.gvpf" keeps the scan successful but removes 44100 from the rates: a rate is
    // listed only when its .gmm, .intragmm, .diffgmm and .gvpf members are all present.
    const auto noPostFilter = openInMemory(without(completePackageMembers(), "44100.gvpf"));
    ASSERT_EQ(noPostFilter->status(), 0);
    EXPECT_TRUE(noPostFilter->sampleRates().empty());
    EXPECT_FALSE(noPostFilter->supportsSampleRate(44100));

    Members all = completePackageMembers();
    for (const char* extension : {".gmm", ".intragmm", ".diffgmm", ".gvpf"})
    {
        all = with(all, std::string("48000") + extension, patternBytes(8));
        all = with(all, std::string("16000") + extension, patternBytes(8));
    }
    const auto three = openInMemory(all);
    // The rates come back in ascending order, not in the order the members were added.
    EXPECT_EQ(three->sampleRates(), (std::vector<double>{16000.0, 44100.0, 48000.0}));
}

TEST(Pupack, ImageChoice)
{
    // The image members are 256, 512 and 1024 bytes long, with the 512 one inside a folder.
    // "img256.png" is removed and added again so that its bytes are the 256-byte pattern.
    const Members members =
        with(with(with(without(completePackageMembers(), "img256.png"), "img256.png", patternBytes(256, 1)),
                  "art/img512.png", patternBytes(512, 2)),
             "img1024.png", patternBytes(1024, 3));
    const auto package = openInMemory(members);
    ASSERT_EQ(package->status(), 0);

    struct Case
    {
        int size;
        bool atLeast;
        ResultCode expected;
        std::int64_t length; // the images are as long as their nominal size
    };
    // Traces: 300 is 44 from 256 and 212 from 512, so the nearest is 256. With atLeast, it is the
    // smallest image not below 300, which is 512. For 5000 nothing is at least that large, giving
    // noImage, while the nearest image is 1024. 70000 is refused even without atLeast.
    const Case cases[]{
        {300, false, 0, 256},   {300, true, 0, 512},
        {384, false, 0, 256}, // equal distance: earlier wins
        {5000, false, 0, 1024}, {5000, true, result::noImage, 0},
        {0, true, 0, 256},      {70000, false, result::noImage, 0},
        {-100, false, 0, 256},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.size << (c.atLeast ? " at least" : ""));
        std::int64_t length = 0;
        // A null buffer asks only for the chosen image's length.
        EXPECT_EQ(package->image(nullptr, &length, c.size, c.atLeast), c.expected);
        if (c.expected == 0)
        {
            EXPECT_EQ(length, c.length);
        }
    }

    std::int64_t length = 0;
    // 600 with atLeast skips 256 and 512 and picks the 1024-byte image; the second call copies it
    // out.
    ASSERT_EQ(package->image(nullptr, &length, 600, true), 0);
    Bytes bytes(static_cast<std::size_t>(length));
    ASSERT_EQ(package->image(bytes.data(), &length, 600, true), 0);
    EXPECT_EQ(bytes, patternBytes(1024, 3));
    // With both pointers null, the choice still succeeds.
    EXPECT_EQ(package->image(nullptr, nullptr, 600, true), 0);

    // Removing the complete package's only image leaves nothing to choose, even at an exact size
    // match.
    const auto noImages = openInMemory(without(completePackageMembers(), "img256.png"));
    EXPECT_EQ(noImages->image(nullptr, &length, 256, false), result::noImage);
}

TEST(Pupack, LocalisedLookup)
{
    // "ja" has an empty narrator, "zh" has a number as its target, and "ko" is a string rather
    // than an object.
    const std::string description = R"({
        "title": "Top", "narrator": "Top narrator", "description": "Top description", "target": "",
        "ja": { "title": "ja title", "narrator": "" },
        "zh-TW": { "title": "zh-TW title" },
        "zh": { "title": "zh title", "description": "zh description", "target": 5 },
        "ko": "not an object"
    })";
    const auto package = openInMemory(withDescription(completePackageMembers(), description));
    ASSERT_EQ(package->status(), 0);

    struct Case
    {
        const char* locale;
        std::string (Pupack::*query)(const char*) const;
        std::string expected;
    };
    // The order shown is the locale with '_' as '-' (zh_TW to "zh-TW"), then the language before
    // the first '_' ("zh", "ja"), then the top level. Empty strings and non-string values are
    // skipped at each step. A locale whose key is not an object falls through to the top level.
    const Case cases[]{
        {"ja_JP", &Pupack::title, "ja title"},
        {"ja_JP", &Pupack::description, "Top description"}, // "ja" has no description
        {"ja_JP", &Pupack::narrator, "Top narrator"},       // an empty localised string
        {"ja", &Pupack::title, "ja title"},
        {"zh_TW", &Pupack::title, "zh-TW title"},
        {"zh_TW", &Pupack::description, "zh description"}, // zh-TW, then zh
        {"zh_TW", &Pupack::narrator, "Top narrator"},      // zh-TW, zh, then the top level
        {"zh_CN", &Pupack::title, "zh title"},
        {"zh_CN", &Pupack::target, ""}, // not a string anywhere
        {"ko_KR", &Pupack::title, "Top"},
        {"en_US", &Pupack::title, "Top"},
        {nullptr, &Pupack::title, "Top"},
        {"", &Pupack::title, "Top"},
        {"zh_TW_with_a_very_long_variant_beyond_thirty_one_characters", &Pupack::title, "zh title"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.locale == nullptr ? "(null)" : c.locale);
        // Calls the query through the member pointer on the dereferenced package.
        EXPECT_EQ(((*package).*c.query)(c.locale), c.expected);
    }
}

// Each case gives the values the queries should return for a description. The defaults are version
// 0, formatVersion 2, pitch 1, volume 1, empty identifiers, targetF0 0 and narratorWarp 0, and a
// value of the wrong type falls back to them.
TEST(Pupack, DefaultsForMissingOrMistypedKeys)
{
    struct Case
    {
        const char* description;
        double version, formatVersion, pitch, volume;
        const char* target;
        const char* narrator;
        // These default to zero, so the cases that leave them out expect both queries to return 0.
        double targetF0 = 0.0;
        double narratorWarp = 0.0;
    };
    // The identifiers fall back to "target" and "narrator" when missing, empty or not a string. A
    // targetF0 of 0 or -120 reads as 0, and volumes of 5 and 0.001 are both kept.
    const Case cases[]{
        {R"({})", 0, 2, 1, 1, "", ""},
        {R"({"volume": "loud", "pitch": true, "version": null, "formatVersion": [3], "targetF0": "high"})", 0,
         2, 1, 1, "", ""},
        {R"({"volume": 2, "pitch": 0.5, "version": 7, "formatVersion": 3.5, "targetF0": 231.5})", 7, 3.5, 0.5,
         2, "", "", 231.5},
        // The volume's bounds are kept; white space after the description is no text.
        {"{\"volume\": 5}\n  \r\n", 0, 2, 1, 5, "", ""},
        {R"({"volume": 0.001})", 0, 2, 1, 0.001, "", ""},
        {R"({"target": "T", "narrator": "N", "targetIdentifier": "", "narratorIdentifier": 4, "targetF0": 110})",
         0, 2, 1, 1, "T", "N", 110},
        {R"({"targetIdentifier": "tid", "target": "T", "narratorIdentifier": "nid", "targetF0": -120})", 0, 2,
         1, 1, "tid", "nid"},
        {R"({"targetF0": 0})", 0, 2, 1, 1, "", ""},
        // "narratorWarp" counts only with "targetF0" and within 0..1.
        {R"({"targetF0": 120, "narratorWarp": 0.3})", 0, 2, 1, 1, "", "", 120, 0.3},
        {R"({"narratorWarp": 0.3})", 0, 2, 1, 1, "", ""},
        {R"({"targetF0": 120, "narratorWarp": 1.5})", 0, 2, 1, 1, "", "", 120},
        {R"({"targetF0": 120, "narratorWarp": -0.2})", 0, 2, 1, 1, "", "", 120},
        {R"({"targetF0": 120, "narratorWarp": "some"})", 0, 2, 1, 1, "", "", 120},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.description);
        const auto package = openInMemory(withDescription(completePackageMembers(), c.description));
        ASSERT_EQ(package->status(), 0);
        EXPECT_DOUBLE_EQ(package->version(), c.version);
        EXPECT_DOUBLE_EQ(package->formatVersion(), c.formatVersion);
        EXPECT_DOUBLE_EQ(package->pitch(), c.pitch);
        EXPECT_DOUBLE_EQ(package->volume(), c.volume);
        EXPECT_EQ(package->targetIdentifier(), c.target);
        EXPECT_EQ(package->narratorIdentifier(), c.narrator);
        EXPECT_EQ(package->targetF0(), c.targetF0);
        EXPECT_EQ(package->narratorWarp(), c.narratorWarp);
    }
}

TEST(Pupack, LoadFailures)
{
    Bytes padded = archiveOf(completePackageMembers());
    // Appending 512 zero bytes after a valid archive is refused with indexFailed.
    padded.resize(padded.size() + 512, 0);

    struct Case
    {
        const char* name;
        Bytes archive;
        ResultCode expected;
    };
    // Each archive either fails to index, or indexes but carries a missing, malformed or
    // out-of-range description. An empty buffer reports invalidDescription, not indexFailed.
    const std::vector<Case> cases{
        {"no model.json", archiveOf(without(completePackageMembers(), "model.json")),
         result::invalidDescription},
        {"empty model.json", archiveOf(withDescription(completePackageMembers(), "")),
         result::invalidDescription},
        {"model.json not JSON", archiveOf(withDescription(completePackageMembers(), "{\"title\": ")),
         result::invalidDescription},
        {"root not an object", archiveOf(withDescription(completePackageMembers(), "[1, 2]")),
         result::invalidDescription},
        {"number beyond double", archiveOf(withDescription(completePackageMembers(), R"({"volume": 1e999})")),
         result::invalidDescription},
        {"nesting too deep", archiveOf(withDescription(completePackageMembers(), std::string(5000, '['))),
         result::invalidDescription},
        // A description cut and glued to another, or followed by anything but white space.
        {"text after the description",
         archiveOf(withDescription(completePackageMembers(), R"({"title": "A"} {"title": "B"})")),
         result::invalidDescription},
        {"garbage after the description",
         archiveOf(withDescription(completePackageMembers(), "{\"title\": \"A\"}\n\x01\x02")),
         result::invalidDescription},
        // The engine's gain: above 0 and at most 5.
        {"volume far below 0", archiveOf(withDescription(completePackageMembers(), R"({"volume": -1000})")),
         result::invalidDescription},
        {"volume 0", archiveOf(withDescription(completePackageMembers(), R"({"volume": 0})")),
         result::invalidDescription},
        {"volume above 5", archiveOf(withDescription(completePackageMembers(), R"({"volume": 5.01})")),
         result::invalidDescription},
        {"volume huge", archiveOf(withDescription(completePackageMembers(), R"({"volume": 1e300})")),
         result::invalidDescription},
        {"extra zero blocks", padded, result::indexFailed},
        {"not an archive", textBytes("hello"), result::indexFailed},
        {"empty archive", {}, result::invalidDescription},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto package = openInMemory(c.archive);
        EXPECT_EQ(package->status(), c.expected);
        // A failed package scans again on every load and fails the same way.
        EXPECT_EQ(package->load(), c.expected);
        // A refused description says why.
        if (c.expected == result::invalidDescription && !c.archive.empty() &&
            std::string(c.name) != "no model.json")
        {
            EXPECT_FALSE(package->problem().empty());
        }
        // Its queries answer the defaults.
        EXPECT_DOUBLE_EQ(package->volume(), 1.0);
        EXPECT_DOUBLE_EQ(package->formatVersion(), 2.0);
        EXPECT_EQ(package->title("ja_JP"), "");
        EXPECT_TRUE(package->sampleRates().empty());
        EXPECT_FALSE(package->supportsSampleRate(44100));
    }
}

TEST(Pupack, MissingFileHasNoStream)
{
    TemporaryFolder folder;
    // A path to a file that does not exist gives noStream, but path() still returns the given
    // path.
    Pupack package(folder.file("absent.ppc"));
    EXPECT_EQ(package.status(), result::noStream);
    EXPECT_EQ(package.load(), result::noStream);
    EXPECT_EQ(package.path(), folder.file("absent.ppc"));
    std::int64_t length = 0;
    // With no stream, image and member reads report noImage and missingMember rather than
    // noStream.
    EXPECT_EQ(package.image(nullptr, &length, 256, false), result::noImage);
    EXPECT_EQ(package.readPackageMember("dyn.win", nullptr, &length), result::missingMember);

    // A null buffer with a nonzero size is treated like a missing file.
    Pupack nothing(nullptr, 10);
    EXPECT_EQ(nothing.status(), result::noStream);
}

TEST(Pupack, FileAndMemoryGiveTheSameResults)
{
    TemporaryFolder folder;
    // A second image gives the image queries below two candidates.
    const Members members = with(completePackageMembers(), "img512.png", patternBytes(512, 12));
    const Bytes archive = archiveOf(members);
    writeFile(folder.file("ririka.ppc"), archive);

    Pupack fromFile(folder.file("ririka.ppc"));
    Pupack fromMemory(archive.data(), archive.size());
    ASSERT_EQ(fromFile.status(), 0);
    ASSERT_EQ(fromMemory.status(), 0);
    EXPECT_EQ(fromFile.path(), folder.file("ririka.ppc"));
    EXPECT_EQ(fromFile.memberNames(), fromMemory.memberNames());
    EXPECT_EQ(fromFile.sampleRates(), fromMemory.sampleRates());
    EXPECT_EQ(fromFile.displayName(), fromMemory.displayName());
    EXPECT_EQ(fromFile.description("zh_TW"), fromMemory.description("zh_TW"));
    EXPECT_EQ(fromFile.volume(), fromMemory.volume());

    // Reads by each member's full name return the same bytes whether the package was opened from
    // disk or from memory.
    for (const auto& member : members)
    {
        SCOPED_TRACE(member.name);
        Bytes a, b;
        EXPECT_EQ(fromFile.readPackageMember(member.name, a), 0);
        EXPECT_EQ(fromMemory.readPackageMember(member.name, b), 0);
        EXPECT_EQ(a, member.bytes);
        EXPECT_EQ(b, member.bytes);
    }
    // The sizes fall below, between and above the two images (256 and 512), so both the chosen
    // image and noImage are compared.
    for (const int size : {100, 300, 400, 2000})
    {
        std::int64_t fileLength = 0, memoryLength = 0;
        EXPECT_EQ(fromFile.image(nullptr, &fileLength, size, true),
                  fromMemory.image(nullptr, &memoryLength, size, true));
        EXPECT_EQ(fileLength, memoryLength);
    }
}

TEST(Pupack, MembersChangedOnDiskAfterTheScanFailCleanly)
{
    TemporaryFolder folder;
    writeFile(folder.file("changing.ppc"), archiveOf(completePackageMembers()));
    Pupack package(folder.file("changing.ppc"));
    // The scan saw the full archive, and the reads below go back to the file as it is now.
    ASSERT_EQ(package.status(), 0);

    // The file is replaced by one with fewer members, then by one that is no archive.
    // Depending on what the standard I/O buffer still holds, the new index fails or lacks the
    // member; either way the read fails and nothing is read out of bounds.
    writeFile(folder.file("changing.ppc"), archiveOf({{"model.json", textBytes("{}")}}));
    Bytes bytes;
    const ResultCode fewer = package.readPackageMember("img256.png", bytes);
    EXPECT_TRUE(fewer == result::memberReadFailed || fewer == result::indexFailed) << fewer;
    writeFile(folder.file("changing.ppc"), textBytes("gone"));
    // Once the file is no archive at all, indexing fails every time, whatever the stream still
    // holds.
    EXPECT_EQ(package.readPackageMember("dyn.win", bytes), result::indexFailed);
    std::int64_t length = 0;
    // Image choice goes through the same index as member reads, so it fails the same way.
    EXPECT_EQ(package.image(nullptr, &length, 256, false), result::indexFailed);
}
