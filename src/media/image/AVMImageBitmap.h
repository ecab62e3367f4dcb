// A picture as a bitmap: its pixels ('2vuy', 32-bit ARGB or 'BGRA', the
// formats the video view draws, and 24-bit RGB or BGR) turned into 8-bit RGB at the picture's
// own size, with the same Y'CbCr matrix the view uses and turned upright as the view shows it,
// and its TIFF representation for the PNG bridge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pellix {

class AVMImage;

class AVMImageBitmap {
public:
    // Nothing for a missing buffer, an unknown format or planes too small for the size.
    static std::optional<AVMImageBitmap> bitmapImageRepWithImage(const AVMImage& image);

    // An uncompressed 8-bit RGB TIFF of the bitmap; nothing when libtiff fails.
    std::optional<std::vector<uint8_t>> TIFFRepresentation() const;

    // The picture as PNG through the bitmap, its TIFF and the PNG bridge; nothing for no image
    // or when a step fails.
    static std::optional<std::vector<uint8_t>> pngDataWithImage(const std::shared_ptr<AVMImage>& image);

    size_t width() const { return width_; }
    size_t height() const { return height_; }
    // Rows top first, three bytes a pixel.
    const std::vector<uint8_t>& rgb() const { return rgb_; }

private:
    AVMImageBitmap(size_t width, size_t height) : width_(width), height_(height), rgb_(width * height * 3) {}
    // The bitmap turned clockwise by quarter turns (1 to 3).
    AVMImageBitmap turned(int quarterTurns) const;

    size_t width_ = 0;
    size_t height_ = 0;
    std::vector<uint8_t> rgb_;
};

} // namespace pellix
