// Listings of a folder in natural name order: one level (names), or the whole tree (relative
// paths such as A/B/c.mov, a folder before its contents, symbolic links not followed).
#pragma once

#include <string>
#include <system_error>
#include <vector>

namespace pellix {

class DeepListing {
public:
    // Most entries a deep listing collects; the rest is left out with a log line.
    static constexpr size_t kMaxEntries = 1'000'000;

    // Names of the folder's entries. Empty, with ec set and one log line, when it cannot be listed.
    static std::vector<std::string> names(const std::string& folder, std::error_code& ec);
    // Relative paths of everything beneath the folder. ec and a log line only when the folder
    // itself cannot be listed; unreadable subfolders are logged and skipped.
    static std::vector<std::string> relativePaths(const std::string& folder, std::error_code& ec);
};

} // namespace pellix
