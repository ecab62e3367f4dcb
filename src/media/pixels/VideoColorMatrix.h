// The Y'CbCr to RGB matrix the video view's shader and frame bitmaps apply to 8-bit pictures: the
// standard and range the stream is tagged with, carried on each picture's buffer; an untagged
// picture is BT.709 at HD sizes, BT.601 at SD sizes, limited range. Qt-free, checked alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace pellix {

class PixelBuffer;

enum class VideoColorStandard { BT601, BT709, BT2020 };
enum class VideoColorRange { Limited, Full };

// How a picture's Y'CbCr samples are meant: its standard (nothing when the stream does not say)
// and its range.
struct VideoColorTags {
    std::optional<VideoColorStandard> standard;
    VideoColorRange range = VideoColorRange::Limited;

    friend bool operator==(const VideoColorTags&, const VideoColorTags&) = default;
};

// Rows of a 3 x 4 matrix: rgb = M · (y, cb, cr, 1) for components normalised as byte / 255.
// Results outside 0..1 are clamped by the caller.
struct VideoColorMatrix {
    std::array<std::array<float, 4>, 3> rows{};

    // Applies the matrix to one 8-bit sample and rounds to 8-bit RGB, clamped.
    std::array<uint8_t, 3> rgbForYCbCr(uint8_t y, uint8_t cb, uint8_t cr) const;
};

// HD (wider than 1024 or taller than 576 pixels) is BT.709, anything smaller BT.601.
VideoColorStandard videoColorStandardForDimensions(uint64_t width, uint64_t height);

// The limited-range (16-235 luma, 16-240 chroma) matrix of the standard.
VideoColorMatrix videoColorMatrixForStandard(VideoColorStandard standard);
VideoColorMatrix videoColorMatrixForStandard(VideoColorStandard standard, VideoColorRange range);

// Tags the picture's buffer with how its samples are meant; the view and bitmaps read them back.
void attachVideoColorTags(PixelBuffer& picture, const VideoColorTags& tags);
VideoColorTags videoColorTagsOfPicture(const PixelBuffer& picture);
// The matrix for the picture: its tags, its size where it has no standard.
VideoColorMatrix videoColorMatrixForPicture(const PixelBuffer& picture);

} // namespace pellix
