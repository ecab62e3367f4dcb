// How the C library's allocator is set up in a process that decodes large pictures on many threads.
#pragma once

#include <memory>

namespace pellix {

// Every load starts decoding and queue threads; with glibc's default of eight heaps per core each
// new thread may take a heap of its own that keeps its freed memory, and the resident size climbs
// load after load although nothing is kept. Two shared heaps reuse it (after a few UHD loads: about
// 80 MiB resident at rest instead of 520 MiB) and also make a cold load's first picture sooner.
// Call first thing in main, before any thread starts.
void limitAllocatorArenas();

// Hands the free pages inside the heaps back to the system. A clip's pictures and decoder buffers
// are carved from the heaps (glibc raises its threshold for mapping blocks on their own to the
// largest block freed so far); once the clip is gone, its freed blocks stay resident, scattered
// among live ones, and each reload's peak climbs on the last. Takes a while: not on the main thread.
void returnFreedHeapMemory();

// The same on the global queue, at once or, while a hold from holdHeapReturns lives, once the
// last hold is gone: a trim keeps each heap locked while it works, and every allocation of a
// load under way (opening readers, decoding the first pictures) would wait for it.
void returnFreedHeapMemorySoon();
[[nodiscard]] std::shared_ptr<const void> holdHeapReturns();

} // namespace pellix
