/*
 * Works out which Y'CbCr matrix and range a picture's samples use, and hands them to libswscale.
 * Stream tags are the starting point, the frame's own fields override them, and the picture size
 * settles a matrix that neither names. The resolved tags then go to applyTags, which sets up a
 * scaler with them. Nothing is kept between calls.
 */
#include "readers/ffmpeg/FFMVideoColor.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace pellix {

namespace {

// Unspecified, RGB and out-of-range values give no standard, which lets the caller fall back to
// another source instead of taking a wrong matrix.
std::optional<VideoColorStandard> standardOf(int space)
{
    switch (space) {
    case AVCOL_SPC_BT709:
        return VideoColorStandard::BT709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return VideoColorStandard::BT601;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return VideoColorStandard::BT2020;
    default:
        return std::nullopt;
    }
}

// The YUVJ formats carry full range in the format itself, so they count as full whatever the range
// field says.
bool isFullRangeFormat(int pixelFormat)
{
    switch (pixelFormat) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return false;
    }
}

int swsColorSpaceOf(VideoColorStandard standard)
{
    switch (standard) {
    case VideoColorStandard::BT709:
        return SWS_CS_ITU709;
    case VideoColorStandard::BT2020:
        return SWS_CS_BT2020;
    case VideoColorStandard::BT601:
        break;
    }
    return SWS_CS_ITU601;
}

} // namespace

VideoColorTags FFMVideoColor::tagsOfStream(const AVStream& stream)
{
    VideoColorTags tags;
    const AVCodecParameters* parameters = stream.codecpar;
    if (!parameters) {
        return tags;
    }
    tags.standard = standardOf(storedValue(parameters->color_space));
    const bool full =
            storedValue(parameters->color_range) == AVCOL_RANGE_JPEG || isFullRangeFormat(parameters->format);
    tags.range = full ? VideoColorRange::Full : VideoColorRange::Limited;
    return tags;
}

bool FFMVideoColor::isRGBFormat(int pixelFormat)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixelFormat));
    return descriptor && (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0;
}

VideoColorTags FFMVideoColor::resolvedTagsOfFrame(const AVFrame& frame, const AVStream* stream)
{
    if (isRGBFormat(frame.format)) {
        // Whatever range the picture is marked with (PNG pictures come marked full range), what
        // is made of RGB is BT.601 video range.
        return kTagsOfYCbCrMadeFromRGB;
    }
    VideoColorTags tags = stream ? tagsOfStream(*stream) : VideoColorTags{};
    // Only a standard we know replaces the stream's; an unspecified one on the frame leaves it
    // standing.
    if (const auto own = standardOf(storedValue(frame.colorspace))) {
        tags.standard = own;
    }
    const int range = storedValue(frame.color_range);
    // The format is tested before the limited mark, so a YUVJ picture marked MPEG range still
    // comes out full. An unspecified range keeps the stream's.
    if (range == AVCOL_RANGE_JPEG || isFullRangeFormat(frame.format)) {
        tags.range = VideoColorRange::Full;
    } else if (range == AVCOL_RANGE_MPEG) {
        tags.range = VideoColorRange::Limited;
    }
    if (!tags.standard) {
        // Negative sizes are raised to 0 first, since the cast to unsigned would make them huge.
        tags.standard = videoColorStandardForDimensions(uint64_t(std::max(frame.width, 0)),
                                                        uint64_t(std::max(frame.height, 0)));
    }
    return tags;
}

bool FFMVideoColor::applyTags(SwsContext& scaler, const VideoColorTags& tags, bool rgbOutput)
{
    const int* coefficients =
            sws_getCoefficients(swsColorSpaceOf(tags.standard.value_or(VideoColorStandard::BT601)));
    const int sourceFull = tags.range == VideoColorRange::Full ? 1 : 0;
    const int outputFull = rgbOutput ? 1 : sourceFull;
    // Brightness 0 with contrast and saturation at 1 << 16, which is 1.0 in 16.16 fixed point,
    // leaves the picture unadjusted.
    return sws_setColorspaceDetails(&scaler, coefficients, sourceFull, coefficients, outputFull, 0, 1 << 16,
                                    1 << 16) >= 0;
}

} // namespace pellix
