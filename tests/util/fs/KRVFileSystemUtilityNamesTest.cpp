/*
 * Covers the parts of the utility that deal with names and text: cleaning and escaping,
 * classifying paths by their spelling, describing speeds and sizes, finding free names, running
 * programs and making UUIDs. Most checks are tables of an input and its exact expected output.
 * Only the tests for free names, awkward arguments and links need real files, which they place in
 * a temporary folder. Program output comes back as a string, or as no value when the program
 * cannot be run or its output is not valid text.
 */
#include "util/fs/KRVFileSystemUtility.h"

#include "base/Log.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace pellix {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

TEST(KRVFileSystemUtilityNames, CleansEscapesAndClassifiesText)
{
    const KRVFileSystemUtility utility;
    EXPECT_EQ(utility.removeInvalidPathCharactersFromPath("Card?01:(x)"), "Card01x");
    // The space and the colon go but the slash stays, although '/' is in the list of invalid file
    // name characters checked below.
    EXPECT_EQ(utility.removeInvalidFileNameCharactersFromFile("My Clip/1:a.mov"), "MyClip/1a.mov");
    EXPECT_EQ(utility.escapeFilePathCharacters("My Clip (1).mov"), "My\\ Clip\\ \\(1\\).mov");
    EXPECT_EQ(utility.escapeFilePathCharachters("/a b/c?d"), "/a\\ b/c\\?d");
    EXPECT_EQ(utility.escapeFilePathCharachters("c d"), "c\\ d");
    EXPECT_EQ(utility.removeNonNumericsFromString("v1.25b", false), "125");
    // The flag keeps the decimal point: "v1.25b" gives "1.25" with it and "125" without.
    EXPECT_EQ(utility.removeNonNumericsFromString("v1.25b", true), "1.25");
    EXPECT_EQ(KRVFileSystemUtility::invalidFilePathCharacters().size(), 19u);
    EXPECT_EQ(KRVFileSystemUtility::invalidFileNameCharacters().back(), '/');
    EXPECT_EQ(KRVFileSystemUtility::terminalEscapeCharacters().size(), 19u);

    // Volume roots depend on depth: /Volumes/CARD is one, while its parent and its subfolder are
    // not. Under /media and /run/media the root lies one level further down, after the user's
    // name. A slash does not make a directory name invalid, and a dot at the start of a later
    // component is enough to make a path hidden.
    const struct {
        const char* text;
        bool validName, hidden, volumeRoot, bookkeeping;
    } cases[] = {
            {"Card 01", true, false, false, false},
            {"A/B", true, false, false, false},
            {"a?b", false, false, false, false},
            {".hidden", true, true, false, false},
            {"/a/.x", true, true, false, false},
            {".Trashes/501", true, true, false, true},
            {"._.Trashes", true, true, false, true},
            {".fseventsd", true, true, false, true},
            {".Spotlight-V100/Store", true, true, false, true},
            {"/Volumes/CARD", true, false, true, false},
            {"/Volumes/CARD/CLIPS", true, false, false, false},
            {"/Volumes", true, false, false, false},
            {"/media/user/CARD", true, false, true, false},
            {"/run/media/user/CARD", true, false, true, false},
            {"/mnt/card", true, false, true, false},
            {"/home/user", true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utility.directoryNameIsValid(c.text), c.validName);
        EXPECT_EQ(utility.filePathIsHidden(c.text), c.hidden);
        EXPECT_EQ(utility.directoryIsRootOfAMountedVolume(c.text), c.volumeRoot);
        EXPECT_EQ(utility.pathIsPartOfSpotlightFolder(c.text), c.bookkeeping);
    }
}

TEST(KRVFileSystemUtilityNames, DescribesCopySpeedsInDecimalUnits)
{
    // Units step by 1000, with two decimals. 999 is 0.999 KB and rounds to "1.00 KB/s", so small
    // values are still given in KB. A negative speed picks its unit by magnitude and keeps its
    // sign.
    const struct {
        double speed;
        const char* text;
    } cases[] = {{999, "1.00 KB/s"}, {1e6, "1.00 MB/s"},  {2.5e6, "2.50 MB/s"},
                 {5e9, "5.00 GB/s"}, {1e12, "1.00 TB/s"}, {-2000, "-2.00 KB/s"}};
    for (const auto& c : cases)
        EXPECT_EQ(KRVFileSystemUtility::fileCopySpeedDescriptionFromPerSecondSpeed(c.speed), c.text);
    EXPECT_EQ(KRVFileSystemUtility().fileSizeDescriptionFromRawSize(2'500'000'000), "2.50 GB");
}

TEST(KRVFileSystemUtilityNames, MakesPathsAtWhichNothingExistsYet)
{
    TempDir dir;
    const KRVFileSystemUtility utility;
    dir.write("clip.mov", "x");
    dir.write("taken.mov", "x");
    dir.write("taken-2.mov", "x");
    dir.mkdir("Sub7");
    dir.write("notes", "x");
    // std::filesystem::exists follows links and would call this name free, so the search has to
    // look at the link itself.
    fs::create_symlink(dir / "nowhere", dir / "link.mov"); // a dangling link still takes the name
    const std::string base = dir.path().string();
    // The number goes before the extension and starts at 2; taken.mov gets 3 because taken-2.mov
    // exists. Digits already in a name are left alone, so Sub7 becomes Sub7-2 and not Sub8. A file
    // without an extension gets a trailing dot instead of a number.
    const struct {
        const char* name;
        const char* unique;
    } cases[] = {
            {"free.mov", "free.mov"}, {"clip.mov", "clip-2.mov"}, {"taken.mov", "taken-3.mov"},
            {"Sub7", "Sub7-2"},       {"notes", "notes."},        {"link.mov", "link-2.mov"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utility.uniqueFileSystemPathForPath(base + "/" + c.name), base + "/" + c.unique) << c.name;

    // The directory variant treats the whole name as one piece and appends the number after
    // ".mov", unlike the file variant above.
    EXPECT_EQ(utility.directoryPathThatDoesNotYetExistsForPath(base + "/clip.mov"), base + "/clip.mov-2");
    EXPECT_EQ(utility.directoryPathThatDoesNotYetExistsForPath(base + "/Sub7"), base + "/Sub7-2");
    // The name Sub7-2 is still free because the call before only worked out a path. This one
    // creates the folder as well.
    const std::string made = utility.createUniqueDirectoryPathForPath(base + "/Sub7");
    EXPECT_EQ(made, base + "/Sub7-2");
    EXPECT_TRUE(fs::is_directory(made));
    // Neither "new" nor "deep" exists, so missing parents have to be made too.
    EXPECT_TRUE(fs::is_directory(utility.createUniqueDirectoryPathForPath(base + "/new/deep")));
}

TEST(KRVFileSystemUtilityNames, RunsProgramsWithoutAShell)
{
    const KRVFileSystemUtility utility;
    // "$HOME;" comes back literally because no shell expands or splits it. The newline that echo
    // prints is dropped here and kept by the next call.
    EXPECT_EQ(utility.executeTerminalCommand("/bin/echo", {"a b", "$HOME;"}), "a b $HOME;");
    EXPECT_EQ(utility.executeTerminalCommandWithDelimitedArguments("/bin/echo", {"x"}, true), "x\n");
    EXPECT_EQ(utility.executeTerminalCommand("echo", {"y"}, false), "y"); // looked up on PATH
    EXPECT_EQ(utility.pathForTerminalCommand("cmp"), "/usr/bin/cmp");

    // Awkward names reach the program byte for byte, as one argument each.
    const TempDir dir;
    const std::string awkward[] = {"it's", "say \"hi\"", "`id`", "$(id)", "a b", "line\nbreak", "-n", "*"};
    for (const std::string& name : awkward) {
        SCOPED_TRACE(name);
        // The bar after %s marks the end of the name, so lost or added characters at the end would
        // show. A name such as "-n" comes after the format and is therefore plain data to printf.
        EXPECT_EQ(
                utility.executeTerminalCommandWithDelimitedArguments("/usr/bin/printf", {"%s|", name}, true),
                name + "|");
        // All three files hold seven bytes, so only their content can tell them apart. Their
        // awkward names have to survive the comparison too.
        const fs::path same = dir.write(name, "payload"), other = dir.write(name + ".2", "payload");
        const fs::path differs = dir.write(name + ".3", "PAYLOAD");
        EXPECT_TRUE(utility.bytesForFileAtPath(same.string(), other.string()));
        EXPECT_FALSE(utility.bytesForFileAtPath(same.string(), differs.string()));
    }

    LogCapture log;
    EXPECT_FALSE(utility.executeTerminalCommand("/no/such/program", {}));
    // printf turns \377 into the single byte 0xFF, which cannot occur in UTF-8. The program itself
    // succeeds, but the call gives no value.
    EXPECT_FALSE(utility.executeTerminalCommand("/usr/bin/printf", {"\\377"})); // not UTF-8
    EXPECT_FALSE(utility.pathForTerminalCommand("no-such-program-xyz"));
    EXPECT_TRUE(log.contains("/no/such/program"));
}

TEST(KRVFileSystemUtilityNames, ResolvesLinksAndMakesUuids)
{
    TempDir dir;
    const KRVFileSystemUtility utility;
    const auto target = dir.write("target.mov", "x");
    fs::create_symlink(target, dir / "one");
    fs::create_symlink(dir / "one", dir / "two");
    // The chain two, one, target.mov is followed to its end. The expected path is made canonical
    // because the temporary folder may itself lie behind a link.
    EXPECT_EQ(utility.resolvePath((dir / "two").string()), fs::canonical(target).string());
    EXPECT_EQ(utility.resolvePath(target.string()), target.string());

    // The pattern is that of a random (version 4) UUID in capitals: the third group starts with 4
    // and the fourth with 8, 9, A or B.
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    const std::string first = utility.generateUUID();
    EXPECT_TRUE(std::regex_match(first, uuid)) << first;
    EXPECT_NE(first, utility.generateUUID());
}

} // namespace
} // namespace pellix
