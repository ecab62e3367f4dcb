// Large blocks mapped from the system on their own, aligned for 2 MiB pages and advised to use them.
#pragma once

#include <cstddef>

namespace pellix {

// The huge page size blocks are aligned to.
inline constexpr size_t kHugePageBytes = size_t(2) << 20;

// A block of at least the size, its start on a huge-page boundary, its whole huge pages advised to
// be backed by them (the rest of its last huge page stays in small pages: nothing beyond the size
// is resident); null when the system refuses it. A picture's memory is faulted in a 2 MiB page at
// a time, and outside the allocator's heaps: freed, it goes straight back to the system and leaves
// no holes among the small blocks around it.
void* mapHugePageBlock(size_t bytes);
// Gives a block of mapHugePageBlock back; bytes is the size it was mapped with.
void unmapHugePageBlock(void* block, size_t bytes);

} // namespace pellix
