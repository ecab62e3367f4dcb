#include "base/AllocatorArenas.h"

#include "base/Log.h"

#include <malloc.h>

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

} // namespace pellix
