// How a decoder's picture lies in one block of memory: each plane where the decoder's own buffers
// would put it (its lines as wide and as aligned), one after the other.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <array>
#include <cstddef>
#include <cstdint>

namespace pellix {

struct FFMPicturePlanes {
    // Plane starts and the block's alignment; above what any SIMD path of the decoders asks for.
    static constexpr size_t kAlignment = 64;

    std::array<int, 4> linesizes{};
    std::array<size_t, 4> offsets{};
    size_t bytes = 0; // the whole block

    // The planes of the frame's picture (format and size set by the decoder); nothing when the
    // format has no such layout (hardware pictures, palettes).
    static bool layOut(AVCodecContext* context, const AVFrame& frame, FFMPicturePlanes& planes);
    // Points the frame's planes into the block (buf[0] is the caller's to set).
    void pointInto(AVFrame& frame, uint8_t* block) const;

    // A decoder's get_buffer2 on blocks of the caller's: the frame's picture laid out in one block
    // of `blockOfSize(opaque, bytes)`, or the decoder's own buffers for a picture with no such layout.
    using BlockSource = AVBufferRef* (*)(void* opaque, size_t bytes);
    static int giveFrameABlock(AVCodecContext* context, AVFrame* frame, int flags, BlockSource blockOfSize,
                               void* opaque);
};

} // namespace pellix
