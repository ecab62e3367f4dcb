/*
 * Decodes sample words into floats. The constructor settles the word's size, kind and integer
 * scale once, and convert then relies on them for every word it passes through sample.
 */
#include "playback/audio/AVPAudioWordConverter.h"

#include <cmath>
#include <cstring>

namespace pellix {

namespace {

constexpr uint64_t kFloatingPointWord = 1;

} // namespace

// A size above 8 is stored as 0, so it fails the validity test below just as an empty word does.
AVPAudioWordConverter::AVPAudioWordConverter(const AVMAudioWordBasicDescription& word)
    : bytesPerWord_(uint32_t(word.bytesPerWord <= 8 ? word.bytesPerWord : 0)),
      floatingPoint_(word.dataType == kFloatingPointWord)
{
    valid_ = floatingPoint_ ? (bytesPerWord_ == 4 || bytesPerWord_ == 8) : bytesPerWord_ > 0;
    if (valid_ && !floatingPoint_) {
        // For 2-byte words the scale is 1/32768: -32768 becomes -1.0 and 32767 stays just under
        // 1.0.
        integerScale_ = std::ldexp(1.0, -int(8 * bytesPerWord_ - 1));
    }
}

double AVPAudioWordConverter::sample(const uint8_t* word) const
{
    if (floatingPoint_) {
        if (bytesPerWord_ == 4) {
            float value;
            std::memcpy(&value, word, sizeof value);
            return value;
        }
        double value;
        std::memcpy(&value, word, sizeof value);
        return value;
    }
    // Little-endian assembly, then sign extension from the word's top bit.
    uint64_t bits = 0;
    for (uint32_t b = 0; b < bytesPerWord_; ++b) {
        bits |= uint64_t(word[b]) << (8 * b);
    }
    // Needs 1 to 8 bytes, since a shift by 64 is undefined. For 2 bytes it is 48.
    const unsigned shift = 64 - 8 * bytesPerWord_;
    const int64_t value = int64_t(bits << shift) >> shift;
    return double(value) * integerScale_;
}

void AVPAudioWordConverter::convert(const uint8_t* source, uint32_t count, float gain, float* out) const
{
    if (!valid_) {
        std::memset(out, 0, size_t(count) * sizeof(float));
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = float(sample(source + size_t(i) * bytesPerWord_) * gain);
    }
}

} // namespace pellix
