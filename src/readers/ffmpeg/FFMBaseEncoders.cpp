// The encoder half of FFMBase: FFmpeg's video encoders and the pixel formats each one takes.
#include "readers/ffmpeg/FFMBase.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace pellix {

namespace {

List pixelFormatsOf(const AVCodec* codec)
{
    List formats;
    for (const AVPixelFormat* format = codec->pix_fmts; *format != AV_PIX_FMT_NONE; ++format)
        formats.emplace_back(int64_t(*format));
    return formats;
}

} // namespace

Dictionary FFMBase::videoEncoderRegistry()
{
    Dictionary registry;
    void* state = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&state)) {
        if (!av_codec_is_encoder(codec) || !codec->pix_fmts)
            continue;
        Dictionary entry;
        entry.set(kFFMEncoderCodecNameKey, codec->name);
        entry.set(kFFMEncoderLongNameKey, codec->long_name ? codec->long_name : "");
        entry.set(kFFMEncoderCodecIdKey, int64_t(codec->id));
        entry.set(kFFMEncoderPixelFormatsKey, pixelFormatsOf(codec));
        // A later encoder of the same name replaces an earlier one.
        registry.set(codec->name, std::move(entry));
    }
    return registry;
}

} // namespace pellix
