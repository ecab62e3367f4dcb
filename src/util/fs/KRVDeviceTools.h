// The system's device tools, run without a shell: udisks2 through udisksctl where it is present
// (no root needed), else losetup, mount and umount (root). Attaching a disk image, mounting,
// unmounting and releasing a device.
#pragma once

#include "base/Process.h"

#include <optional>
#include <string>
#include <vector>

namespace pellix {

class KRVDeviceTools {
public:
    KRVDeviceTools() = delete;

    // Runs the named program found with whereis (so /usr/sbin counts); a result that did not
    // start, and no log line, when it is not installed.
    static ProcessResult runTool(const std::string& name, const std::vector<std::string>& arguments);

    // The loop device the image is now attached to; nullopt (one log line) when neither
    // udisksctl nor losetup can attach it.
    static std::optional<std::string> attachImage(const std::string& image);
    // Mounts the device at the mount point, or where udisks2 chooses (else under
    // /run/media/USER/ by the file-system label) when none is given. The mount point, or nullopt.
    static std::optional<std::string> mount(const std::string& device,
                                            const std::optional<std::string>& mountPoint);
    // Unmounts whatever is mounted at the mount point.
    static bool unmount(const std::string& device, const std::string& mountPoint);
    // Detaches a loop device, or powers a drive off so it can be pulled.
    static bool release(const std::string& device);
};

} // namespace pellix
