// The file-system utility's volume and drive operations on Linux: mounted file systems from the
// kernel's mount table, removable drives from the block-device layer, card clean-up, renaming,
// ejecting and transfer rates. What has no meaning here answers the failure result.
#pragma once

#include "base/Dictionary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellix {

class KRVFileSystemUtility;

class KRVVolumes {
public:
    KRVVolumes() = delete;

    // Mount points, sorted by bytes: of removable media; of every device-backed file system.
    static std::vector<std::string> removableDrives();
    static std::vector<std::string> localVolumes();
    static bool driveIsRemovable(const std::string& path);
    // Device-backed mount points in table order, each once, hidden ones (a component starting
    // with ".") skipped.
    static std::vector<std::string> allMountedVolumeURLs();
    // Every mount point of the mount table, in table order.
    static std::vector<std::string> allMountedVolumes();
    static bool volumeMountedAtPath(const std::optional<std::string>& path);
    // The kernel's sequence number of the disk that holds the path (its "diskseq"); 0 for a path
    // that does not exist or is on no block device.
    static uint64_t diskNumberForPath(const std::string& path);
    // The device mounted at the volume: "DAVolumePath", "DAVolumeName", "DAVolumeKind",
    // "DAMediaBSDName", "DAMediaRemovable" and, when it has one, "DAVolumeUUID".
    static std::optional<Dictionary> diskArbitrationAttributesForURL(const std::string& volume);
    static std::optional<std::string> uuidForDiskRepresentingURL(const std::string& volume);

    static bool removableDriveHasFilesContainingSubPath(const KRVFileSystemUtility& utility,
                                                        const std::string& drive, const std::string& subPath,
                                                        bool subPathIsSuffix,
                                                        const std::optional<std::string>& extension);
    // Removes the card bookkeeping folders directly under a removable drive.
    static bool removeSpotlightFilesFromDriveAtPath(const std::string& drive);

    // Unmounts the volume of that name (the last component of a volume root) and detaches its
    // loop device or powers its drive off. The outcome is not reported: always false.
    static bool ejectDrive(const std::string& volumeName);
    // Sets the file-system label of the volume named oldName (ext2/3/4 with e2label, FAT with
    // fatlabel); nullopt for a name directoryNameIsValid refuses, else the new name.
    static std::optional<std::string> renameDrive(const KRVFileSystemUtility& utility,
                                                  const std::string& newName, const std::string& oldName);
    // The mean megabytes per second read and written on the path's disk over five one-second
    // samples; nullopt below 1 or when the path is on no block device.
    static std::optional<double> systemOffloadRateForPathInMegaBytesPerSecond(const std::string& path);
};

} // namespace pellix
