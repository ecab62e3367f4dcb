/*
 * Creates ext2 images with mke2fs and mounts existing images through KRVDeviceTools. Both creators
 * settle a path and a size and leave the rest to makeImage, which refuses an occupied path and
 * clears away a failed attempt. Mounting takes two steps, attach and mount, and the first is
 * undone when the second fails.
 */
#include "util/fs/KRVDiskImages.h"

#include "base/Log.h"
#include "util/fs/KRVDeviceTools.h"
#include "util/fs/KRVFileSystemUtility.h"
#include "util/fs/PathStatus.h"
#include "util/fs/PosixPathText.h"

#include <fmt/format.h>

#include <filesystem>

namespace pellix {

namespace {

// Floor for an empty image and also a fixed reserve added to the size of a filled one.
constexpr uint64_t kMinimumImageBytes = 1048576;

// mke2fs's size argument: whole KiB, rounded up.
std::string kibibytes(uint64_t bytes)
{
    // 6261568 bytes is 6114.8 KiB, so adding 1023 before the division gives "6115k"; plain
    // division would cut off the last part.
    return fmt::format("{}k", (bytes + 1023) / 1024);
}

// Room for the folder's files with their blocks, inodes and the file system's own bookkeeping.
uint64_t imageBytesFor(const std::string& folder)
{
    uint64_t files = 0, bytes = 0;
    KRVFileSystemUtility::sharedInstance().sourceFilesAtDirectory(folder, files, bytes);
    // A quarter is added to the data, then 8192 bytes for each file and for 16 more, then the
    // reserve. Ten files of 4000000 bytes in total need 4000000 + 1000000 + 212992 + 1048576 =
    // 6261568.
    return std::max(kMinimumImageBytes, bytes + bytes / 4 + (files + 16) * 8192 + kMinimumImageBytes);
}

// Makes an ext2 file system in a new image file; arguments go before the image and its size.
std::optional<std::string> makeImage(const std::string& image, std::vector<std::string> arguments,
                                     uint64_t bytes)
{
    // This has to precede mke2fs: the cleanup after a failure deletes whatever is at the path,
    // which must not be an earlier image.
    if (PathStatus::occupied(image)) {
        logf("Disk image {} already exists", image);
        return std::nullopt;
    }
    arguments.insert(arguments.begin(), {"-q", "-t", "ext2"});
    // mke2fs takes its options first, then the image, then the size, so callers pass only extra
    // options.
    arguments.insert(arguments.end(), {image, kibibytes(bytes)});
    const ProcessResult made = KRVDeviceTools::runTool("mke2fs", arguments);
    if (made.started && made.exitStatus == 0)
        return image;
    logf("Cannot make the disk image {}{}", image, made.started ? ": " + made.standardError : ": no mke2fs");
    std::error_code ec;
    std::filesystem::remove(image, ec);
    return std::nullopt;
}

} // namespace

bool KRVDiskImages::mountDMGLocatatedAt(const std::string& image,
                                        const std::optional<std::string>& mountPoint)
{
    // Both paths are checked before anything is attached, so a refusal here leaves nothing to
    // undo.
    if (!PathStatus::exists(image) || (mountPoint && !PathStatus::exists(*mountPoint)))
        return false;
    const std::optional<std::string> device = KRVDeviceTools::attachImage(image);
    if (!device)
        return false;
    if (KRVDeviceTools::mount(*device, mountPoint))
        return true;
    // Without this the loop device would stay bound to the image, and the caller, who gets only
    // false, could not name it.
    KRVDeviceTools::release(*device);
    return false;
}

std::optional<std::string> KRVDiskImages::createDiskImageForDirectoryAtPath(const std::string& source,
                                                                            const std::string& name,
                                                                            const std::string& outputFolder,
                                                                            const std::string& volumeName)
{
    if (!PathStatus::isDirectory(source))
        return std::nullopt;
    std::string image = PosixPathText::join(outputFolder, name);
    // "card" and "card.dmg" both give card.dmg.
    if (!PosixPathText::hasSuffix(image, ".dmg"))
        image += ".dmg";
    // The -d option has mke2fs copy the source folder in while it builds the file system, so no
    // mount or root rights are needed.
    return makeImage(image, {"-L", volumeName, "-d", source}, imageBytesFor(source));
}

std::optional<std::string> KRVDiskImages::createDiskImageAtDirectory(const std::string& folder,
                                                                     const std::string& name, uint64_t size)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        logf("Cannot make the folder {}: {}", folder, ec.message());
        return std::nullopt;
    }
    // The suffix is added whatever the name is, and a size of 0 still gives a 1024k image.
    return makeImage(PosixPathText::join(folder, name) + ".dmg", {}, std::max(size, kMinimumImageBytes));
}

} // namespace pellix
