/*
 * Builds tiny TIFF files in memory and checks their conversion to PNG by
 * AVMImage::pngDataFromTiffData. rgbTIFF supplies both the valid input and, through cut data or
 * false dimensions, the broken input. The PNG is examined at fixed header offsets with
 * bigEndian32, without decoding its pixels. Rejected input must give no data and exactly one log
 * line.
 */
#include "base/Log.h"
#include "media/image/AVMImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace pellix {
namespace {

// A little-endian baseline TIFF: uncompressed 8-bit RGB, one strip.
std::vector<uint8_t> rgbTIFF(uint16_t width, uint16_t height, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const uint16_t entries = 10;
    // The directory starts after the 8-byte header and takes a 2-byte count, ten 12-byte entries
    // and a 4-byte link: 8 + 2 + 120 + 4 = 134. Three 16-bit depths do not fit an entry's 4-byte
    // value field, so they are stored at 134 and the pixels follow at 140. Changing the number of
    // entries moves both offsets.
    const uint32_t bitsOffset = 8 + 2 + entries * 12 + 4;
    const uint32_t dataOffset = bitsOffset + 6;
    const struct {
        uint16_t tag, type;
        uint32_t count, value;
    } ifd[entries] = {
            {256, 3, 1, width}, {257, 3, 1, height}, {258, 3, 3, bitsOffset},
            {259, 3, 1, 1},     {262, 3, 1, 2},      {273, 4, 1, dataOffset},
            {277, 3, 1, 3},     {278, 3, 1, height}, {279, 4, 1, uint32_t(pixels.size())},
            {284, 3, 1, 1},
    };
    put16(entries);
    // Entries must be in ascending tag order. A 16-bit value can be written with put32 because in
    // little-endian order it lands in the first two bytes of the field.
    for (const auto& e : ifd) {
        put16(e.tag);
        put16(e.type);
        put32(e.count);
        put32(e.value);
    }
    // A zero link marks the end of the directory chain.
    put32(0);
    put16(8), put16(8), put16(8);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

uint32_t bigEndian32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}

TEST(AVMImagePNG, ReencodesATIFFAsRGBAPNG)
{
    const std::vector<uint8_t> pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 1, 2, 3, 4, 5, 6};
    const auto png = AVMImage::pngDataFromTiffData(rgbTIFF(3, 2, pixels));
    ASSERT_TRUE(png);
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, checksum 4).
    // This check has to come before the fixed-offset reads below.
    ASSERT_GT(png->size(), 33u);
    EXPECT_EQ(std::memcmp(png->data(), signature, 8), 0);
    EXPECT_EQ(std::string(png->begin() + 12, png->begin() + 16), "IHDR");
    EXPECT_EQ(bigEndian32(*png, 16), 3u);
    EXPECT_EQ(bigEndian32(*png, 20), 2u);
    EXPECT_EQ((*png)[24], 8); // bits per sample
    EXPECT_EQ((*png)[25], 6); // RGBA
}

TEST(AVMImagePNG, DataThatIsNotAReadableTIFFGivesNothing)
{
    std::vector<uint8_t> truncated = rgbTIFF(3, 2, std::vector<uint8_t>(18, 7));
    // The directory still promises 18 bytes of pixels, but only 8 are left.
    truncated.resize(truncated.size() - 10);
    // The header claims 60000 * 60000 * 3 bytes, 10.8 billion, while the strip holds 3.
    std::vector<uint8_t> huge = rgbTIFF(60000, 60000, {1, 2, 3});
    const std::vector<uint8_t> cases[] = {
            {}, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, truncated, huge};
    for (const auto& data : cases) {
        // A new capture for each input keeps the line count from adding up across cases.
        LogCapture log;
        EXPECT_FALSE(AVMImage::pngDataFromTiffData(data)) << data.size();
        EXPECT_EQ(log.lines().size(), 1u);
    }
}

} // namespace
} // namespace pellix
