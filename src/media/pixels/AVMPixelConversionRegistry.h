// The conversion registry: for each format word, the functions that read it (input methods) and
// the functions that write it (output methods), in their fixed order; and the GPU list.
#pragma once

#include "media/pixels/AVMPixelConversionEssence.h"
#include "media/pixels/AVMPixelFormat.h"

#include <optional>
#include <vector>

namespace pellix {

inline constexpr const char* kAVMPixelFormatInputMethods = "kAVMPixelFormatInputMethods";
inline constexpr const char* kAVMPixelFormatOutputMethods = "kAVMPixelFormatOutputMethods";
inline constexpr const char* kAVMPixelFormatMethodsList = "methodsList";
inline constexpr const char* kAVMPixelFormatBytesPerPixel = "bytesPerPixel";

using AVMPixelConversionMethodList = std::vector<AVMPixelConversionMethod>;

// A format's entry; both lists are present (possibly empty) for a format with an entry.
struct AVMPixelFormatConversionMethods {
    AVMPixelConversionMethodList inputMethods;
    AVMPixelConversionMethodList outputMethods;
};

// The entry of a word, or nothing for a word without one.
std::optional<AVMPixelFormatConversionMethods> AVMPixelConversionRegistryEntry(AVMPixelFormat format);

// The eight functions that count as GPU-accelerated, in their fixed order.
const AVMPixelConversionMethodList& AVMGPUAcceleratedConversionMethods();

} // namespace pellix
