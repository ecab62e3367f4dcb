/*
 * Turns a path whose letter case may differ from the names on disk into one that exists. The path
 * is first tried as given; failing that, the components below the root are walked depth first,
 * each directory supplying its candidate names and a dead end falling back to the next candidate.
 * Nothing is cached, so a call sees the disk as it is at that moment.
 */
#include "base/PathResolver.h"

#include <algorithm>
#include <string>
#include <vector>
#include <system_error>

namespace pellix {

namespace fs = std::filesystem;

namespace {

// Folds only A to Z, so the bytes of a non-ASCII character must match exactly.
bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool pathExists(const fs::path& p)
{
    // symlink_status does not follow links, so a dangling symbolic link counts as existing. With
    // the error code nothing is thrown, and a failed query answers false.
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// The entries of dir named like name: the exact name first, then the case-insensitive
// matches in byte order.
std::vector<std::string> matchesInDirectory(const fs::path& dir, const std::string& name)
{
    std::vector<std::string> others;
    std::error_code ec;
    // A directory that cannot be opened, or is a file, sets ec and skips the loop, leaving only
    // the exact-name test below.
    fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string candidate = it->path().filename().string();
        if (candidate != name && equalsIgnoringCase(candidate, name))
            others.push_back(std::move(candidate));
    }
    std::sort(others.begin(), others.end());
    std::vector<std::string> matches;
    if (pathExists(dir / name))
        matches.push_back(name);
    matches.insert(matches.end(), others.begin(), others.end());
    return matches;
}

// Resolves parts [from, end) below base; backtracks when a matching folder lacks the rest.
std::optional<fs::path> resolveBelow(const fs::path& base, const std::vector<fs::path>& parts, size_t from)
{
    if (from == parts.size())
        return pathExists(base) ? std::optional(base) : std::nullopt;
    const std::string name = parts[from].string();
    // Directory listings leave out the dot entries, and a trailing slash yields an empty
    // component, so these are appended without matching.
    if (name.empty() || name == "." || name == "..")
        return resolveBelow(base / parts[from], parts, from + 1);
    // If CLIPS is empty and clips holds A.MOV, a request for Clips/a.mov tries CLIPS first, finds
    // nothing there and goes on to clips/A.MOV.
    for (const auto& match : matchesInDirectory(base, name)) {
        if (auto found = resolveBelow(base / match, parts, from + 1))
            return found;
    }
    return std::nullopt;
}

} // namespace

std::optional<fs::path> resolvePathCaseInsensitive(const fs::path& p)
{
    if (p.empty())
        return std::nullopt;
    if (pathExists(p))
        return p;
    const fs::path relative = p.relative_path();
    return resolveBelow(p.root_path(), std::vector<fs::path>(relative.begin(), relative.end()), 0);
}

} // namespace pellix
