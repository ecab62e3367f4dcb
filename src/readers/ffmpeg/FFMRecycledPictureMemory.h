// Picture memory for a decoder from the pixel-storage recycler: a decoder opened for one picture
// (a load's first) then finds memory already resident instead of faulting in fresh pages.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace pellix {

class FFMRecycledPictureMemory {
public:
    // Makes the context's pictures come from the recycler; a decoder that cannot take its
    // pictures from the caller keeps its own. Call before the decoder is opened.
    static void useFor(AVCodecContext& context, const AVCodec& decoder);

    // The decoder's get_buffer2: one recycled block holds every plane; pictures the recycler
    // cannot lay out (hardware, palette) get the default buffers.
    static int getBuffer(AVCodecContext* context, AVFrame* frame, int flags);

    // A buffer on a recycled block, its bytes zero; null when refused.
    static AVBufferRef* clearedBuffer(size_t bytes);
};

} // namespace pellix
