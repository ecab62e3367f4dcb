/*
 * Checks the operations that go through folders: listing, counting, searching, ordering, clearing
 * and looking for name collisions. The fixture rebuilds one small tree of visible and hidden files
 * for each test, and the searches add a second tree shaped like a camera card. Expected lists are
 * exact, so they fix the order as well as the content. Counts and sizes come back through
 * reference arguments, which the tests fill with other values first to show that they are
 * overwritten. Failing calls are counted through the log.
 */
#include "util/fs/KRVFileSystemUtility.h"

#include "base/Log.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace pellix {
namespace {

using test::TempDir;
namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// root: .hidden (7), a.mov (100), clip10.mov, clip2.mov, Sub/b.mov (50), Sub/.x (3), .cache/c.mov (9)
class KRVFileSystemUtilityWalks : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.write(".hidden", std::string(7, 'h'));
        dir.write("a.mov", std::string(100, 'a'));
        dir.write("clip10.mov", "");
        dir.write("clip2.mov", "");
        dir.write("Sub/b.mov", std::string(50, 'b'));
        dir.write("Sub/.x", "xxx");
        dir.write(".cache/c.mov", std::string(9, 'c'));
    }
    std::string at(const std::string& relative) const { return (dir / relative).string(); }

    TempDir dir;
    // Members are initialised in the order of their declaration, so dir has to stay above root.
    const std::string root = dir.path().string();
    KRVFileSystemUtility utility;
};

TEST_F(KRVFileSystemUtilityWalks, ListsSourceFilesInNaturalOrderWithCountsAndSizes)
{
    // The starting value of 99 would show up in the results if the call added to the counters
    // instead of setting them.
    uint64_t count = 99;
    uint64_t size = 99;
    // Digits compare as numbers, which puts clip2 before clip10, and the files of a folder come
    // before those of its subfolder. c.mov is missing because its folder is hidden, though its own
    // name is not.
    const Paths files{at("a.mov"), at("clip2.mov"), at("clip10.mov"), at("Sub/b.mov")};
    EXPECT_EQ(utility.sourceFilesAtDirectory(root, count, size), files);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(size, 150u);
    EXPECT_EQ(utility.sourceFilesAtDirectory(root), files);
    // With the flag given, folders are listed too, and true or false decides whether the walk goes
    // into them. The plain overload above goes in but returns files only.
    EXPECT_EQ(utility.sourceFilesAtDirectory(root, true, count, size),
              (Paths{at("a.mov"), at("clip2.mov"), at("clip10.mov"), at("Sub"), at("Sub/b.mov")}));
    EXPECT_EQ(utility.sourceFilesAtDirectory(root, false),
              (Paths{at("a.mov"), at("clip2.mov"), at("clip10.mov"), at("Sub")}));
    // Passing false as the third argument lets hidden entries in: .hidden and .cache join the four
    // visible ones.
    EXPECT_EQ(utility.sourceFilesAtDirectory(root, false, false).size(), 6u);
    EXPECT_EQ(utility.fullFileSystemPathsForContentsOfDirectoryAtPath(root, true),
              (Paths{at("a.mov"), at("clip2.mov"), at("clip10.mov"), at("Sub")}));
    EXPECT_EQ(utility.subDirectoriesAtDirectory(root), (Paths{at("Sub")}));

    EXPECT_EQ(utility.numberOfFilesAtDirectory(root), 7); // hidden files count here
    // Only visible files add up here, 100 + 50. The next call counts hidden ones as well: 150 + 7
    // + 3 + 9 = 169.
    EXPECT_EQ(utility.numberOfBytesAtDirectory(root), 150u);
    EXPECT_EQ(utility.fastFolderSizeAtFSRef(root), 169u);

    Paths onlyFiles;
    // One of the two pointers may be null, and the list behind the other is still filled.
    utility.uncoverFileSystemPathsForContentsOfDirectoryAtPath(root, false, &onlyFiles, nullptr);
    EXPECT_EQ(onlyFiles.size(), 4u);
}

TEST_F(KRVFileSystemUtilityWalks, MissingFoldersGiveEmptyAnswersWithALogLine)
{
    const std::string missing = at("missing");
    LogCapture log;
    // Nonzero on purpose: a failed walk has to reset both counters, not leave them as they were.
    uint64_t count = 5;
    uint64_t size = 5;
    EXPECT_TRUE(utility.sourceFilesAtDirectory(missing, count, size).empty());
    EXPECT_EQ(count + size, 0u);
    // The path exists but is a file, and the count of files in it is 0.
    EXPECT_EQ(utility.numberOfFilesAtDirectory(at("a.mov")), 0);
    EXPECT_FALSE(utility.firstFileMatchingPattern("a", missing));
    EXPECT_FALSE(utility.clearDirectoryContents(missing));
    EXPECT_FALSE(utility.fileSystemPathContainingSubPathSequence("a", std::nullopt, missing, false, true));
    EXPECT_FALSE(utility.directoryPathHasFilesContainingSubPath(missing, "a", false, std::nullopt));
    // Six calls above fail and each accounts for one line, so a repeated message would break this.
    EXPECT_EQ(log.lines().size(), 6u);
}

TEST_F(KRVFileSystemUtilityWalks, FindsCompanionFilesByPlainCaseSensitiveSubstring)
{
    TempDir card;
    card.write("Clip/C0001M01.XML", "");
    card.write("Clip/c0002m01.xml", "");
    card.mkdir("Empty");
    const std::string clip = (card / "Clip").string();
    // "m01" finds only the lower-case file, since C0001M01.XML has a capital M. An empty pattern
    // finds nothing, although every name contains the empty string. Case is ignored for the folder
    // alone, and the result then carries the folder's real spelling.
    const struct {
        const char* pattern;
        std::string folder;
        std::optional<std::string> found;
    } cases[] = {
            {"C0001", clip, clip + "/C0001M01.XML"},
            {"c0001", clip, std::nullopt},
            {"m01", clip, clip + "/c0002m01.xml"},
            {"", clip, std::nullopt},
            {"C0001", (card / "CLIP").string(), clip + "/C0001M01.XML"}, // folder spelt in another case
            {"C0001", (card / "Empty").string(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utility.firstFileMatchingPattern(c.pattern, c.folder), c.found)
                << c.pattern << " in " << c.folder;
}

TEST_F(KRVFileSystemUtilityWalks, SearchesSubPathsBeneathAFolder)
{
    TempDir card;
    card.write("PRIVATE/M4ROOT/CLIP/C0001.MP4", "");
    card.write("CONTENTS/CLIPS001/A001.MXF", "");
    card.write(".hide/XDROOT/x.mov", "");
    const std::string base = card.path().string();
    // Sequences ignore case, and so do extensions, which may come with or without the dot. With
    // intermediate set, only folders on the way to a file can match: C0001 is part of a file name
    // and fails, while "M4ROOT/CLIP/C0001" without the flag may run into the name. The last two
    // rows differ only in whether the hidden .hide folder is searched.
    const struct {
        const char* sequence;
        std::optional<std::string> extension;
        bool intermediate, ignoreHidden, found;
    } sequences[] = {
            {"m4root/clip", ".mp4", true, true, true},
            {"M4ROOT/CLIP/C0001", "MP4", false, true, true},
            {"CLIP", "mov", false, true, false},
            {"C0001", ".MP4", true, true, false}, // not a folder on the way
            {"XDROOT", std::nullopt, true, true, false},
            {"XDROOT", std::nullopt, true, false, true},
    };
    for (const auto& c : sequences) {
        EXPECT_EQ(utility.fileSystemPathContainingSubPathSequence(c.sequence, c.extension, base,
                                                                  c.intermediate, c.ignoreHidden),
                  c.found)
                << c.sequence;
    }
    // Unlike the sequences above, these sub-paths are case-sensitive: "clips001" misses CLIPS001.
    // With suffix set the folder's path has to end with the text, as PRIVATE/M4ROOT/CLIP does for
    // "CLIP"; without it "CLIPS00" matches in the middle. A trailing slash does no harm, and
    // hidden folders are left out.
    const struct {
        const char* subPath;
        bool suffix;
        std::optional<std::string> extension;
        bool found;
    } subPaths[] = {
            {"CONTENTS/CLIPS001/", true, "mxf", true}, {"CONTENTS/CLIPS001/", true, "mov", false},
            {"CLIPS00", false, std::nullopt, true},    {"clips001", false, std::nullopt, false},
            {"CLIP", true, std::nullopt, true},        {"XDROOT", false, std::nullopt, false},
    };
    for (const auto& c : subPaths)
        EXPECT_EQ(utility.directoryPathHasFilesContainingSubPath(base, c.subPath, c.suffix, c.extension),
                  c.found)
                << c.subPath;
}

TEST_F(KRVFileSystemUtilityWalks, OrdersPathsStably)
{
    // The first run of digits decides, so A001_C003 counts as 1; taking 3 or 1003 would put it
    // after clip2. A name without digits comes first. clip2 and clip2b tie at 2 and keep the order
    // in which they were given.
    EXPECT_EQ(utility.orderFilePathsByAscendingNumericValue(
                      {"/x/clip10.mov", "/x/clip2.mov", "/x/clip2b.mov", "/x/A001_C003.MOV", "/x/none.mov"}),
              (Paths{"/x/none.mov", "/x/A001_C003.MOV", "/x/clip2.mov", "/x/clip2b.mov", "/x/clip10.mov"}));

    const std::string first = at("first"), second = at("second");
    dir.write("first", "");
    // Without a pause both files could get the same timestamp, and the order would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    dir.write("second", "");
    LogCapture log;
    // The input is in the wrong order on purpose. A path whose date cannot be read stays in the
    // result, at the front, and is named in the log.
    EXPECT_EQ(utility.orderFilePathsByCreationDate({second, first, at("gone")}),
              (Paths{at("gone"), first, second}));
    EXPECT_TRUE(log.contains("gone"));
}

TEST_F(KRVFileSystemUtilityWalks, ClearsAndRemovesFolders)
{
    TempDir outside;
    outside.write("keep.txt", "x");
    fs::create_symlink(outside.path(), dir / "Sub/link");
    // Clearing deletes files and links at every depth but leaves the folders standing, so Sub and
    // .cache are still there, empty.
    EXPECT_TRUE(utility.clearDirectoryContents(root));
    EXPECT_TRUE(fs::is_empty(dir / "Sub"));
    EXPECT_TRUE(fs::is_empty(dir / ".cache"));
    EXPECT_FALSE(fs::exists(dir / "a.mov"));
    EXPECT_TRUE(fs::exists(outside / "keep.txt")); // a link is removed, not followed

    dir.write("f.txt", "x");
    dir.write("D/x/y.txt", "x");
    dir.write("XCONTENTSX/y.txt", "x");
    // Here the folders go, with all they hold, and files directly in the root stay. XCONTENTSX is
    // spared, as a folder with CONTENTS inside its name.
    utility.removeDirectoriesAtPath(root);
    EXPECT_TRUE(fs::exists(dir / "f.txt"));
    EXPECT_FALSE(fs::exists(dir / "D"));
    EXPECT_FALSE(fs::exists(dir / "Sub"));
    EXPECT_TRUE(fs::exists(dir / "XCONTENTSX/y.txt"));

    EXPECT_TRUE(utility.removeContentsAtPath(at("XCONTENTSX")));
    LogCapture log;
    // The first call left nothing to remove, so repeating it fails with one line.
    EXPECT_FALSE(utility.removeContentsAtPath(at("XCONTENTSX")));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(KRVFileSystemUtilityWalks, ChecksCopiesForNameCollisions)
{
    TempDir destination;
    destination.mkdir("CLIP");
    const std::string to = destination.path().string();
    // Only the last component of the source counts, and case is ignored: "clip" collides with the
    // existing CLIP. The /card paths need not exist.
    EXPECT_FALSE(utility.pathToReplicateIsClearOfNoneConventionNamingConfilictsForSource("/card/clip", to));
    EXPECT_TRUE(utility.pathToReplicateIsClearOfNoneConventionNamingConfilictsForSource("/card/other", to));

    // No list and an empty list both count as not clear. Sources can collide with each other, as x
    // and X do, or with the CLIP folder already at the destination; one collision spoils the whole
    // set.
    const struct {
        std::optional<Paths> sources;
        bool clear;
    } cases[] = {
            {std::nullopt, false},
            {Paths{}, false},
            {Paths{"/a/x", "/b/y"}, true},
            {Paths{"/a/x", "/b/X"}, false},
            {Paths{"/a/x", "/b/Clip"}, false},
            {Paths{"/a/Clip"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utility.pathToReplicateIsClearOfNoneConventionNamingConfilictsForSources(c.sources, to),
                  c.clear);
}

} // namespace
} // namespace pellix
