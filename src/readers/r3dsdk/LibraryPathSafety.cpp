/*
 * Resolves a library path to its real location, then examines the file and each folder above it up
 * to the root. The first reason found ends the walk and becomes the answer in *why.
 */
#include "readers/r3dsdk/LibraryPathSafety.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pellix::R3DSDK {

namespace {

namespace fs = std::filesystem;

// Why the item may be changed by someone other than this user and root; empty when it may not.
std::string whyChangeable(const fs::path& item)
{
    struct stat info {};
    if (::lstat(item.c_str(), &info) != 0)
        return fmt::format("{} cannot be examined: {}", item.string(), std::strerror(errno));
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return fmt::format("{} belongs to user {}, neither this user nor root", item.string(), info.st_uid);
    // This exception lifts both write tests below: a root-owned folder of mode 1777 passes, one of
    // mode 0777 does not.
    const bool rootStickyFolder = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) && info.st_uid == 0;
    if ((info.st_mode & S_IWOTH) && !rootStickyFolder)
        return fmt::format("{} is writable by anyone", item.string());
    // Group write access is accepted for group 0 alone.
    if ((info.st_mode & S_IWGRP) && info.st_gid != 0 && !rootStickyFolder)
        return fmt::format("{} is writable by its group", item.string());
    return {};
}

} // namespace

std::optional<fs::path> LibraryPathSafety::safeRealPath(const fs::path& library, std::string* why)
{
    std::error_code ec;
    const fs::path real = fs::canonical(library, ec);
    std::string reason;
    if (ec)
        reason = fmt::format("{} cannot be resolved: {}", library.string(), ec.message());
    // A failed resolution has already set the reason, so the loop is skipped. The root is examined
    // before the break, which is needed because the root's parent is the root itself.
    for (fs::path item = real; reason.empty(); item = item.parent_path()) {
        reason = whyChangeable(item);
        if (item == item.root_path())
            break;
    }
    if (reason.empty())
        return real;
    if (why)
        *why = std::move(reason);
    return std::nullopt;
}

} // namespace pellix::R3DSDK
