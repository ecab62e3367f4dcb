// Volumes from the mount table, drive operations that refuse what is not a removable drive,
// and disk images made, attached, listed and detached where the machine allows it (with a
// clean failure where it does not).
#include "util/fs/KRVDeviceTools.h"
#include "util/fs/KRVFileSystemUtility.h"
#include "util/fs/KRVMountTable.h"

#include "base/Log.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace pellix {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

KRVFileSystemUtility& utility()
{
    return KRVFileSystemUtility::sharedInstance();
}

// Compares whole strings, so a path with a trailing slash would not be found.
bool listed(const std::vector<std::string>& paths, const std::string& path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Loop devices whose backing file is the image (from sysfs).
int loopDevicesBacking(const fs::path& image)
{
    int count = 0;
    std::error_code ec;
    // With the error_code overload a machine without /sys/block gives an empty loop and a count of
    // 0, not an exception.
    for (const auto& block : fs::directory_iterator("/sys/block", ec)) {
        // An empty read means there is no backing file to compare. The kernel ends the path with a
        // newline, which is cut off, and reports it with links resolved, so the image's path is
        // resolved as well.
        const auto backing = test::readAll(block.path() / "loop" / "backing_file");
        if (!backing.empty() && backing.substr(0, backing.find('\n')) == fs::weakly_canonical(image).string())
            ++count;
    }
    return count;
}

bool haveMke2fs()
{
    return utility().pathForTerminalCommand("mke2fs").has_value();
}

TEST(KRVVolumes, ReadsTheMountTable)
{
    // The mount table writes special characters as a backslash and three octal digits: \040 is a
    // space, \134 a backslash and \011 a tab. The line with too few fields is dropped, which
    // leaves three entries out of four lines.
    const auto entries = KRVMountTable::parse("/dev/sdb1 /media/u/MY\\040CARD vfat rw 0 0\n"
                                              "tmpfs /run/a\\134b\\011c tmpfs rw 0 0\n"
                                              "short line\n"
                                              "/dev/loop3 /tmp/x\\04 ext2 rw 0 0\n");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].mountPoint, "/media/u/MY CARD");
    EXPECT_EQ(entries[0].type, "vfat");
    EXPECT_TRUE(KRVMountTable::isDeviceBacked(entries[0]));
    EXPECT_EQ(entries[1].mountPoint, "/run/a\\b\tc");
    EXPECT_FALSE(KRVMountTable::isDeviceBacked(entries[1]));
    EXPECT_EQ(entries[2].mountPoint, "/tmp/x\\04"); // a cut escape stays as written

    const auto all = utility().allMountedVolumes();
    // The full list includes kernel file systems such as /proc. The local volumes and the URL list
    // checked below leave them out.
    EXPECT_TRUE(listed(all, "/"));
    EXPECT_TRUE(listed(all, "/proc"));
    // A trailing slash is ignored. /proc/self lies on a mounted volume but is not itself a mount
    // point, so it does not count.
    EXPECT_TRUE(utility().volumeMountedAtPath("/proc/"));
    EXPECT_FALSE(utility().volumeMountedAtPath("/proc/self"));
    EXPECT_FALSE(utility().volumeMountedAtPath(std::nullopt));
    const auto local = utility().localVolumes();
    EXPECT_TRUE(std::is_sorted(local.begin(), local.end()));
    EXPECT_FALSE(listed(local, "/proc"));
    EXPECT_FALSE(listed(utility().allMountedVolumeURLs(), "/proc"));
    // No block device stands behind /proc, so there are neither disk attributes nor a UUID to
    // give.
    EXPECT_FALSE(utility().diskArbitrationAttributesForURL("/proc"));
    EXPECT_FALSE(utility().uuidForDiskRepresentingURL("/proc"));
    // Zero stands for "no disk", whether the path is missing, empty or on a file system held in
    // memory.
    for (const char* nowhere : {"/Volumes/CARD", "/proc/self", "/dev/shm", ""})
        EXPECT_EQ(utility().diskNumberForPath(nowhere), 0u) << nowhere;
    EXPECT_FALSE(utility().systemOffloadRateForPathInMegaBytesPerSecond("/proc/self"));
}

TEST(KRVVolumes, DiskNumberIsTheKernelsSequenceNumberOfTheDiskHoldingThePath)
{
    TempDir dir;
    const auto entry = KRVMountTable::entryHolding(dir.path().string());
    // The entry is dereferenced from here on, so the test has to stop if there is none.
    ASSERT_TRUE(entry);
    const auto sequence = KRVMountTable::diskNumberOfDevice(entry->device);
    if (!KRVMountTable::isDeviceBacked(*entry) || !sequence)
        GTEST_SKIP() << "the temporary folder is on no disk that has a sequence number";
    // A real number has to differ from 0, the answer for paths on no disk.
    EXPECT_GT(*sequence, 0u);
    dir.write("clip/A001.MOV", "picture");
    EXPECT_EQ(utility().diskNumberForPath(dir.path().string()), *sequence);
    EXPECT_EQ(utility().diskNumberForPath((dir / "clip/A001.MOV").string()), *sequence);
    // A missing file gives 0 even though its folder lies on a known disk; the parent's number is
    // not used instead.
    EXPECT_EQ(utility().diskNumberForPath((dir / "clip/missing.MOV").string()), 0u);
}

TEST(KRVVolumes, DriveOperationsRefuseWhatIsNotARemovableDrive)
{
    TempDir dir;
    // These are the kinds of entries the clean-up is meant for. They have to survive, because the
    // folder is not a removable drive.
    dir.mkdir(".Trashes");
    dir.write(".fseventsd/x", "x");
    EXPECT_FALSE(utility().driveIsRemovable(dir.path()));
    EXPECT_FALSE(utility().removeSpotlightFilesFromDriveAtPath(dir.path()));
    EXPECT_TRUE(fs::exists(dir / ".Trashes"));
    EXPECT_TRUE(fs::exists(dir / ".fseventsd/x"));
    EXPECT_FALSE(
            utility().removableDriveHasFilesContainingSubPath(dir.path(), ".fseventsd", false, std::nullopt));
    // A new name with a colon is refused with no value. In the next call the name is acceptable
    // but the volume does not exist, and the name still comes back, so a returned name does not
    // prove that a drive was renamed.
    EXPECT_EQ(utility().renameDrive("A:B", "CARD"), std::nullopt);
    EXPECT_EQ(utility().renameDrive("NEWCARD", "pellix-no-such-volume"), "NEWCARD");
    EXPECT_FALSE(utility().ejectDrive("pellix-no-such-volume"));
    EXPECT_FALSE(utility().mountDMGLocatatedAt((dir / "missing.dmg").string(), std::nullopt));
}

TEST(KRVVolumes, MakesDiskImagesUnderTheNamesAskedFor)
{
    if (!haveMke2fs())
        GTEST_SKIP() << "no mke2fs";
    TempDir dir;
    dir.write("Card/CLIP/A001.MOV", std::string(5000, 'x'));
    const std::string card = (dir / "Card").string();
    struct Case {
        std::string name;
        std::string image;
    };
    // ".dmg" is added only where the name lacks it.
    const Case cases[] = {{"Backup.dmg", "Backup.dmg"}, {"Backup2", "Backup2.dmg"}};
    for (const auto& c : cases) {
        const auto image = utility().createDiskImageForDirectoryAtPath(card, c.name, dir.path().string());
        EXPECT_EQ(image, (dir / c.image).string());
    }
    // Without a name or destination the image is named after the folder and placed beside it.
    EXPECT_EQ(utility().createDiskImageForDirectoryAtPath(card), (dir / "Card.dmg").string());
    LogCapture log;
    EXPECT_EQ(utility().createDiskImageForDirectoryAtPath(card), std::nullopt); // never overwritten
    EXPECT_EQ(utility().createDiskImageForDirectoryAtPath((dir / "none").string()), std::nullopt);
    // Missing destination folders are made on the way. The request for 1000 ends in a file of
    // 1048576 bytes, or 1 MiB, so the size asked for is not the exact file size.
    const auto empty = utility().createDiskImageAtDirectory((dir / "new/folder").string(), "Blank", 1000);
    ASSERT_EQ(empty, (dir / "new/folder/Blank.dmg").string());
    EXPECT_EQ(fs::file_size(*empty), 1048576u);
}

TEST(KRVVolumes, DiskImageIsAttachedListedAndDetachedWhereTheMachineAllows)
{
    if (!haveMke2fs())
        GTEST_SKIP() << "no mke2fs";
    TempDir dir;
    dir.write("Card/CLIP/A001.MOV", "picture");
    // The process id keeps runs side by side from using the same label, which matters because the
    // volume is later looked up by it. The remainder limits it to five digits: 4123456 gives
    // PXC23456.
    const std::string label = fmt::format("PXC{}", getpid() % 100000);
    const auto image = utility().createDiskImageForDirectoryAtPath((dir / "Card").string(), "card",
                                                                   dir.path().string(), label);
    ASSERT_TRUE(image);
    const auto mountPoint = dir.mkdir("mounted").string();

    LogCapture log; // a machine without loop devices says why, once
    // The first round lets the utility choose the mount point, the second names one. Both use the
    // same image, so the first has to detach it completely.
    for (const auto& wanted : {std::optional<std::string>{}, std::optional<std::string>{mountPoint}}) {
        SCOPED_TRACE(wanted.value_or("a mount point of its own"));
        if (!utility().mountDMGLocatatedAt(*image, wanted)) {
            // A failed attach has to clean up after itself: no loop device may still hold the
            // image, and nothing may be mounted.
            EXPECT_EQ(loopDevicesBacking(*image), 0);
            EXPECT_FALSE(utility().volumeMountedAtPath(mountPoint));
            continue;
        }
        std::string point = wanted.value_or("");
        for (const auto& volume : utility().allMountedVolumes()) {
            // The chosen mount point is not returned, so it is recognised by its last component,
            // the volume label.
            if (!wanted && fs::path(volume).filename() == label)
                point = volume;
        }
        ASSERT_FALSE(point.empty());
        EXPECT_TRUE(utility().volumeMountedAtPath(point));
        EXPECT_EQ(test::readAll(fs::path(point) / "CLIP/A001.MOV"), "picture");
        const auto attributes = utility().diskArbitrationAttributesForURL(point);
        ASSERT_TRUE(attributes);
        EXPECT_EQ(attributes->string("DAVolumeKind"), "ext2");
        // A file on the image lives on the loop device's disk, not on the disk of the folder.
        const auto loopSequence = test::readAll(
                fs::path("/sys/class/block") / attributes->string("DAMediaBSDName").value_or("") / "diskseq");
        // Where the kernel offers no diskseq file there is nothing to compare with, and the check
        // is left out.
        if (!loopSequence.empty()) {
            // std::stoull stops at the newline that ends the sysfs value.
            EXPECT_EQ(utility().diskNumberForPath(point + "/CLIP/A001.MOV"), std::stoull(loopSequence));
            EXPECT_NE(utility().diskNumberForPath(point), utility().diskNumberForPath(dir.path().string()));
        }
        if (wanted) {
            // The device is read from the mount table first, since the entry is gone after
            // unmounting. Unmounting then has to come before the release, because a mounted file
            // system keeps the loop device busy.
            const auto mounted = KRVMountTable::entryMountedAt(point);
            ASSERT_TRUE(mounted);
            EXPECT_TRUE(KRVDeviceTools::unmount(mounted->device, point));
            EXPECT_TRUE(KRVDeviceTools::release(mounted->device));
        } else {
            // The place the utility picks has to be one that it recognises as a volume root by
            // itself.
            EXPECT_TRUE(utility().directoryIsRootOfAMountedVolume(point));
            EXPECT_FALSE(utility().ejectDrive(label)); // the outcome is not reported
        }
        // ejectDrive returns false even when it works, so success is judged by its effects:
        // nothing mounted and no loop device left on the image.
        EXPECT_FALSE(utility().volumeMountedAtPath(point));
        EXPECT_EQ(loopDevicesBacking(*image), 0);
    }
}

} // namespace
} // namespace pellix
