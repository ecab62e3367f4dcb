/*
 * Writes and reads small files in a fresh temporary folder to pin down what FileContents promises.
 * A second write goes over an existing file, and its text, its mode bits and the folder's entry
 * count are then examined. LogCapture is opened just before the calls meant to fail, so its line
 * count covers those alone.
 */
#include "util/fs/FileContents.h"

#include "base/Log.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pellix {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

TEST(FileContents, WritesAtomicallyKeepingPermissions)
{
    TempDir dir;
    const fs::path file = dir / "doc.xml";
    ASSERT_TRUE(FileContents::writeAtomically(file, "first"));
    EXPECT_EQ(FileContents::read(file, 100), "first");
    fs::permissions(file, fs::perms(0600));
    ASSERT_TRUE(FileContents::writeAtomically(file, "second"));
    EXPECT_EQ(test::readAll(file), "second");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1); // no leftovers

    LogCapture log;
    EXPECT_FALSE(FileContents::writeAtomically(dir / "missing/doc.xml", "x"));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(FileContents, ReadsOnlyRegularFilesWithinTheBound)
{
    TempDir dir;
    const fs::path file = dir.write("ten", "0123456789");
    // The bound is inclusive: ten bytes pass with 10 and are refused with 9.
    EXPECT_EQ(FileContents::read(file, 10), "0123456789");
    // An empty file gives an empty string, which differs from the failed result below.
    EXPECT_EQ(FileContents::read(dir.write("empty", ""), 10), "");
    LogCapture log;
    EXPECT_FALSE(FileContents::read(file, 9));
    EXPECT_FALSE(FileContents::read(dir.path(), 1000));
    EXPECT_FALSE(FileContents::read(dir / "missing", 1000));
    EXPECT_EQ(log.lines().size(), 3u);
}

} // namespace
} // namespace pellix
