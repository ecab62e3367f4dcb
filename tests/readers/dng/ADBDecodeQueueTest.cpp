/*
 * Frames written by the fixtures go through ADBDecodeQueue one at a time, as a registry keyed by
 * path, or asynchronously. The tests then check the pixel format and size of the pictures, and
 * where the bright quarter lands. Settings given to one registry call stay in the decoder for the
 * next, so the order of calls matters in the width test. Files that can't be decoded are left out
 * of the registry instead of failing the whole call.
 */
#include "base/Log.h"
#include "base/SerialQueue.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMOptionKeys.h"
#include "media/pixels/AVMPixelFormat.h"
#include "readers/dng/ADBDecodeQueue.h"
#include "readers/dng/DNGFixtures.h"
#include "readers/dng/RawPictureProbe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace pellix {
namespace {

using test::DNGFrameRecipe;
using test::DNGLayout;

// A failed write is recorded with EXPECT because ASSERT needs a function that returns void. The
// path is returned either way, so the test carries on.
std::filesystem::path writeFrame(const std::filesystem::path& folder, const std::string& name,
                                 DNGFrameRecipe recipe)
{
    auto path = folder / name;
    EXPECT_TRUE(test::writeDNGFrame(path, recipe));
    return path;
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The name becomes the last part of the test's name, so it must be unique and made of letters and
// digits.
struct LayoutCase {
    const char* name;
    DNGLayout layout;
    bool tiled;
};

class ADBDecodeQueueLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ADBDecodeQueueLayouts, DecodesToARGBWithThePictureUpright)
{
    const auto folder = test::rawScratchFolder("layouts");
    DNGFrameRecipe recipe;
    recipe.layout = GetParam().layout;
    recipe.tiled = GetParam().tiled;
    const auto path = writeFrame(folder, "frame.dng", recipe);

    auto decoder = ADBDecodeQueue::decodeQueue();
    decoder->setMinimumWidth(0); // full size
    auto image = decoder->imageForDNGFrameAtURL(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelBuffer()->pixelFormatType(), 32u);
    EXPECT_EQ(image->pixelBuffer()->width(), 48u);
    EXPECT_EQ(image->pixelBuffer()->height(), 32u);
    // The fixture stores its bright block in the top-left quarter, which the probe reports as 0. A
    // flipped or turned picture would give another number, as the orientation test below shows
    // with 1 for top-right.
    EXPECT_EQ(test::brightQuarter(image), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ADBDecodeQueueLayouts,
                         ::testing::Values(LayoutCase{"CFAStrips", DNGLayout::CFA, false},
                                           LayoutCase{"CFATiles", DNGLayout::CFA, true},
                                           LayoutCase{"LinearRawStrips", DNGLayout::LinearRaw, false},
                                           LayoutCase{"LinearRawTiles", DNGLayout::LinearRaw, true},
                                           LayoutCase{"Monochrome", DNGLayout::Monochrome, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ADBDecodeQueue, OrientationAndDefaultCropShapeThePicture)
{
    const auto folder = test::rawScratchFolder("shape");
    DNGFrameRecipe turned;
    turned.orientation = 6; // 90 degrees clockwise: the stored top-left lands top-right
    DNGFrameRecipe cropped;
    // The margin is taken from each side: 48 by 32 becomes 40 by 24.
    cropped.cropMargin = 4;
    const auto turnedPath = writeFrame(folder, "turned.dng", turned);
    const auto croppedPath = writeFrame(folder, "cropped.dng", cropped);

    auto decoder = ADBDecodeQueue::decodeQueue();
    decoder->setMinimumWidth(0);
    auto image = decoder->imageForDNGFrameAtURL(turnedPath);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelBuffer()->width(), 32u);
    EXPECT_EQ(image->pixelBuffer()->height(), 48u);
    EXPECT_EQ(test::brightQuarter(image), 1);
    // The size query must agree with the decoded picture, so it has to apply orientation and crop
    // as well, not just report the stored 48 by 32.
    auto size = decoder->frameSizeForDNGFrameAtURL(turnedPath);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, (Size{32, 48}));

    auto crop = decoder->imageForDNGFrameAtURL(croppedPath);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->pixelBuffer()->width(), 40u);
    EXPECT_EQ(crop->pixelBuffer()->height(), 24u);
    EXPECT_EQ(decoder->frameSizeForDNGFrameAtURL(croppedPath), (Size{40, 24}));
}

TEST(ADBDecodeQueue, WidthsChooseTheDecodeSizeAndStay)
{
    const auto folder = test::rawScratchFolder("widths");
    DNGFrameRecipe recipe;
    recipe.width = 96;
    recipe.height = 64;
    const auto path = writeFrame(folder, "frame.dng", recipe);

    // A queue built directly has no execution queue and starts at widths of 240, while the default
    // settings dictionary asks for 480.
    ADBDecodeQueue bare;
    EXPECT_EQ(bare.preferredWidth(), 240u);
    EXPECT_EQ(bare.minimumWidth(), 240u);
    EXPECT_EQ(bare.maximumWidth(), 1920u);
    EXPECT_FALSE(bare.executionQueue());
    EXPECT_EQ(ADBDecodeQueue::defaultDecoderSettings(),
              (Dictionary{{"preferredWidth", 480}, {"minimumWidth", 480}, {"maximumWidth", 1920}}));

    // The frame is 96 wide and the preferred width is 48, so it is decoded at half size.
    const Dictionary preview{{"preferredWidth", 48}, {"minimumWidth", 24}, {"maximumWidth", 96}};
    auto decoder = ADBDecodeQueue::decodeQueueWithDecoderSettings(&preview);
    auto half = decoder->decodedFrameRegistryForFrameURLs({path}, nullptr);
    ASSERT_EQ(half.size(), 1u);
    EXPECT_EQ(half.begin()->second->pixelBuffer()->width(), 48u);

    // A minimum of 0 asks for full size, even though the preview settings preferred 48. The call
    // after it passes no settings and still gets 96, which shows that the change stayed in the
    // decoder.
    const Dictionary full{{"minimumWidth", 0}};
    EXPECT_EQ(
            decoder->decodedFrameRegistryForFrameURLs({path}, &full).begin()->second->pixelBuffer()->width(),
            96u);
    EXPECT_EQ(decoder->minimumWidth(), 0u);
    EXPECT_EQ(decoder->decodedFrameRegistryForFrameURLs({path}, nullptr)
                      .begin()
                      ->second->pixelBuffer()
                      ->width(),
              96u);

    // The minimum is still 0 here, but the full 96 is over the maximum of 64. The picture drops to
    // half size, 48, and is not scaled to exactly 64.
    const Dictionary narrow{{"maximumWidth", 64}};
    EXPECT_EQ(decoder->decodedFrameRegistryForFrameURLs({path}, &narrow)
                      .begin()
                      ->second->pixelBuffer()
                      ->width(),
              48u);

    // A turned frame is sized as it is shown: 64 wide at full size, within a maximum of 64.
    recipe.orientation = 6;
    // The frame is stored 96 by 64 and shown 64 by 96. If the stored width were held against the
    // maximum of 64, the picture would be halved to 32 wide.
    const auto turned = writeFrame(folder, "turned.dng", recipe);
    const Dictionary shown{{"preferredWidth", 64}, {"minimumWidth", 32}, {"maximumWidth", 64}};
    EXPECT_EQ(decoder->decodedFrameRegistryForFrameURLs({turned}, &shown)
                      .begin()
                      ->second->pixelBuffer()
                      ->width(),
              64u);
}

TEST(ADBDecodeQueue, FormatTypeChoosesTheOutputFormat)
{
    const auto folder = test::rawScratchFolder("formats");
    const auto path = writeFrame(folder, "frame.dng", {});
    // Two of the formats are made as asked. BGRA and 0 both fall back to 32, the ARGB format that
    // the layout tests expect.
    const struct {
        uint32_t asked;
        uint32_t made;
    } cases[] = {{kAVMFourCC_2vuy, kAVMFourCC_2vuy},
                 {kAVMFourCC_b64a, kAVMFourCC_b64a},
                 {kAVMFourCC_BGRA, 32},
                 {0, 32}};
    auto decoder = ADBDecodeQueue::decodeQueue();
    for (const auto& c : cases) {
        const Dictionary settings{{kAVMFormatTypeKey, uint64_t(c.asked)}};
        auto registry = decoder->decodedFrameRegistryForFrameURLs({path}, &settings);
        ASSERT_EQ(registry.size(), 1u) << c.asked;
        EXPECT_EQ(registry.begin()->second->pixelBuffer()->pixelFormatType(), c.made) << c.asked;
    }
}

TEST(ADBDecodeQueue, DamagedAndForeignFilesAreSkippedWithALogLine)
{
    const auto folder = test::rawScratchFolder("damaged");
    const auto first = writeFrame(folder, "a.dng", {});
    const auto upper = writeFrame(folder, "c.DNG", {});
    const auto junk = folder / "b.dng";
    // The bytes don't begin with a TIFF byte-order mark, so the file fails on its content although
    // its name and length look plausible.
    writeBytes(junk, std::string(5000, '\x5a'));
    const auto truncated = folder / "d.dng";
    {
        // The fixture writes pixels first and the directory last, so the first half of the file
        // keeps the header but loses the directory it points to.
        std::ifstream in(first, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        writeBytes(truncated, bytes.substr(0, bytes.size() / 2));
    }
    // The content is a good frame, so only the extension can keep this file out of the registry.
    const auto tif = folder / "e.tif";
    std::filesystem::copy_file(first, tif);

    // The capture has to exist before the decode, or the lines about the skipped files would be
    // missed.
    LogCapture log;
    auto registry = ADBDecodeQueue::decodeQueue()->decodedFrameRegistryForFrameURLs(
            {first, junk, upper, truncated, tif}, nullptr);
    EXPECT_EQ(registry.size(), 2u);
    EXPECT_TRUE(registry.count(first));
    EXPECT_TRUE(registry.count(upper));
    EXPECT_TRUE(log.contains("b.dng"));
    EXPECT_TRUE(log.contains("d.dng"));

    EXPECT_TRUE(ADBDecodeQueue::frameURLCanBeRead(first));
    EXPECT_FALSE(ADBDecodeQueue::frameURLCanBeRead(junk));
    EXPECT_FALSE(ADBDecodeQueue::frameURLCanBeRead(truncated));
    EXPECT_FALSE(ADBDecodeQueue::frameURLCanBeRead(folder / "missing.dng"));
    EXPECT_FALSE(ADBDecodeQueue::decodeQueue()->frameSizeForDNGFrameAtURL(junk));
    EXPECT_TRUE(log.contains("DNG Exception"));
}

TEST(ADBDecodeQueue, AsynchronousDecodeAnswersOnItsQueue)
{
    const auto folder = test::rawScratchFolder("async");
    const auto path = writeFrame(folder, "frame.dng", {});
    auto decoder = ADBDecodeQueue::decodeQueue();
    std::promise<std::pair<bool, size_t>> answered;
    // Whether the decoder's queue is current can only be asked inside the handler, so the answer
    // is carried back through the promise and checked on the test's own thread.
    decoder->asynchronuslyDecodeFrameURLs({path}, std::nullopt, [&](ADBDecodeQueue::Registry registry) {
        answered.set_value({decoder->executionQueue()->isCurrent(), registry.size()});
    });
    auto result = answered.get_future();
    // The wait has a limit and ends the test when it runs out, because get() on a promise that is
    // never answered would block for good.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(result.get(), (std::pair<bool, size_t>{true, 1}));
}

} // namespace
} // namespace pellix
