/*
 * Drives the command-line device tools and reads device names and mount points out of their
 * printed text. The operations try udisksctl first and turn to the classic tool when that fails,
 * except that a mount at a given folder goes straight to mount. Every call passes through runTool,
 * which looks the program up anew and runs it with a time limit. The usual order is attachImage,
 * mount with the device it returned, unmount, then release.
 */
#include "util/fs/KRVDeviceTools.h"

#include "base/Log.h"
#include "util/fs/KRVFileSystemUtility.h"
#include "util/fs/PosixPathText.h"

#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace pellix {

namespace {

// Limits one run of a tool; the lookup before it is not covered.
constexpr std::chrono::seconds kToolTimeout{60};

std::string trimmed(std::string text)
{
    // Some tools end their message with a full stop, which would otherwise become part of a path.
    // A label loses its trailing dots here too.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

bool succeeded(const ProcessResult& result)
{
    // A program that never started has no meaningful exit status, so started is tested first.
    return result.started && result.exitStatus == 0;
}

// "Mapped file /x/a.dmg as /dev/loop3." -> "/dev/loop3".
std::optional<std::string> loopDeviceIn(const std::string& output)
{
    // Searching from the end skips a "/dev/" inside the image's own path. With no space or newline
    // after the device, the length runs past the end and substr takes the rest.
    const size_t at = output.rfind("/dev/");
    if (at == std::string::npos)
        return std::nullopt;
    return trimmed(output.substr(at, output.find_first_of(" \n", at) - at));
}

std::string userName()
{
    const passwd* entry = ::getpwuid(::geteuid());
    // The number stands in for a user without a name entry, so the folder under /run/media still
    // has an owner part.
    return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : std::to_string(::geteuid());
}

// Where a device without a given mount point goes: /run/media/USER/LABEL, a fresh folder.
std::optional<std::string> freshMountPointFor(const std::string& device)
{
    const ProcessResult label = KRVDeviceTools::runTool("blkid", {"-s", "LABEL", "-o", "value", device});
    std::string name = succeeded(label) ? trimmed(label.standardOutput) : "";
    // The label comes from the medium and becomes one folder name, so a slash or a dot name must
    // not lead elsewhere. The device's own name replaces it: "/dev/loop3" gives "loop3".
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        name = PosixPathText::lastPathComponent(device);
    const std::string folder = PosixPathText::join("/run/media", userName());
    // With CARD already present this yields CARD-2, so a mount does not cover an existing folder.
    const std::string point = KRVFileSystemUtility::sharedInstance().directoryPathThatDoesNotYetExistsForPath(
            PosixPathText::join(folder, name));
    std::error_code ec;
    std::filesystem::create_directories(point, ec);
    if (ec)
        return std::nullopt;
    return point;
}

} // namespace

ProcessResult KRVDeviceTools::runTool(const std::string& name, const std::vector<std::string>& arguments)
{
    const std::optional<std::string> path =
            KRVFileSystemUtility::sharedInstance().pathForTerminalCommand(name);
    if (!path)
        return {}; // not installed: nothing to run
    // Arguments stay separate strings, so spaces or quotes in a path need no escaping.
    std::vector<std::string> argv{*path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessOptions options;
    options.timeout = kToolTimeout;
    return runProcess(argv, options);
}

std::optional<std::string> KRVDeviceTools::attachImage(const std::string& image)
{
    const ProcessResult udisks = runTool("udisksctl", {"loop-setup", "--no-user-interaction", "-f", image});
    if (succeeded(udisks))
        return loopDeviceIn(udisks.standardOutput);
    // Reached only when udisksctl is absent or fails. With --show, losetup prints the bare device
    // path, which loopDeviceIn reads as well.
    const ProcessResult losetup = runTool("losetup", {"--find", "--show", image});
    if (succeeded(losetup))
        return loopDeviceIn(losetup.standardOutput);
    logf("Cannot attach the disk image {}: {}", image, trimmed(losetup.standardError));
    return std::nullopt;
}

std::optional<std::string> KRVDeviceTools::mount(const std::string& device,
                                                 const std::optional<std::string>& mountPoint)
{
    // udisksctl picks the mount point itself, so it is tried only when the caller has not named
    // one.
    if (!mountPoint) {
        const ProcessResult udisks = runTool("udisksctl", {"mount", "--no-user-interaction", "-b", device});
        // "Mounted /dev/loop3 at /media/user/CARD"
        const size_t at = udisks.standardOutput.find(" at ");
        // The four skipped characters are " at ", which leaves "/media/user/CARD" in the example.
        if (succeeded(udisks) && at != std::string::npos)
            return trimmed(udisks.standardOutput.substr(at + 4));
    }
    const std::optional<std::string> point = mountPoint ? mountPoint : freshMountPointFor(device);
    if (!point)
        return std::nullopt;
    const ProcessResult mounted = runTool("mount", {device, *point});
    if (succeeded(mounted))
        return point;
    logf("Cannot mount {} at {}: {}", device, *point, trimmed(mounted.standardError));
    // Only a folder made here is removed; one named by the caller stays.
    if (!mountPoint) {
        std::error_code ec;
        std::filesystem::remove(*point, ec); // the empty folder made for it
    }
    return std::nullopt;
}

bool KRVDeviceTools::unmount(const std::string& device, const std::string& mountPoint)
{
    // udisksctl is told the device while umount is told the folder, which is why both are
    // parameters.
    if (succeeded(runTool("udisksctl", {"unmount", "--no-user-interaction", "-b", device})))
        return true;
    const ProcessResult umount = runTool("umount", {mountPoint});
    if (!succeeded(umount)) {
        logf("Cannot unmount {}: {}", mountPoint, trimmed(umount.standardError));
        return false;
    }
    // A folder made for the mount under /run/media goes with it.
    if (mountPoint.starts_with("/run/media/")) {
        std::error_code ec;
        // remove deletes a folder only when it is empty, so files found there survive, and the
        // unmount still counts as done.
        std::filesystem::remove(mountPoint, ec);
    }
    return true;
}

bool KRVDeviceTools::release(const std::string& device)
{
    // The name decides the action: "loop3" is detached, while a name such as "sdb" is powered off.
    // losetup can stand in for the first only, so a failed power-off is final.
    const bool loop = PosixPathText::lastPathComponent(device).starts_with("loop");
    if (succeeded(runTool("udisksctl",
                          {loop ? "loop-delete" : "power-off", "--no-user-interaction", "-b", device})))
        return true;
    return loop && succeeded(runTool("losetup", {"-d", device}));
}

} // namespace pellix
