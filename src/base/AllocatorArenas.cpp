#include "base/AllocatorArenas.h"

#include "base/Log.h"

#include <malloc.h>

namespace pellix {

void limitAllocatorArenas()
{
    if (mallopt(M_ARENA_MAX, 2) != 1) {
        logf("allocator: could not limit the number of heaps");
    }
    if (mallopt(M_MMAP_THRESHOLD, int(kAllocatorMapThresholdBytes)) != 1) {
        logf("allocator: could not fix the threshold of mapped blocks");
    }
}

} // namespace pellix
