// What one video-frame decode asks of RED's decoder: mode, output pixel type and the caller's
// output buffer. The layout is the 64-byte record the library reads.
#pragma once

#include "readers/r3dsdk/R3DDecoderInterface.h"

#include <cstddef>
#include <cstdint>

namespace pellix::R3DSDK {

class Metadata;

enum VideoDecodeMode : uint32_t {
    DECODE_FULL_RES_PREMIUM = fourCC("DFRP"),
    DECODE_HALF_RES_PREMIUM = fourCC("DHRP"),
    DECODE_HALF_RES_GOOD = fourCC("DHRG"),
    DECODE_QUARTER_RES_GOOD = fourCC("DQRG"),
    DECODE_EIGHT_RES_GOOD = fourCC("DERG"),
    DECODE_SIXTEENTH_RES_GOOD = fourCC("DSRG"),
};

enum VideoPixelType : uint32_t {
    PixelType_8Bit_BGRA_Interleaved = fourCC("BRA8"),
    PixelType_16Bit_RGB_Interleaved = fourCC("RB6I"),
};

using VideoDecodeJob = VideoDecodeJobLayout<Metadata*>;
static_assert(sizeof(VideoDecodeJob) == 64);

} // namespace pellix::R3DSDK
