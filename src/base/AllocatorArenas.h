// How the C library's allocator is set up in a process that decodes large pictures on many threads.
#pragma once

#include <cstddef>

namespace pellix {

// Every load starts decoding and queue threads; with glibc's default of eight heaps per core each
// new thread may take a heap of its own that keeps its freed memory, and the resident size climbs
// load after load although nothing is kept. Two shared heaps reuse it (after a few UHD loads: about
// 80 MiB resident at rest instead of 520 MiB) and also make a cold load's first picture sooner.
// Blocks of at least kAllocatorMapThresholdBytes are mapped on their own and go back to the
// system when freed: left to itself, glibc raises that threshold to the largest block freed so
// far, and the pictures and decoder buffers of one clip then stay in the heaps, scattered, after
// its unload; the next load's peak climbs on top of them.
// Call first thing in main, before any thread starts.
inline constexpr size_t kAllocatorMapThresholdBytes = size_t(1) << 20;
void limitAllocatorArenas();

} // namespace pellix
