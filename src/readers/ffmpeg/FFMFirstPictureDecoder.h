// A single-threaded decoder that gives the picture of the key frame a cold decoder starts from (a
// load, a seek) while the decoder beside it still holds it back: frame threads hand back nothing
// until every thread holds a picture, which at UHD costs seconds, and a stream with reordered
// pictures (long-GOP MPEG-2) gives its key frame only once the next picture is decoded. Read
// queue only.
#pragma once

#include "readers/ffmpeg/FFMResources.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace pellix {

class FFMFirstPictureDecoder {
public:
    // Worth having beside a decoder that decodes on frame threads or reorders its pictures.
    static bool helps(const AVCodecContext& threaded);

    // Opens a decoder for the stream on one thread; false when it cannot.
    bool open(const AVStream& stream);
    bool isOpen() const { return context_ != nullptr; }
    // Decodes the key frame's packet alone, delivers its picture and closes; the picture's time
    // stamp (AV_NOPTS_VALUE when it has none), or nothing when no picture came.
    std::optional<int64_t> decodeKeyFrame(const AVPacket& packet,
                                          const std::function<void(AVFrame*)>& deliver);
    void close();

private:
    FFMCodecContextPtr context_;
    FFMFramePtr frame_;
};

} // namespace pellix
