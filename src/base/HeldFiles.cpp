/*
 * Keeps a process-wide table from normalised path to a holder count and the openings parked for
 * that path, one per kind. hold() creates or shares the entry, take() moves an opening out,
 * leave() puts one in, and the last hold to end removes the entry with whatever is still parked.
 * One mutex covers the table.
 */
#include "base/HeldFiles.h"

#include <map>
#include <mutex>
#include <string>

namespace pellix {

namespace {

struct Held {
    int holders = 0;
    std::map<std::string, std::shared_ptr<void>, std::less<>> openings;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, Held, std::less<>> files;
};

Registry& registry()
{
    static Registry* shared = new Registry(); // never destroyed: holds may end while the process exits
    return *shared;
}

std::string keyOf(const std::filesystem::path& path)
{
    // Purely textual: "a/./b.mov" and "a/b.mov" share a key, but links are not resolved and a
    // relative path differs from its absolute form.
    return path.lexically_normal().string();
}

} // namespace

HeldFiles::Hold HeldFiles::hold(const std::filesystem::path& path)
{
    const std::string key = keyOf(path);
    Registry& files = registry();
    {
        std::lock_guard lock(files.mutex);
        ++files.files[key].holders;
    }
    // The pointer is null, yet the shared_ptr has a deleter that runs once, when the last copy
    // goes, and gives back one holder however many copies were made. A Hold therefore tests as
    // false even while it holds.
    return std::shared_ptr<const void>(nullptr, [key](const void*) {
        Registry& files = registry();
        // Declared before the lock, so it is destroyed after it.
        std::map<std::string, std::shared_ptr<void>, std::less<>> dropped;
        std::lock_guard lock(files.mutex);
        const auto found = files.files.find(key);
        if (found == files.files.end() || --found->second.holders > 0)
            return;
        dropped = std::move(found->second.openings); // closed once the lock is let go
        files.files.erase(found);
    });
}

bool HeldFiles::isHeld(const std::filesystem::path& path)
{
    Registry& files = registry();
    std::lock_guard lock(files.mutex);
    return files.files.contains(keyOf(path));
}

std::shared_ptr<void> HeldFiles::take(const std::filesystem::path& path, std::string_view kind)
{
    Registry& files = registry();
    std::lock_guard lock(files.mutex);
    const auto found = files.files.find(keyOf(path));
    if (found == files.files.end())
        return nullptr;
    const auto opening = found->second.openings.find(kind);
    if (opening == found->second.openings.end())
        return nullptr;
    std::shared_ptr<void> taken = std::move(opening->second);
    found->second.openings.erase(opening);
    return taken;
}

bool HeldFiles::leave(const std::filesystem::path& path, std::string_view kind, std::shared_ptr<void> opening)
{
    Registry& files = registry();
    std::unique_lock lock(files.mutex);
    const auto found = files.files.find(keyOf(path));
    if (found == files.files.end() || !opening)
        return false;
    auto& slot = found->second.openings[std::string(kind)];
    // The displaced opening ends up in the parameter, which outlives the unlock below.
    std::swap(slot, opening); // one left already (two users at once): that one is dropped
    lock.unlock();
    return true;
}

} // namespace pellix
