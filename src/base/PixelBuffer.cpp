/*
 * Builds pixel buffers, either over one newly allocated block or over planes the caller already
 * has. For a described format, create works out the row sizes and passes them to createWithLayout,
 * which places the planes one after another in a block from the recycler; createWithPlanes skips
 * both steps. Bad input ends in a log line and a null pointer before any buffer object exists. The
 * lock is a count only: no accessor looks at it, and it excludes no other thread.
 */
#include "base/PixelBuffer.h"

#include "base/Log.h"
#include "base/PixelFormatDescription.h"
#include "base/PixelStorageRecycler.h"

namespace pellix {

namespace {

// Larger requests fail cleanly instead of asking the allocator for absurd amounts.
constexpr size_t kMaxStorageBytes = size_t(1) << 34;

// False when the product wraps or exceeds kMaxStorageBytes; exactly 16 GiB passes. out is written
// even on failure, so callers must not use it then.
bool multiplyChecked(size_t a, size_t b, size_t& out)
{
    return !__builtin_mul_overflow(a, b, &out) && out <= kMaxStorageBytes;
}

// The operands are taken by value, so out may be the same variable as one of them, as with the
// running total in createWithLayout.
bool addChecked(size_t a, size_t b, size_t& out)
{
    return !__builtin_add_overflow(a, b, &out) && out <= kMaxStorageBytes;
}

// multiple must not be zero. With 64, 5760 becomes 5823 and drops back to 5760, while 5761 becomes
// 5824 and stays there.
bool roundUpChecked(size_t n, size_t multiple, size_t& out)
{
    if (!addChecked(n, multiple - 1, out))
        return false;
    out -= out % multiple;
    return true;
}

// Adding one for a remainder cannot wrap, unlike adding divisor - 1 first. A zero divisor gives 0,
// which createWithLayout then refuses as an empty row or plane.
size_t divideRoundingUp(size_t n, size_t divisor)
{
    return divisor == 0 ? 0 : n / divisor + (n % divisor != 0);
}

// The memory is not cleared: a recycled block can still hold an earlier picture, so whoever fills
// the buffer must write every pixel that will be read.
std::shared_ptr<void> allocateAligned(size_t bytes)
{
    return PixelStorageRecycler::shared().allocate(bytes, PixelBuffer::kPlaneAlignment);
}

bool sizeIsUsable(uint32_t fourcc, size_t width, size_t height)
{
    if (width == 0 || height == 0) {
        logf("PixelBuffer: refusing a {}x{} buffer of format 0x{:08X}", width, height, fourcc);
        return false;
    }
    return true;
}

} // namespace

std::shared_ptr<PixelBuffer> PixelBuffer::create(uint32_t fourcc, size_t width, size_t height)
{
    const PixelFormatDescription* description = PixelFormatDescription::find(fourcc);
    if (!description) {
        logf("PixelBuffer: no description for format 0x{:08X}", fourcc);
        return nullptr;
    }
    if (!sizeIsUsable(fourcc, width, height))
        return nullptr;
    std::vector<PixelBufferPlaneLayout> layout;
    for (size_t i = 0; i < description->planeCount; ++i) {
        const PixelFormatPlaneDescription& plane = description->planes[i];
        PixelBufferPlaneLayout planeLayout;
        planeLayout.width = divideRoundingUp(width, plane.horizontalSubsampling);
        planeLayout.height = divideRoundingUp(height, plane.verticalSubsampling);
        size_t blockBits = 0;
        // A partly filled block still takes its full size. For v210 at width 1280, 6 pixels per
        // block give 214 blocks of 128 bits, or 3424 bytes, padded to a stride of 3456.
        const size_t blocks = divideRoundingUp(planeLayout.width, plane.blockWidth);
        if (!multiplyChecked(blocks, plane.bitsPerBlock, blockBits) ||
            !roundUpChecked(divideRoundingUp(blockBits, 8), kPlaneAlignment, planeLayout.bytesPerRow)) {
            logf("PixelBuffer: {}x{} is too large for format 0x{:08X}", width, height, fourcc);
            return nullptr;
        }
        layout.push_back(planeLayout);
    }
    return createWithLayout(fourcc, width, height, layout);
}

std::shared_ptr<PixelBuffer> PixelBuffer::createWithLayout(uint32_t fourcc, size_t width, size_t height,
                                                           const std::vector<PixelBufferPlaneLayout>& layout)
{
    if (!sizeIsUsable(fourcc, width, height))
        return nullptr;
    if (layout.empty() || layout.size() > kMaxPlanes) {
        logf("PixelBuffer: {} planes requested for format 0x{:08X}", layout.size(), fourcc);
        return nullptr;
    }
    // Offsets are collected first because the block's address is known only after the total has
    // been allocated.
    std::vector<size_t> offsets;
    size_t total = 0;
    for (const PixelBufferPlaneLayout& plane : layout) {
        size_t planeBytes = 0;
        offsets.push_back(total);
        // Each step feeds the next, and the first failure stops the chain. Rounding the padded
        // size keeps the next plane aligned: for 420v at 1920x1080, luma takes 2073600 + 64 bytes,
        // so chroma starts at 2073664 and the total is 3110528.
        if (plane.bytesPerRow == 0 || plane.height == 0 ||
            !multiplyChecked(plane.bytesPerRow, plane.height, planeBytes) ||
            !addChecked(planeBytes, kTailPadding, planeBytes) ||
            !roundUpChecked(planeBytes, kPlaneAlignment, planeBytes) ||
            !addChecked(total, planeBytes, total)) {
            logf("PixelBuffer: unusable plane of {} rows of {} bytes for format 0x{:08X}", plane.height,
                 plane.bytesPerRow, fourcc);
            return nullptr;
        }
    }
    std::shared_ptr<void> storage = allocateAligned(total);
    if (!storage) {
        logf("PixelBuffer: could not allocate {} bytes", total);
        return nullptr;
    }
    std::vector<PixelBufferPlane> planes;
    for (size_t i = 0; i < layout.size(); ++i) {
        planes.push_back({static_cast<uint8_t*>(storage.get()) + offsets[i], layout[i].bytesPerRow,
                          layout[i].width, layout[i].height});
    }
    // The planes hold bare addresses into the block. Moving the shared pointer leaves the block
    // where it is, so they stay valid as long as the buffer or another owner holds it.
    return std::make_shared<PixelBuffer>(Passkey{}, fourcc, width, height, std::move(planes),
                                         std::move(storage));
}

std::shared_ptr<PixelBuffer> PixelBuffer::createWithPlanes(uint32_t fourcc, size_t width, size_t height,
                                                           std::vector<PixelBufferPlane> planes,
                                                           std::shared_ptr<void> storageOwner)
{
    if (!sizeIsUsable(fourcc, width, height))
        return nullptr;
    if (planes.empty() || planes.size() > kMaxPlanes) {
        logf("PixelBuffer: {} planes given for format 0x{:08X}", planes.size(), fourcc);
        return nullptr;
    }
    // Only the address is checked; strides, sizes and alignment are taken as given. A null
    // storageOwner is accepted too, and the caller must then keep the memory alive.
    for (const PixelBufferPlane& plane : planes) {
        if (!plane.baseAddress) {
            logf("PixelBuffer: a plane without memory given for format 0x{:08X}", fourcc);
            return nullptr;
        }
    }
    return std::make_shared<PixelBuffer>(Passkey{}, fourcc, width, height, std::move(planes),
                                         std::move(storageOwner));
}

// Public because make_shared has to call it; the private Passkey points other code to the
// factories, which make the checks that are absent here.
PixelBuffer::PixelBuffer(Passkey, uint32_t fourcc, size_t width, size_t height,
                         std::vector<PixelBufferPlane> planes, std::shared_ptr<void> storageOwner)
    : fourcc_(fourcc), width_(width), height_(height), planes_(std::move(planes)),
      storage_(std::move(storageOwner))
{
}

PixelBuffer::~PixelBuffer() = default;

void* PixelBuffer::baseAddressOfPlane(size_t index) const
{
    return index < planes_.size() ? planes_[index].baseAddress : nullptr;
}

size_t PixelBuffer::bytesPerRowOfPlane(size_t index) const
{
    return index < planes_.size() ? planes_[index].bytesPerRow : 0;
}

size_t PixelBuffer::widthOfPlane(size_t index) const
{
    return index < planes_.size() ? planes_[index].width : 0;
}

size_t PixelBuffer::heightOfPlane(size_t index) const
{
    return index < planes_.size() ? planes_[index].height : 0;
}

// Leaves out tail padding and alignment gaps, so it can be less than the allocation: 3110400 bytes
// for the 420v example at 1920x1080, whose block has 3110528.
size_t PixelBuffer::dataSize() const
{
    size_t total = 0;
    for (const PixelBufferPlane& plane : planes_)
        total += plane.bytesPerRow * plane.height;
    return total;
}

// The flags are ignored: read-only and read-write locks count alike, and neither waits.
bool PixelBuffer::lockBaseAddress(uint32_t)
{
    lockCount_.fetch_add(1);
    return true;
}

bool PixelBuffer::unlockBaseAddress(uint32_t)
{
    int64_t count = lockCount_.load();
    // A plain decrement could take the count below zero when two threads unlock at once. Here,
    // with a count of 1, one thread succeeds; the other's failed exchange loads 0 into count,
    // which ends its loop.
    while (count > 0) {
        if (lockCount_.compare_exchange_weak(count, count - 1))
            return true;
    }
    logf("PixelBuffer: unlock of a buffer that is not locked (format 0x{:08X})", fourcc_);
    return false;
}

} // namespace pellix
