/*
 * Reads a whole regular file into memory within a size limit, and replaces a file through a
 * temporary one that is renamed over it. Both directions work on a FileDescriptor, retry
 * interrupted calls and carry on after partial transfers. A write reaches the target path only
 * after the data, permissions and flush have all succeeded.
 */
#include "util/fs/FileContents.h"

#include "base/Log.h"
#include "base/RegularFile.h"
#include "util/fs/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pellix {

namespace {

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, since repeating it might never end.
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

} // namespace

std::optional<std::string> FileContents::read(const std::filesystem::path& path, size_t maxBytes)
{
    ErrorStatus why;
    FileDescriptor fd(RegularFile::openForReading(path, &why));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
        logf("Cannot read {}: {}", path.string(), fd.get() < 0 ? why.details() : std::strerror(errno));
        return std::nullopt;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory; a size equal
    // to maxBytes is accepted.
    if (static_cast<uint64_t>(info.st_size) > maxBytes) {
        logf("Cannot read {}: larger than {} bytes", path.string(), maxBytes);
        return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t filled = 0;
    // The size taken from fstat bounds the loop: bytes appended to the file later are not read.
    while (filled < bytes.size()) {
        // pread: the descriptor may be a copy of a held file's, whose position others move.
        ssize_t got = ::pread(fd.get(), bytes.data() + filled, bytes.size() - filled, off_t(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            logf("Cannot read {}: {}", path.string(), std::strerror(errno));
            return std::nullopt;
        }
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled); // a file that shrank while being read
    return bytes;
}

bool FileContents::writeAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    std::string temporary = path.string() + ".XXXXXX";
    FileDescriptor fd(::mkstemp(temporary.data()));
    if (fd.get() < 0) {
        logf("Cannot write {}: {}", path.string(), std::strerror(errno));
        return false;
    }
    struct stat existing {};
    // The mode has to be set explicitly because mkstemp gives the owner alone access; a new file
    // gets 0644.
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    const bool written = writeAll(fd.get(), bytes) && ::fchmod(fd.get(), mode) == 0 && ::fsync(fd.get()) == 0;
    // Kept now because the close below can overwrite errno.
    const int error = errno;
    // release() takes the descriptor away from its owner, so the destructor does not close it a
    // second time.
    const bool closed = ::close(fd.release()) == 0;
    // The short circuit keeps the rename from running after a failed write or close, which leaves
    // the old file untouched.
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        logf("Cannot write {}: {}", path.string(), std::strerror(written && closed ? errno : error));
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace pellix
