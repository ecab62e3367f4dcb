// PNG bytes decoded to 8-bit RGB with libpng, for checking the pictures the player writes.
#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace pellix::test {

// Rows are packed without padding, so rgb holds width * height * 3 bytes.
struct PngPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;

    std::array<uint8_t, 3> pixel(uint32_t x, uint32_t y) const
    {
        // Coordinates are not checked. With width 4, pixel (1, 2) starts at (2 * 4 + 1) * 3 = 27.
        // The cast keeps the product out of 32-bit arithmetic.
        const uint8_t* p = rgb.data() + (size_t(y) * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

inline std::optional<PngPicture> decodePng(const std::vector<uint8_t>& bytes)
{
    png_image image;
    // libpng needs the structure cleared and its version set before the first call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    // Must precede PNG_IMAGE_SIZE, which computes the buffer size from this format.
    image.format = PNG_FORMAT_RGB;
    PngPicture picture{image.width, image.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

} // namespace pellix::test
