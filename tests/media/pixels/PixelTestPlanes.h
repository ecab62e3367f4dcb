// Test planes with exact heap extents (so AddressSanitizer sees any byte past a plane), optional
// row padding and an optional offset that makes the base address unaligned.
#pragma once

#include "media/pixels/AVMPixelConversionEssence.h"
#include "media/pixels/AVMPixelFormat.h"

#include <cstdint>
#include <random>
#include <vector>

namespace pellix::test {

struct PlaneShape {
    uint64_t rowBytes = 0;
    uint64_t rows = 0;
};

class TestPlane {
public:
    TestPlane(PlaneShape shape, uint64_t padding = 0, size_t offset = 0)
        : shape_(shape), lineSize_(shape.rowBytes + padding), offset_(offset)
    {
        storage_.resize(offset_ + bytes());
    }

    uint8_t* base() { return storage_.data() + offset_; }
    const uint8_t* base() const { return storage_.data() + offset_; }
    uint64_t lineSize() const { return lineSize_; }
    // The tight extent: padded rows, the last one without its padding.
    uint64_t bytes() const { return shape_.rows == 0 ? 0 : (shape_.rows - 1) * lineSize_ + shape_.rowBytes; }
    const std::vector<uint8_t>& storage() const { return storage_; }

    void randomise(uint32_t seed)
    {
        std::mt19937 rng(seed);
        for (auto& b : storage_) {
            b = uint8_t(rng());
        }
    }
    // Keeps 16-bit samples in the 10-bit range, as 10-bit planes hold them.
    void maskTo10Bits()
    {
        for (size_t i = offset_ + 1; i < storage_.size(); i += 2) {
            storage_[i] &= 0x03;
        }
    }
    void fill(uint8_t v) { std::fill(storage_.begin(), storage_.end(), v); }

    AVMPixelPlaneRef ref() const { return {base(), lineSize_, bytes()}; }
    AVMMutablePixelPlaneRef mutableRef() { return {base(), lineSize_, bytes()}; }

private:
    PlaneShape shape_;
    uint64_t lineSize_;
    size_t offset_;
    std::vector<uint8_t> storage_;
};

// The planes a source format occupies for a W x H picture (natural row sizes).
std::vector<PlaneShape> sourceShapes(AVMPixelFormat format, uint64_t w, uint64_t h);
// The planes a destination format occupies (rows back to back at the natural size).
std::vector<PlaneShape> destinationShapes(AVMPixelFormat format, uint64_t w, uint64_t h);
// Whether 16-bit samples of the format carry 10-bit values.
bool isTenBit(AVMPixelFormat format);

// Builds an essence over the given planes; destinations use their line sizes when asked.
AVMPixelConversionEssence essenceOver(const std::vector<TestPlane>& sources,
                                      std::vector<TestPlane>& destinations, uint64_t w, uint64_t h,
                                      bool destinationLineSizes);

} // namespace pellix::test
