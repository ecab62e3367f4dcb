/*
 * Decides whether a path is a regular file and opens it for reading without waiting on a FIFO. The
 * path is checked first, opened without blocking, and checked again on the descriptor, since the
 * file behind the name may change in between. For a path that HeldFiles reports as held, one
 * descriptor is left there and callers get duplicates of it. A counter under its own mutex tracks
 * opens of one chosen path.
 */
#include "base/RegularFile.h"

#include "base/HeldFiles.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellix {

namespace {

const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

ErrorStatus refusal(const std::filesystem::path& path, mode_t mode)
{
    return {ErrorStatus::Outcome::cannotOpen,
            fmt::format("{} is {}, not a regular file", path.string(), kindOf(mode))};
}

ErrorStatus failure(const std::filesystem::path& path, int error)
{
    if (error == ENOENT)
        return {ErrorStatus::Outcome::cannotOpen, fmt::format("{} does not exist", path.string())};
    return {ErrorStatus::Outcome::cannotOpen,
            fmt::format("{} cannot be opened: {}", path.string(), std::strerror(error))};
}

void tell(ErrorStatus* why, ErrorStatus status)
{
    if (why)
        *why = std::move(status);
}

constexpr std::string_view kHeldDescriptor = "descriptor";

// Shared through HeldFiles: the descriptor closes when the last shared_ptr to it goes. Copies
// handed to callers are separate descriptors and stay open.
struct OwnedDescriptor {
    explicit OwnedDescriptor(int descriptor) : fd(descriptor) {}
    ~OwnedDescriptor() { ::close(fd); }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

    const int fd;
};

struct OpenCount {
    std::mutex mutex;
    std::filesystem::path path;
    uint64_t opens = 0;
};

OpenCount& openCount()
{
    // Never destroyed: readers may still open files while the process exits.
    static OpenCount& count = *new OpenCount;
    return count;
}

// The opened descriptor, positioned at the start and without O_NONBLOCK; -1 with the reason.
int openChecked(const std::filesystem::path& path, ErrorStatus* why)
{
    if (ErrorStatus status = RegularFile::check(path); !status) {
        tell(why, std::move(status));
        return -1;
    }
    // O_NONBLOCK: a FIFO put here since the check opens at once instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        tell(why, failure(path, errno));
        return -1;
    }
    // Counted as soon as open() succeeds, even if the file is refused below.
    RegularFile::noteOpened(path);
    struct stat info {};
    const bool stated = ::fstat(fd, &info) == 0;
    // Saved before close(), which may overwrite errno.
    const int error = errno;
    if (!stated || !S_ISREG(info.st_mode)) {
        ::close(fd);
        tell(why, stated ? refusal(path, info.st_mode) : failure(path, error));
        return -1;
    }
    // The flag was needed for the open alone. It belongs to the open file description, so
    // duplicates made later share the cleared state.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace

ErrorStatus RegularFile::check(const std::filesystem::path& path, bool folderAllowed)
{
    // stat() follows links and never opens the file, so it cannot wait on a FIFO.
    struct stat info {};
    // An empty path is reported as not existing, without a stat() call.
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return failure(path, path.empty() ? ENOENT : errno);
    if (S_ISREG(info.st_mode) || (folderAllowed && S_ISDIR(info.st_mode)))
        return {};
    return refusal(path, info.st_mode);
}

int RegularFile::openForReading(const std::filesystem::path& path, ErrorStatus* why)
{
    if (!HeldFiles::isHeld(path))
        return openChecked(path, why);
    auto held = std::static_pointer_cast<OwnedDescriptor>(HeldFiles::take(path, kHeldDescriptor));
    // With nothing to take, the file is opened once here; a failure returns before anything is
    // left for the path.
    if (!held) {
        const int fd = openChecked(path, why);
        if (fd < 0)
            return -1;
        held = std::make_shared<OwnedDescriptor>(fd);
    }
    const int copy = ::fcntl(held->fd, F_DUPFD_CLOEXEC, 0);
    // A failed duplication returns -1, but the held descriptor is still left for the next caller.
    // The reason is made first, while errno still belongs to fcntl().
    if (copy < 0)
        tell(why, failure(path, errno));
    HeldFiles::leave(path, kHeldDescriptor, std::move(held));
    return copy;
}

void RegularFile::countOpensOf(const std::filesystem::path& path)
{
    OpenCount& count = openCount();
    std::lock_guard lock(count.mutex);
    // Paths are compared in normal form, so /a/./b matches /a/b; links are not resolved. An empty
    // path turns the counting off.
    count.path = path.lexically_normal();
    count.opens = 0;
}

uint64_t RegularFile::countedOpens()
{
    OpenCount& count = openCount();
    std::lock_guard lock(count.mutex);
    return count.opens;
}

void RegularFile::noteOpened(const std::filesystem::path& path)
{
    OpenCount& count = openCount();
    std::lock_guard lock(count.mutex);
    if (!count.path.empty() && path.lexically_normal() == count.path)
        ++count.opens;
}

} // namespace pellix
