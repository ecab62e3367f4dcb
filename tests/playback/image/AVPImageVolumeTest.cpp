// Image volumes end to end below the application: composition of a volume, the reader's frames,
// and the frame player playing, seeking and stepping through a generated picture sequence.
#include "../PlaybackTestSupport.h"

#include "base/Log.h"
#include "media/model/AVMMutableComposition.h"
#include "playback/AVPPlaybackConstants.h"
#include "readers/image/AVPImageVolume.h"
#include "readers/image/AVPImageVolumeIOPipeline.h"
#include "readers/image/AVPImageVolumeTrackIOPipeline.h"
#include "readers/image/AVPImageVolumeVideoTrackReader.h"
#include "support/ImageSequenceFixtures.h"

#include <atomic>
#include <gtest/gtest.h>

#include <fmt/format.h>

namespace pellix {
namespace {

using test::numberOf;
using test::ScratchFolder;

// Frame n of the fixtures is grey 2n; the centre pixel tells the picture.
int pictureNumber(const std::shared_ptr<AVMMediaFrame>& frame)
{
    // A null frame, one that is not video, or an image of another pixel format ends as -1, which
    // matches no picture, so the comparison fails instead of the test crashing.
    const auto video = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frame);
    const auto image = video ? video->coreVideoCapableImage() : nullptr;
    if (!image || !image->pixelBuffer() || image->pixelFormat() != 32)
        return -1;
    const auto& b = image->pixelBuffer();
    // Middle row times the row stride, then middle column times 4 bytes: row 18, column 32 for a
    // 64 x 36 picture. The stride is used because rows may be padded.
    const auto* p = static_cast<const uint8_t*>(b->baseAddress()) + b->height() / 2 * b->bytesPerRow() +
                    b->width() / 2 * 4;
    // One colour byte is enough as the picture is grey. Adding 1 before halving forgives a level
    // lost in conversion: picture 50 has grey 100, and both 99 and 100 give 50.
    return (p[1] + 1) / 2;
}

std::vector<std::filesystem::path> listing(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    // A directory is listed in no promised order. Sorting by name gives picture order only because
    // the fixtures' numbers are padded with zeros.
    std::sort(files.begin(), files.end());
    return files;
}

// The composition (which owns the track) and the video track pipeline built over it.
struct Built {
    std::shared_ptr<AVMMutableComposition> asset;
    std::shared_ptr<AVMAssetTrackIOPipeline> pipeline;
};

Built buildPipeline(const std::shared_ptr<AVPImageVolume>& volume, Dictionary options = {})
{
    // A volume without pictures has no composition; the result then has two null members, and
    // callers check the pipeline.
    Built built{AVPImageVolumeIOPipeline::assetForImageVolume(volume), nullptr};
    if (!built.asset)
        return built;
    options.set(kAVPImageVolumeObjectKey, std::static_pointer_cast<Object>(volume));
    // Blocks until the asynchronous build has delivered its pipelines, so the tests can go on in a
    // straight line.
    const auto pipelines = test::await<AVMAssetIOPipeline::TrackPipelines>([&](auto done) {
        AVMAssetFileIOPipeline::asynchronuslyBuildTrackPipelinesForAssetTracks<AVPImageVolumeIOPipeline>(
                built.asset->tracks(), volume->volumeURL(), options, done);
    });
    // The first pipeline is taken as the video one; an empty list becomes null.
    built.pipeline = pipelines.empty() ? nullptr : pipelines[0];
    return built;
}

TEST(AVPImageVolumeTest, CompositionLastsOneFramePerPicture)
{
    // The files do not exist: the length comes from the number of pictures and the rate alone, 240
    // / 24 = 10 s.
    std::vector<std::filesystem::path> frames(240, "f.png");
    auto volume = AVPImageVolume::imageVolumeAtURL("/nowhere", frames);
    volume->setVideoFrameRate(0x40018); // 24 progressive
    auto composition = AVPImageVolumeIOPipeline::assetForImageVolume(volume);
    ASSERT_TRUE(composition);
    EXPECT_NEAR(AVMTimeRangeSecondsRepresented(composition->naturalTimeRange()), 10.0, 1e-9);

    auto unrated = AVPImageVolume::imageVolumeAtURL("/nowhere", frames);
    // Building the composition also writes the default rate into a volume that had none, which the
    // next line reads back. At 1001/30000 s a picture, 240 of them last 8.008 s.
    ASSERT_TRUE(AVPImageVolumeIOPipeline::assetForImageVolume(unrated));
    EXPECT_EQ(unrated->videoFrameRate(), AVPImageVolumeIOPipeline::kDefaultImageVolumeFrameRate);
    EXPECT_NEAR(AVMTimeRangeSecondsRepresented(
                        AVPImageVolumeIOPipeline::assetForImageVolume(unrated)->naturalTimeRange()),
                240 * 1001.0 / 30000.0, 1e-9);

    auto empty = AVPImageVolume::imageVolumeAtURL("/nowhere", {});
    EXPECT_FALSE(AVPImageVolumeIOPipeline::assetForImageVolume(empty));
    // A volume that is refused keeps its rate of 0; the default is not written into it.
    EXPECT_EQ(empty->videoFrameRate(), 0u);

    auto pipeline = std::make_shared<AVPImageVolumeTrackIOPipeline>();
    pipeline->setAssetTrack(composition->tracks().at(0));
    EXPECT_EQ(pipeline->mediaFramesNeededForSmoothPlayback(), 0u);
    // 48 pictures are two seconds of this 24 fps track, which has to be set before the question is
    // asked.
    EXPECT_EQ(pipeline->cachedMediaFramesNeededForSmoothPlayback(), 48u);
}

TEST(AVPImageVolumeTest, NumberingGapsAreFilledWithTheMissingNames)
{
    // Between 0002 and 0005 the names 0003 and 0004 are added with the same padding. Nothing is
    // added between the a and b names, nor between b_0009 and b_10, whose numbers follow each
    // other although their widths differ.
    const std::vector<std::filesystem::path> frames{"/s/a_0001.png", "/s/a_0002.png", "/s/a_0005.png",
                                                    "/s/b_0009.png", "/s/b_10.png"};
    EXPECT_EQ(AVPImageVolume::frameURLsFillingNumberingGaps(frames),
              (std::vector<std::filesystem::path>{"/s/a_0001.png", "/s/a_0002.png", "/s/a_0003.png",
                                                  "/s/a_0004.png", "/s/a_0005.png", "/s/b_0009.png",
                                                  "/s/b_10.png"}));
}

TEST(AVPImageVolumeVideoTrackReaderTest, ScaleDivisors)
{
    // A factor between two steps takes the smaller picture: 0.3 gives 1/4 and not 1/2. 8 is the
    // largest divisor here, used for 0.1 and for NaN alike, and factors of 1 and above leave the
    // size alone.
    const struct {
        double factor;
        uint64_t divisor;
    } cases[] = {{0.5, 2}, {0.3, 4}, {0.1, 8}, {NAN, 8}, {1.0, 1}, {2.0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(AVPImageVolumeVideoTrackReader::scaleDivisorForScaleFactor(c.factor), c.divisor)
                << c.factor;
}

TEST(AVPImageVolumeVideoTrackReaderTest, SynchronousReadsSkipsAndReducedSizes)
{
    ScratchFolder folder("reader");
    PELLIX_REQUIRE_FFMPEG(test::makeGreySequence(folder.path(), "s_%03d.png", 12, 64, 36, "rgb24"));
    auto volume = AVPImageVolume::imageVolumeAtURL(folder.path(), listing(folder.path()));
    EXPECT_EQ(volume->nativeSize(), (Size{64, 36}));
    AVPImageVolumeVideoTrackReader reader;
    Dictionary options;
    options.set(kAVPImageVolumeObjectKey, std::static_pointer_cast<Object>(volume));
    options.set(kAVMScaleFactorKey, 0.5);
    bool configured = false;
    // A plain bool is enough because the reader calls back before the configure call returns,
    // which the next line relies on.
    reader.configureReaderWithVolumeAtURL({}, &options, [&] { configured = true; });
    EXPECT_TRUE(configured);
    EXPECT_EQ(reader.scaledWidth(), 32u);
    auto first = reader.nextDecodedAndTransformedFrames();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(pictureNumber(first[0]), 0);
    EXPECT_EQ(std::dynamic_pointer_cast<AVMVideoMediaFrame>(first[0])->coreVideoCapableImage()->dimensions(),
              (Size{32, 18}));
    reader.nextDecodedAndTransformedFrames(); // 1
    reader.nextDecodedAndTransformedFrames(); // 2
    // Pictures 0, 1 and 2 have been read, so the next is 3. Passing over five, 3 to 7, delivers 8
    // and leaves 9 as the next.
    auto skipped = reader.nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(5);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(numberOf(skipped[0]), 8u);
    EXPECT_EQ(pictureNumber(skipped[0]), 8);
    EXPECT_EQ(reader.nextIndexToDecode(), 9u);
    EXPECT_TRUE(reader.nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(200).empty());
    // A skip past the end gives no frame and leaves the index at 13, one more than the 12
    // pictures, instead of 9 + 200.
    EXPECT_EQ(reader.nextIndexToDecode(), 13u);

    AVPImageVolumeVideoTrackReader unconfigured;
    // Without options the reader gets no volume; reading then gives an empty list.
    unconfigured.configureReaderWithVolumeAtURL({}, nullptr, nullptr);
    EXPECT_TRUE(unconfigured.nextDecodedAndTransformedFrames().empty());
}

// Plays a sequence of the given kind through the frame player: every picture on screen is the one
// the time line asks for, a seek lands on its picture, and steps move one picture. 100 pictures at
// 25 fps last exactly 4 s.
void playSequence(const std::string& pattern, const std::string& pixelFormat, int count, int missing = -1)
{
    ScratchFolder folder("play");
    PELLIX_REQUIRE_FFMPEG(test::makeGreySequence(folder.path(), pattern, count, 64, 36, pixelFormat));
    auto files = listing(folder.path());
    // `missing` is an index into the sorted listing. The picture goes from the disk and from the
    // list, so that only the gap in the numbering tells of it.
    if (missing >= 0) {
        std::filesystem::remove(files.at(size_t(missing)));
        files.erase(files.begin() + missing);
    }
    // Filling the gap puts the missing name back, so the volume still has `count` frames and later
    // pictures keep their places on the time line. It needs neighbours on both sides, so `missing`
    // must not be the first or last picture.
    auto volume = AVPImageVolume::imageVolumeAtURL(folder.path(),
                                                   AVPImageVolume::frameURLsFillingNumberingGaps(files));
    volume->setVideoFrameRate(0x70019); // 25 progressive
    Dictionary options;
    options.set(kAVMTotalNumberOfSecondsToBufferKey, int64_t(1));
    const Built built = buildPipeline(volume, options);
    const auto& pipeline = built.pipeline;
    ASSERT_TRUE(pipeline);
    auto player =
            AVPVideoFramePlayer::videoPlayerWithImageVolumeTrackPipeline(pipeline, volume->nativeSize());
    EXPECT_NEAR(player->playbackDuration(), count / 25.0, 1e-6);
    test::PlayerRig rig(pipeline, player, uint64_t(count));
    rig.start();
    rig.play();
    rig.playToTheEnd(count * 4);
    // Checks each picture rendered, not just the last. The frame's number gives its place on the
    // time line and the grey its content; they differ only at a missing picture, where frame 30
    // has to show picture 29.
    for (const auto& call : rig.render->calls()) {
        const int shown = int(numberOf(call.frame));
        const int expected = shown == missing ? missing - 1 : shown;
        ASSERT_EQ(pictureNumber(call.frame), expected) << "frame " << shown;
    }
    EXPECT_EQ(numberOf(rig.render->last().frame), uint64_t(count - 1));

    std::atomic<bool> sought{false}; // set on the frame queue
    // 2.0 s at 25 fps is picture 50, so `count` must be above 50. A seek answered with false
    // leaves the flag unset, and the wait below fails.
    rig.player->updatePlaybackLocationToTimeStamp(2.0, [&](bool finished) { sought = finished; });
    ASSERT_TRUE(test::eventually([&] {
        rig.refresh();
        return sought.load();
    }));
    EXPECT_EQ(pictureNumber(rig.render->last().frame), 50);
    rig.player->stepToPriorVideoFrame();
    // The step is over only when no request is pending and no search is running; checking the
    // picture earlier could still find 50.
    ASSERT_TRUE(test::eventually([&] {
        rig.refresh();
        return !rig.player->pendingShuttleRequest() && !rig.player->videoFrameSearchInProgress();
    }));
    EXPECT_EQ(pictureNumber(rig.render->last().frame), 49);
}

TEST(AVPImageVolumePlaybackTest, JpegSequencePlaysSeeksAndSteps)
{
    playSequence("seq_%05d.jpg", "", 100);
}

TEST(AVPImageVolumePlaybackTest, SixteenBitTiffSequencePlays)
{
    // The source has 16 bits a channel, but the picture shown must still come in the 32-bit format
    // pictureNumber() reads, or each comparison would get -1.
    playSequence("seq_%05d.tif", "rgb48le", 100);
}

TEST(AVPImageVolumePlaybackTest, TenBitDpxSequencePlays)
{
    playSequence("SHOT_%07d.dpx", "gbrp10le", 100);
}

TEST(AVPImageVolumePlaybackTest, AMissingPictureRepeatsThePreviousOne)
{
    // Captures from before the playback, so the message about frame 30 is caught whenever the
    // reader comes to it.
    LogCapture log;
    playSequence("seq_%05d.png", "rgb24", 100, 30);
    EXPECT_TRUE(log.contains("frame 30"));
}

} // namespace
} // namespace pellix
