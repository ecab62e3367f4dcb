// How the C library's allocator is set up in a process that decodes large pictures on many threads.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace pellix {

// Every load starts decoding and queue threads; with glibc's default of eight heaps per core each
// new thread may take a heap of its own that keeps its freed memory, and the resident size climbs
// load after load although nothing is kept. Two shared heaps reuse it (after a few UHD loads: about
// 80 MiB resident at rest instead of 520 MiB) and also make a cold load's first picture sooner.
// Call first thing in main, before any thread starts.
void limitAllocatorArenas();

// Every page of a block is faulted in on first touch, and on a virtual machine a fault costs
// about 12 us: what a load touches as it starts (a UHD 10-bit clip: some 210,000 pages in its
// first two seconds, most of them the decoder's pictures) kept its decoder 1.3 s from its first
// picture. The C library backs its large blocks with 2 MiB pages when its tunable asks for it
// (0.6 s then), and it reads tunables only as the process starts: the process starts itself
// once more with the tunable added. Call first thing in main; it returns when the tunable is
// set, already there, or the restart failed (then it runs on with small pages). The arguments
// are the process's own, read from the system.
void backLargeBlocksWithHugePages();
// GLIBC_TUNABLES as it must be for large blocks on huge pages, given its value now (null when
// unset); nothing when it says how already (the user's word stands).
std::optional<std::string> tunablesWithHugePages(const char* current);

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
