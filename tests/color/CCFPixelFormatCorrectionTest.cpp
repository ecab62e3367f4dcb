/*
 * The tests here turn cube text into a CCFColorTransformer, run it in place over a small
 * hand-filled pixel buffer and compare the bytes left behind. LUTs that invert or keep colours
 * make the wanted values easy to work out by hand. The 16-bit cases go through a pair of helpers
 * that pack and unpack components in either byte order, while the 8-bit and the rejection cases
 * use raw bytes. A transformer must have been built before any buffer is touched, so each test
 * asserts that first.
 */
#include "base/Log.h"
#include "base/PixelFormatDescription.h"
#include "color/CCFColorTransformer.h"
#include "color/LUTTestFiles.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <cstring>

namespace pellix {
namespace {

using test::cubeText;
using test::identity;
using test::RGB;
using test::writeLUTFile;

// The callback stores into a local through a reference, so this helper needs it to run before the
// build call returns. If the callback delivers nothing the result is null, which the callers'
// ASSERT_TRUE turns into a failure.
std::shared_ptr<CCFColorTransformer> correctionFromText(const std::string& text)
{
    std::shared_ptr<CCFColorTransformer> result;
    CCFColorTransformer::asynchronuslyBuildColorTransformerFromColorLUTFileAtURL(
            writeLUTFile("format.cube", text),
            [&](std::shared_ptr<CCFColorTransformer> t) { result = std::move(t); });
    return result;
}

// A one-row buffer of 16-bit components (native order unless bigEndian), 8 per 4 pixels.
PixelBufferRef sixteenBitRow(uint32_t fourcc, size_t width, const std::vector<uint16_t>& components,
                             bool bigEndian)
{
    // The row is exactly as long as the components: four of them make 8 bytes, which is one b64a
    // or y416 pixel but two v216 pixels.
    auto buffer = PixelBuffer::createWithLayout(fourcc, width, 1, {{width, 1, components.size() * 2}});
    auto* p = static_cast<uint8_t*>(buffer->baseAddress());
    for (size_t i = 0; i < components.size(); ++i) {
        const uint16_t v = components[i];
        if (bigEndian) {
            // The high byte goes first, so 0xABCD is stored as AB CD whatever the host's byte
            // order is.
            p[2 * i] = static_cast<uint8_t>(v >> 8), p[2 * i + 1] = static_cast<uint8_t>(v);
        } else {
            std::memcpy(p + 2 * i, &v, 2);
        }
    }
    return buffer;
}

std::vector<int> components16(const PixelBuffer& buffer, size_t count, bool bigEndian)
{
    const auto* p = static_cast<const uint8_t*>(buffer.baseAddress());
    std::vector<int> out;
    for (size_t i = 0; i < count; ++i) {
        uint16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        // The big-endian value is put together from the two bytes, so AB CD reads back as 0xABCD;
        // otherwise the native copy in v is used.
        out.push_back(bigEndian ? (p[2 * i] << 8) | p[2 * i + 1] : v);
    }
    return out;
}

void expectNear(const std::vector<int>& got, const std::vector<int>& want, int tolerance)
{
    // A fatal assertion returns from this function only, which keeps the loop from indexing past
    // the shorter vector; the calling test carries on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

RGB inverted(RGB c)
{
    return {1 - c.r, 1 - c.g, 1 - c.b};
}

TEST(CCFPixelFormatCorrection, SixteenBitFormatsAreCorrectedPerComponent)
{
    // With 33 points the samples are multiples of 1/32, which six decimals hold exactly, so the
    // text adds no rounding of its own.
    const auto inversion = correctionFromText("LUT_3D_SIZE 33\n" + cubeText(33, 0, inverted));
    const auto unchanged = correctionFromText("LUT_3D_SIZE 33\n" + cubeText(33, 0, identity));
    ASSERT_TRUE(inversion && unchanged);
    struct Case {
        std::string name;
        // A plain pointer is enough because the shared pointers above live until the test ends.
        const CCFColorTransformer* transformer;
        uint32_t fourcc;
        size_t width;
        bool bigEndian;
        std::vector<uint16_t> in;
        std::vector<int> want;
        int tolerance; // the colour-space round trip itself moves 16-bit chroma by a few dozen codes
    };
    // The first component of b64a and y416 must come back untouched. Inverted values are 65535
    // minus the input: 10000 becomes 55535, and the two v216 lumas 5000 and 60000 become 60535 and
    // 5535. Chroma of 32768 is neutral and stays put under inversion.
    const Case cases[] = {
            {"b64a inverted, big-endian",
             inversion.get(),
             fourCharCode("b64a"),
             1,
             true,
             {0xABCD, 0x1234, 0x0000, 0xFFFF},
             {0xABCD, 0xFFFF - 0x1234, 0xFFFF, 0},
             0},
            {"y416 grey inverted",
             inversion.get(),
             fourCharCode("y416"),
             1,
             false,
             {0x1111, 10000, 32768, 32768},
             {0x1111, 55535, 32768, 32768},
             80},
            {"y416 colour unchanged",
             unchanged.get(),
             fourCharCode("y416"),
             1,
             false,
             {7, 30000, 20000, 40000},
             {7, 30000, 20000, 40000},
             80},
            {"v216 lumas inverted separately",
             inversion.get(),
             fourCharCode("v216"),
             2,
             false,
             {32768, 5000, 32768, 60000},
             {32768, 60535, 32768, 5535},
             80},
            {"v216 colour unchanged",
             unchanged.get(),
             fourCharCode("v216"),
             2,
             false,
             {20000, 30000, 40000, 35000},
             {20000, 30000, 40000, 35000},
             80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto buffer = sixteenBitRow(c.fourcc, c.width, c.in, c.bigEndian);
        c.transformer->transformColorsInPixelBuffer(*buffer, c.fourcc);
        expectNear(components16(*buffer, c.in.size(), c.bigEndian), c.want, c.tolerance);
    }
}

TEST(CCFPixelFormatCorrection, EightBitYUV422KeepsEachLumaItsOwn)
{
    const auto inversion = correctionFromText("LUT_3D_SIZE 33\n" + cubeText(33, 0, inverted));
    ASSERT_TRUE(inversion);
    // Two groups (Cb Y0 Cr Y1) and an odd width: the second group holds one visible pixel.
    const std::vector<uint8_t> in{128, 50, 128, 200, 128, 0, 128, 255};
    // Three pixels still take two whole 4-byte groups, hence 8 bytes per row.
    auto buffer = PixelBuffer::createWithLayout(fourCharCode("2vuy"), 3, 1, {{3, 1, 8}});
    std::memcpy(buffer->baseAddress(), in.data(), in.size());
    inversion->transformColorsInPixelBuffer(*buffer, fourCharCode("2vuy"));
    const auto* out = static_cast<const uint8_t*>(buffer->baseAddress());
    // Lumas become 255 minus the input, so 50 gives 205 and 200 gives 55. The last luma, 255, lies
    // beyond the visible width and is expected to be inverted to 0 as well.
    const int want[8] = {128, 205, 128, 55, 128, 255, 128, 0};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(out[i], want[i], 2) << i;
}

TEST(CCFPixelFormatCorrection, FormatsItCannotWalkStayUnchanged)
{
    // Two points per edge suffice, as the LUT must not be applied at all.
    const auto transformer = correctionFromText("LUT_3D_SIZE 2\n" + cubeText(2, 0, inverted));
    ASSERT_TRUE(transformer);
    struct Case {
        uint32_t fourcc;
        size_t bytesPerRow;
    };
    // The first three formats have to be refused for their code, the last two for rows that are
    // too short: eight 2vuy pixels need 16 bytes, not 12.
    const Case cases[] = {
            {fourCharCode("v210"), 64}, {fourCharCode("420v"), 64},
            {fourCharCode("BGRA"), 64}, {fourCharCode("b64a"), 60}, // 8 pixels need 64 bytes
            {fourCharCode("2vuy"), 12},
    };
    for (const auto& c : cases) {
        auto buffer = PixelBuffer::createWithLayout(c.fourcc, 8, 2, {{8, 2, c.bytesPerRow}});
        ASSERT_TRUE(buffer);
        std::memset(buffer->baseAddress(), 0x42, 2 * c.bytesPerRow);
        LogCapture log;
        transformer->transformColorsInPixelBuffer(*buffer, c.fourcc);
        // Each refusal must be reported exactly once, neither silently nor once per row.
        EXPECT_EQ(log.lines().size(), 1u) << fmt::format("{:08X}", c.fourcc);
        const auto* p = static_cast<const uint8_t*>(buffer->baseAddress());
        EXPECT_TRUE(std::all_of(p, p + 2 * c.bytesPerRow, [](uint8_t b) { return b == 0x42; }));
    }
}

} // namespace
} // namespace pellix
