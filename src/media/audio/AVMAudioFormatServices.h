// The audio-format property service the encoder queries ask: a property id, an optional
// specifier, and a status-returning size query and read. The system service is the one a
// decoding back-end installs (the FFmpeg readers install their encoder registry when they are
// set up); until then the built-in one answers, which lists no encoders.
#pragma once

#include "media/audio/AudioStreamBasicDescription.h"

#include <cstddef>
#include <cstdint>

namespace pellix {

constexpr uint32_t kAudioFormatProperty_FormatName = fourCharCode("fnam");
constexpr uint32_t kAudioFormatProperty_EncodeFormatIDs = fourCharCode("acof");
constexpr uint32_t kAudioFormatProperty_AvailableEncodeSampleRates = fourCharCode("aesr");
constexpr uint32_t kAudioFormatProperty_AvailableEncodeBitRates = fourCharCode("aebr");
constexpr uint32_t kAudioFormatProperty_AvailableEncodeChannelLayoutTags = fourCharCode("aecl");
constexpr uint32_t kAudioFormatProperty_AvailableEncodeNumberChannels = fourCharCode("avnc");

constexpr int32_t kAudioFormatUnsupportedPropertyError = int32_t(fourCharCode("prop"));

// One range of an encoder property (sample rates, bit rates).
struct AudioValueRange {
    double mMinimum = 0;
    double mMaximum = 0;
};

class AVMAudioFormatServices {
public:
    virtual ~AVMAudioFormatServices() = default;

    // The size in bytes of the property's value; 0 status on success.
    virtual int32_t getPropertyInfo(uint32_t property, const void* specifier, size_t specifierSize,
                                    size_t& size) const;
    // Copies at most `size` bytes of the value into `data` and sets `size` to the bytes written.
    virtual int32_t getProperty(uint32_t property, const void* specifier, size_t specifierSize, size_t& size,
                                void* data) const;

    // The installed service, else the built-in one (no encoders, no other property).
    static const AVMAudioFormatServices& system();
    // Makes the service the system one; it must live until the process ends.
    static void installSystem(const AVMAudioFormatServices& services);
};

} // namespace pellix
