/*
 * Opens small generated clips through FFMAssetFileIOPipeline and compares the asset's tracks,
 * rates and time ranges with a table of expected values, then checks what unreadable files and
 * oddly named ones give. The two buffering tests go further: the asset's tracks are handed to the
 * asynchronous pipeline builder, the video pipeline's reader is started once, and its channel is
 * watched until the fill stops. One fill is bounded by a number of seconds, the other by a byte
 * budget. Nothing takes frames out of the channel meanwhile, so the count at rest shows the limit
 * itself.
 */
#include "readers/ffmpeg/FFMAssetFileIOPipeline.h"

#include "base/Log.h"
#include "media/model/AVMAssetTrack.h"
#include "media/model/AVMAssetTrackChannel.h"
#include "media/io/AVMOptionKeys.h"
#include "media/model/AVMMutableComposition.h"
#include "media/time/AVMMediaType.h"
#include "readers/ffmpeg/FFMAssetTrackIOPipeline.h"
#include "readers/ffmpeg/FFMVideoAssetTrackReader.h"
#include "readers/ffmpeg/FixtureClips.h"
#include "media/io/AVMFrameByteBudget.h"
#include "util/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace pellix {
namespace {

using test::FixtureClip;

constexpr uint64_t V = AVMMediaTypeVideo;
constexpr uint64_t A = AVMMediaTypeAudio;

// The length of trackTypes is also the expected track count. audioChannels has one entry per audio
// track and none for video, so the MXF clip's {V, A, A} goes with {1, 1}.
struct ProbeCase {
    FixtureClip clip;
    std::vector<uint64_t> trackTypes;  // in stream order
    std::vector<size_t> audioChannels; // per audio track
    double videoSeconds;
    double startSeconds; // of the video stream
};

class FFMAssetProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(FFMAssetProbe, TracksRatesAndDurations)
{
    const ProbeCase& c = GetParam();
    PELLIX_REQUIRE_CLIP(clip, c.clip);
    auto asset = FFMAssetFileIOPipeline().assetForMediaFileAtURL(clip);
    ASSERT_NE(asset, nullptr);
    const auto tracks = asset->tracks();
    ASSERT_EQ(tracks.size(), c.trackTypes.size());
    // Counts audio tracks apart from the stream index: in {V, A, A} the tracks at i = 1 and i = 2
    // read audioChannels[0] and audioChannels[1].
    size_t audioOrdinal = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const auto& track = tracks[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(track->mediaType(), c.trackTypes[i]);
        EXPECT_EQ(track->trackId(), int32_t(i)); // the stream index
        const AVMTimeRange range = track->naturalTimeRange();
        if (track->mediaType() == V) {
            EXPECT_EQ(track->naturalFrameRate(), (AVMFramesPerSeconds{25, 1, 1}));
            EXPECT_EQ(track->playbackFrameRate(), track->naturalFrameRate());
            EXPECT_NEAR(AVMTimeRangeSecondsRepresented(range), c.videoSeconds, 0.05);
            // Start ticks become seconds through the track's own time base. With 1 second per
            // 90000 ticks, a start of 133200 gives 1.48. The casts keep the division from dropping
            // the fraction.
            EXPECT_NEAR(double(range.start) * double(range.timeBase.seconds) /
                                double(range.timeBase.clockTicks),
                        c.startSeconds, 0.05);
        } else {
            // The track types above are only expected, not asserted, so a video track wrongly
            // reported as audio still gets here. This stops the test before the index runs past
            // the end of the list.
            ASSERT_LT(audioOrdinal, c.audioChannels.size());
            EXPECT_EQ(track->channelRegistry().size(), c.audioChannels[audioOrdinal++]);
            // Stream ticks per packet: positive for every audio fixture.
            EXPECT_GT(track->naturalFrameRate().frames, 0u);
            // Audio gets twice the video's tolerance, since a stream ends on a whole packet and
            // not on a picture boundary; 1024 AAC samples at 48 kHz already last about 0.021 s.
            EXPECT_NEAR(AVMTimeRangeSecondsRepresented(range), c.videoSeconds, 0.1);
        }
    }
    // Only the asset's length is compared, not its start, so the transport stream that begins at
    // 1.48 s still has to come out 2 s long.
    EXPECT_NEAR(AVMTimeRangeSecondsRepresented(asset->naturalTimeRange()), c.videoSeconds, 0.1);
}

// A row without a video track never has its startSeconds read, and its videoSeconds is then the
// length of the audio and of the asset, as for the cover-art clip. The one-frame clip lasts 1/25
// s, which is 0.04.
INSTANTIATE_TEST_SUITE_P(Clips, FFMAssetProbe,
                         ::testing::Values(ProbeCase{FixtureClip::H264AacMp4, {V, A}, {2}, 3.0, 0.0},
                                           ProbeCase{FixtureClip::Mpeg2Mxf, {V, A, A}, {1, 1}, 2.0, 0.0},
                                           ProbeCase{FixtureClip::ProResMov, {V, A}, {1}, 1.0, 0.0},
                                           ProbeCase{FixtureClip::H264AacTs, {V, A}, {1}, 2.0, 1.48},
                                           ProbeCase{FixtureClip::H264AacMkv, {V, A}, {1}, 2.0, 0.023},
                                           ProbeCase{FixtureClip::Hevc10BitMp4, {V}, {}, 1.0, 0.0},
                                           ProbeCase{FixtureClip::OneFrameMp4, {V}, {}, 0.04, 0.0},
                                           ProbeCase{FixtureClip::ManyAudioMov,
                                                     {V, A, A, A, A, A, A, A, A},
                                                     {1, 1, 1, 1, 1, 1, 1, 1},
                                                     1.0,
                                                     0.0},
                                           // Cover art is no video track.
                                           ProbeCase{FixtureClip::CoverArtM4a, {A}, {1}, 1.0, 0.0}));

TEST(FFMAssetProbe, UnreadableFilesGiveNoAssetAndOneLogLine)
{
    // Each clip gets its own capture, so a message logged for the first cannot satisfy the check
    // for the second.
    for (FixtureClip kind : {FixtureClip::RandomBytes, FixtureClip::TruncatedMp4}) {
        PELLIX_REQUIRE_CLIP(clip, kind);
        LogCapture log;
        EXPECT_EQ(FFMAssetFileIOPipeline::assetForMediaFileAtURLFindStreamInfo(clip, true, 2000), nullptr)
                << clip;
        EXPECT_TRUE(log.contains("could not")) << clip;
    }
    // A path that does not exist goes through the picture probe instead. The capture starts after
    // the loop's opens, so the count of one covers this open alone.
    LogCapture log;
    EXPECT_EQ(FFMAssetFileIOPipeline::pictureAssetForMediaFileAtURL("/nonexistent/clip.mov"), nullptr);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(FFMAssetProbe, PictureProbeSkipsTheStreamAnalysis)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4);
    auto asset = FFMAssetFileIOPipeline::pictureAssetForMediaFileAtURL(clip);
    // The quick probe must still find both tracks. For audio the rate's first number is ticks per
    // packet, so an AAC packet of 1024 samples reads as 1024 where one tick is one sample.
    ASSERT_NE(asset, nullptr);
    ASSERT_EQ(asset->tracks().size(), 2u);
    EXPECT_EQ(asset->tracks()[1]->naturalFrameRate(), (AVMFramesPerSeconds{1024, 1, 1})); // from 5 packets
}

// The clip holds 3 s at 25 frames per second, 75 pictures, while the options ask for 1 s. A
// channel that rests at 25 was therefore stopped by its limit and not by the end of the file.
TEST(FFMTrackPipelines, ClassBuilderFillsTheVideoChannelToItsLimit)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4);
    auto asset = FFMAssetFileIOPipeline().assetForMediaFileAtURL(clip);
    ASSERT_NE(asset, nullptr);
    std::promise<AVMAssetIOPipeline::TrackPipelines> built;
    Dictionary options;
    options.set(kAVMTotalNumberOfSecondsToBufferKey, int64_t(1));
    AVMAssetFileIOPipeline::asynchronuslyBuildTrackPipelinesForAssetTracks<FFMAssetFileIOPipeline>(
            asset->tracks(), clip, options,
            [&](AVMAssetIOPipeline::TrackPipelines p) { built.set_value(std::move(p)); });
    // The result arrives through a callback, so the wait is bounded: a build that never reports
    // fails the test after 30 s instead of hanging it.
    auto future = built.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto pipelines = future.get();
    ASSERT_EQ(pipelines.size(), 2u);
    // Pipelines are expected in the order of the tracks passed in, which puts the video stream of
    // this clip at index 0.
    auto video = std::dynamic_pointer_cast<FFMAssetTrackIOPipeline>(pipelines[0]);
    ASSERT_NE(video, nullptr);
    auto reader = video->ffmpegTrackReader();
    ASSERT_NE(std::dynamic_pointer_cast<FFMVideoAssetTrackReader>(reader), nullptr);
    EXPECT_NE(reader->mediaTransformer(), nullptr);
    EXPECT_EQ(video->channelMediaFrameLimit(), 25u); // one second at 25 frames per second

    // One call has to start the whole fill; the loop below only watches and never asks for more.
    reader->readNextDataSegment();
    auto channel = video->trackChannelAtIndex(0);
    ASSERT_NE(channel, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The loop also ends when the count has gone past 25, so an overfull channel shows up in the
    // exact comparison after the pause.
    while (channel->channelFrameCount() < 25 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // nothing more may arrive
    EXPECT_EQ(channel->channelFrameCount(), 25u);
    const auto frames = channel->channelFrames();
    for (size_t i = 0; i < frames.size(); ++i) {
        // Starts of 0, 1, 2 and so on mean that a tick is one frame here, and that no picture was
        // lost, repeated or stored out of order.
        EXPECT_EQ(frames[i]->naturalTimeRange().start, i);
    }
}

// A budget named by the environment caps the channel below its three seconds: the decoder's
// working set comes off it (half of it at most), and at no moment of the fill do the buffered
// pictures hold more than three quarters of the rest; the fill stops at what that part holds.
TEST(FFMTrackPipelines, ByteBudgetFromTheEnvironmentBoundsTheBufferedPictures)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::Mpeg2Mxf); // 320x180: about 115 kB per picture
    constexpr uint64_t kBudget = 4000000;
    test::ScopedEnvironment environment;
    // The variable has to be set before the pipelines are built, or they would take their budget
    // without it.
    environment.set(kAVMClipFrameByteBudgetVariable, std::to_string(kBudget));
    auto asset = FFMAssetFileIOPipeline().assetForMediaFileAtURL(clip);
    ASSERT_NE(asset, nullptr);
    std::promise<AVMAssetIOPipeline::TrackPipelines> built;
    AVMAssetFileIOPipeline::asynchronuslyBuildTrackPipelinesForAssetTracks<FFMAssetFileIOPipeline>(
            asset->tracks(), clip, std::nullopt,
            [&](AVMAssetIOPipeline::TrackPipelines p) { built.set_value(std::move(p)); });
    auto future = built.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto pipelines = future.get();
    ASSERT_FALSE(pipelines.empty());
    auto video = std::dynamic_pointer_cast<FFMAssetTrackIOPipeline>(pipelines[0]);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->frameByteBudget(), kBudget); // the clip's only video track has all of it
    // Without options the limit begins at three seconds, 3 x 25 = 75 frames. It can drop only once
    // the size of a picture is known, which is why the loop below waits for a limit under 75.
    EXPECT_EQ(video->channelMediaFrameLimit(), 75u);

    auto channel = video->trackChannelAtIndex(0);
    ASSERT_NE(channel, nullptr);
    auto bufferedBytes = [&] {
        uint64_t bytes = 0;
        for (const auto& frame : channel->channelFrames()) {
            bytes += frame->payloadByteCount();
        }
        return bytes;
    };
    const auto reader = video->ffmpegTrackReader();
    reader->readNextDataSegment();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    uint64_t settledCount = 0;
    uint64_t mostBytes = 0;
    // Samples the buffered bytes about every 2 ms to keep the peak, not just the final amount. It
    // leaves once the count has matched a lowered limit in 21 samples, so a brief match during the
    // fill does not end it. If that never happens, the deadline does, and the checks below judge
    // what is there.
    while (std::chrono::steady_clock::now() < deadline) {
        mostBytes = std::max(mostBytes, bufferedBytes());
        const uint64_t limit = video->channelMediaFrameLimit();
        if (channel->channelFrameCount() == limit && limit < 75 && ++settledCount > 20) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const uint64_t pictureBytes = video->bytesPerBufferedFrame();
    // Two bytes per pixel make 320 x 180 x 2 = 115200 bytes. It is a lower bound because rows may
    // be padded.
    ASSERT_GE(pictureBytes, 320u * 180 * 2);
    const uint64_t decoder = std::min(reader->decoderWorkingSetBytes(), kBudget / 2);
    ASSERT_GT(decoder, 0u);
    const uint64_t ahead = video->aheadFrameByteBudget();
    // The division comes first, and the expected value must round the same way: 7 / 4 * 3 is 3,
    // but 7 * 3 / 4 is 5. If the decoder took 1000000 of the 4000000 bytes, 3000000 would remain:
    // 2250000 for frames ahead and 750000 for those recently shown.
    EXPECT_EQ(ahead, (kBudget - decoder) / 4 * 3);
    EXPECT_EQ(video->recentlyShownFrameByteBudget(), kBudget - decoder - ahead);
    // With 2250000 bytes ahead and 115200 per picture, 19 whole pictures fit. Two are kept even
    // when the budget holds fewer, so the peak below may reach two pictures as well.
    EXPECT_EQ(channel->channelFrameCount(), std::max<uint64_t>(2, ahead / pictureBytes));
    EXPECT_LE(mostBytes, std::max<uint64_t>(ahead, 2 * pictureBytes));
}

} // namespace
} // namespace pellix

namespace pellix {
namespace {

// A file name that starts like a protocol is still the local file.
TEST(FFMAssetProbe, NamesAreNeverTakenForProtocols)
{
    PELLIX_REQUIRE_CLIP(clip, test::FixtureClip::OneFrameMp4);
    const auto folder = clip.parent_path();
    std::filesystem::copy_file(clip, folder / "rtmp:one.mp4",
                               std::filesystem::copy_options::overwrite_existing);
    // Remembers the working directory when constructed, so it must be declared before the change
    // below. Its destructor puts the directory back even when an assertion leaves the test early,
    // as the directory is shared by the whole process.
    struct RestoreDirectory {
        std::filesystem::path previous = std::filesystem::current_path();
        ~RestoreDirectory() { std::filesystem::current_path(previous); }
    } restore;
    std::filesystem::current_path(folder);
    // The name has to be relative: FFmpeg reads the text before a colon as a protocol, and a full
    // path would not begin with "rtmp:".
    auto asset = FFMAssetFileIOPipeline::assetForMediaFileAtURLFindStreamInfo("rtmp:one.mp4", true, 5);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->tracks().size(), 1u);
}

} // namespace
} // namespace pellix
