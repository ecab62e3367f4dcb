/*
 * Looks paths up through the error-code overloads of std::filesystem, so a failed lookup is not
 * thrown. symlink_status examines a link itself, status its target; an empty path is answered
 * false before either is called.
 */
#include "util/fs/PathStatus.h"

#include <filesystem>

namespace pellix {

namespace fs = std::filesystem;

bool PathStatus::occupied(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::exists(fs::symlink_status(path, ec));
}

bool PathStatus::exists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::exists(fs::status(path, ec));
}

bool PathStatus::isDirectory(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(fs::status(path, ec));
}

bool PathStatus::isRealDirectory(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(fs::symlink_status(path, ec));
}

} // namespace pellix
