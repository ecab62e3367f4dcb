/*
 * Checks how AVMImage copies and blends a rectangle of one packed picture into another: which
 * bytes change, how alpha is applied, and which requests are refused. The buffers have no spare
 * bytes, so an overrun leaves the heap block. Tests fill the overlay with a pattern, snapshot the
 * bytes, make the call and compare whole planes, which also shows bytes that should have been left
 * alone. Horizontal positions and lengths are rounded to a format's unit, and the expected offsets
 * follow from that.
 */
#include "base/Log.h"
#include "media/image/AVMImage.h"
#include "media/pixels/AVMPixelFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace pellix {
namespace {

// The tests' own sizes for each format, from which buffers and expected offsets are worked out.
struct FormatInfo {
    uint32_t fourcc;
    size_t bytesPerPixel; // packed row = width × this
    // Either 1 or 2, and it decides whether a component is accessed as uint8_t or uint16_t.
    size_t componentBytes;
};

// The tests that loop over all formats use this table, so an entry added here must support both
// overwriting and blending. 2vuy and v216 share chroma between two pixels, so their unit of four
// components is a pair. In the others it is one pixel.
constexpr FormatInfo kFormats[] = {
        {kAVMFourCC_32ARGB, 4, 1}, {kAVMFourCC_b64a, 8, 2}, {kAVMFourCC_2vuy, 2, 1},
        {kAVMFourCC_v216, 4, 2},   {kAVMFourCC_y416, 8, 2},
};

const FormatInfo& infoFor(uint32_t fourcc)
{
    // A format missing from the table silently gets the sizes of the first entry, so add a format
    // here before using it in a test.
    for (const FormatInfo& info : kFormats) {
        if (info.fourcc == fourcc)
            return info;
    }
    return kFormats[0];
}

// A buffer over a heap block of exactly bytesPerRow × height bytes, so the sanitizer sees any
// byte read or written outside the plane.
PixelBufferRef exactBuffer(uint32_t fourcc, size_t width, size_t height, uint8_t fill = 0x11)
{
    // No padding after a row: the byte after one row's end is the first of the next, and the byte
    // after the last row is outside the block.
    const size_t bytesPerRow = width * infoFor(fourcc).bytesPerPixel;
    // The plane holds only a raw pointer, so the vector is handed to the buffer as its owner.
    // Otherwise the bytes would be gone once this function returns.
    auto bytes = std::make_shared<std::vector<uint8_t>>(bytesPerRow * height, fill);
    return PixelBuffer::createWithPlanes(fourcc, width, height, {{bytes->data(), bytesPerRow, width, height}},
                                         bytes);
}

// Every unit of four components: the first at its maximum (alpha of the alpha formats, so an
// overlay of it is a plain copy), the rest distinct per row and unit.
void fillPattern(const PixelBufferRef& buffer)
{
    const FormatInfo& info = infoFor(buffer->pixelFormatType());
    auto* base = static_cast<uint8_t*>(buffer->baseAddress());
    // Counts components, not pixels, so one loop serves both the paired and the per-pixel formats.
    const size_t components = buffer->bytesPerRow() / info.componentBytes;
    for (size_t row = 0; row < buffer->height(); ++row) {
        for (size_t i = 0; i < components; ++i) {
            // For example, row 1 and component 2 give 31 + 14 + 1 = 46. For 8-bit components
            // 0xFFFF is cut to 255, which is their maximum as well.
            const unsigned value = i % 4 == 0 ? 0xFFFF : unsigned(row * 31 + i * 7 + 1);
            uint8_t* at = base + row * buffer->bytesPerRow() + i * info.componentBytes;
            if (info.componentBytes == 1)
                *at = uint8_t(value);
            else
                reinterpret_cast<uint16_t*>(at)[0] = uint16_t(value);
        }
    }
}

std::vector<uint8_t> bytesOf(const PixelBufferRef& buffer)
{
    // A copy of the whole plane, so it keeps the state at the time of the call and can be compared
    // after later writes.
    const auto* base = static_cast<const uint8_t*>(buffer->baseAddress());
    return {base, base + buffer->bytesPerRow() * buffer->height()};
}

std::shared_ptr<AVMImage> imageOver(PixelBufferRef buffer)
{
    // Size and format are read before the buffer is moved into the image. Afterwards the reference
    // is no longer usable.
    const Size size{double(buffer->width()), double(buffer->height())};
    const uint32_t fourcc = buffer->pixelFormatType();
    return AVMImage::imageWithPixelBuffer(std::move(buffer), size, fourcc);
}

TEST(AVMImageCompositing, OverwriteCopiesExactlyTheRoundedRectangle)
{
    struct Case {
        const char* name;
        uint32_t fourcc;
        size_t sourceWidth, sourceHeight, destinationWidth, destinationHeight;
        Rect portion;
        Point origin;
        // Byte offsets within a row and the bytes copied per row. Rows themselves are not rounded.
        size_t sourceByte, destinationByte, lengthBytes; // after rounding
    };
    // Offsets round up, not down: 2vuy x = 3 is byte 6 and moves to 8, and b64a x = 1 is byte 8
    // and moves to 16, its length of 8 bytes also growing to 16. Where the rounded length would
    // pass the row's end it is cut: the odd 2vuy row has 6 bytes, and only the whole pair of 4 is
    // copied.
    const Case cases[] = {
            // 2 × 4 = 8 words, already a multiple of 8: offset 16 bytes, 16 words a row.
            {"v216 half picture", kAVMFourCC_v216, 8, 4, 16, 8, {0, 0, 8, 4}, {4, 2}, 0, 16, 32},
            {"2vuy x = 3 starts at byte 8", kAVMFourCC_2vuy, 8, 4, 8, 4, {3, 1, 2, 2}, {0, 0}, 8, 0, 4},
            {"32 x = 3 starts at byte 12", kAVMFourCC_32ARGB, 8, 4, 8, 4, {3, 1, 2, 2}, {1, 2}, 12, 4, 8},
            {"b64a x = 1 rounds to two pixels", kAVMFourCC_b64a, 4, 2, 4, 2, {1, 0, 1, 1}, {0, 1}, 16, 0, 16},
            // 4 × 3 words round up to 16, but only 12 are in the source row.
            {"y416 row length stays in the source",
             kAVMFourCC_y416,
             3,
             2,
             5,
             3,
             {0, 0, 3, 2},
             {2, 1},
             0,
             16,
             24},
            {"odd 2vuy keeps the half pair", kAVMFourCC_2vuy, 3, 1, 3, 1, {0, 0, 3, 1}, {0, 0}, 0, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBufferRef source = exactBuffer(c.fourcc, c.sourceWidth, c.sourceHeight);
        PixelBufferRef destination = exactBuffer(c.fourcc, c.destinationWidth, c.destinationHeight);
        fillPattern(source);
        const std::vector<uint8_t> from = bytesOf(source);
        // Starts as the destination before the call, and only the rounded rectangle is patched in.
        // The comparison therefore fails on a missing byte as well as on one written too many.
        std::vector<uint8_t> expected = bytesOf(destination);
        const size_t rows = size_t(c.portion.height);
        for (size_t r = 0; r < rows; ++r) {
            const size_t s = (size_t(c.portion.y) + r) * source->bytesPerRow() + c.sourceByte;
            const size_t d = (size_t(c.origin.y) + r) * destination->bytesPerRow() + c.destinationByte;
            std::memcpy(expected.data() + d, from.data() + s, c.lengthBytes);
        }
        EXPECT_TRUE(
                AVMImage::overwritePixelsInPixelBuffer(destination, source, c.portion, c.origin, c.fourcc));
        EXPECT_EQ(bytesOf(destination), expected);
        EXPECT_EQ(bytesOf(source), from);
        // The call must leave both buffers unlocked once it has returned.
        EXPECT_FALSE(destination->isLocked());
        EXPECT_FALSE(source->isLocked());
    }
}

TEST(AVMImageCompositing, OverlayPixelArithmetic)
{
    struct Case {
        const char* name;
        uint32_t fourcc;
        // The four components of one pixel, alpha first, held as 16-bit values and narrowed for
        // the 8-bit format.
        std::vector<uint16_t> source, destination, expected;
    };
    // The source colour is premultiplied, results are cut toward zero and the resulting alpha is
    // the maximum, whatever it was before. In the half case the last colour is 128 / 0.502 = 255,
    // then 128 + 50 × 0.498 = 152.9, so 152. In the bad case 255 + 200 × 254 / 255 is about 454
    // and is clamped after the sum; a clamp before the blend would give 200.
    const Case cases[] = {
            {"opaque ARGB replaces",
             kAVMFourCC_32ARGB,
             {255, 10, 20, 30},
             {0, 200, 100, 50},
             {255, 10, 20, 30}},
            {"clear ARGB keeps colour",
             kAVMFourCC_32ARGB,
             {0, 9, 9, 9},
             {17, 200, 100, 50},
             {255, 200, 100, 50}},
            // alpha 128: colour 64 un-premultiplies to trunc(127.5) = 127; 127 × 0.502 + 200 × 0.498 = 163.36
            {"half ARGB blends",
             kAVMFourCC_32ARGB,
             {128, 64, 0, 128},
             {0, 200, 100, 50},
             {255, 163, 49, 152}},
            {"bad premultiplication clamps",
             kAVMFourCC_32ARGB,
             {1, 255, 0, 0},
             {0, 200, 0, 0},
             {255, 255, 0, 0}},
            {"opaque 16-bit ARGB replaces",
             kAVMFourCC_b64a,
             {65535, 1000, 2000, 3000},
             {0, 9, 9, 9},
             {65535, 1000, 2000, 3000}},
            {"clear y416 keeps Y Cb Cr",
             kAVMFourCC_y416,
             {0, 1, 2, 3},
             {5, 100, 200, 300},
             {65535, 100, 200, 300}},
            {"opaque y416 replaces", kAVMFourCC_y416, {65535, 1, 2, 3}, {5, 100, 200, 300}, {65535, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBufferRef source = exactBuffer(c.fourcc, 1, 1);
        PixelBufferRef destination = exactBuffer(c.fourcc, 1, 1);
        auto put = [&](const PixelBufferRef& buffer, const std::vector<uint16_t>& values) {
            for (size_t i = 0; i < 4; ++i) {
                if (infoFor(c.fourcc).componentBytes == 1)
                    static_cast<uint8_t*>(buffer->baseAddress())[i] = uint8_t(values[i]);
                else
                    static_cast<uint16_t*>(buffer->baseAddress())[i] = values[i];
            }
        };
        put(source, c.source);
        put(destination, c.destination);
        // For these formats the overwrite call blends by the source's alpha. It is a plain copy
        // only where that alpha is at its maximum.
        ASSERT_TRUE(
                AVMImage::overwritePixelsInPixelBuffer(destination, source, {0, 0, 1, 1}, {0, 0}, c.fourcc));
        std::vector<uint16_t> result(4);
        for (size_t i = 0; i < 4; ++i) {
            result[i] = infoFor(c.fourcc).componentBytes == 1
                                ? static_cast<uint8_t*>(destination->baseAddress())[i]
                                : static_cast<uint16_t*>(destination->baseAddress())[i];
        }
        EXPECT_EQ(result, c.expected);
    }
}

TEST(AVMImageCompositing, BlendsPlaceTheWholeOverlayAtThePoint)
{
    for (const FormatInfo& info : kFormats) {
        SCOPED_TRACE(info.fourcc);
        // Two pixels per row is one whole pair, the smallest complete unit of the formats that
        // share chroma.
        PixelBufferRef overlayBuffer = exactBuffer(info.fourcc, 2, 2);
        fillPattern(overlayBuffer);
        auto overlay = imageOver(overlayBuffer);
        PixelBufferRef destination = exactBuffer(info.fourcc, 6, 4);
        std::vector<uint8_t> expected = bytesOf(destination);
        // Rounded first unit: two pixels in every format (x = 2 is already aligned).
        const size_t offset = 2 * info.bytesPerPixel;
        // The point is {2, 1}, so the overlay's row r lands in row 1 + r. The copy can be expected
        // byte for byte because fillPattern makes the alpha opaque and the overlay has no blend
        // map.
        for (size_t r = 0; r < 2; ++r) {
            std::memcpy(expected.data() + (1 + r) * destination->bytesPerRow() + offset,
                        bytesOf(overlayBuffer).data() + r * overlayBuffer->bytesPerRow(),
                        overlayBuffer->bytesPerRow());
        }
        std::string error;
        EXPECT_TRUE(AVMImage::blendImage(overlay, destination, info.fourcc, {2, 1}, &error)) << error;
        EXPECT_EQ(bytesOf(destination), expected); // row 1 is the first row written, row 0 stays
    }
}

TEST(AVMImageCompositing, ThresholdCopyMovesWholePairsOnly)
{
    struct Case {
        uint32_t fourcc;
        // One value per pixel. An empty map means that the whole overlay is copied.
        std::vector<float> map; // two pairs per row, one row
        bool firstPairCopied, secondPairCopied;
    };
    // Both values of a pair must reach the threshold: 1.0 with 0.4 is refused although their
    // average is 0.7, and 0.5 with 0.5 passes, so the limit itself counts. A pair can't be split
    // because its pixels share Cb and Cr.
    const Case cases[] = {
            {kAVMFourCC_2vuy, {1.0f, 0.4f, 0.5f, 0.5f}, false, true},
            {kAVMFourCC_v216, {0.0f, 0.0f, 1.0f, 0.9f}, false, true},
            {kAVMFourCC_2vuy, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourcc);
        PixelBufferRef overlayBuffer = exactBuffer(c.fourcc, 4, 1);
        fillPattern(overlayBuffer);
        auto overlay = imageOver(overlayBuffer);
        overlay->setPixelAlphaBlendMap(c.map);
        PixelBufferRef destination = exactBuffer(c.fourcc, 4, 1);
        ASSERT_TRUE(AVMImage::blendImage(overlay, destination, c.fourcc, {0, 0}, nullptr));
        // 4 bytes for 2vuy and 8 for v216.
        const size_t pairBytes = 2 * infoFor(c.fourcc).bytesPerPixel;
        const std::vector<uint8_t> result = bytesOf(destination);
        const std::vector<uint8_t> source = bytesOf(overlayBuffer);
        // 0x11 is the default fill of exactBuffer, so these bytes stand for a pair that was never
        // written.
        const std::vector<uint8_t> untouched(pairBytes, 0x11);
        EXPECT_EQ(std::vector<uint8_t>(result.begin(), result.begin() + pairBytes),
                  c.firstPairCopied ? std::vector<uint8_t>(source.begin(), source.begin() + pairBytes)
                                    : untouched);
        EXPECT_EQ(std::vector<uint8_t>(result.begin() + pairBytes, result.end()),
                  c.secondPairCopied ? std::vector<uint8_t>(source.begin() + pairBytes, source.end())
                                     : untouched);
    }
}

TEST(AVMImageCompositing, DispatchersAnswerByFormat)
{
    auto image = [](uint32_t fourcc) { return AVMImage::imageWithWidth(2, 2, fourcc); };
    struct Case {
        const char* name;
        std::shared_ptr<AVMImage> overlay;
        uint32_t fourcc;
        bool result;
        std::string error;
    };
    // The formats are compared first: a missing overlay is reported as a mismatch, and only
    // matching formats get as far as the missing blending method. On success the error text stays
    // empty.
    const Case cases[] = {
            {"b64a", image(kAVMFourCC_b64a), kAVMFourCC_b64a, true, ""},
            {"420v", image(kAVMFourCC_420v), kAVMFourCC_420v, false,
             "No blending method found for pixel format"},
            {"formats differ", image(kAVMFourCC_32ARGB), kAVMFourCC_b64a, false, "Mismatching pixel format"},
            {"no overlay", nullptr, kAVMFourCC_32ARGB, false, "Mismatching pixel format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto destination = image(c.fourcc);
        std::string error;
        EXPECT_EQ(AVMImage::blendImage(c.overlay, destination->pixelBuffer(), c.fourcc, {0, 0}, &error),
                  c.result);
        EXPECT_EQ(error, c.error);
        // The error pointer is optional, and leaving it out must not change the answer.
        EXPECT_EQ(AVMImage::blendImage(c.overlay, destination->pixelBuffer(), c.fourcc, {0, 0}, nullptr),
                  c.result);
    }

    std::string error;
    // The form that takes two images accepts fewer formats: 32ARGB blends through the pixel-buffer
    // form but is refused here.
    EXPECT_TRUE(AVMImage::blendImage(image(kAVMFourCC_2vuy), image(kAVMFourCC_2vuy), {0, 0}, &error));
    EXPECT_FALSE(AVMImage::blendImage(image(kAVMFourCC_32ARGB), image(kAVMFourCC_32ARGB), {0, 0}, &error));
    EXPECT_EQ(error, "No blending method found for pixel format");
    EXPECT_FALSE(AVMImage::blendImage(image(kAVMFourCC_2vuy), image(kAVMFourCC_v216), {0, 0}, &error));
    EXPECT_EQ(error, "Mismatching pixel format");

    EXPECT_TRUE(AVMImage::overwritePixelsInImage(image(kAVMFourCC_y416), image(kAVMFourCC_y416), {0, 0, 2, 2},
                                                 {0, 0}));
    // Overwriting has no error text, so a format mismatch, a null image and an unsupported format
    // all look the same to the caller: false.
    EXPECT_FALSE(AVMImage::overwritePixelsInImage(image(kAVMFourCC_y416), image(kAVMFourCC_b64a),
                                                  {0, 0, 2, 2}, {0, 0}));
    EXPECT_FALSE(AVMImage::overwritePixelsInImage(nullptr, image(kAVMFourCC_b64a), {0, 0, 2, 2}, {0, 0}));
    EXPECT_FALSE(AVMImage::overwritePixelsInPixelBuffer(image(kAVMFourCC_420v)->pixelBuffer(),
                                                        image(kAVMFourCC_420v)->pixelBuffer(), {0, 0, 2, 2},
                                                        {0, 0}, kAVMFourCC_420v));
}

TEST(AVMImageCompositing, RequestsOutsideThePlanesFailTouchingNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Rect portion; // of a 4 × 3 source
        Point origin; // in a 6 × 5 destination
    };
    // The first four pass an edge by at least one, for example 1 + 4 = 5 columns of a source with
    // 4. The huge values must be refused before they become integers, as converting a double that
    // doesn't fit is undefined. 4e18 does fit 64 bits, but multiplied by the bytes in a row it
    // would overflow.
    const Case overlays[] = {
            {"portion past the source's right edge", {1, 0, 4, 1}, {0, 0}},
            {"portion past the source's last row", {0, 2, 1, 2}, {0, 0}},
            {"origin pushes past the destination's right edge", {0, 0, 4, 1}, {3, 0}},
            {"origin pushes past the destination's last row", {0, 0, 1, 3}, {0, 3}},
            {"negative portion", {-1, 0, 1, 1}, {0, 0}},
            {"negative origin", {0, 0, 1, 1}, {0, -2}},
            {"NaN", {0, nan, 1, 1}, {0, 0}},
            {"infinite size", {0, 0, inf, 1}, {0, 0}},
            {"huge origin", {0, 0, 1, 1}, {1e300, 0}},
            {"origin far out", {0, 0, 1, 1}, {0, 4e18}},
    };
    // The overlay is 4 × 3 in a destination of 6 × 5, so 3 + 4 = 7 columns and 3 + 3 = 6 rows are
    // each one too many. 1e19 is beyond a signed 64-bit integer.
    const Point blendPoints[] = {{3, 0}, {0, 3}, {-1, 0}, {nan, 0}, {0, 1e19}};
    for (const FormatInfo& info : kFormats) {
        SCOPED_TRACE(info.fourcc);
        PixelBufferRef source = exactBuffer(info.fourcc, 4, 3);
        fillPattern(source);
        PixelBufferRef destination = exactBuffer(info.fourcc, 6, 5);
        const std::vector<uint8_t> before = bytesOf(destination);
        LogCapture log;
        for (const Case& c : overlays) {
            EXPECT_FALSE(AVMImage::overwritePixelsInPixelBuffer(destination, source, c.portion, c.origin,
                                                                info.fourcc))
                    << c.name;
        }
        auto overlay = imageOver(source);
        for (const Point& point : blendPoints)
            EXPECT_FALSE(AVMImage::blendImage(overlay, destination, info.fourcc, point, nullptr)) << point.x;
        // One comparison after all the refused calls is enough, since a write by any of them would
        // remain visible.
        EXPECT_EQ(bytesOf(destination), before);
        EXPECT_FALSE(destination->isLocked());

        // The far corner itself is inside: both forms succeed there.
        EXPECT_TRUE(AVMImage::overwritePixelsInPixelBuffer(destination, source, {0, 0, 4, 3}, {2, 2},
                                                           info.fourcc));
        // Here 2 + 4 = 6 and 2 + 3 = 5, so the ends equal the destination's size. The bounds test
        // must let equality through.
        EXPECT_TRUE(AVMImage::blendImage(overlay, destination, info.fourcc, {2, 2}, nullptr));
    }
}

TEST(AVMImageCompositing, MismatchedBuffersAndMapsFail)
{
    PixelBufferRef argb = exactBuffer(kAVMFourCC_32ARGB, 4, 4);
    PixelBufferRef yuv = exactBuffer(kAVMFourCC_2vuy, 4, 4);
    LogCapture log;
    // The direct overlay methods check the format of the buffers themselves, so they refuse a
    // wrong or null buffer without going through the dispatchers.
    EXPECT_FALSE(AVMImage::overlayYUV422_8Bit_PixelBuffer(argb, {0, 0, 2, 2}, yuv, {0, 0}));
    EXPECT_FALSE(AVMImage::overlayARGB_8Bit_PixelBuffer(argb, {0, 0, 2, 2}, nullptr, {0, 0}));
    EXPECT_FALSE(AVMImage::blendARGB_8_Bit_Image(*AVMImage::imageWithCIImage(argb), argb, {0, 0}));

    // A map shorter than the overlay is refused rather than read past its end.
    auto overlay = imageOver(exactBuffer(kAVMFourCC_2vuy, 4, 2));
    // A 4 × 2 overlay needs 8 values, so 7 is one short. With 8 the same call succeeds, which
    // shows that the length was the reason.
    overlay->setPixelAlphaBlendMap(std::vector<float>(7, 1.0f));
    EXPECT_FALSE(AVMImage::blendYUV422Image(*overlay, yuv, {0, 0}, 0.5f));
    overlay->setPixelAlphaBlendMap(std::vector<float>(8, 1.0f));
    EXPECT_TRUE(AVMImage::blendYUV422Image(*overlay, yuv, {0, 0}, 0.5f));

    // A buffer composited onto itself moves whole units (overlapping regions are safe).
    PixelBufferRef self = exactBuffer(kAVMFourCC_2vuy, 4, 2);
    fillPattern(self);
    const std::vector<uint8_t> selfBefore = bytesOf(self);
    // The whole picture copied onto itself must change nothing. The next call copies row 0 over
    // row 1.
    EXPECT_TRUE(AVMImage::overwritePixelsInPixelBuffer(self, self, {0, 0, 4, 2}, {0, 0}, kAVMFourCC_2vuy));
    EXPECT_TRUE(AVMImage::overwritePixelsInPixelBuffer(self, self, {0, 0, 4, 1}, {0, 1}, kAVMFourCC_2vuy));
    // A row is 4 × 2 = 8 bytes, so bytes 8 to 15 must now equal the first 8. Comparing with the
    // snapshot from before both calls also shows that the first call left row 0 intact.
    const std::vector<uint8_t> selfAfter = bytesOf(self);
    EXPECT_EQ(std::vector<uint8_t>(selfAfter.begin() + 8, selfAfter.end()),
              std::vector<uint8_t>(selfBefore.begin(), selfBefore.begin() + 8));

    // 16-bit planes must be word aligned.
    auto bytes = std::make_shared<std::vector<uint8_t>>(64);
    // Two rows of 16 bytes, starting at byte 1, fit easily in the 64 allocated, so the odd address
    // is the only reason for the refusal.
    PixelBufferRef odd =
            PixelBuffer::createWithPlanes(kAVMFourCC_b64a, 2, 2, {{bytes->data() + 1, 16, 2, 2}}, bytes);
    EXPECT_FALSE(AVMImage::overlayARGB_16Bit_PixelBuffer(odd, {0, 0, 1, 1},
                                                         exactBuffer(kAVMFourCC_b64a, 2, 2), {0, 0}));
}

} // namespace
} // namespace pellix
