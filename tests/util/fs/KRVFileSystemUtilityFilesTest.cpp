/*
 * Exercises the queries that concern a single path: sizes, byte comparison, links, permissions,
 * tail reads, extended attributes and locking. Each test builds its files in its own temporary
 * folder and asks a local utility object about them. Failure values are checked together with the
 * log, so LogCapture has to exist before the failing calls. Attributes and locks depend on the
 * machine, and those tests skip or take another branch where it lacks support.
 */
#include "util/fs/KRVFileSystemUtility.h"

#include "base/Log.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <filesystem>

namespace pellix {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

TEST(KRVFileSystemUtilityFiles, AnswersQueriesAboutOneFile)
{
    TempDir dir;
    KRVFileSystemUtility utility;
    const std::string a = dir.write("a.bin", "0123456789").string();
    const std::string same = dir.write("same.bin", "0123456789").string();
    // Same length as a.bin but with a different last byte, so the size comparison has to say equal
    // while the byte comparison says different.
    const std::string other = dir.write("other.bin", "0123456780").string();
    fs::create_symlink(a, dir / "absolute");
    fs::create_symlink("a.bin", dir / "relative");
    fs::permissions(a, fs::perms(0640));

    EXPECT_EQ(utility.sizeOfFileAtPath(a), 10u);
    EXPECT_TRUE(utility.sizeOfFileAtPathEqualsSizeAtPath(a, other));
    EXPECT_TRUE(utility.bytesForFileAtPath(a, same));
    EXPECT_FALSE(utility.bytesForFileAtPath(a, other));
    EXPECT_TRUE(utility.filePathIsASymbolicLink((dir / "relative").string()));
    EXPECT_FALSE(utility.filePathIsASymbolicLink(a));
    EXPECT_TRUE(utility.isSymbolicLinkAtLocationAbsolute((dir / "absolute").string()));
    EXPECT_FALSE(utility.isSymbolicLinkAtLocationAbsolute((dir / "relative").string()));
    EXPECT_EQ(utility.directoryPosixPermissionsForPath(a), 0640u);
    EXPECT_TRUE(utility.filePathHasWritePermissions(a));
    EXPECT_TRUE(KRVFileSystemUtility::filePathHasReadPermissions(a));
    EXPECT_GT(utility.freeSpaceAtPath(a), 0u);
    EXPECT_GT(utility.spaceRemainingAtDirectory(dir.path().string()).value_or(0),
              0u); // shared disk: no equality
}

TEST(KRVFileSystemUtilityFiles, MissingPathsGiveFailureValuesWithALogLine)
{
    TempDir dir;
    KRVFileSystemUtility utility;
    const std::string missing = (dir / "missing").string();
    const std::string file = dir.write("f", "x").string();
    LogCapture log;
    EXPECT_EQ(utility.sizeOfFileAtPath(missing), 0u);
    // Both sides are the same missing path. Their sizes would both read as 0, yet two failed
    // lookups must not count as equal.
    EXPECT_FALSE(utility.sizeOfFileAtPathEqualsSizeAtPath(missing, missing));
    EXPECT_FALSE(utility.filePathIsASymbolicLink(missing));
    EXPECT_EQ(utility.directoryPosixPermissionsForPath(missing), 0u);
    EXPECT_EQ(utility.freeSpaceAtPath(missing), 0u);
    // The path exists here but is a regular file, which is no directory to report space for.
    EXPECT_FALSE(utility.spaceRemainingAtDirectory(file));
    EXPECT_FALSE(utility.filePathHasWritePermissions(missing));
    EXPECT_FALSE(KRVFileSystemUtility::filePathHasReadPermissions(missing));
    EXPECT_FALSE(utility.lastBytesinFile(missing, 1));
    EXPECT_FALSE(utility.valueForExtendedAttribute("user.none", missing));
    EXPECT_FALSE(utility.bytesForFileAtPath(missing, file));
    EXPECT_EQ(log.lines().size(), 11u); // the two sizes of one comparison are one line each
}

TEST(KRVFileSystemUtilityFiles, ReadsTheLastBytesWithinTheFile)
{
    TempDir dir;
    const KRVFileSystemUtility utility;
    const std::string file = dir.write("tail.bin", "abcdef").string();
    const struct {
        uint64_t run;
        // Zero bytes is a valid request and gives an empty string, not a failure. With six bytes
        // in the file, 6 returns all of it and 7 is already too many. UINT64_MAX checks that a
        // huge request does not wrap round in the offset arithmetic and pass as a small one.
        std::optional<std::string> bytes;
    } cases[] = {{0, ""}, {2, "ef"}, {6, "abcdef"}, {7, std::nullopt}, {UINT64_MAX, std::nullopt}};
    LogCapture log;
    for (const auto& c : cases)
        EXPECT_EQ(utility.lastBytesinFile(file, c.run), c.bytes) << c.run;
}

TEST(KRVFileSystemUtilityFiles, ReadsExtendedAttributes)
{
    TempDir dir;
    KRVFileSystemUtility utility;
    const std::string file = dir.write("x", "").string();
    // The value holds a NUL in the middle, so its length is passed as 3. The expected strings
    // below are built with a length too, since a plain literal would end after the "v".
    if (::setxattr(file.c_str(), "user.com.example.tag", "v\0w", 3, 0) != 0)
        GTEST_SKIP() << "no user attributes on this file system";
    // The name is found with or without the "user." prefix under which Linux keeps such
    // attributes.
    EXPECT_EQ(utility.valueForExtendedAttribute("com.example.tag", file), std::string("v\0w", 3));
    EXPECT_EQ(utility.valueForExtendedAttribute("user.com.example.tag", file), std::string("v\0w", 3));
    LogCapture log;
    EXPECT_FALSE(utility.valueForExtendedAttribute("com.example.none", file));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(KRVFileSystemUtilityFiles, LocksAndUnlocksWholeTrees)
{
    TempDir dir;
    const KRVFileSystemUtility utility;
    const auto inner = dir.write("Card/Clip/a.mov", "x");
    const std::string card = (dir / "Card").string();
    LogCapture log;
    if (!utility.lockItemAtPath(card)) {
        // Setting the immutable flag needs the privilege to do so and a file system that has it.
        EXPECT_TRUE(log.contains("Cannot lock"));
        EXPECT_TRUE(utility.unlockFile(card) || log.contains("Message: "));
        return;
    }
    std::error_code ec;
    // Deleting a file deep in the tree shows that the lock reaches beyond the top folder. The
    // error_code overload reports the refusal without throwing.
    EXPECT_FALSE(fs::remove(inner, ec));
    // The result is kept so that the fallback can run before it is judged. A tree left immutable
    // could not be deleted with the temporary folder.
    const bool unlocked = utility.unlockDirectory(card);
    if (!unlocked)
        utility.unlockFile(card); // leave nothing locked behind
    EXPECT_TRUE(unlocked);
    // The same removal now works, so it was the lock that stopped it before.
    EXPECT_TRUE(fs::remove(inner, ec));
    EXPECT_FALSE(utility.unlockFile((dir / "gone").string()));
    EXPECT_TRUE(log.contains("Message: "));
}

} // namespace
} // namespace pellix
