/*
 * Keeps the latest element walks in one list for the whole process, under one lock. elementsOf()
 * looks for an entry equal in name, size and change time; failing that, it runs the walk, puts the
 * result in front and drops the entry stored longest ago. A hit does not move its entry.
 */
#include "readers/ffmpeg/FFMMXFWalkCache.h"

#include "base/Mutex.h"

#include <deque>
#include <filesystem>
#include <string_view>

namespace pellix {

namespace {

// Walks kept: the clip being loaded and the one before it.
constexpr size_t kWalksKept = 2;

struct Walk {
    std::string file;
    int64_t size = 0;
    std::filesystem::file_time_type changed;
    std::shared_ptr<const FFMMXFWalkCache::Elements> elements;
};

struct Walks {
    Mutex mutex;
    std::deque<Walk> kept GUARDED_BY(mutex);
};

Walks& walks()
{
    static auto* shared = new Walks(); // never destroyed: readers may open files while the process exits
    return *shared;
}

std::filesystem::file_time_type changeTimeOf(const std::string& file)
{
    std::string_view path = file;
    if (path.rfind("file:", 0) == 0) {
        path.remove_prefix(5);
    }
    std::error_code error;
    const auto changed = std::filesystem::last_write_time(std::filesystem::path(path), error);
    // A name that is no readable path gets the lowest time, so name and size alone identify it.
    return error ? std::filesystem::file_time_type::min() : changed;
}

} // namespace

std::shared_ptr<const FFMMXFWalkCache::Elements>
FFMMXFWalkCache::elementsOf(const std::string& file, int64_t size, const std::function<Elements()>& walk)
{
    const auto changed = changeTimeOf(file);
    Walks& all = walks();
    MutexLock lock(all.mutex);
    for (const Walk& kept : all.kept) {
        if (kept.file == file && kept.size == size && kept.changed == changed) {
            return kept.elements;
        }
    }
    // Shared and const, so a reader can go on using the list after its entry is dropped.
    auto elements = std::make_shared<const Elements>(walk());
    all.kept.push_front({file, size, changed, elements});
    if (all.kept.size() > kWalksKept) {
        all.kept.pop_back();
    }
    return elements;
}

} // namespace pellix
