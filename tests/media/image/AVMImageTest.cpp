/*
 * Exercises image creation, shared ownership of pixel memory, copying, black fills, format queries
 * and overlay geometry. Images come from factories that return null on bad input, so the tests
 * assert the pointer or compare it before they rely on it. Many checks write through one view of
 * the memory, the image's planes or its pixel buffer, and read through another, or write after one
 * owner is gone. Expected values sit in small tables, and each test builds its own images.
 */
#include "base/Log.h"
#include "media/image/AVMImage.h"
#include "media/image/AVMImageAnchor.h"
#include "media/pixels/AVMPixelFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace pellix {
namespace {

TEST(AVMImage, OnePlaneImagesUseTheTableRowSizeAndShareThePlaneWithTheBuffer)
{
    struct Case {
        uint32_t fourcc;
        uint64_t width;
        uint64_t rowSize;
    };
    // Rows carry no padding: 1920 pixels of 2vuy take 2 bytes each, 7 of 32ARGB take 4 each, which
    // makes 28, and 3 of b64a take 8 each. For v210 the expected size is 24 bytes for 6 pixels.
    const Case cases[] = {{kAVMFourCC_2vuy, 1920, 3840},
                          {kAVMFourCC_32ARGB, 7, 28},
                          {kAVMFourCC_b64a, 3, 24},
                          {kAVMFourCC_v210, 6, 24},
                          {kAVMFourCC_y416, 2, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourcc);
        auto image = AVMImage::imageWithWidth(c.width, 1080, c.fourcc);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->numberOfDataPlanes(), 1u);
        EXPECT_EQ(image->bytesPerRow(), c.rowSize);
        EXPECT_EQ(image->lineSizesOfDataPlanes(), std::vector<uint64_t>{c.rowSize});
        EXPECT_EQ(image->dimensions(), (Size{double(c.width), 1080}));
        EXPECT_EQ(image->pixelFormat(), c.fourcc);
        ASSERT_TRUE(image->pixelBuffer());
        // For these formats the drawable is the pixel buffer itself, not a second object made from
        // it.
        EXPECT_EQ(image->wrappedImage(), image->pixelBuffer());
        EXPECT_TRUE(image->manuallyReleasePixelBuffer());
        // Equal addresses mean one block of memory seen from both sides, so a write through the
        // planes needs no copy to reach the buffer.
        EXPECT_EQ(image->pixelBuffer()->baseAddress(), image->dataPlanes()[0]);
        EXPECT_EQ(image->pixelBuffer()->bytesPerRow(), c.rowSize);
        EXPECT_EQ(image->pixelBuffer()->width(), c.width);
        // Touches every byte the row size promises, so a plane allocated too small shows up as an
        // overrun here.
        std::memset(image->dataPlanes()[0], 0, c.rowSize * 1080);
    }
}

TEST(AVMImage, BiPlanarImagesHaveTwoPlanesAndNoDrawable)
{
    // Odd sizes make the halved chroma plane round up: 1919 / 2 gives 960 and 1079 / 2 gives 540.
    // Rounding down would lose the last column and row.
    auto image = AVMImage::imageWithWidth(1919, 1079, kAVMFourCC_420f);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->numberOfDataPlanes(), 2u);
    // The two planes have different row sizes, so there is no single value to report and the
    // getter answers 0.
    EXPECT_EQ(image->bytesPerRow(), 0u);
    EXPECT_FALSE(image->wrappedImage());
    const PixelBuffer& buffer = *image->pixelBuffer();
    EXPECT_EQ(buffer.widthOfPlane(1), 960u);
    EXPECT_EQ(buffer.heightOfPlane(1), 540u);
    // 960 Cb Cr pairs need 1920 bytes a row, one more than the luma row.
    EXPECT_EQ(image->lineSizesOfDataPlanes(), (std::vector<uint64_t>{1919, 1920}));
    EXPECT_EQ(image->dataPlanes()[1], buffer.baseAddressOfPlane(1));
}

TEST(AVMImage, FactoriesRefuseWhatTheyCannotMake)
{
    const uint32_t unknown = AVMFourCharCode('z', 'z', 'z', 'z');
    struct Case {
        const char* name;
        std::shared_ptr<AVMImage> image;
    };
    // Has to exist before the table, because the factories run while the table is being built.
    LogCapture log;
    // The sizes are small except where the size is the cause, so each refusal comes from the
    // reason in its name. The 420v format is accepted by the plain form above but refused by the
    // options, bytes and black forms. The cast on nullptr picks the bytes overload. A black image
    // of width 0.5 is cut to 0 and so counts as empty.
    const Case cases[] = {
            {"unknown code", AVMImage::imageWithWidth(8, 8, unknown)},
            {"three planes", AVMImage::imageWithWidth(8, 8, kAVMFourCC_p442)},
            {"no row size", AVMImage::imageWithWidth(8, 8, kAVMFourCC_py48)},
            {"no planes", AVMImage::imageWithWidth(8, 8, kAVMFourCC_pyv8)},
            {"zero width", AVMImage::imageWithWidth(0, 8, kAVMFourCC_32ARGB)},
            {"huge height", AVMImage::imageWithWidth(8, uint64_t(1) << 40, kAVMFourCC_32ARGB)},
            {"options form, two planes", AVMImage::imageWithWidth(8, 8, kAVMFourCC_420v, Dictionary{})},
            {"bytes form, two planes",
             AVMImage::imageWithWidth(8, 8, kAVMFourCC_420v, static_cast<const void*>(nullptr))},
            {"black, other format", AVMImage::blackImageWithDimensions({8, 8}, kAVMFourCC_420v)},
            {"black, empty", AVMImage::blackImageWithDimensions({0.5, 8}, kAVMFourCC_32ARGB)},
            {"black, NaN", AVMImage::blackImageWithDimensions({8, 0.0 / 0.0}, kAVMFourCC_32ARGB)},
            {"wrap nothing", AVMImage::imageWithPixelBuffer(nullptr, {8, 8}, kAVMFourCC_32ARGB)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(c.image) << c.name;
}

TEST(AVMImage, BytesFormCopiesTheGivenRows)
{
    // Three pixels of 4 bytes in two rows make 24 bytes. The values run from 0 to 23, so a shifted
    // or repeated row cannot pass the comparison.
    std::vector<uint8_t> bytes(3 * 4 * 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    auto image = AVMImage::imageWithWidth(3, 2, kAVMFourCC_32ARGB, bytes.data());
    ASSERT_TRUE(image);
    // One comparison over both rows works because the image's rows are as tight as the source, 12
    // bytes each.
    EXPECT_EQ(std::memcmp(image->dataPlanes()[0], bytes.data(), bytes.size()), 0);
}

TEST(AVMImage, CopyBytesIntoTheBufferIsBoundedByThePlane)
{
    auto image = AVMImage::imageWithWidth(4, 2, kAVMFourCC_32ARGB);
    ASSERT_TRUE(image);
    // The plane holds 4 * 4 * 2 = 32 bytes. The source has one byte more, so the plane is the
    // limit that refuses 33, and a missing bound would still read valid memory.
    std::vector<uint8_t> bytes(33, 9);
    EXPECT_TRUE(image->copyBytesIntoUnderlyingPixelBuffer(bytes.data(), 32));
    EXPECT_EQ(static_cast<uint8_t*>(image->dataPlanes()[0])[31], 9);
    // Capturing starts after the accepted copy, and the count is taken before the next refusal, so
    // the single line belongs to the 33 byte request.
    LogCapture log;
    EXPECT_FALSE(image->copyBytesIntoUnderlyingPixelBuffer(bytes.data(), 33));
    EXPECT_EQ(log.lines().size(), 1u);
    // Wrapping null still gives an image object, but one without a pixel buffer, so even one byte
    // is refused.
    EXPECT_FALSE(AVMImage::imageWithCIImage(nullptr)->copyBytesIntoUnderlyingPixelBuffer(bytes.data(), 1));
    // Neither the accepted nor the refused copy may leave the buffer locked.
    EXPECT_FALSE(image->pixelBuffer()->isLocked());
}

TEST(AVMImage, BufferAndImageOutliveEachOther)
{
    // The buffer outlives the image: its planes stay readable and writable.
    PixelBufferRef kept;
    {
        auto image = AVMImage::imageWithWidth(64, 8, kAVMFourCC_2vuy);
        ASSERT_TRUE(image);
        // The image ends with this scope, which leaves this reference to keep the planes alive.
        kept = image->pixelBuffer();
    }
    std::memset(kept->baseAddress(), 1, kept->dataSize());

    // The image outlives a buffer handed to it, and destroying its data twice is harmless.
    auto wrapped = AVMImage::imageWithPixelBuffer(PixelBuffer::create(32, 4, 4), {4, 4}, 32);
    // The buffer was passed as a temporary, so the image has to hold a reference of its own for
    // the write below to be valid.
    ASSERT_TRUE(wrapped);
    std::memset(wrapped->pixelBuffer()->baseAddress(), 2, wrapped->pixelBuffer()->dataSize());
    // Planes of a buffer that was handed in are not listed by the image; they are reached through
    // the buffer.
    EXPECT_EQ(wrapped->dataPlanes().size(), 0u);

    auto image = AVMImage::imageWithWidth(4, 4, kAVMFourCC_32ARGB);
    PixelBufferRef buffer = image->pixelBuffer();
    // One value for each of the 4x4 pixels, there to show that destroying the data clears the map
    // too.
    image->setPixelAlphaBlendMap(std::vector<float>(16, 1.0f));
    image->destroyUnderlyingData();
    // Runs on an image whose data is already gone and must change nothing more.
    image->invalidateImage();
    EXPECT_TRUE(image->destoyed());
    EXPECT_FALSE(image->pixelBuffer());
    EXPECT_FALSE(image->wrappedImage());
    EXPECT_EQ(image->numberOfDataPlanes(), 0u);
    EXPECT_TRUE(image->pixelAlphaBlendMap().empty());
    // The local reference still owns the memory after the image let go of it.
    std::memset(buffer->baseAddress(), 3, buffer->dataSize());
}

TEST(AVMImage, CopiesAreIndependentAndKeepEveryPlane)
{
    auto original = AVMImage::blackImageWithDimensions({4, 2}, kAVMFourCC_32ARGB);
    ASSERT_TRUE(original);
    original->setUnderlyingBitsPerComponent(8);
    auto first = original->copy();
    // Taken before the write below, so a later change to the first copy must show in neither its
    // source nor its own copy.
    auto second = first->copy();
    ASSERT_TRUE(first->pixelBuffer());
    EXPECT_EQ(second->dimensions(), (Size{4, 2}));
    EXPECT_EQ(second->bytesPerRow(), 16u);
    EXPECT_EQ(second->underlyingBitsPerComponent(), 8u);
    static_cast<uint8_t*>(first->dataPlanes()[0])[1] = 77;
    EXPECT_EQ(static_cast<uint8_t*>(original->dataPlanes()[0])[1], 0);
    EXPECT_EQ(static_cast<uint8_t*>(second->dataPlanes()[0])[1], 0);
    // Byte 0 is the alpha of opaque black, which has to survive two copies.
    EXPECT_EQ(static_cast<uint8_t*>(second->dataPlanes()[0])[0], 255);

    auto planar = AVMImage::imageWithWidth(6, 4, kAVMFourCC_420v);
    // At 6x4 the chroma plane has 3 pairs of 2 bytes in each of 2 rows, 12 bytes, so index 11
    // below is its last byte.
    std::memset(planar->dataPlanes()[1], 0x42, 6 * 2);
    auto planarCopy = planar->copy();
    ASSERT_EQ(planarCopy->numberOfDataPlanes(), 2u);
    EXPECT_EQ(planarCopy->lineSizesOfDataPlanes(), planar->lineSizesOfDataPlanes());
    EXPECT_EQ(static_cast<uint8_t*>(planarCopy->dataPlanes()[1])[11], 0x42);

    // An image that has a drawable but no planes copies to one with neither; the copy does not
    // share the drawable.
    auto drawableOnly = AVMImage::imageWithCIImage(PixelBuffer::create(32, 2, 2))->copy();
    EXPECT_FALSE(drawableOnly->pixelBuffer());
    EXPECT_FALSE(drawableOnly->wrappedImage());
}

TEST(AVMImage, FormatQueriesFollowThePlatformDescription)
{
    struct Case {
        uint32_t fourcc;
        bool alpha, rgb, yuv;
        uint64_t bits;
    };
    // The flags are independent: y416 is YUV with alpha, while p442 is neither RGB nor YUV and
    // still reports 8 bits.
    const Case cases[] = {
            {kAVMFourCC_32ARGB, true, true, false, 8}, {kAVMFourCC_b64a, true, true, false, 16},
            {kAVMFourCC_24RGB, false, true, false, 8}, {kAVMFourCC_R10k, false, true, false, 10},
            {kAVMFourCC_2vuy, false, false, true, 8},  {kAVMFourCC_v210, false, false, true, 10},
            {kAVMFourCC_v216, false, false, true, 16}, {kAVMFourCC_y416, true, false, true, 16},
            {kAVMFourCC_420v, false, false, true, 8},  {kAVMFourCC_p442, false, false, false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourcc);
        EXPECT_EQ(AVMImage::pixelFormatSupportsAlpha(c.fourcc), c.alpha);
        EXPECT_EQ(AVMImage::pixelFormatIsRGB(c.fourcc), c.rgb);
        EXPECT_EQ(AVMImage::pixelFormatIsYUV(c.fourcc), c.yuv);
        EXPECT_EQ(AVMImage::bitsPerComponentForFormat(c.fourcc), c.bits);
        // In this table the resizable formats are also the ones with alpha, but the expectation
        // names them, so a new row with alpha does not become resizable by itself.
        EXPECT_EQ(AVMImage::canResizeImagesWithPixelFormat(c.fourcc), c.fourcc == kAVMFourCC_32ARGB ||
                                                                              c.fourcc == kAVMFourCC_b64a ||
                                                                              c.fourcc == kAVMFourCC_y416);
    }
    EXPECT_EQ(AVMImage::imageWithWidth(2, 2, kAVMFourCC_b64a)->bitsPerComponent(), 16u);
    EXPECT_EQ(AVMImage::imageWithCIImage(nullptr)->bitsPerComponent(), AVMImage::kUnknownBitsPerComponent);
}

// Reads count units from the start of a row of plane 0. Copying the bytes avoids alignment trouble
// for wider units; the caller must keep count * sizeof(T) within the row.
template <typename T>
std::vector<T> rowUnits(const AVMImage& image, size_t row, size_t count)
{
    std::vector<T> out(count);
    std::memcpy(out.data(), static_cast<uint8_t*>(image.dataPlanes()[0]) + row * image.bytesPerRow(),
                count * sizeof(T));
    return out;
}

TEST(AVMImage, BlackImagesFillEveryPixel)
{
    struct Case {
        uint32_t fourcc;
        std::vector<uint16_t> lastUnit; // the last pixel or pair of the last row
        size_t componentBytes;
    };
    // Opaque alpha is the full component value, neutral chroma the middle one (128 or 32768), and
    // luma is 0 rather than the video range 16.
    const Case cases[] = {
            {kAVMFourCC_32ARGB, {255, 0, 0, 0}, 1},         {kAVMFourCC_2vuy, {128, 0, 128, 0}, 1},
            {kAVMFourCC_b64a, {65535, 0, 0, 0}, 2},         {kAVMFourCC_v216, {32768, 0, 32768, 0}, 2},
            {kAVMFourCC_y416, {65535, 0, 32768, 32768}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourcc);
        // Fractions are cut off, not rounded: 6.9 gives 6 and 3.2 gives 3.
        auto image = AVMImage::blackImageWithDimensions({6.9, 3.2}, c.fourcc);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->dimensions(), (Size{6, 3}));
        const size_t components = image->bytesPerRow() / c.componentBytes;
        std::vector<uint16_t> row(components);
        for (size_t i = 0; i < components; ++i) {
            // Row index 2 is the last of three, so a fill that stops early is noticed.
            const uint8_t* base = static_cast<uint8_t*>(image->dataPlanes()[0]) + 2 * image->bytesPerRow();
            row[i] = c.componentBytes == 1 ? base[i] : reinterpret_cast<const uint16_t*>(base)[i];
        }
        // A unit is four components, one pixel or one 4:2:2 pair, so the modulus checks the whole
        // row against it. For 2vuy that is 12 components, three pairs.
        for (size_t i = 0; i < components; ++i)
            EXPECT_EQ(row[i], c.lastUnit[i % 4]) << "component " << i;
    }
    // An odd 4:2:2 width still clears its last pixel (the first half of a pair).
    auto odd = AVMImage::blackImageWithDimensions({3, 1}, kAVMFourCC_2vuy);
    EXPECT_EQ(rowUnits<uint8_t>(*odd, 0, 6), (std::vector<uint8_t>{128, 0, 128, 0, 128, 0}));
}

TEST(AVMImage, GeometryHelpers)
{
    const Rect container{100, 50, 800, 600};
    const Rect overlay{0, 0, 200, 100};
    struct Case {
        int64_t anchors;
        int32_t padding;
        Rect expected;
    };
    // Middle: 100 + (800 - 200) / 2 = 400, without padding. Near: 50 + 10 = 60. Far: 100 + 800 -
    // 200 - 10 = 690. When near and far are both set for an axis, near wins, 100 + 5 = 105.
    // Without anchors the frame comes back unmoved.
    const Case cases[] = {
            {AVMImageAnchorMidX | AVMImageAnchorMinY, 10, {400, 60, 200, 100}},
            {AVMImageAnchorMaxX | AVMImageAnchorMaxY, 10, {690, 540, 200, 100}},
            {AVMImageAnchorMinX | AVMImageAnchorMaxX | AVMImageAnchorMidY, 5, {105, 300, 200, 100}},
            {0, 10, {0, 0, 200, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AVMImage::properlyPositionedOverlayFrame(overlay, container, c.anchors, c.padding),
                  c.expected)
                << c.anchors;
    EXPECT_EQ(AVMImage::properlyPositionedOverlayFrame({0, 0, 201, 101}, container,
                                                       AVMImageAnchorMidX | AVMImageAnchorMidY, 0),
              (Rect{400, 300, 201, 101})); // 399.5 and 299.5 round away from zero

    // Edges count as inside, so a frame equal to its container fits.
    EXPECT_TRUE(AVMImage::frameCanFitWithinBoundingBox(container, {100, 50, 800, 600}));
    EXPECT_FALSE(AVMImage::frameCanFitWithinBoundingBox(container, {99, 50, 10, 10}));
    // An empty frame does not fit, although its position lies inside.
    EXPECT_FALSE(AVMImage::frameCanFitWithinBoundingBox(container, {200, 200, 0, 10}));
    auto image = AVMImage::imageWithWidth(200, 100, kAVMFourCC_32ARGB);
    // The 200x100 image at 700, 550 ends at 900, 650, exactly the far corner of the container; one
    // pixel further right is too far.
    EXPECT_TRUE(image->imageCanFitWithinBoundingBox(container, {700, 550}));
    EXPECT_FALSE(image->imageCanFitWithinBoundingBox(container, {701, 550}));
}

} // namespace
} // namespace pellix
