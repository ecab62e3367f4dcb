/*
 * Replaces the global operator new and delete so that each allocation passes through counted and
 * each release through released. Both measure with malloc_usable_size, so the sums balance, though
 * the totals can exceed the sizes requested.
 */
#include "color/AllocationMeter.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace pellix::test {

namespace {

std::atomic<size_t> gHeld{0};
std::atomic<size_t> gPeak{0};

void* counted(size_t size)
{
    // malloc(0) may return null, which would look like a failed allocation.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        return nullptr;
    // fetch_add returns the old total, so this block's size is added again.
    const size_t now = gHeld.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    // A failed exchange reloads peak; the loop ends once the stored peak is no lower than now.
    for (size_t peak = gPeak.load(); now > peak && !gPeak.compare_exchange_weak(peak, now);) {}
    return p;
}

void released(void* p)
{
    if (p == nullptr)
        return;
    // The size must be read before the block is freed.
    gHeld.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

} // namespace

void AllocationMeter::resetPeak()
{
    gPeak.store(gHeld.load());
}

size_t AllocationMeter::held()
{
    return gHeld.load();
}

size_t AllocationMeter::peak()
{
    return gPeak.load();
}

} // namespace pellix::test

void* operator new(size_t size)
{
    if (void* p = pellix::test::counted(size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](size_t size)
{
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return pellix::test::counted(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return pellix::test::counted(size);
}

void operator delete(void* p) noexcept
{
    pellix::test::released(p);
}

void operator delete[](void* p) noexcept
{
    pellix::test::released(p);
}

void operator delete(void* p, size_t) noexcept
{
    pellix::test::released(p);
}

void operator delete[](void* p, size_t) noexcept
{
    pellix::test::released(p);
}
