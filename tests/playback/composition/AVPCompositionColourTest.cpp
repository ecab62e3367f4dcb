// A load's colour transformer: it reaches the video track pipeline typed (from the configure call,
// or from a dictionary handed in at the player's edge), and a family whose frames are raw plays
// the clip uncorrected with one log line per load.
#include "base/Log.h"
#include "color/CCFColorTransformer.h"
#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMOptionKeys.h"
#include "media/model/AVMAssetTrackChannel.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/pixels/AVMPixelFormat.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/composition/AVPCompositionPlayer.h"
#include "playback/composition/CompositionTestSupport.h"
#include "readers/image/AVPImageVolume.h"
#include "readers/dng/DNGFixtures.h"
#include "readers/ffmpeg/FixtureClips.h"
#include "support/ImageSequenceFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pellix {
namespace {

using test::CompletionRecord;
using test::FixtureClip;

std::shared_ptr<const AVMColorCorrecting> videoPipelineCorrection(const AVPCompositionPlayer& player)
{
    const auto frames = player.videoFramePlayer();
    const auto pipeline = frames ? frames->videoTrackPipeline() : nullptr;
    return pipeline ? pipeline->colorCorrection() : nullptr;
}

size_t linesContaining(const LogCapture& log, const std::string& fragment)
{
    const auto lines = log.lines();
    return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(fragment) != std::string::npos;
    }));
}

// The pictures of a file family are corrected by the load's transformer in the video pipeline,
// whether the configure call names it or a dictionary handed in at the player's edge carries it
// (the entry does not go on into the readers' settings); without one they are left alone.
TEST(AVPCompositionColour, TheLoadsTransformerReachesTheVideoPipelineTyped)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4);
    const auto lut = std::make_shared<CCFColorTransformer>();
    enum class Given { none, call, configurationOptions, decodingOptions };
    for (const Given given :
         {Given::none, Given::call, Given::configurationOptions, Given::decodingOptions}) {
        SCOPED_TRACE(int(given));
        auto player = AVPCompositionPlayer::unconfiguredPlayer();
        player->forcePause();
        Dictionary options{{kAVMLoopPlaybackKey, true}};
        if (given == Given::configurationOptions) {
            options.set(kAVMColorTransformerKey, Value(std::static_pointer_cast<Object>(lut)));
        }
        player->setExternalConfigurationOptions(options);
        Dictionary decoding;
        if (given == Given::decodingOptions) {
            decoding.set(kAVMColorTransformerKey, Value(std::static_pointer_cast<Object>(lut)));
        }
        CompletionRecord record;
        player->asynchronuslyConfigurePlayerForReaderFamily(ReaderFamilyID::ffmpeg, clip, {},
                                                            given == Given::call ? lut : nullptr, decoding,
                                                            record.handler());
        ASSERT_TRUE(record.waitForAnswer());
        const auto correction = videoPipelineCorrection(*player);
        EXPECT_EQ(correction,
                  given == Given::none ? nullptr : std::shared_ptr<const AVMColorCorrecting>(lut));
        EXPECT_EQ(player->colorTransformer(), given == Given::none ? nullptr : lut);
        EXPECT_FALSE(player->externalConfigurationOptions().contains(kAVMColorTransformerKey));
        EXPECT_TRUE(player->externalConfigurationOptions().contains(kAVMLoopPlaybackKey));
    }
}

// The grey level at the centre of the first picture the video pipeline takes in; -1 for none.
int firstPictureGrey(const AVPCompositionPlayer& player)
{
    const auto frames = player.videoFramePlayer();
    const auto pipeline = frames ? frames->videoTrackPipeline() : nullptr;
    const auto channel = pipeline ? pipeline->trackChannelAtIndex(0) : nullptr;
    std::shared_ptr<AVMImage> picture;
    test::eventually([&] {
        const auto all = channel ? channel->channelFrames() : std::vector<AVMAssetTrackChannel::FrameRef>{};
        const auto video = all.empty() ? nullptr : std::dynamic_pointer_cast<AVMVideoMediaFrame>(all.front());
        picture = video ? video->coreVideoCapableImage() : nullptr;
        return picture != nullptr;
    });
    if (!picture || picture->pixelFormat() != kAVMFourCC_32ARGB) {
        return -1;
    }
    const PixelBuffer& buffer = *picture->pixelBuffer();
    const auto* row =
            static_cast<const uint8_t*>(buffer.baseAddress()) + buffer.height() / 2 * buffer.bytesPerRow();
    return row[buffer.width() / 2 * 4 + 2];
}

// A picture sequence goes through the same correction: its black first picture shows white
// through an inverting LUT.
TEST(AVPCompositionColour, APictureSequenceIsCorrectedByTheVideoPipeline)
{
    test::ScratchFolder folder("lut-sequence");
    ASSERT_TRUE(test::makeGreySequence(folder.path(), "seq_%05d.png", 3));
    std::vector<CCFColorDictionary> rows;
    for (int i = 0; i < 256; ++i) {
        rows.push_back({double(255 - i), double(255 - i), double(255 - i)});
    }
    const auto inverting = CCFColorTransformer::colorTransformerFromRGBDictionaries(rows, 8);
    for (const bool withLut : {false, true}) {
        SCOPED_TRACE(withLut);
        auto volume = AVPImageVolume::imageVolumeAtURL(folder.path(), {folder.path() / "seq_00000.png",
                                                                       folder.path() / "seq_00001.png",
                                                                       folder.path() / "seq_00002.png"});
        volume->setVideoFrameRate(0x70019); // 25 progressive
        auto player = AVPCompositionPlayer::unconfiguredPlayer();
        player->forcePause();
        CompletionRecord record;
        player->asynchronuslyConfigurePlayerForImageVolume(volume, withLut ? inverting : nullptr, {},
                                                           record.handler());
        ASSERT_TRUE(record.waitForAnswer());
        EXPECT_NEAR(firstPictureGrey(*player), withLut ? 255 : 0, 1);
    }
}

// A CinemaDNG folder loaded with a LUT plays uncorrected, and each such load says so once,
// naming the folder; a load without a LUT says nothing.
TEST(AVPCompositionColour, ALutOnRawFramesIsSaidOncePerLoad)
{
    const auto folder = test::makeDNGFolder("LUTRAW", 3);
    const std::string said = folder.string() + ": a LUT is not applied to raw frames";
    LogCapture log;
    auto player = AVPCompositionPlayer::unconfiguredPlayer();
    player->forcePause();
    for (size_t load = 1; load <= 3; ++load) {
        SCOPED_TRACE(load);
        const bool withLut = load != 2;
        CompletionRecord record;
        player->asynchronuslyConfigurePlayerForAdobeCinemaDNGVolume(
                folder, {}, withLut ? std::make_shared<CCFColorTransformer>() : nullptr, {},
                record.handler());
        ASSERT_TRUE(record.waitForAnswer());
        EXPECT_EQ(videoPipelineCorrection(*player), nullptr);
        EXPECT_EQ(linesContaining(log, said), load < 3 ? 1u : 2u);
    }
    EXPECT_EQ(linesContaining(log, "LUT"), 2u);
}

} // namespace
} // namespace pellix
