// The record every pixel conversion receives: source and destination planes with their row steps
// and byte extents, the picture size and an optional bytes-per-pixel value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace pellix {

inline constexpr size_t kAVMMaxPixelPlanes = 4;
inline constexpr uint64_t kAVMNoBytesPerPixel = 0x7FFFFFFFFFFFFFFFULL;

// Planes are borrowed: the caller keeps them alive for the duration of a call. Each plane also
// states how many bytes may be touched from its base address (its extent); a conversion never
// reads or writes outside that extent and fails when the picture does not fit in it. A plane
// whose extent is 0 cannot be used.
struct AVMPixelConversionEssence {
    std::array<const uint8_t*, kAVMMaxPixelPlanes> inputPlanes{};
    std::array<uint64_t, kAVMMaxPixelPlanes> inputLineSizes{};
    std::array<uint64_t, kAVMMaxPixelPlanes> inputPlaneBytes{};
    std::array<uint8_t*, kAVMMaxPixelPlanes> outputPlanes{};
    // Used only when hasOutputLineSizes; otherwise rows lie back to back at the natural size.
    std::array<uint64_t, kAVMMaxPixelPlanes> outputLineSizes{};
    bool hasOutputLineSizes = false;
    std::array<uint64_t, kAVMMaxPixelPlanes> outputPlaneBytes{};
    uint64_t imageWidth = 0;
    uint64_t imageHeight = 0;
    uint64_t bytesPerPixel = kAVMNoBytesPerPixel;
};

// A conversion: true when the destination now holds the converted picture; false (with one log
// line) when the request does not fit its planes or the conversion cannot be performed. The flag
// asks a GPU member to use a GPU device; the context is unused and may be null.
using AVMPixelConversionMethod = bool (*)(AVMPixelConversionEssence* essence, int32_t flag,
                                          const void* context);

// One plane as (base, bytes per row, bytes reachable from base).
struct AVMPixelPlaneRef {
    const uint8_t* base = nullptr;
    uint64_t lineSize = 0;
    uint64_t bytes = 0;
};
struct AVMMutablePixelPlaneRef {
    uint8_t* base = nullptr;
    uint64_t lineSize = 0;
    uint64_t bytes = 0;
};

// Fills the seven fields of the record; extents default to 0 and are set separately. An empty
// output line-size list means packed destination rows.
AVMPixelConversionEssence AVMPixelConversionEssenceMake(std::initializer_list<const uint8_t*> inputPlanes,
                                                        std::initializer_list<uint64_t> inputLineSizes,
                                                        std::initializer_list<uint8_t*> outputPlanes,
                                                        std::initializer_list<uint64_t> outputLineSizes,
                                                        uint64_t width, uint64_t height,
                                                        uint64_t bytesPerPixel = kAVMNoBytesPerPixel);

// The same from plane references, extents included. Destination line sizes are used when
// outputLineSizesGiven is true.
AVMPixelConversionEssence
AVMPixelConversionEssenceFromPlanes(std::initializer_list<AVMPixelPlaneRef> inputs,
                                    std::initializer_list<AVMMutablePixelPlaneRef> outputs,
                                    bool outputLineSizesGiven, uint64_t width, uint64_t height);

} // namespace pellix
