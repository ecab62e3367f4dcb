/*
 * Lists folders through listNames, in the order the sorted listing gives, either one level or a
 * whole tree. The tree walk keeps its own stack of levels instead of recursing, so deep nesting
 * uses heap and not call stack. A subfolder's path is added first and its level pushed after,
 * which puts a folder ahead of its contents.
 */
#include "util/fs/DeepListing.h"

#include "base/DirectoryListing.h"
#include "base/Log.h"
#include "util/fs/PathStatus.h"
#include "util/fs/PosixPathText.h"

#include <filesystem>

namespace pellix {

namespace {

std::vector<std::string> listNames(const std::string& folder, std::error_code& ec)
{
    std::vector<std::string> out;
    for (const std::filesystem::path& entry : sortedDirectoryListing(folder, ec))
        out.push_back(entry.filename().string());
    return out; // a failure is logged by the listing itself
}

} // namespace

std::vector<std::string> DeepListing::names(const std::string& folder, std::error_code& ec)
{
    return listNames(folder, ec);
}

std::vector<std::string> DeepListing::relativePaths(const std::string& folder, std::error_code& ec)
{
    std::vector<std::string> out;
    // Pending folders as relative paths, each with its names still to visit, deepest last.
    struct Level {
        std::string relative;
        std::vector<std::string> names;
        size_t next = 0;
    };
    std::vector<Level> stack;
    stack.push_back({"", listNames(folder, ec)});
    if (ec)
        return out;
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.names.size()) {
            stack.pop_back();
            continue;
        }
        const std::string& name = level.names[level.next++];
        // The starting level has an empty relative path, so its names get no leading slash: "A"
        // first, then "A/B".
        std::string relative = level.relative.empty() ? name : level.relative + "/" + name;
        // Tested with a further name in hand: a tree of exactly kMaxEntries paths ends without the
        // log line.
        if (out.size() == kMaxEntries) {
            logf("Listing of {} stopped after {} entries", folder, kMaxEntries);
            return out;
        }
        out.push_back(relative);
        const std::string full = PosixPathText::join(folder, relative);
        if (!PathStatus::isRealDirectory(full))
            continue;
        std::error_code inner;
        std::vector<std::string> names = listNames(full, inner);
        // The push may reallocate the stack and leave level and name dangling, so it must stay the
        // last step of the loop.
        if (!names.empty())
            stack.push_back({std::move(relative), std::move(names)});
    }
    return out;
}

} // namespace pellix
