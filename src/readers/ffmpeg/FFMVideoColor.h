// How a decoded picture's Y'CbCr samples are meant, read from the stream's colour tags, and the
// libswscale set-up that converts them by those tags.
#pragma once

#include "media/pixels/VideoColorMatrix.h"
#include "readers/ffmpeg/FFMResources.h"

#include <cstring>

namespace pellix {

class FFMVideoColor {
public:
    FFMVideoColor() = delete;

    // The stream's tags as they stand (no standard when the stream names none we know).
    static VideoColorTags tagsOfStream(const AVStream& stream);
    // The Y'CbCr the table's encoders and libswscale (left at its defaults) make of RGB pictures.
    static constexpr VideoColorTags kTagsOfYCbCrMadeFromRGB{VideoColorStandard::BT601,
                                                            VideoColorRange::Limited};

    // Whether the decoder's pictures are RGB (a palette's entries included).
    static bool isRGBFormat(int pixelFormat);
    // How the Y'CbCr samples of the picture, or those made of it, are meant. A Y'CbCr picture
    // has its own tags, else the stream's; one the stream leaves untagged is BT.709 at HD sizes
    // and BT.601 at SD sizes. An RGB picture (full range by nature) has the tags of the Y'CbCr
    // made of it, not the range it is marked with.
    static VideoColorTags resolvedTagsOfFrame(const AVFrame& frame, const AVStream* stream);
    // Makes the scaler read Y'CbCr by the tags: into full-range RGB, or into Y'CbCr of the same
    // range (no range conversion). False when the scaler refuses.
    static bool applyTags(SwsContext& scaler, const VideoColorTags& tags, bool rgbOutput);

    // The integer an FFmpeg colour field holds. Decoders copy a file's byte into these fields
    // unchecked, so they may hold values the enum has no enumerator for, and loading such a
    // value as the enum is undefined: the field's bytes are read instead.
    template <typename Enum>
    static int storedValue(const Enum& field)
    {
        static_assert(sizeof(Enum) == sizeof(int));
        int value = 0;
        std::memcpy(&value, &field, sizeof value);
        return value;
    }
};

} // namespace pellix
