// The frame on screen as a bitmap: the picture's pixels ('2vuy', 32-bit ARGB or 'BGRA', the
// formats the video view draws, and 24-bit RGB or BGR) turned into 8-bit RGB at the picture's
// own size, with the same Y'CbCr matrix the view uses, and its TIFF representation for the PNG
// bridge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pellix {

class AVMImage;

class PXPFrameBitmap {
public:
    // Nothing for a missing buffer, an unknown format or planes too small for the size.
    static std::optional<PXPFrameBitmap> bitmapImageRepWithImage(const AVMImage& image);

    // An uncompressed 8-bit RGB TIFF of the bitmap; nothing when libtiff fails.
    std::optional<std::vector<uint8_t>> TIFFRepresentation() const;

    size_t width() const { return width_; }
    size_t height() const { return height_; }
    // Rows top first, three bytes a pixel.
    const std::vector<uint8_t>& rgb() const { return rgb_; }

private:
    PXPFrameBitmap(size_t width, size_t height) : width_(width), height_(height), rgb_(width * height * 3) {}

    size_t width_ = 0;
    size_t height_ = 0;
    std::vector<uint8_t> rgb_;
};

} // namespace pellix
