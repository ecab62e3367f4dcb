/*
 * Limits the allocator's heaps and trims them on the global queue, putting trims off while holds
 * exist. The count of holds and the wanted flag share one mutex. A request during a hold only sets
 * the flag, so many requests end in a single trim.
 */
#include "base/AllocatorArenas.h"

#include "base/GlobalQueue.h"
#include "base/Log.h"

#include <malloc.h>

#include <mutex>
#include <utility>

namespace pellix {

void limitAllocatorArenas()
{
    if (mallopt(M_ARENA_MAX, 2) != 1) {
        logf("allocator: could not limit the number of heaps");
    }
}

void returnFreedHeapMemory()
{
    malloc_trim(0);
}

namespace {

struct HeapReturns {
    std::mutex mutex;
    size_t holds = 0;
    bool wanted = false;
};

HeapReturns& heapReturns()
{
    static auto* returns = new HeapReturns; // never destroyed: holds may end during exit
    return *returns;
}

} // namespace

void returnFreedHeapMemorySoon()
{
    HeapReturns& returns = heapReturns();
    {
        std::lock_guard lock(returns.mutex);
        if (returns.holds > 0) {
            returns.wanted = true;
            return;
        }
    }
    GlobalQueue::shared().async(returnFreedHeapMemory);
}

std::shared_ptr<const void> holdHeapReturns()
{
    HeapReturns& returns = heapReturns();
    {
        std::lock_guard lock(returns.mutex);
        ++returns.holds;
    }
    // The pointer owns nothing; its deleter ends the hold when the last copy goes.
    return {&returns, [](const void*) {
                HeapReturns& held = heapReturns();
                bool run = false;
                {
                    std::lock_guard lock(held.mutex);
                    // The flag is read and cleared only when the count reaches zero. With two
                    // holds and one request, the first release leaves the flag set and the second
                    // queues the trim.
                    run = --held.holds == 0 && std::exchange(held.wanted, false);
                }
                if (run) {
                    GlobalQueue::shared().async(returnFreedHeapMemory);
                }
            }};
}

} // namespace pellix
