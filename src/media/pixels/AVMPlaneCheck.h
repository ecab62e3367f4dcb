// Validates a conversion request against the extents of its planes before any byte is touched,
// and hands out the checked base addresses; the first failed requirement is logged once.
#pragma once

#include "media/pixels/AVMPixelConversionEssence.h"

#include <cstdint>

namespace pellix {

class AVMPlaneCheck {
public:
    // With logFailures false the check stays silent (for a caller that retries elsewhere).
    AVMPlaneCheck(const AVMPixelConversionEssence& essence, const char* conversion, bool logFailures = true);

    int64_t width() const { return width_; }
    int64_t height() const { return height_; }
    bool valid() const { return valid_; }

    // Source plane `plane` read over `rows` rows of `rowBytes` bytes, row r at base + r * step.
    // Returns the base, or nullptr (and marks the check failed) when that leaves the plane.
    const uint8_t* input(size_t plane, uint64_t step, uint64_t rowBytes, uint64_t rows);
    // The same for a destination plane.
    uint8_t* output(size_t plane, uint64_t step, uint64_t rowBytes, uint64_t rows);

    // The source row step: the given line size, or `packed` when none (0) is given.
    uint64_t inputStep(size_t plane, uint64_t packed) const;
    // The destination row step: the given line size when the essence has them, else `packed`.
    uint64_t outputStep(size_t plane, uint64_t packed) const;

    // Marks the request failed with a reason (logged if it is the first failure).
    bool fail(const char* reason);

private:
    bool fits(const void* base, uint64_t extent, uint64_t step, uint64_t rowBytes, uint64_t rows,
              const char* side, size_t plane);

    const AVMPixelConversionEssence& essence_;
    const char* conversion_;
    int64_t width_ = 0;
    int64_t height_ = 0;
    bool valid_ = true;
    bool log_ = true;
};

} // namespace pellix
