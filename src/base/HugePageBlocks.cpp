/*
 * Gets anonymous memory aligned to a huge page by mapping one huge page more than needed and
 * returning the surplus at both ends to the system. Mapping and unmapping round the size to whole
 * pages in the same way, so the caller has to pass the original size back.
 */
#include "base/HugePageBlocks.h"

#include "base/Log.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace pellix {

namespace {

size_t roundedToPages(size_t bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 5000 bytes become 8192.
    return (bytes + page - 1) / page * page;
}

} // namespace

void* mapHugePageBlock(size_t bytes)
{
    const size_t length = roundedToPages(bytes);
    // Mapped a huge page longer than asked, then trimmed to the aligned part.
    const size_t span = length + kHugePageBytes;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        logf("memory: could not map {} bytes: {}", bytes, std::strerror(errno));
        return nullptr;
    }
    const auto first = reinterpret_cast<uintptr_t>(mapped);
    // If the mapping starts 0.5 MiB past a boundary, 1.5 MiB is cut from the head and 0.5 MiB from
    // the tail, leaving exactly length.
    const uintptr_t start = (first + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    if (start > first) {
        munmap(mapped, start - first);
    }
    const size_t tail = first + span - (start + length);
    if (tail > 0) {
        munmap(reinterpret_cast<void*>(start + length), tail);
    }
    auto* block = reinterpret_cast<void*>(start);
    if (length >= kHugePageBytes) {
        madvise(block, length, MADV_HUGEPAGE); // only advice: small pages serve as well
    }
    return block;
}

void unmapHugePageBlock(void* block, size_t bytes)
{
    if (block) {
        munmap(block, roundedToPages(bytes));
    }
}

} // namespace pellix
