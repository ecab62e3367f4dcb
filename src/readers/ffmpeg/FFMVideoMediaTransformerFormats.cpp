// The pixel-format tables: which word a decoded picture is read as, which output a named FFmpeg
// format asks for (and the transformers made for one), which FFmpeg format libswscale writes
// for an output word, and the encoders that take some pixel format.
#include "readers/ffmpeg/FFMVideoMediaTransformer.h"

#include "base/Log.h"
#include "readers/ffmpeg/FFMBase.h"

namespace pellix {

// Asks for packed 4:2:2. The playable table turns YUYV422 into 2vuy, whose byte order FFmpeg calls
// UYVY422, so the format named here is a key into the table and not the layout that is written.
std::shared_ptr<FFMVideoMediaTransformer> FFMVideoMediaTransformer::transformerForStream(AVStream* stream)
{
    return transformerForStream(stream, AV_PIX_FMT_YUYV422, true, true, nullptr);
}

std::shared_ptr<FFMVideoMediaTransformer>
FFMVideoMediaTransformer::transformerForStream(AVStream* stream, int outputPixelFormat,
                                               bool useGPUAcceleration, bool restrictToPlayableOutput,
                                               std::shared_ptr<AVMImageResizeDetails> resizeOptions)
{
    // The named format is used for this lookup alone; make gets the resulting word and not the
    // FFmpeg format. The flag picks the table: YUV411P gives 2vuy when restrictToPlayableOutput is
    // false and is refused when it is true.
    const AVMPixelFormat output =
            restrictToPlayableOutput
                    ? coreVideoCompliantPlayableConversionPixelFormatForFFmpegPixelFormat(outputPixelFormat)
                    : coreVideoCompliantConversionPixelFormatForFFmpegPixelFormat(outputPixelFormat);
    // Zero is the tables' answer for a format they do not list, so it has to be caught before make
    // is handed a word that names no format.
    if (output == 0) {
        logf("no output pixel format for FFmpeg format {}", outputPixelFormat);
        return nullptr;
    }
    return make(stream, output, useGPUAcceleration, nullptr, std::move(resizeOptions));
}

// Keeps the layout the picture already has, unlike the two output tables below: YUV422P stays
// planar here but goes out as 2vuy. Zero means that no word describes the format.
AVMPixelFormat FFMVideoMediaTransformer::avmEquivalentPixelFormatForFFmpegPixelFormat(int pixelFormat)
{
    switch (pixelFormat) {
    // Three formats share one word, so the word alone no longer tells full-range YUVJ420P from
    // YUV420P, nor that YUVA420P carries alpha. Code that needs either fact must look at the
    // FFmpeg format.
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVA420P:
        return kAVMPixelFormat_y420;
    case AV_PIX_FMT_RGB24:
        return kAVMPixelFormat_24RGB;
    case AV_PIX_FMT_BGR24:
        return kAVMPixelFormat_24BG;
    case AV_PIX_FMT_YUV422P:
        return kAVMPixelFormat_p442;
    case AV_PIX_FMT_YUV410P:
        return kAVMPixelFormat_pyv8;
    case AV_PIX_FMT_YUV411P:
        return kAVMPixelFormat_p411;
    case AV_PIX_FMT_BGRA:
        // Bytes blue, green, red, alpha: the word of that byte order, not 32-bit ARGB.
        return kAVMPixelFormat_BGRA;
    case AV_PIX_FMT_RGB555LE:
        return kAVMPixelFormat_L555;
    case AV_PIX_FMT_YUV422P10LE:
        return kAVMPixelFormat_P210;
    case AV_PIX_FMT_YUV444P10LE:
        return kAVMPixelFormat_P410;
    case AV_PIX_FMT_GBRP10LE:
        return kAVMPixelFormat_p30g;
    default:
        return 0;
    }
}

AVMPixelFormat
FFMVideoMediaTransformer::coreVideoCompliantPlayableConversionPixelFormatForFFmpegPixelFormat(int pixelFormat)
{
    switch (pixelFormat) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUYV422:
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUV410P:
    case AV_PIX_FMT_YUVA420P:
    // Ten-bit 4:2:2 comes out as 8-bit 2vuy from this table; the wider table below keeps its ten
    // bits.
    case AV_PIX_FMT_YUV422P10LE:
    case AV_PIX_FMT_GBRP10LE:
        return kAVMPixelFormat_2vuy;
    case AV_PIX_FMT_RGB24:
        return kAVMPixelFormat_24RGB;
    case AV_PIX_FMT_BGR24:
        return kAVMPixelFormat_24BG;
    case AV_PIX_FMT_BGRA:
        return kAVMPixelFormat_32ARGB;
    default:
        return 0;
    }
}

AVMPixelFormat
FFMVideoMediaTransformer::coreVideoCompliantConversionPixelFormatForFFmpegPixelFormat(int pixelFormat)
{
    // These cases are tried before the playable table and so override it: YUV422P10LE gives v210
    // here and never reaches the 2vuy entry there. A format that neither switch lists still ends
    // as zero.
    switch (pixelFormat) {
    case AV_PIX_FMT_YUV411P:
    case AV_PIX_FMT_RGB555LE:
        return kAVMPixelFormat_2vuy;
    case AV_PIX_FMT_YUV422P16LE:
    case AV_PIX_FMT_YUV422P16BE:
        return kAVMPixelFormat_v216;
    case AV_PIX_FMT_YUV422P10BE:
    case AV_PIX_FMT_YUV422P10LE:
        return kAVMPixelFormat_v210;
    default:
        return coreVideoCompliantPlayableConversionPixelFormatForFFmpegPixelFormat(pixelFormat);
    }
}

// The words v210 and v216, which the wider table can choose, have no entry here and give
// AV_PIX_FMT_NONE. Callers must check for that before they hand the result to libswscale.
int FFMVideoMediaTransformer::ffmpegPixelFormatForOutputPixelFormat(AVMPixelFormat format)
{
    switch (format) {
    case kAVMPixelFormat_2vuy:
        return AV_PIX_FMT_UYVY422;
    case kAVMPixelFormat_32ARGB:
        return AV_PIX_FMT_ARGB;
    case kAVMPixelFormat_BGRA:
        return AV_PIX_FMT_BGRA;
    case kAVMPixelFormat_24RGB:
        return AV_PIX_FMT_RGB24;
    case kAVMPixelFormat_24BG:
        return AV_PIX_FMT_BGR24;
    case kAVMPixelFormat_420v:
        return AV_PIX_FMT_NV12;
    default:
        return AV_PIX_FMT_NONE;
    }
}

Dictionary FFMVideoMediaTransformer::videoEncoderRegistryWithValidOutputPixelConversionMethods()
{
    Dictionary encoders;
    for (const auto& [name, entry] : FFMBase::videoEncoderRegistry()) {
        const Dictionary* details = entry.dictionary();
        // An entry that is no dictionary, has no format list or has an empty one is left out; the
        // others are copied whole under their own names.
        const List* formats = details ? details->list(kFFMEncoderPixelFormatsKey) : nullptr;
        if (formats && !formats->empty())
            encoders.set(name, entry);
    }
    return encoders;
}

} // namespace pellix
