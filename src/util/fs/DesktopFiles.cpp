/*
 * Locates the Desktop folder from the environment and the user-dirs.dirs text, and saves bytes as
 * a new file in a given folder. Saving first completes a hidden temporary file in that folder,
 * then tries to give it the wanted name, then numbered ones, through an operation that fails when
 * the name is taken. The file system thus decides whether a name is free, with no gap between a
 * check and the move.
 */
#include "util/fs/DesktopFiles.h"

#include "base/Log.h"
#include "util/fs/FileContents.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace pellix {

namespace {

// Highest number tried: for "shot.png" the last candidate is "shot 1000.png".
constexpr int kMaxVariants = 1000;

std::filesystem::path homeFolder()
{
    // An empty HOME counts as unset; the user database is asked next, then the root folder stands
    // in.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        return user->pw_dir;
    return "/";
}

// The value of XDG_DESKTOP_DIR="..." in a user-dirs.dirs text: "$HOME/..." or an absolute path.
std::optional<std::filesystem::path> configuredDesktop(const std::string& text,
                                                       const std::filesystem::path& home)
{
    static const std::string key = "XDG_DESKTOP_DIR=\"";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // The key must open the line, so indented or commented-out entries are passed over.
        if (line.rfind(key, 0) != 0)
            continue;
        const size_t close = line.find('"', key.size());
        // The first line with the key decides. A missing closing quote or a relative value ends
        // the search with nullopt, and desktopFolder then uses its default.
        if (close == std::string::npos)
            return std::nullopt;
        const std::string value = line.substr(key.size(), close - key.size());
        if (value == "$HOME")
            return home;
        // "$HOME/" is six characters, so "$HOME/Bureau" with home /home/u becomes /home/u/Bureau.
        if (value.rfind("$HOME/", 0) == 0)
            return home / value.substr(6);
        if (!value.empty() && value.front() == '/')
            return std::filesystem::path(value);
        return std::nullopt;
    }
    return std::nullopt;
}

std::string variantName(const std::string& name, int variant)
{
    // Variant 1 is the plain name; variant 2 of "shot.png" is "shot 2.png".
    if (variant == 1)
        return name;
    const std::filesystem::path path(name);
    return path.stem().string() + " " + std::to_string(variant) + path.extension().string();
}

// Moves the temporary file to the target unless the target exists: an atomic rename that
// refuses to replace, or where the file system has none, a hard link.
bool placeWithoutReplacing(const std::filesystem::path& temporary, const std::filesystem::path& target,
                           int& error)
{
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    error = errno;
    // These codes say that the kernel or file system lacks the no-replace rename. Other codes,
    // EEXIST among them, are real answers and go back to the caller.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return false;
    // link also fails with EEXIST on a taken name, so the caller's loop works the same with either
    // method. On success both names refer to one file until the temporary one is unlinked.
    if (::link(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        return false;
    }
    ::unlink(temporary.c_str());
    return true;
}

} // namespace

std::filesystem::path DesktopFiles::desktopFolder()
{
    const std::filesystem::path home = homeFolder();
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as an unset one is.
    const std::filesystem::path config =
            configHome && *configHome == '/' ? std::filesystem::path(configHome) : home / ".config";
    std::error_code error;
    if (std::filesystem::is_regular_file(config / "user-dirs.dirs", error))
        if (auto text = FileContents::read(config / "user-dirs.dirs", 1 << 16))
            if (auto desktop = configuredDesktop(*text, home))
                return *desktop;
    return home / "Desktop";
}

std::optional<std::filesystem::path> DesktopFiles::writeNewFile(const std::filesystem::path& folder,
                                                                const std::string& name,
                                                                const std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The temporary file sits beside the target because neither a rename nor a hard link can cross
    // file systems.
    std::string pattern = (folder / ".snapshot-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        logf("desktop files: cannot write in {}: {}", folder.string(),
             std::generic_category().message(errno));
        return std::nullopt;
    }
    const std::filesystem::path temporary = pattern;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes written also ends the loop, which would otherwise spin; the count then shows
        // the file as incomplete.
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // mkstemp creates the file readable by its owner only, hence the fchmod. The fsync comes
    // before the file gets its final name, so that name does not appear over unflushed data.
    const bool complete = done == bytes.size() && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!complete) {
        logf("desktop files: writing {} failed", temporary.string());
        ::unlink(temporary.c_str());
        return std::nullopt;
    }
    for (int variant = 1; variant <= kMaxVariants; ++variant) {
        const std::filesystem::path target = folder / variantName(name, variant);
        int error = 0;
        if (placeWithoutReplacing(temporary, target, error))
            return target;
        // Only a taken name is worth another number; a full disk or a missing permission would
        // fail for each variant.
        if (error != EEXIST) {
            logf("desktop files: cannot save {}: {}", target.string(),
                 std::generic_category().message(error));
            break;
        }
    }
    ::unlink(temporary.c_str());
    return std::nullopt;
}

} // namespace pellix
