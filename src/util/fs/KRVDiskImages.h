// Disk images on Linux: ext2 file-system images made with mke2fs (from a folder's contents or
// empty), attached to a loop device and mounted through KRVDeviceTools. An existing image is
// never overwritten.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pellix {

class KRVDiskImages {
public:
    KRVDiskImages() = delete;

    // False unless the image and (when given) the mount point exist; else the image is attached
    // and mounted there, or where KRVDeviceTools::mount puts it. A failed mount detaches again.
    static bool mountDMGLocatatedAt(const std::string& image, const std::optional<std::string>& mountPoint);

    // image = outputFolder/name, ".dmg" appended unless the name ends with it, holding the
    // source folder's contents in a file system labelled volumeName. nullopt unless the source
    // is a folder and the image is made.
    static std::optional<std::string> createDiskImageForDirectoryAtPath(const std::string& source,
                                                                        const std::string& name,
                                                                        const std::string& outputFolder,
                                                                        const std::string& volumeName);
    // An empty image folder/name.dmg of at least 1048576 bytes; the folder is made when missing.
    static std::optional<std::string> createDiskImageAtDirectory(const std::string& folder,
                                                                 const std::string& name, uint64_t size);
};

} // namespace pellix
