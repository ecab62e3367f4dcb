// The pixel buffer: a four-character-code format, a size and one to four planes over storage
// it shares with whoever made it (an image, a decoder), plus attachments and a counted lock.
// Neither the buffer nor the storage's other owner can dangle, whichever is released first.
#pragma once

#include "base/Dictionary.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pellix {

// One plane as the buffer hands it out: address, row stride in bytes, size in pixels/rows.
struct PixelBufferPlane {
    void* baseAddress = nullptr;
    size_t bytesPerRow = 0;
    size_t width = 0;
    size_t height = 0;
};

// The geometry of one plane to allocate (bytesPerRow is used as given, never shrunk).
struct PixelBufferPlaneLayout {
    size_t width = 0;
    size_t height = 0;
    size_t bytesPerRow = 0;
};

enum PixelBufferLockFlags : uint32_t {
    kPixelBufferLockReadWrite = 0,
    kPixelBufferLockReadOnly = 1,
};

class PixelBuffer {
    struct Passkey {};

public:
    static constexpr size_t kPlaneAlignment = 64; // every plane starts on this boundary
    static constexpr size_t kTailPadding = 64;    // readable slack after every plane
    static constexpr size_t kMaxPlanes = 4;

    // A buffer with its own storage, laid out from the platform description of the FourCC
    // (rows padded to kPlaneAlignment). nullptr for an undescribed code or a zero/huge size.
    static std::shared_ptr<PixelBuffer> create(uint32_t fourcc, size_t width, size_t height);

    // A buffer with its own storage laid out exactly as given: one aligned, padded block
    // holds all planes. nullptr for no planes, more than kMaxPlanes, a zero or overflowing size.
    static std::shared_ptr<PixelBuffer> createWithLayout(uint32_t fourcc, size_t width, size_t height,
                                                         const std::vector<PixelBufferPlaneLayout>& layout);

    // A buffer over planes that live in storage kept alive by storageOwner (shared with the
    // caller). The planes are not copied. nullptr for no/too many planes or a null address.
    static std::shared_ptr<PixelBuffer> createWithPlanes(uint32_t fourcc, size_t width, size_t height,
                                                         std::vector<PixelBufferPlane> planes,
                                                         std::shared_ptr<void> storageOwner);

    PixelBuffer(Passkey, uint32_t fourcc, size_t width, size_t height, std::vector<PixelBufferPlane> planes,
                std::shared_ptr<void> storageOwner);
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    ~PixelBuffer();

    uint32_t pixelFormatType() const { return fourcc_; }
    size_t width() const { return width_; }
    size_t height() const { return height_; }

    // Number of planes (1 for an interleaved buffer); isPlanar() when there is more than one.
    size_t planeCount() const { return planes_.size(); }
    bool isPlanar() const { return planes_.size() > 1; }

    // Plane 0 (the only plane of an interleaved buffer).
    void* baseAddress() const { return baseAddressOfPlane(0); }
    size_t bytesPerRow() const { return bytesPerRowOfPlane(0); }

    // Out-of-range plane index: nullptr / 0.
    void* baseAddressOfPlane(size_t index) const;
    size_t bytesPerRowOfPlane(size_t index) const;
    size_t widthOfPlane(size_t index) const;
    size_t heightOfPlane(size_t index) const;
    const std::vector<PixelBufferPlane>& planes() const { return planes_; }

    // Bytes addressable through the planes: the sum of bytesPerRow × height over all planes.
    size_t dataSize() const;

    // The storage block the planes live in; holding it keeps the pixels valid.
    const std::shared_ptr<void>& storageOwner() const { return storage_; }

    // Free-form metadata carried with the pixels (colour space, field order and the like).
    Dictionary& attachments() { return attachments_; }
    const Dictionary& attachments() const { return attachments_; }

    // Counted and cheap; an unbalanced unlock answers false and logs.
    bool lockBaseAddress(uint32_t flags = kPixelBufferLockReadWrite);
    bool unlockBaseAddress(uint32_t flags = kPixelBufferLockReadWrite);
    bool isLocked() const { return lockCount_.load() > 0; }

private:
    uint32_t fourcc_;
    size_t width_;
    size_t height_;
    std::vector<PixelBufferPlane> planes_;
    std::shared_ptr<void> storage_;
    Dictionary attachments_;
    std::atomic<int64_t> lockCount_{0};
};

using PixelBufferRef = std::shared_ptr<PixelBuffer>;

} // namespace pellix
