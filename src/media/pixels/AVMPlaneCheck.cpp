/*
 * Decides whether the rows a conversion wants to touch lie inside the planes it was given. A
 * caller asks for its steps, passes them back with the row size and count to get base addresses,
 * and tests valid() at the end. The first failure is kept in one flag that makes later plane
 * checks fail quietly, so a single test covers the whole series.
 */
#include "media/pixels/AVMPlaneCheck.h"

#include "base/Log.h"

#include <limits>

namespace pellix {

// Keeps a reference to the essence and the name pointer, so both must outlive the check. An
// oversized picture leaves width and height at 0.
AVMPlaneCheck::AVMPlaneCheck(const AVMPixelConversionEssence& essence, const char* conversion,
                             bool logFailures)
    : essence_(essence), conversion_(conversion), log_(logFailures)
{
    constexpr uint64_t limit = uint64_t(std::numeric_limits<int32_t>::max());
    if (essence.imageWidth > limit || essence.imageHeight > limit) {
        fail("picture size out of range");
        return;
    }
    width_ = int64_t(essence.imageWidth);
    height_ = int64_t(essence.imageHeight);
}

bool AVMPlaneCheck::fail(const char* reason)
{
    if (valid_ && log_) {
        logf("pixel conversion {}: {} ({} x {})", conversion_, reason, essence_.imageWidth,
             essence_.imageHeight);
    }
    valid_ = false;
    return false;
}

bool AVMPlaneCheck::fits(const void* base, uint64_t extent, uint64_t step, uint64_t rowBytes, uint64_t rows,
                         const char* side, size_t plane)
{
    if (!valid_) {
        return false;
    }
    // An empty area needs no plane, so a null base passes. The address handed out may then be null
    // while the check is still valid: test valid(), not the pointer.
    if (rows == 0 || rowBytes == 0) {
        return true;
    }
    if (plane >= kAVMMaxPixelPlanes || base == nullptr) {
        if (log_) {
            logf("pixel conversion {}: {} plane {} missing", conversion_, side, plane);
        }
        valid_ = false;
        return false;
    }
    // Shorter steps would make rows overlap. With a single row the step is never used, so it may
    // be anything.
    if (rows > 1 && step < rowBytes) {
        if (log_) {
            logf("pixel conversion {}: {} plane {} row step {} shorter than a row of {} bytes", conversion_,
                 side, plane, step, rowBytes);
        }
        valid_ = false;
        return false;
    }
    // The last row needs just its own bytes, not a full step: 3 rows of 10 bytes every 16 need 2 x
    // 16 + 10 = 42. Without the overflow tests a wrapped sum could look small enough to pass.
    uint64_t span = 0;
    if (__builtin_mul_overflow(rows - 1, step, &span) || __builtin_add_overflow(span, rowBytes, &span) ||
        span > extent) {
        if (log_) {
            logf("pixel conversion {}: {} plane {} holds {} bytes, the picture needs {} rows of {} bytes "
                 "every {}",
                 conversion_, side, plane, extent, rows, rowBytes, step);
        }
        valid_ = false;
        return false;
    }
    return true;
}

const uint8_t* AVMPlaneCheck::input(size_t plane, uint64_t step, uint64_t rowBytes, uint64_t rows)
{
    // The index is tested before the arrays are read; a plane number out of range becomes a null
    // base with no bytes.
    const uint8_t* base = plane < kAVMMaxPixelPlanes ? essence_.inputPlanes[plane] : nullptr;
    const uint64_t extent = plane < kAVMMaxPixelPlanes ? essence_.inputPlaneBytes[plane] : 0;
    return fits(base, extent, step, rowBytes, rows, "source", plane) ? base : nullptr;
}

uint8_t* AVMPlaneCheck::output(size_t plane, uint64_t step, uint64_t rowBytes, uint64_t rows)
{
    uint8_t* base = plane < kAVMMaxPixelPlanes ? essence_.outputPlanes[plane] : nullptr;
    const uint64_t extent = plane < kAVMMaxPixelPlanes ? essence_.outputPlaneBytes[plane] : 0;
    return fits(base, extent, step, rowBytes, rows, "destination", plane) ? base : nullptr;
}

uint64_t AVMPlaneCheck::inputStep(size_t plane, uint64_t packed) const
{
    const uint64_t given = plane < kAVMMaxPixelPlanes ? essence_.inputLineSizes[plane] : 0;
    return given != 0 ? given : packed;
}

uint64_t AVMPlaneCheck::outputStep(size_t plane, uint64_t packed) const
{
    if (!essence_.hasOutputLineSizes || plane >= kAVMMaxPixelPlanes) {
        return packed;
    }
    // Unlike for a source, a given 0 is not replaced by the packed size; fits() then refuses it
    // for more than one non-empty row.
    return essence_.outputLineSizes[plane];
}

} // namespace pellix
