// Single-file queries and item locks of KRVFileSystemUtility.
#include "util/fs/KRVFileSystemUtility.h"

#include "base/Log.h"
#include "base/Process.h"
#include "base/RegularFile.h"
#include "util/fs/DeepListing.h"
#include "util/fs/FileDescriptor.h"
#include "util/fs/PathStatus.h"
#include "util/fs/PosixPathText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <filesystem>

namespace pellix {

namespace fs = std::filesystem;

namespace {

// Answers questions about single items with direct system calls and sets or clears the immutable
// flag on whole trees. The size and mode queries go through statOf, which follows links, logs a
// failure together with its purpose and gives nullopt; each caller turns that into 0 or false.
// Locking and unlocking share setImmutableTree, which runs setImmutable on the item and then on
// the entries of the walk, and hands an errno up to be logged. Comparing contents is left to an
// external process. The one shared state is attributeMutex_, held while an attribute is read.
std::optional<struct stat> statOf(const std::string& path, const char* purpose)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        logf("No {} for {}: {}", purpose, path, std::strerror(errno));
        return std::nullopt;
    }
    return info;
}

// A name that already carries one of the four prefixes passes unchanged, so "security.x" stays as
// it is while "note" becomes "user.note".
std::string namespacedAttribute(const std::string& attribute)
{
    static constexpr std::array<std::string_view, 4> kNamespaces{"user.", "trusted.", "security.", "system."};
    for (std::string_view prefix : kNamespaces) {
        if (PosixPathText::hasPrefix(attribute, prefix))
            return attribute;
    }
    return "user." + attribute;
}

// Sets or clears the immutable flag of one item; symbolic links are left alone. 0 or an errno.
int setImmutable(const std::string& path, bool immutable)
{
    if (fs::is_symlink(fs::symlink_status(path)))
        return 0;
    // O_NOFOLLOW makes the open fail if the path has become a link since the check above, and
    // O_NONBLOCK keeps a FIFO without a writer from blocking the call.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    int flags = 0;
    if (fd.get() < 0 || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0)
        return errno;
    const int wanted = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    // An item already in the wanted state is not written, so it does not need the privilege that
    // changing the flag takes.
    if (wanted != flags && ::ioctl(fd.get(), FS_IOC_SETFLAGS, &wanted) != 0)
        return errno;
    return 0;
}

// The item first, then everything beneath it; the first failure's errno, or 0.
int setImmutableTree(const std::string& path, bool immutable)
{
    if (!PathStatus::occupied(path))
        return ENOENT;
    if (int error = setImmutable(path, immutable))
        return error;
    if (!PathStatus::isRealDirectory(path))
        return 0;
    std::error_code ec;
    for (const std::string& relative : DeepListing::relativePaths(path, ec)) {
        // A failure here ends the walk at once; items changed before it keep their new flag.
        if (int error = setImmutable(PosixPathText::join(path, relative), immutable))
            return error;
    }
    // A listing error counts as a failure too, because entries may not have been reached.
    return ec ? ec.value() : 0;
}

} // namespace

bool KRVFileSystemUtility::filePathIsASymbolicLink(const std::string& path) const
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        logf("Cannot look at {}: {}", path, std::strerror(errno));
        return false;
    }
    return S_ISLNK(info.st_mode);
}

// Reads the target text without resolving it, so a dangling link still gets an answer: "/x/a" is
// absolute, "../a" is not.
bool KRVFileSystemUtility::isSymbolicLinkAtLocationAbsolute(const std::string& path) const
{
    if (!filePathIsASymbolicLink(path))
        return false;
    std::error_code ec;
    const fs::path target = fs::read_symlink(path, ec);
    return !ec && target.is_absolute();
}

// A result of 0 stands for an empty file as well as for one that could not be examined.
uint64_t KRVFileSystemUtility::sizeOfFileAtPath(const std::string& path) const
{
    std::optional<struct stat> info = statOf(path, "size");
    return info ? static_cast<uint64_t>(info->st_size) : 0;
}

// Works on the optionals rather than on sizeOfFileAtPath, whose 0 on failure would make two
// unreadable files look equal in size.
bool KRVFileSystemUtility::sizeOfFileAtPathEqualsSizeAtPath(const std::string& a, const std::string& b) const
{
    std::optional<struct stat> first = statOf(a, "size");
    std::optional<struct stat> second = statOf(b, "size");
    return first && second && first->st_size == second->st_size;
}

bool KRVFileSystemUtility::bytesForFileAtPath(const std::string& a, const std::string& b) const
{
    // When no path is found, the bare name is handed to runProcess instead.
    const std::string compare = pathForTerminalCommand("cmp").value_or("cmp");
    // "--": a path that starts with "-" is still a path.
    const ProcessResult result = runProcess({compare, "--", a, b});
    // cmp exits with 0 only for identical contents; a difference, an unreadable file and a program
    // that did not start all give false.
    return result.started && result.exitStatus == 0;
}

std::optional<std::string> KRVFileSystemUtility::lastBytesinFile(const std::string& path,
                                                                 uint64_t byteRun) const
{
    ErrorStatus why;
    FileDescriptor fd(RegularFile::openForReading(path, &why));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
        logf("Cannot read the last bytes of {}: {}", path,
             fd.get() < 0 ? why.details() : std::strerror(errno));
        return std::nullopt;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    // This check also keeps size - byteRun below from wrapping around. A run of 0 passes and gives
    // an empty string, not nullopt.
    if (byteRun > size || byteRun > kMaxByteRun) {
        logf("Cannot read the last {} bytes of {} ({} bytes)", byteRun, path, size);
        return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(byteRun), '\0');
    size_t filled = 0;
    // pread may deliver less than asked, so the loop continues behind what has arrived. For a
    // 100-byte file and a run of 30 it starts at offset 70; after 10 bytes it asks for 20 more at
    // offset 80. End of file before the run is full means the file was cut after fstat.
    while (filled < bytes.size()) {
        const ssize_t got = ::pread(fd.get(), bytes.data() + filled, bytes.size() - filled,
                                    static_cast<off_t>(size - byteRun + filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            logf("Cannot read {}: {}", path, got < 0 ? std::strerror(errno) : "the file shrank");
            return std::nullopt;
        }
        filled += static_cast<size_t>(got);
    }
    return bytes;
}

uint64_t KRVFileSystemUtility::freeSpaceAtPath(const std::string& path) const
{
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) {
        logf("No free space for {}: {}", path, std::strerror(errno));
        return 0;
    }
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000. The cast comes first so that the product is computed in 64 bits.
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

// Unlike freeSpaceAtPath, it accepts only folders and keeps a full volume (0) apart from a failed
// query (nullopt).
std::optional<uint64_t> KRVFileSystemUtility::spaceRemainingAtDirectory(const std::string& folder) const
{
    struct statvfs info {};
    if (!PathStatus::isDirectory(folder) || ::statvfs(folder.c_str(), &info) != 0) {
        logf("No free space for the folder {}", folder);
        return std::nullopt;
    }
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

uint32_t KRVFileSystemUtility::directoryPosixPermissionsForPath(const std::string& path) const
{
    std::optional<struct stat> info = statOf(path, "permissions");
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644.
    return info ? static_cast<uint32_t>(info->st_mode & 07777) : 0;
}

bool KRVFileSystemUtility::filePathHasWritePermissions(const std::string& path) const
{
    if (::access(path.c_str(), W_OK) == 0)
        return true;
    // Only a missing path is logged; a refusal is an ordinary answer to the question. The read
    // check below does the same.
    if (errno == ENOENT || errno == ENOTDIR)
        logf("Cannot check the write permission of {}: {}", path, std::strerror(errno));
    return false;
}

bool KRVFileSystemUtility::filePathHasReadPermissions(const std::string& path)
{
    if (::access(path.c_str(), R_OK) == 0)
        return true;
    if (errno == ENOENT || errno == ENOTDIR)
        logf("Cannot check the read permission of {}: {}", path, std::strerror(errno));
    return false;
}

std::optional<std::string> KRVFileSystemUtility::valueForExtendedAttribute(const std::string& attribute,
                                                                           const std::string& path)
{
    std::lock_guard lock(attributeMutex_);
    const std::string name = namespacedAttribute(attribute);
    const ssize_t size = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) {
        logf("No attribute {} on {}: {}", name, path, std::strerror(errno));
        return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    // An empty value skips the second call, since getxattr with size 0 reports a length instead of
    // copying data. A value that grew since the first call fails with ERANGE; one that shrank is
    // trimmed by the resize below.
    const ssize_t got = size == 0 ? 0 : ::getxattr(path.c_str(), name.c_str(), bytes.data(), bytes.size());
    if (got < 0) {
        logf("Cannot read the attribute {} of {}: {}", name, path, std::strerror(errno));
        return std::nullopt;
    }
    bytes.resize(static_cast<size_t>(got));
    return bytes;
}

// The user-immutable flag of other systems is the file system's immutable attribute here.
bool KRVFileSystemUtility::lockItemAtPath(const std::string& path) const
{
    if (int error = setImmutableTree(path, true)) {
        logf("Cannot lock {}: {}", path, std::strerror(error));
        return false;
    }
    return true;
}

// Takes folders as well as files: unlockDirectory and clearDirectoryContents rely on it to clear a
// whole tree.
bool KRVFileSystemUtility::unlockFile(const std::string& path) const
{
    if (int error = setImmutableTree(path, false)) {
        logf("Message: {}", error);
        return false;
    }
    return true;
}

bool KRVFileSystemUtility::unlockDirectory(const std::string& path) const
{
    // A locked folder refuses writing because of the lock itself (EPERM); only a lack of
    // permission (or of the folder) keeps it locked.
    if (::access(path.c_str(), W_OK) != 0 && errno != EPERM) {
        logf("Cannot unlock {}: {}", path, std::strerror(errno));
        return false;
    }
    return unlockFile(path);
}

} // namespace pellix
