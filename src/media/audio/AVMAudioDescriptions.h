// The vocabulary of audio sample words: how one sample is stored, how channels are laid out,
// and the converter type that turns planes of one word type into another.
#pragma once

#include "media/audio/AudioStreamBasicDescription.h"

#include <cstdint>

namespace pellix {

// dataType: 1 floating point, 2 signed integer, 3 unsigned integer, 0 unknown.
// endianness: 0 native little-endian, 1 big-endian.
struct AVMAudioWordBasicDescription {
    uint64_t dataType = 0;
    uint64_t endianness = 0;
    uint64_t bytesPerWord = 0;
    uint64_t paddingBits = 0;
};

struct AVMAudioChannelDescription {
    uint64_t channelCount = 0;
    bool planarAudio = false;
};

struct AVMAudioStructureDescription {
    AVMAudioWordBasicDescription wordDescription;
    AVMAudioChannelDescription channelDescription;
    uint64_t reserved = 0;
};

struct AVMAudioStreamAdvancedDescription {
    AudioStreamBasicDescription streamDescription;
    AVMAudioStructureDescription structureDescription;
};

// Writes word i of source plane p, converted, into word i of destination plane p, for every
// plane below `planes` and sample below `samplesPerPlane`; does nothing when either is <= 0.
using AVMAudioConversionMethod = void (*)(const void* const* sourcePlanes, int32_t samplesPerPlane,
                                          void* const* destinationPlanes, int32_t planes);

struct AVMAudioConversionDescription {
    AVMAudioConversionMethod conversionMethod = nullptr;
    AVMAudioWordBasicDescription convertedWordDescription;
};

constexpr uint64_t kAVMAudioInvalidFlag = 1;
constexpr int32_t kAVMAudioMaxSigned24BitValue = 0x7FFFFF;
constexpr uint32_t kAVMAudioMaxUnsigned24BitValue = 0xFFFFFF;

// YES when all four fields match.
bool AVMAudioWordBasicDescriptionsAreEqual(const AVMAudioWordBasicDescription& a,
                                           const AVMAudioWordBasicDescription& b);

} // namespace pellix
