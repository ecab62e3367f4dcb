// Turns the sample words an audio channel holds into the 32-bit floats the output plays:
// floating-point words (4 or 8 bytes) pass through, any other word of 1 to 8 bytes is read as a
// little-endian two's-complement integer and scaled so that full scale is ±1. Every sample is
// multiplied by a gain.
#pragma once

#include "media/audio/AVMAudioDescriptions.h"

#include <cstdint>

namespace pellix {

class AVPAudioWordConverter {
public:
    explicit AVPAudioWordConverter(const AVMAudioWordBasicDescription& word);

    // False for a word this converter cannot read (0 or more than 8 bytes, a float of neither 4
    // nor 8 bytes): such words are never read.
    bool isValid() const { return valid_; }
    uint32_t bytesPerWord() const { return bytesPerWord_; }

    // Writes count converted words from source into out.
    void convert(const uint8_t* source, uint32_t count, float gain, float* out) const;
    // One word.
    double sample(const uint8_t* word) const;

private:
    uint32_t bytesPerWord_ = 0;
    bool floatingPoint_ = false;
    bool valid_ = false;
    double integerScale_ = 1.0;
};

} // namespace pellix
