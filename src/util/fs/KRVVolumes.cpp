/*
 * Answers volume and drive questions by filtering the kernel's mount table, and acts on the
 * volumes it finds. Most queries first narrow the table to device-backed entries; the operations
 * that take a drive path then insist on a removable one, while ejecting and renaming look a volume
 * up by the last component of its mount point. Device changes are handed to KRVDeviceTools. The
 * table is read again for each query, so a result describes only the moment of the call.
 */
#include "util/fs/KRVVolumes.h"

#include "util/fs/KRVDeviceTools.h"
#include "util/fs/KRVFileSystemUtility.h"
#include "util/fs/KRVMountTable.h"
#include "util/fs/PathStatus.h"
#include "util/fs/PosixPathText.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace pellix {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> sortedUnique(std::vector<std::string> paths)
{
    // std::unique drops only neighbouring duplicates, so the sort has to come first. Duplicates
    // arise when several file systems are mounted at one point.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

bool hasHiddenComponent(const std::string& path)
{
    for (const std::string& part : PosixPathText::components(path)) {
        // The length test keeps a lone "." from counting as hidden.
        if (part.size() > 1 && part.front() == '.')
            return true;
    }
    return false;
}

// The device-backed entry whose volume root has that last component.
std::optional<KRVMountTable::Entry> volumeNamed(const std::string& name)
{
    std::optional<KRVMountTable::Entry> found;
    // The loop runs to the end, so when several volumes share the name the last one in the table
    // is taken.
    for (auto& entry : KRVMountTable::entries()) {
        if (KRVMountTable::isDeviceBacked(entry) &&
            KRVFileSystemUtility::sharedInstance().directoryIsRootOfAMountedVolume(entry.mountPoint) &&
            PosixPathText::lastPathComponent(entry.mountPoint) == name)
            found = std::move(entry);
    }
    return found;
}

// Sectors read plus written so far on the named block device (from /proc/diskstats).
std::optional<uint64_t> sectorsMoved(const std::string& deviceName)
{
    std::ifstream stats("/proc/diskstats");
    for (std::string line; std::getline(stats, line);) {
        std::istringstream fields(line);
        std::string major, minor, name;
        // Seven counters follow the name: four about reads, then writes completed, writes merged
        // and sectors written. That puts the two sector counts at indexes 2 and 6.
        std::array<uint64_t, 7> counters{};
        if (!(fields >> major >> minor >> name) || name != deviceName)
            continue;
        for (uint64_t& c : counters)
            fields >> c;
        return counters[2] + counters[6]; // sectors read, sectors written
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> KRVVolumes::removableDrives()
{
    std::vector<std::string> drives;
    for (const auto& entry : KRVMountTable::entries()) {
        if (KRVMountTable::isDeviceBacked(entry) && KRVMountTable::deviceIsRemovable(entry.device))
            drives.push_back(entry.mountPoint);
    }
    return sortedUnique(std::move(drives));
}

std::vector<std::string> KRVVolumes::localVolumes()
{
    std::vector<std::string> volumes;
    for (const auto& entry : KRVMountTable::entries()) {
        if (KRVMountTable::isDeviceBacked(entry))
            volumes.push_back(entry.mountPoint);
    }
    return sortedUnique(std::move(volumes));
}

bool KRVVolumes::driveIsRemovable(const std::string& path)
{
    const auto drives = removableDrives();
    // This is an exact text comparison, with no normalising: "/media/card/" is not found when the
    // table says "/media/card". Callers must pass the mount point as removableDrives() spells it.
    return std::find(drives.begin(), drives.end(), path) != drives.end();
}

std::vector<std::string> KRVVolumes::allMountedVolumeURLs()
{
    std::vector<std::string> volumes;
    for (const auto& entry : KRVMountTable::entries()) {
        // The linear search removes duplicates without sorting, which would lose the table order.
        if (KRVMountTable::isDeviceBacked(entry) && !hasHiddenComponent(entry.mountPoint) &&
            std::find(volumes.begin(), volumes.end(), entry.mountPoint) == volumes.end())
            volumes.push_back(entry.mountPoint);
    }
    return volumes;
}

std::vector<std::string> KRVVolumes::allMountedVolumes()
{
    std::vector<std::string> volumes;
    for (const auto& entry : KRVMountTable::entries())
        volumes.push_back(entry.mountPoint);
    return volumes;
}

bool KRVVolumes::volumeMountedAtPath(const std::optional<std::string>& path)
{
    return path && !path->empty() && KRVMountTable::entryMountedAt(*path).has_value();
}

uint64_t KRVVolumes::diskNumberForPath(const std::string& path)
{
    // This test is needed because entryHolding goes by text alone and would match a path that
    // doesn't exist to the root or another mount point.
    if (!PathStatus::occupied(path))
        return 0;
    const auto entry = KRVMountTable::entryHolding(path);
    if (!entry || !KRVMountTable::isDeviceBacked(*entry))
        return 0;
    return KRVMountTable::diskNumberOfDevice(entry->device).value_or(0);
}

std::optional<Dictionary> KRVVolumes::diskArbitrationAttributesForURL(const std::string& volume)
{
    // The volume must be a mount point itself; a folder inside the volume gives nullopt.
    const auto entry = KRVMountTable::entryMountedAt(volume);
    if (!entry || !KRVMountTable::isDeviceBacked(*entry))
        return std::nullopt;
    Dictionary attributes;
    attributes.set("DAVolumePath", Value(entry->mountPoint));
    // The name is taken from the mount point, not from the file system's label, so it agrees with
    // the name ejectDrive and renameDrive look up.
    attributes.set("DAVolumeName", Value(PosixPathText::lastPathComponent(entry->mountPoint)));
    attributes.set("DAVolumeKind", Value(entry->type));
    attributes.set("DAMediaBSDName", Value(PosixPathText::lastPathComponent(entry->device)));
    attributes.set("DAMediaRemovable", Value(KRVMountTable::deviceIsRemovable(entry->device)));
    if (const auto uuid = KRVMountTable::uuidOfDevice(entry->device))
        attributes.set("DAVolumeUUID", Value(*uuid));
    return attributes;
}

std::optional<std::string> KRVVolumes::uuidForDiskRepresentingURL(const std::string& volume)
{
    const auto attributes = diskArbitrationAttributesForURL(volume);
    return attributes ? attributes->string("DAVolumeUUID") : std::nullopt;
}

bool KRVVolumes::removableDriveHasFilesContainingSubPath(const KRVFileSystemUtility& utility,
                                                         const std::string& drive, const std::string& subPath,
                                                         bool subPathIsSuffix,
                                                         const std::optional<std::string>& extension)
{
    // Checked first, so that a path that is not a removable drive's mount point is answered
    // without a search of its files.
    if (!driveIsRemovable(drive))
        return false;
    return utility.fileSystemPathContainingSubPathSequence(subPath, extension, drive, subPathIsSuffix, true);
}

bool KRVVolumes::removeSpotlightFilesFromDriveAtPath(const std::string& drive)
{
    // This guard limits the recursive deletion below to the mount points of removable drives.
    if (!driveIsRemovable(drive))
        return false;
    bool removedAll = true;
    for (const char* name : {".Trashes", "._.Trashes", ".fseventsd", ".Spotlight-V100"}) {
        const std::string path = PosixPathText::join(drive, name);
        if (!PathStatus::occupied(path))
            continue;
        std::error_code ec;
        fs::remove_all(path, ec);
        // One failure does not stop the loop: the remaining names are still tried, and the result
        // is false. A drive with none of the four gives true.
        removedAll = removedAll && !ec;
    }
    return removedAll;
}

bool KRVVolumes::ejectDrive(const std::string& volumeName)
{
    if (const auto entry = volumeNamed(volumeName)) {
        // The device is released only once the unmount has succeeded, since a file system still in
        // use must not lose its device.
        if (KRVDeviceTools::unmount(entry->device, entry->mountPoint))
            KRVDeviceTools::release(entry->device);
    }
    return false;
}

std::optional<std::string> KRVVolumes::renameDrive(const KRVFileSystemUtility& utility,
                                                   const std::string& newName, const std::string& oldName)
{
    if (!utility.directoryNameIsValid(newName))
        return std::nullopt;
    // Only the label on the device is written; the mount point stays, so volumeNamed still finds
    // the volume under oldName. The returned name says that newName was valid, not that a label
    // was changed: an unknown volume or another file-system type returns it too.
    if (const auto entry = volumeNamed(oldName)) {
        if (entry->type.starts_with("ext"))
            KRVDeviceTools::runTool("e2label", {entry->device, newName});
        else if (entry->type == "vfat" || entry->type == "msdos")
            KRVDeviceTools::runTool("fatlabel", {entry->device, newName});
    }
    return newName;
}

std::optional<double> KRVVolumes::systemOffloadRateForPathInMegaBytesPerSecond(const std::string& path)
{
    const auto entry = KRVMountTable::entryHolding(path);
    if (!entry || !KRVMountTable::isDeviceBacked(*entry))
        return std::nullopt;
    std::error_code ec;
    // /proc/diskstats lists kernel names, so a link such as one under /dev/mapper is resolved to
    // its node first. A partition is measured by its own row, not by that of the whole disk.
    const std::string name = fs::canonical(entry->device, ec).filename().string();
    const auto start = sectorsMoved(name);
    if (ec || !start)
        return std::nullopt;
    constexpr int kSamples = 5;
    // Blocks the calling thread for the full five seconds. Transfers by other processes on the
    // device count too.
    std::this_thread::sleep_for(std::chrono::seconds(kSamples));
    const auto end = sectorsMoved(name);
    // A smaller second count would wrap round in the unsigned subtraction below and give an
    // enormous rate.
    if (!end || *end < *start)
        return std::nullopt;
    // These counters use units of 512 bytes whatever the device's own sector size. 1,000,000
    // sectors in five seconds are 512 MB, or 102.4 MB per second; fewer than 9,766 sectors fall
    // below 1 and give nullopt.
    const double megabytesPerSecond = double(*end - *start) * 512.0 / 1e6 / kSamples;
    if (megabytesPerSecond < 1.0)
        return std::nullopt;
    return megabytesPerSecond;
}

} // namespace pellix
