/*
 * Reads the kernel's mount table into entries and answers questions about them and about the
 * devices they name. Path lookups compare normalised text against each mount point, and of several
 * entries for the same point the later one wins, because a later mount covers an earlier one.
 * Device lookups go from the device node to its disk's folder in sysfs and read small attribute
 * files there, while the UUID comes from the /dev/disk links or the blkid tool. Nothing is kept
 * between calls, so two calls can see different tables.
 */
#include "util/fs/KRVMountTable.h"

#include "base/Process.h"
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pellix {

namespace fs = std::filesystem;

namespace {

// The table escapes blank, tab, newline and backslash as three octal digits.
std::string decodeOctalEscapes(std::string_view field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        const auto digit = [&](size_t k, char top) { return field[k] >= '0' && field[k] <= top; };
        // The length test must come first, as digit() indexes up to i + 3. The first digit stops
        // at 3 so that the value fits a byte: "\040" is 0 * 64 + 4 * 8 + 0 = 32, a blank, and
        // "\377" is 255. Anything else is copied unchanged.
        const bool octal = field[i] == '\\' && field.size() - i >= 4 && digit(i + 1, '3') &&
                           digit(i + 2, '7') && digit(i + 3, '7');
        if (!octal) {
            out += field[i];
            continue;
        }
        out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
        i += 3;
    }
    return out;
}

// A kernel-made text (procfs, sysfs): reported size 0, read to the end; bounded all the same.
std::optional<std::string> kernelText(const fs::path& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::string text;
    char piece[4096];
    // The last read is usually short and sets the stream's fail state, so the loop goes by
    // gcount() to keep that final piece.
    while (text.size() < (16u << 20) && in.read(piece, sizeof piece).gcount() > 0)
        text.append(piece, size_t(in.gcount()));
    return text;
}

// Works on the text alone: "/media/./card/" becomes "/media/card", but symbolic links are not
// resolved and a relative path stays relative. The root keeps its slash.
std::string normalised(std::string_view path)
{
    std::string text = fs::path(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// The sysfs folder of the whole disk a device node belongs to (a partition's parent).
std::optional<fs::path> diskFolderOf(const std::string& device)
{
    std::error_code ec;
    const fs::path node = fs::canonical(device, ec);
    if (ec)
        return std::nullopt;
    // The sysfs entry is a link; once resolved, a partition such as sdb1 lies inside its disk's
    // folder sdb, which is why the parent is the disk.
    fs::path folder = fs::canonical(fs::path("/sys/class/block") / node.filename(), ec);
    if (ec)
        return std::nullopt;
    if (fs::exists(folder / "partition", ec))
        folder = folder.parent_path();
    return folder;
}

} // namespace

std::vector<KRVMountTable::Entry> KRVMountTable::entries()
{
    const std::optional<std::string> text = kernelText("/proc/self/mounts");
    return text ? parse(*text) : std::vector<Entry>{};
}

std::vector<KRVMountTable::Entry> KRVMountTable::parse(std::string_view text)
{
    std::vector<Entry> result;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        // Fields are split before they are decoded; the other way round, a mount point with a
        // blank in its name would fall apart into two fields.
        if (fields >> device >> mountPoint >> type)
            result.push_back({decodeOctalEscapes(device), decodeOctalEscapes(mountPoint), type});
    }
    return result;
}

bool KRVMountTable::isDeviceBacked(const Entry& entry)
{
    return entry.device.starts_with("/dev/");
}

std::optional<KRVMountTable::Entry> KRVMountTable::entryMountedAt(std::string_view path)
{
    const std::string wanted = normalised(path);
    std::optional<Entry> found;
    for (Entry& entry : entries()) {
        if (normalised(entry.mountPoint) == wanted)
            found = std::move(entry);
    }
    return found;
}

std::optional<KRVMountTable::Entry> KRVMountTable::entryHolding(std::string_view path)
{
    const std::string wanted = normalised(path);
    std::optional<Entry> found;
    size_t longest = 0;
    for (Entry& entry : entries()) {
        const std::string point = normalised(entry.mountPoint);
        // The character after the prefix must be a slash, so "/media/card" does not hold
        // "/media/card2". The root needs its own case because its slash is already part of the
        // prefix.
        const bool holds =
                wanted == point || point == "/" ||
                (wanted.starts_with(point) && wanted.size() > point.size() && wanted[point.size()] == '/');
        // With ">=" a later entry of equal length replaces the earlier one.
        if (holds && point.size() >= longest) {
            longest = point.size();
            found = std::move(entry);
        }
    }
    return found;
}

bool KRVMountTable::deviceIsRemovable(const std::string& device)
{
    const auto folder = diskFolderOf(device);
    if (!folder)
        return false;
    const auto removable = kernelText(*folder / "removable");
    // USB hard disks commonly report 0 in "removable", so a USB bus in the resolved sysfs path
    // counts as well.
    return (removable && removable->starts_with("1")) || folder->string().find("/usb") != std::string::npos;
}

std::optional<uint64_t> KRVMountTable::diskNumberOfDevice(const std::string& device)
{
    const auto folder = diskFolderOf(device);
    const auto text = folder ? kernelText(*folder / "diskseq") : std::nullopt;
    // strtoull would turn text without a number into 0, so a leading digit is required first.
    if (!text || text->empty() || !std::isdigit(static_cast<unsigned char>(text->front())))
        return std::nullopt;
    return std::strtoull(text->c_str(), nullptr, 10);
}

std::optional<std::string> KRVMountTable::uuidOfDevice(const std::string& device)
{
    std::error_code ec;
    const fs::path node = fs::canonical(device, ec);
    if (ec)
        return std::nullopt;
    // Both sides are resolved to the real node before comparing; the link's own name is the UUID.
    // If the folder can't be opened, the loop is empty and blkid is asked.
    for (const auto& link : fs::directory_iterator("/dev/disk/by-uuid", ec)) {
        std::error_code linkError;
        if (fs::canonical(link.path(), linkError) == node && !linkError)
            return link.path().filename().string();
    }
    const ProcessResult blkid = runProcess({"blkid", "-s", "UUID", "-o", "value", node.string()});
    std::string uuid = blkid.exitStatus == 0 ? blkid.standardOutput : "";
    while (!uuid.empty() && (uuid.back() == '\n' || uuid.back() == ' '))
        uuid.pop_back();
    if (uuid.empty())
        return std::nullopt;
    return uuid;
}

} // namespace pellix
