/*
 * Generated DNG frames in a scratch folder are opened as a volume, and the volume is turned into a
 * composition with a single video track. The tests check which files the volume lists and in what
 * order, when it refuses to open, and how its rate code becomes the time base of the composition.
 * The rate arithmetic of RawVolumeTiming is tested apart, without files.
 */
#include "media/model/AVMAssetTrack.h"
#include "media/model/AVMMutableComposition.h"
#include "media/time/AVMMediaType.h"
#include "readers/dng/ADBAssetVolumeIOPipeline.h"
#include "readers/dng/ADBAssetVolumeTrackIOPipeline.h"
#include "readers/dng/ADBCinemaDNGVolume.h"
#include "readers/dng/ADBVideoAssetTrackReader.h"
#include "readers/dng/DNGFixtures.h"
#include "readers/framefolder/RawVolumeTiming.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pellix {
namespace {

TEST(ADBCinemaDNGVolume, ListsTheFolderFramesInNameOrder)
{
    const auto folder = test::rawScratchFolder("clip");
    // Plain string order would put clip_10 before clip_9, so the expected list needs the numbers
    // compared as numbers. The upper-case extension must not drop the frame, while notes.txt must
    // not be listed.
    ASSERT_TRUE(test::writeDNGFrame(folder / "clip_10.DNG", {}));
    ASSERT_TRUE(test::writeDNGFrame(folder / "clip_9.dng", {}));
    std::ofstream(folder / "notes.txt") << "text";

    auto volume = ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(folder);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->dngFrameURLs(),
              (ADBCinemaDNGVolume::FrameList{folder / "clip_9.dng", folder / "clip_10.DNG"}));
    EXPECT_EQ(volume->videoFrameRate(), 0x70019u);
    EXPECT_EQ(volume->nativeDimensions(), (Size{48, 32}));

    // The path of one frame opens its whole folder, yet both URLs stay the path that was passed
    // in, not the parent folder.
    auto fromFrame = ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(folder / "clip_10.DNG");
    ASSERT_TRUE(fromFrame);
    EXPECT_EQ(fromFrame->dngFrameURLs().size(), 2u);
    EXPECT_EQ(fromFrame->volumeURL(), folder / "clip_10.DNG");
    EXPECT_EQ(fromFrame->dngFrameDirectoryURL(), folder / "clip_10.DNG");

    EXPECT_FALSE(ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(folder / "notes.txt"));
    EXPECT_FALSE(ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(folder / "missing"));
}

TEST(ADBCinemaDNGVolume, LimitAndDamagedFirstFrame)
{
    const auto folder = test::makeDNGFolder("many", 5);
    auto limited = ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(folder, 1);
    ASSERT_TRUE(limited);
    // The limit is not an exact count: a limit of 1 gives two of the five frames.
    EXPECT_EQ(limited->dngFrameURLs().size(), 2u);

    // One damaged first frame makes the whole volume fail, even though the four frames after it
    // are intact, and the registry call then answers with an empty list.
    std::ofstream(folder / "many_000000.dng", std::ios::trunc) << "not a frame";
    EXPECT_FALSE(ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(folder));
    EXPECT_EQ(ADBCinemaDNGVolume::cinemaDNGFileRegistryForVolumeAtURL(folder, 100),
              ADBCinemaDNGVolume::FrameList{});
}

TEST(RawVolumeTiming, RatesBecomeTimeBasesAndTrackRates)
{
    // Fractional rates take 1001: 23.976 and 24.4 both end at 24000 ticks in 1001 seconds. A
    // missing rate and a rate of zero both fall back to 25.
    const struct {
        std::optional<float> fps;
        uint64_t seconds, ticks, nominal;
    } cases[] = {{25.0f, 1000, 25000, 1000}, {23.976f, 1001, 24000, 1001}, {29.97f, 1001, 30000, 1001},
                 {24.4f, 1001, 24000, 1001}, {48.0f, 1000, 48000, 1000},   {std::nullopt, 1000, 25000, 1000},
                 {0.0f, 1000, 25000, 1000}};
    for (const auto& c : cases) {
        const auto base = RawVolumeTiming::timeBaseForRate(c.fps);
        EXPECT_EQ(base.seconds, c.seconds) << c.fps.value_or(-1);
        EXPECT_EQ(base.clockTicks, c.ticks) << c.fps.value_or(-1);
        EXPECT_EQ(RawVolumeTiming::naturalRateForRate(c.fps),
                  (AVMFramesPerSeconds{c.ticks, 1000, c.nominal}));
    }
    // The call gets only an index, so the range carries no playback rate: frame 250 starts at 250
    // and lasts 1, in a fixed base of 600000 ticks to 1000 seconds.
    const auto range = RawVolumeTiming::frameTimeRange(250);
    EXPECT_EQ(range.start, 250u);
    EXPECT_EQ(range.duration, 1u);
    EXPECT_EQ(range.timeBase.seconds, 1000u);
    EXPECT_EQ(range.timeBase.clockTicks, 600000u);
}

TEST(ADBAssetVolumeIOPipeline, CompositionFromTheVolumeRateCode)
{
    const auto folder = test::makeDNGFolder("rated", 3);
    auto volume = ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(folder);
    ASSERT_TRUE(volume);
    // The low byte holds the whole rate: 0x70019 ends in 0x19, which is 25. Code 0 also plays at
    // 25.
    const struct {
        AVMVideoFrameRate code;
        uint64_t seconds, ticks;
    } cases[] = {{0x70019, 1000, 25000},     {0, 1000, 25000},           {24, 1000, 24000},
                 {30 | 0x1000, 1001, 30000}, {24 | 0x1000, 1001, 24000}, // NTSC codes play at 1000/1001
                 {30 | 0x2000, 1001, 30000}};                            // drop-frame 29.97
    for (const auto& c : cases) {
        volume->setVideoFrameRate(c.code);
        auto composition = ADBAssetVolumeIOPipeline::assetForMediaVolume(volume);
        ASSERT_TRUE(composition);
        const auto range = composition->naturalTimeRange();
        EXPECT_EQ(range.timeBase.seconds, c.seconds) << c.code;
        EXPECT_EQ(range.timeBase.clockTicks, c.ticks) << c.code;
        // The duration counts frames, so it stays 3 whatever the rate code is.
        EXPECT_EQ(range.duration, 3u);
        ASSERT_EQ(composition->tracks().size(), 1u);
        EXPECT_EQ(composition->tracks().front()->mediaType(), AVMMediaTypeVideo);
    }
    EXPECT_FALSE(ADBAssetVolumeIOPipeline::assetForMediaVolume(nullptr));
    EXPECT_FALSE(ADBAssetVolumeIOPipeline().assetForMediaFileAtURL(folder / "missing"));
    EXPECT_TRUE(ADBAssetVolumeIOPipeline().assetForMediaFileAtURL(folder));

    ADBAssetVolumeTrackIOPipeline trackPipeline;
    EXPECT_TRUE(std::dynamic_pointer_cast<ADBVideoAssetTrackReader>(
            trackPipeline.unconfiguredTrackReaderForMediaType(AVMMediaTypeVideo, nullptr, nullptr)));
    // Casting a null pointer gives null too, so this holds whether the pipeline answers with no
    // reader or with one of another kind.
    EXPECT_FALSE(std::dynamic_pointer_cast<ADBVideoAssetTrackReader>(
            trackPipeline.unconfiguredTrackReaderForMediaType(1, nullptr, nullptr)));
    EXPECT_EQ(trackPipeline.mediaFramesNeededForSmoothPlayback(), 0u);
}

} // namespace
} // namespace pellix
