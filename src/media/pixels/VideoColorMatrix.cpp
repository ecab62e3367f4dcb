/*
 * Turns the colour tags on a pixel buffer into a matrix that takes Y'CbCr bytes to RGB. The tags
 * are written to the buffer as strings and read back later; where no known standard is found, the
 * picture's size picks one. The standard's luma weights and the range then give the coefficients,
 * which rgbForYCbCr applies to a single sample.
 */
#include "media/pixels/VideoColorMatrix.h"

#include "base/PixelBuffer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace pellix {

namespace {

struct LumaWeights {
    double kr;
    double kb;
};

LumaWeights weightsFor(VideoColorStandard standard)
{
    switch (standard) {
    case VideoColorStandard::BT709:
        return {0.2126, 0.0722};
    case VideoColorStandard::BT2020:
        return {0.2627, 0.0593};
    case VideoColorStandard::BT601:
        break;
    }
    // BT601 lands here, as would a value outside the enum.
    return {0.299, 0.114};
}

// The picture buffer attachments that carry the tags.
constexpr char kStandardAttachment[] = "YCbCrMatrix";
constexpr char kRangeAttachment[] = "YCbCrRange";
constexpr std::array<std::pair<VideoColorStandard, const char*>, 3> kStandardNames = {{
        {VideoColorStandard::BT601, "ITU_R_601_4"},
        {VideoColorStandard::BT709, "ITU_R_709_2"},
        {VideoColorStandard::BT2020, "ITU_R_2020"},
}};

} // namespace

VideoColorStandard videoColorStandardForDimensions(uint64_t width, uint64_t height)
{
    // Either dimension is enough: 1024 x 576 stays BT.601, while 720 x 1280 is BT.709. BT.2020 is
    // never picked by size, so it has to come from a tag.
    return width > 1024 || height > 576 ? VideoColorStandard::BT709 : VideoColorStandard::BT601;
}

VideoColorMatrix videoColorMatrixForStandard(VideoColorStandard standard)
{
    return videoColorMatrixForStandard(standard, VideoColorRange::Limited);
}

VideoColorMatrix videoColorMatrixForStandard(VideoColorStandard standard, VideoColorRange range)
{
    const auto [kr, kb] = weightsFor(standard);
    const double kg = 1.0 - kr - kb;
    // Limited range: luma spans 219 and chroma 224 of 255 steps, from 16 and about 128; full
    // range spans all 255 from 0.
    const bool full = range == VideoColorRange::Full;
    const double ys = full ? 1.0 : 255.0 / 219.0;
    const double cs = full ? 1.0 : 255.0 / 224.0;
    const double crToR = 2.0 * (1.0 - kr) * cs;
    // Green has no difference signal of its own: it is what remains of luma once the red and blue
    // shares are taken out, hence the division by kg.
    const double cbToG = -2.0 * kb * (1.0 - kb) / kg * cs;
    const double crToG = -2.0 * kr * (1.0 - kr) / kg * cs;
    const double cbToB = 2.0 * (1.0 - kb) * cs;
    const double y0 = full ? 0.0 : 16.0 / 255.0;
    const double c0 = 128.0 / 255.0;
    // Folds the luma and chroma offsets into the constant column, so one multiplication does
    // everything. In limited range with cb = cr = 128 the chroma terms cancel; luma 16 gives 0 and
    // luma 235 gives 255/219 × 219/255 = 1.
    auto row = [&](double cbWeight, double crWeight) {
        return std::array<float, 4>{float(ys), float(cbWeight), float(crWeight),
                                    float(-ys * y0 - (cbWeight + crWeight) * c0)};
    };
    VideoColorMatrix matrix;
    matrix.rows = {row(0.0, crToR), row(cbToG, crToG), row(cbToB, 0.0)};
    return matrix;
}

void attachVideoColorTags(PixelBuffer& picture, const VideoColorTags& tags)
{
    Dictionary& attachments = picture.attachments();
    // Cleared first because the loop sets nothing when tags.standard is empty, and a name left by
    // an earlier call would survive.
    attachments.remove(kStandardAttachment);
    for (const auto& [standard, name] : kStandardNames) {
        if (tags.standard == standard) {
            attachments.set(kStandardAttachment, std::string(name));
        }
    }
    attachments.set(kRangeAttachment, std::string(tags.range == VideoColorRange::Full ? "full" : "video"));
}

VideoColorTags videoColorTagsOfPicture(const PixelBuffer& picture)
{
    VideoColorTags tags;
    const Dictionary& attachments = picture.attachments();
    const auto name = attachments.string(kStandardAttachment);
    for (const auto& [standard, known] : kStandardNames) {
        if (name == known) {
            tags.standard = standard;
        }
    }
    // A missing or different string leaves the limited range that VideoColorTags starts with.
    if (attachments.string(kRangeAttachment) == "full") {
        tags.range = VideoColorRange::Full;
    }
    return tags;
}

VideoColorMatrix videoColorMatrixForPicture(const PixelBuffer& picture)
{
    const VideoColorTags tags = videoColorTagsOfPicture(picture);
    const VideoColorStandard standard =
            tags.standard.value_or(videoColorStandardForDimensions(picture.width(), picture.height()));
    return videoColorMatrixForStandard(standard, tags.range);
}

std::array<uint8_t, 3> VideoColorMatrix::rgbForYCbCr(uint8_t y, uint8_t cb, uint8_t cr) const
{
    const float in[4] = {y / 255.0f, cb / 255.0f, cr / 255.0f, 1.0f};
    std::array<uint8_t, 3> rgb{};
    for (size_t i = 0; i < 3; ++i) {
        float value = 0;
        for (size_t j = 0; j < 4; ++j) {
            value += rows[i][j] * in[j];
        }
        // The clamp has to come before the narrowing cast: a value of 1.2 would round to 306 and
        // wrap to 50 in a byte.
        rgb[i] = uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
    }
    return rgb;
}

} // namespace pellix
