/*
 * Exercises decoding from two sides: small real frames written to scratch folders, and a fake
 * backend that looks headers up by file name, so that rates and odd field values need no matching
 * file. The static calls handle one file at a time, while a queue object carries its settings and
 * frame size from one call to the next. Clip timing and the 16-bit texture conversion are tested
 * apart from the queues' file reading.
 */
#include "base/Log.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMOptionKeys.h"
#include "media/model/AVMMutableComposition.h"
#include "media/pixels/AVMPixelFormat.h"
#include "readers/arri/ARRAssetVolumeIOPipeline.h"
#include "readers/arri/ARRCpuDecodeQueue.h"
#include "readers/arri/ARRGpuDecodeQueue.h"
#include "readers/arri/ARRIFixtures.h"
#include "readers/arri/ARRVolume.h"
#include "readers/arri/FakeARRBackend.h"
#include "readers/dng/DNGFixtures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pellix {
namespace {

TEST(ARRDecodeQueue, DecodesUncompressedFramesAtFullAndProxySizes)
{
    const auto folder = test::rawScratchFolder("decode");
    const auto frame = folder / "clip_0000000.ari";
    ASSERT_TRUE(test::writeARRIFrame(frame, {}));

    auto full = ARRDecodeQueue::imageForSequenceFileAtURL(frame, nullptr);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->pixelBuffer()->pixelFormatType(), 32u);
    EXPECT_EQ(full->pixelBuffer()->width(), 64u);
    EXPECT_EQ(full->pixelBuffer()->height(), 32u);

    const Dictionary proxy = ARRDecodeQueue::defaultProxySettings();
    EXPECT_EQ(proxy, (Dictionary{{"proxyMode", true}, {"proxyFactor", 2}, {"isoFactor", 800}}));
    // Each step of proxyFactor halves the picture: factor 2 turns the 64 pixel width into 64 / 4 =
    // 16, and factor 1 below gives 32.
    auto quarter = ARRDecodeQueue::imageForSequenceFileAtURL(frame, &proxy);
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->pixelBuffer()->width(), 16u);
    const Dictionary half{
            {"proxyMode", true}, {"proxyFactor", 1}, {kAVMFormatTypeKey, uint64_t(kAVMFourCC_2vuy)}};
    auto yuv = ARRDecodeQueue::imageForSequenceFileAtURL(frame, &half);
    ASSERT_TRUE(yuv);
    EXPECT_EQ(yuv->pixelBuffer()->width(), 32u);
    EXPECT_EQ(yuv->pixelBuffer()->pixelFormatType(), kAVMFourCC_2vuy);

    const auto metadata = ARRDecodeQueue::metadataForRawVolumeWithSampleFileURL(frame);
    EXPECT_EQ(metadata.unsignedIntegerValue("Width"), 64u);
    EXPECT_EQ(metadata.unsignedIntegerValue("Height"), 32u);
    EXPECT_EQ(metadata.string("Camera Model"), "Pellix Test Camera");
    EXPECT_FALSE(metadata.contains("Notes"));
    // The project rate's place in the header is not known: the rate falls back.
    EXPECT_EQ(ARRDecodeQueue::projectFPSForRawVolumeWithSampleFileURL(frame), kARRUnknownProjectFPS);
}

TEST(ARRDecodeQueue, ForeignAndDamagedFramesFailCleanly)
{
    const auto folder = test::rawScratchFolder("damaged");
    const auto good = folder / "a.ari";
    ASSERT_TRUE(test::writeARRIFrame(good, {}));
    const auto junk = folder / "b.ari";
    std::ofstream(junk, std::ios::binary) << std::string(6000, '\x33');
    const auto truncated = folder / "c.ari";
    std::filesystem::copy_file(good, truncated);
    // A whole frame has 4096 header bytes and 64 * 32 * 3 / 2 = 3072 sample bytes. This cut keeps
    // the header readable but leaves only 1000 sample bytes, so the failure comes from the picture
    // data, unlike the junk file, which has no valid header.
    std::filesystem::resize_file(truncated, 4096 + 1000);

    EXPECT_FALSE(ARRDecodeQueue::imageForSequenceFileAtURL(junk, nullptr));
    EXPECT_TRUE(ARRDecodeQueue::metadataForRawVolumeWithSampleFileURL(junk).empty());
    EXPECT_EQ(ARRDecodeQueue::projectFPSForRawVolumeWithSampleFileURL(folder / "missing.ari"),
              kARRUnknownProjectFPS);

    LogCapture log;
    auto queue = std::make_shared<ARRCpuDecodeQueue>();
    // Bad frames after a good first one are left out of the registry and the call still succeeds,
    // so callers can get fewer entries than the URLs they passed.
    auto registry = queue->decodedFrameRegistryForFrameURLs({good, truncated, junk}, nullptr);
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->size(), 1u);
    EXPECT_TRUE(log.contains("c.ari"));
    // The same junk file in first place fails the whole call, even though a good frame follows it.
    EXPECT_FALSE(queue->decodedFrameRegistryForFrameURLs({junk, good}, nullptr));
}

TEST(ARRDecodeQueue, ALargerLaterFrameIsReadWhole)
{
    const auto folder = test::rawScratchFolder("sizes");
    ASSERT_TRUE(test::writeARRIFrame(folder / "small.ari", {}));
    ASSERT_TRUE(test::writeARRIFrame(folder / "large.ari", {128, 64, 0}));
    auto queue = std::make_shared<ARRDecodeQueue>();
    ASSERT_TRUE(queue->configureSettingsBasedOnRawFile(folder / "small.ari", nullptr));
    // The frame size comes from the file used to configure, here 4096 + 3072 = 7168 bytes. The
    // large frame takes 4096 + 12288 = 16384, so a read limited to the configured size would lose
    // more than half of it.
    EXPECT_EQ(queue->bytesPerFrame(), std::filesystem::file_size(folder / "small.ari"));
    auto large = queue->imageForRawFileAtURL(folder / "large.ari");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->pixelBuffer()->width(), 128u);
    EXPECT_EQ(large->pixelBuffer()->height(), 64u);
}

TEST(ARRDecodeQueue, ProxySettingsReachTheBackendOnlyInProxyMode)
{
    auto backend = std::make_shared<test::FakeARRBackend>();
    backend->headers["f.ari"] = test::fakeHeader(25000);
    test::InstalledARRBackend installed(backend);
    const auto folder = test::rawScratchFolder("proxy");
    // The content is no ARRIRAW; the file only has to exist and be readable, because the fake
    // supplies the header.
    std::ofstream(folder / "f.ari") << "frame";

    auto queue = std::make_shared<ARRDecodeQueue>();
    const Dictionary off{{"proxyMode", false}, {"isoFactor", 1600}};
    ASSERT_TRUE(queue->configureSettingsBasedOnRawFile(folder / "f.ari", &off));
    EXPECT_FALSE(backend->lastSettings().proxyMode);
    // An isoFactor given while proxyMode is false is ignored, so the backend keeps its iso unset
    // rather than receiving 1600.
    EXPECT_FALSE(backend->lastSettings().iso);

    const Dictionary on{{"proxyMode", true}, {"proxyFactor", 1}, {"isoFactor", 1600}};
    ASSERT_TRUE(queue->configureSettingsBasedOnRawFile(folder / "f.ari", &on));
    EXPECT_TRUE(backend->lastSettings().proxyMode);
    EXPECT_EQ(backend->lastSettings().iso, 1600);
    // The answer is an error text, and nullopt means that the settings were accepted.
    EXPECT_EQ(queue->configureArriSettingsFromDecoderSettings(&on), std::nullopt);
    const Dictionary badFactor{{"proxyMode", true}, {"proxyFactor", 7}};
    EXPECT_EQ(queue->configureArriSettingsFromDecoderSettings(&badFactor), "Proxy Error");
    const Dictionary badFormat{{kAVMFormatTypeKey, uint64_t(0x41424344)}};
    EXPECT_EQ(queue->configureArriSettingsFromDecoderSettings(&badFormat), "No configuration method found");
}

TEST(ARRDecodeQueue, EachFrameIsReadOnceForItsHeaderAndPicture)
{
    auto backend = std::make_shared<test::FakeARRBackend>();
    backend->headers["a.ari"] = test::fakeHeader(25000);
    backend->headers["b.ari"] = test::fakeHeader(25000, 32, 16);
    test::InstalledARRBackend installed(backend);
    const auto folder = test::rawScratchFolder("once");
    std::ofstream(folder / "a.ari") << "frame a";
    std::ofstream(folder / "b.ari") << "frame b";

    auto queue = std::make_shared<ARRCpuDecodeQueue>();
    // One queue serves both files in turn, so the second call must take up the header of b.ari
    // (32x16) and not keep that of a.ari. Both contents are 7 bytes long, which is the expected
    // frame size.
    for (const char* name : {"a.ari", "b.ari"}) {
        auto registry = queue->decodedFrameRegistryForFrameURLs({folder / name}, nullptr);
        ASSERT_TRUE(registry);
        EXPECT_EQ(registry->size(), 1u);
        EXPECT_EQ(queue->bytesPerFrame(), 7u);
    }
    EXPECT_TRUE(ARRDecodeQueue::imageForSequenceFileAtURL(folder / "b.ari", nullptr));
    // The header has to be parsed from the bytes already loaded for the picture. A count above
    // zero would mean that a file was opened a second time just for its header.
    EXPECT_EQ(backend->headersReadFromPath(), 0);
    EXPECT_FALSE(queue->decodedFrameRegistryForFrameURLs({folder / "missing.ari"}, nullptr));
}

TEST(ARRDecodeQueue, HeaderFieldsBecomeClipMetadata)
{
    auto backend = std::make_shared<test::FakeARRBackend>();
    auto header = test::fakeHeader(23976);
    header.imageContentInfo.Flip = 2;
    // The top bit carries the drop-frame flag and the low bits the time base, so this value must
    // come out as flag 1 and base 30, not as one huge number.
    header.cameraDeviceInfo.Master_TC.TimeBase = 0x80000000u | 30;
    // The explicit length of 9 keeps the zero byte and the text after it, as in a fixed-size
    // header field. The metadata must stop at the zero and give A001.
    header.clipInfo.ReelName = std::string("A001\0junk", 9);
    backend->headers["f.ari"] = header;
    test::InstalledARRBackend installed(backend);

    const auto metadata = ARRDecodeQueue::metadataForRawVolumeWithSampleFileURL("/any/f.ari");
    EXPECT_EQ(metadata.string("Flipped"), "Yes");
    EXPECT_EQ(metadata.unsignedIntegerValue("tcTimebase"), 30u);
    EXPECT_EQ(metadata.unsignedIntegerValue("DropFrameFlag"), 1u);
    EXPECT_EQ(metadata.string("Reel"), "A001");
    EXPECT_FALSE(metadata.contains("Notes"));
    EXPECT_EQ(ARRDecodeQueue::projectFPSForRawVolumeWithSampleFileURL("/any/f.ari"), 23976u);
}

TEST(ARRAssetVolumeIOPipeline, TheFirstFrameHeaderTimesTheClip)
{
    auto backend = std::make_shared<test::FakeARRBackend>();
    test::InstalledARRBackend installed(backend);
    // Project rates are in thousandths of a frame per second, and the time base is seconds over
    // ticks for one frame. 25000 gives 1000/25000, or 1/25 s, while the fractional rates use 1001:
    // 23976 becomes 1001/24000. Without a header the clip is timed at 25 frames per second.
    const struct {
        std::optional<uint32_t> projectFps;
        uint64_t seconds, ticks;
    } cases[] = {{25000, 1000, 25000}, {24000, 1000, 24000}, {23976, 1001, 24000},
                 {29970, 1001, 30000}, {48000, 1000, 48000}, {std::nullopt, 1000, 25000}};
    for (const auto& c : cases) {
        const auto folder = test::makeARRIFolder("rated", 3);
        // Headers from the previous case would otherwise still answer for the same file name and
        // hide the fallback case.
        backend->headers.clear();
        if (c.projectFps) {
            backend->headers["rated_0000000.ari"] = test::fakeHeader(*c.projectFps);
        }
        auto composition = ARRAssetVolumeIOPipeline::assetForMediaVolume(ARRVolume::volumeForURL(folder));
        ASSERT_TRUE(composition);
        EXPECT_EQ(composition->naturalTimeRange().timeBase.seconds, c.seconds);
        EXPECT_EQ(composition->naturalTimeRange().timeBase.clockTicks, c.ticks);
        EXPECT_EQ(composition->naturalTimeRange().duration, 3u);
        // A rate known from elsewhere (the metadata) times only a clip whose header gives none.
        composition = ARRAssetVolumeIOPipeline::assetForMediaVolume(ARRVolume::volumeForURL(folder), 24.0f);
        ASSERT_TRUE(composition);
        // The 24.0f passed in gives 24000 ticks only in the last case; for the others the header's
        // own rate wins.
        EXPECT_EQ(composition->naturalTimeRange().timeBase.clockTicks, c.projectFps ? c.ticks : 24000u);
    }
    EXPECT_FALSE(ARRAssetVolumeIOPipeline::assetForMediaVolume(
            ARRVolume::volumeForURL(test::rawScratchFolder("none"))));
}

TEST(ARRGpuDecodeQueue, TextureSamplesKeepTheirHighBytes)
{
    const uint16_t rgba[8] = {0xABCD, 0x1234, 0xFF00, 0x00FF, 0x0100, 0x0200, 0x0300, 0xFFFF};
    auto image = AVMImage::imageWithWidth(2, 1, kAVMFourCC_32ARGB);
    ASSERT_TRUE(ARRGpuDecodeQueue::convert16BitTextureData(rgba, *image, 2, 1));
    // Samples come in as R, G, B, A and go out as A, R, G, B, each cut to its high byte without
    // rounding. The first pixel's alpha 0x00FF therefore becomes 0x00, and its red 0xABCD becomes
    // 0xAB.
    const auto* pixels = static_cast<const uint8_t*>(image->pixelBuffer()->baseAddress());
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 8),
              (std::vector<uint8_t>{0x00, 0xAB, 0x12, 0xFF, 0xFF, 0x01, 0x02, 0x03}));
    // A width of 3 does not match the 2 pixel image and must be refused before any copying, since
    // the sample array holds only two pixels.
    EXPECT_FALSE(ARRGpuDecodeQueue::convert16BitTextureData(rgba, *image, 3, 1));
}

} // namespace
} // namespace pellix
