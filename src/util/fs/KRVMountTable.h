// The kernel's mount table and what the block-device layer says about a mounted device: the
// entries in table order, whether a device's disk is removable, its file-system UUID.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix {

class KRVMountTable {
public:
    struct Entry {
        std::string device;     // "/dev/sdb1", or a name such as "tmpfs" for virtual file systems
        std::string mountPoint; // octal escapes of the table decoded
        std::string type;       // "ext4", "vfat", ...
    };

    KRVMountTable() = delete;

    // The entries of the current process's mount table, in table order; empty when unreadable.
    static std::vector<Entry> entries();
    // The entries of a table's text ("device mount-point type options dump pass" lines).
    static std::vector<Entry> parse(std::string_view text);

    // Backed by a block device (a /dev/ node), not a virtual or network file system.
    static bool isDeviceBacked(const Entry& entry);
    // The entry mounted exactly at the path (compared lexically normalised); the last one wins.
    static std::optional<Entry> entryMountedAt(std::string_view path);
    // The entry whose mount point holds the path (the longest matching mount point).
    static std::optional<Entry> entryHolding(std::string_view path);

    // The disk under a device node reports removable media or hangs off a USB bus.
    static bool deviceIsRemovable(const std::string& device);
    // The kernel's sequence number of the disk under a device node ("diskseq" in sysfs).
    static std::optional<uint64_t> diskNumberOfDevice(const std::string& device);
    // The file-system UUID of a device node, from the /dev/disk/by-uuid links or blkid.
    static std::optional<std::string> uuidOfDevice(const std::string& device);
};

} // namespace pellix
