// How the C library's allocator is set up in a process that decodes large pictures on many threads.
#pragma once

namespace pellix {

// Every load starts decoding and queue threads; with glibc's default of eight heaps per core each
// new thread may take a heap of its own that keeps its freed memory, and the resident size climbs
// load after load although nothing is kept. Two shared heaps reuse it (after a few UHD loads: about
// 80 MiB resident at rest instead of 520 MiB) and also make a cold load's first picture sooner.
// Call first thing in main, before any thread starts.
void limitAllocatorArenas();

} // namespace pellix
