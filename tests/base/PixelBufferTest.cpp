/*
 * Checks pixel buffers made in three ways: laid out from a format description, from given plane
 * sizes, or over memory that someone else allocated. The tests compare plane geometry, alignment
 * and total size, and write to the planes to show that the memory is really there. They also cover
 * what surrounds the pixels: shared ownership of the storage, counted locks and attachments.
 * Unusable requests must give an empty reference and one log line, which a log capture counts.
 */
#include "base/Log.h"
#include "base/PixelBuffer.h"
#include "base/PixelFormatDescription.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace pellix {
namespace {

// The row size is a lower bound, the bytes the pixels themselves need; a created buffer may pad
// its rows further for alignment.
struct PlaneExpectation {
    size_t width;
    size_t height;
    size_t minimumBytesPerRow;
};

struct LayoutCase {
    uint32_t fourcc;
    size_t width;
    size_t height;
    std::vector<PlaneExpectation> planes;
};

TEST(PixelBuffer, CreateLaysOutAlignedPlanesFromTheFormatDescription)
{
    // The row minimums follow from how each format packs pixels. 2vuy stores two pixels in 4
    // bytes, so 3 pixels round up to two pairs, or 8 bytes. v210 stores six pixels in 16 bytes, so
    // 7 pixels need two groups, or 32 bytes. 420v halves the chroma plane rounding up, so
    // 1919x1079 gives 960x540, with two bytes per chroma position, or 1920 bytes.
    const LayoutCase cases[] = {
            {32, 1920, 1080, {{1920, 1080, 7680}}},
            {fourCharCode("2vuy"), 3, 2, {{3, 2, 8}}},
            {fourCharCode("v210"), 7, 1, {{7, 1, 32}}},
            {fourCharCode("y416"), 5, 3, {{5, 3, 40}}},
            {fourCharCode("420v"), 1919, 1079, {{1919, 1079, 1919}, {960, 540, 1920}}},
            {fourCharCode("y420"), 4, 4, {{4, 4, 4}, {2, 2, 2}, {2, 2, 2}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.fourcc);
        PixelBufferRef buffer = PixelBuffer::create(c.fourcc, c.width, c.height);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->pixelFormatType(), c.fourcc);
        EXPECT_EQ(buffer->width(), c.width);
        EXPECT_EQ(buffer->height(), c.height);
        ASSERT_EQ(buffer->planeCount(), c.planes.size());
        EXPECT_EQ(buffer->isPlanar(), c.planes.size() > 1);
        size_t total = 0;
        for (size_t i = 0; i < c.planes.size(); ++i) {
            EXPECT_EQ(buffer->widthOfPlane(i), c.planes[i].width);
            EXPECT_EQ(buffer->heightOfPlane(i), c.planes[i].height);
            EXPECT_GE(buffer->bytesPerRowOfPlane(i), c.planes[i].minimumBytesPerRow);
            // The row size and the base address are both multiples of the alignment, so every row
            // starts aligned, not just the first.
            EXPECT_EQ(buffer->bytesPerRowOfPlane(i) % PixelBuffer::kPlaneAlignment, 0u);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->baseAddressOfPlane(i)) %
                              PixelBuffer::kPlaneAlignment,
                      0u);
            // Every byte of every plane is writable.
            std::memset(buffer->baseAddressOfPlane(i), 0x5A,
                        buffer->bytesPerRowOfPlane(i) * buffer->heightOfPlane(i));
            total += buffer->bytesPerRowOfPlane(i) * buffer->heightOfPlane(i);
        }
        // The data size counts rows times row bytes for each plane; space between the planes is
        // not part of it.
        EXPECT_EQ(buffer->dataSize(), total);
        EXPECT_EQ(buffer->baseAddress(), buffer->baseAddressOfPlane(0));
        EXPECT_EQ(buffer->bytesPerRow(), buffer->bytesPerRowOfPlane(0));
    }
}

TEST(PixelBuffer, CreateWithLayoutKeepsTheGivenRowSizeAndPadsEveryPlane)
{
    PixelBufferRef buffer = PixelBuffer::createWithLayout(fourCharCode("420v"), 6, 4, {{6, 4, 6}, {3, 2, 6}});
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->bytesPerRowOfPlane(0), 6u);
    EXPECT_EQ(buffer->bytesPerRowOfPlane(1), 6u);
    const auto* first = static_cast<uint8_t*>(buffer->baseAddressOfPlane(0));
    const auto* second = static_cast<uint8_t*>(buffer->baseAddressOfPlane(1));
    // The first plane takes 6 * 4 = 24 bytes. The second starts at least the tail padding after
    // that, at an aligned address, although its rows of 6 bytes are not padded.
    EXPECT_GE(size_t(second - first), 6 * 4 + PixelBuffer::kTailPadding);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % PixelBuffer::kPlaneAlignment, 0u);
}

TEST(PixelBuffer, RefusesUnusableRequestsWithOneLogLine)
{
    struct Case {
        const char* name;
        std::function<PixelBufferRef()> make;
    };
    int storage = 0;
    // The sizes fail in different ways. At 8 bytes a pixel, a b64a row of 2^62 pixels needs 2^65
    // bytes, which does not fit a 64-bit size_t. The "huge size" case needs 2^20 * 2^20 * 4 = 2^42
    // bytes, which does fit and must still be refused.
    const Case cases[] = {
            {"undescribed format", [] { return PixelBuffer::create(fourCharCode("p442"), 8, 8); }},
            {"zero width", [] { return PixelBuffer::create(32, 0, 8); }},
            {"zero height", [] { return PixelBuffer::create(32, 8, 0); }},
            {"overflowing size",
             [] { return PixelBuffer::create(fourCharCode("b64a"), size_t(1) << 62, 4); }},
            {"huge size", [] { return PixelBuffer::create(32, size_t(1) << 20, size_t(1) << 20); }},
            {"no planes", [] { return PixelBuffer::createWithLayout(32, 8, 8, {}); }},
            {"five planes",
             [] {
                 // Each plane is valid by itself, so only their number can be the reason for
                 // refusal.
                 return PixelBuffer::createWithLayout(32, 1, 1,
                                                      std::vector<PixelBufferPlaneLayout>(5, {1, 1, 1}));
             }},
            {"zero row size",
             [] {
                 return PixelBuffer::createWithLayout(32, 8, 8, {{8, 8, 0}});
             }},
            {"overflowing layout",
             [] {
                 return PixelBuffer::createWithLayout(32, 8, 8, {{8, size_t(1) << 40, size_t(1) << 40}});
             }},
            {"plane without memory",
             [] {
                 return PixelBuffer::createWithPlanes(32, 8, 8, {{nullptr, 32, 8, 8}}, nullptr);
             }},
            {"no planes given", [&] { return PixelBuffer::createWithPlanes(32, 8, 8, {}, nullptr); }},
            {"zero size over planes",
             [&] {
                 return PixelBuffer::createWithPlanes(32, 0, 8, {{&storage, 4, 1, 1}}, nullptr);
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps the count of lines to that case alone.
        LogCapture log;
        EXPECT_FALSE(c.make());
        EXPECT_EQ(log.lines().size(), 1u);
    }
}

TEST(PixelBuffer, OutOfRangePlaneIndexAnswersNothing)
{
    PixelBufferRef buffer = PixelBuffer::create(32, 4, 4);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->baseAddressOfPlane(1), nullptr);
    EXPECT_EQ(buffer->bytesPerRowOfPlane(1), 0u);
    EXPECT_EQ(buffer->widthOfPlane(7), 0u);
    // The largest possible index would wrap to 0 if a bounds check added one to it.
    EXPECT_EQ(buffer->heightOfPlane(size_t(-1)), 0u);
}

TEST(PixelBuffer, PlanesStayValidWhileEitherOwnerLives)
{
    // Two rows of four 4-byte pixels make 32 bytes, so index 31 below is the last one.
    auto bytes = std::make_shared<std::vector<uint8_t>>(16 * 2, 7);
    std::weak_ptr<std::vector<uint8_t>> watch = bytes;
    // The row size comes right after the address here, before width and height, whereas in a plane
    // layout it comes last.
    PixelBufferRef buffer = PixelBuffer::createWithPlanes(32, 4, 2, {{bytes->data(), 16, 4, 2}}, bytes);
    ASSERT_TRUE(buffer);
    bytes.reset(); // the maker lets go first: the buffer keeps the storage
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(static_cast<uint8_t*>(buffer->baseAddress())[31], 7);
    std::shared_ptr<void> kept = buffer->storageOwner();
    buffer.reset(); // the buffer goes first: the other owner keeps the storage
    EXPECT_FALSE(watch.expired());
    kept.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(PixelBuffer, LockIsCountedAndAnUnbalancedUnlockFails)
{
    PixelBufferRef buffer = PixelBuffer::create(32, 2, 2);
    ASSERT_TRUE(buffer);
    // Two locks need two unlocks: the buffer still counts as locked after the first. Each unlock
    // passes the flags of the lock it ends, the inner one first.
    EXPECT_TRUE(buffer->lockBaseAddress(kPixelBufferLockReadOnly));
    EXPECT_TRUE(buffer->lockBaseAddress());
    EXPECT_TRUE(buffer->unlockBaseAddress());
    EXPECT_TRUE(buffer->isLocked());
    EXPECT_TRUE(buffer->unlockBaseAddress(kPixelBufferLockReadOnly));
    EXPECT_FALSE(buffer->isLocked());
    LogCapture log;
    // With no lock left, the unlock must fail and log one line.
    EXPECT_FALSE(buffer->unlockBaseAddress());
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(PixelBuffer, CarriesAttachments)
{
    PixelBufferRef buffer = PixelBuffer::create(32, 2, 2);
    ASSERT_TRUE(buffer);
    buffer->attachments().set("fieldCount", int64_t(1));
    EXPECT_EQ(buffer->attachments().integerValue("fieldCount"), 1);
}

} // namespace
} // namespace pellix
