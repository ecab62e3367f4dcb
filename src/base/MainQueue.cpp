/*
 * Forwards tasks to one process-wide poster, which bind() replaces under a mutex.
 */
#include "base/MainQueue.h"

#include "base/Log.h"

#include <mutex>

namespace pellix {

namespace {
// Never destroyed: other threads may still post while the process exits.
std::mutex& posterMutex()
{
    static std::mutex& mutex = *new std::mutex;
    return mutex;
}
MainQueue::Poster& boundPoster()
{
    static MainQueue::Poster& poster = *new MainQueue::Poster;
    return poster;
}
} // namespace

void MainQueue::bind(Poster poster)
{
    std::lock_guard lock(posterMutex());
    boundPoster() = std::move(poster);
}

void MainQueue::async(std::function<void()> task)
{
    Poster poster;
    {
        std::lock_guard lock(posterMutex());
        // Copied so that the poster runs without the mutex and may itself call async() or bind().
        // A call already past this point still uses the old poster after an unbind.
        poster = boundPoster();
    }
    if (!poster) {
        logLine("MainQueue: no main loop bound; task dropped");
        return;
    }
    poster(std::move(task));
}

} // namespace pellix
