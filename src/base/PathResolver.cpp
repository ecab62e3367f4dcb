#include "base/PathResolver.h"

#include <string>
#include <system_error>

namespace pellix {

namespace fs = std::filesystem;

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool pathExists(const fs::path& p)
{
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// The entry of dir named like name: the exact name first, else the first case-insensitive
// match in byte order.
std::optional<std::string> matchInDirectory(const fs::path& dir, const std::string& name)
{
    if (pathExists(dir / name)) return name;
    std::error_code ec;
    std::optional<std::string> best;
    fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string candidate = it->path().filename().string();
        if (equalsIgnoringCase(candidate, name) && (!best || candidate < *best)) best = candidate;
    }
    return best;
}

} // namespace

std::optional<fs::path> resolvePathCaseInsensitive(const fs::path& p)
{
    if (p.empty()) return std::nullopt;
    if (pathExists(p)) return p;
    fs::path resolved = p.root_path();
    for (const auto& part : p.relative_path()) {
        const std::string name = part.string();
        if (name.empty() || name == "." || name == "..") {
            resolved /= part;
            continue;
        }
        auto match = matchInDirectory(resolved, name);
        if (!match) return std::nullopt;
        resolved /= *match;
    }
    if (!pathExists(resolved)) return std::nullopt;
    return resolved;
}

} // namespace pellix
