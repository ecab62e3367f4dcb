/*
 * Keeps a compile-time table of pixel formats and looks codes up in it. Two helpers fill the
 * entries, one for single-plane formats and one for planar 4:2:0, so both kinds reach callers in
 * the same structure. The pointers handed out refer to the constant table itself: they stay valid
 * for the whole run, must not be freed, and need no lock.
 */
#include "base/PixelFormatDescription.h"

namespace pellix {

namespace {

// subsampling describes the chroma only. Plane 0 keeps a factor of 1 because luma and chroma share
// its rows, so its width stays that of the image.
constexpr PixelFormatDescription interleaved(uint32_t fourcc, bool alpha, bool rgb, uint32_t bitsPerBlock,
                                             uint32_t blockWidth = 1, uint32_t subsampling = 1)
{
    PixelFormatDescription d;
    d.fourcc = fourcc;
    d.containsAlpha = alpha;
    d.containsRGB = rgb;
    d.containsYCbCr = !rgb;
    d.bitsPerBlock = bitsPerBlock;
    d.blockWidth = blockWidth;
    d.horizontalSubsampling = subsampling;
    d.planeCount = 1;
    d.planes[0] = {bitsPerBlock, blockWidth, 1, 1};
    return d;
}

// Y'CbCr 4:2:0: a full luma plane and either one interleaved CbCr plane or two chroma planes.
constexpr PixelFormatDescription planar420(uint32_t fourcc, bool biPlanar)
{
    PixelFormatDescription d;
    d.fourcc = fourcc;
    d.containsYCbCr = true;
    d.horizontalSubsampling = 2;
    d.planes[0] = {8, 1, 1, 1};
    if (biPlanar) {
        d.planeCount = 2;
        // One 16-bit block is a Cb and Cr pair: an image 1920 wide has 960 of them, 1920 bytes a
        // row, the same as luma.
        d.planes[1] = {16, 1, 2, 2};
    } else {
        d.planeCount = 3;
        d.planes[1] = {8, 1, 2, 2};
        d.planes[2] = {8, 1, 2, 2};
    }
    return d;
}

// The array takes its size from this list, so adding a format needs only a new line. Codes must be
// unique, since find returns the first match.
constexpr std::array kDescriptions{
        interleaved(32, true, true, 32),
        interleaved(fourCharCode("BGRA"), true, true, 32),
        interleaved(24, false, true, 24),
        interleaved(fourCharCode("24BG"), false, true, 24),
        interleaved(fourCharCode("L555"), false, true, 16),
        interleaved(fourCharCode("R10k"), false, true, 32),
        interleaved(fourCharCode("b48r"), false, true, 48),
        interleaved(fourCharCode("b64a"), true, true, 64),
        interleaved(fourCharCode("2vuy"), false, false, 32, 2, 2),
        interleaved(fourCharCode("v216"), false, false, 64, 2, 2),
        interleaved(fourCharCode("v210"), false, false, 128, 6, 2),
        interleaved(fourCharCode("v410"), false, false, 32),
        interleaved(fourCharCode("v408"), true, false, 32),
        interleaved(fourCharCode("y416"), true, false, 64),
        planar420(fourCharCode("420v"), true),
        planar420(fourCharCode("420f"), true),
        planar420(fourCharCode("y420"), false),
};

} // namespace

const PixelFormatDescription* PixelFormatDescription::find(uint32_t fourcc)
{
    for (const auto& description : kDescriptions) {
        if (description.fourcc == fourcc)
            return &description;
    }
    return nullptr;
}

} // namespace pellix
