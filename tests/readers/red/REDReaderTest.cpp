/*
 * Runs RED clips from the file to the decoded frame against a fake R3D library whose clips are
 * small text files. The fixture writes such a clip, builds a composition from it and hands the
 * composition's first track to a reader that delivers into a collecting delegate. Tests then
 * either start reading and wait on the delegate, or pull frames synchronously. The pictures carry
 * their own frame index, so the decoded content can be checked apart from the time range that
 * comes with it. The last test leaves the reader out and drives the decode queue directly.
 */
#include "base/PixelBuffer.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMOptionKeys.h"
#include "media/model/AVMMutableComposition.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/time/AVMMediaType.h"
#include "readers/ffmpeg/ReaderHarness.h"
#include "readers/r3dsdk/FakeR3D.h"
#include "readers/red/REDAssetIOPipeline.h"
#include "readers/red/REDDecodeQueue.h"
#include "readers/red/REDVideoAssetTrackReader.h"

#include <gtest/gtest.h>

#include <thread>

namespace pellix {
namespace {

using test::FakeR3D;
using test::FakeR3DClip;

// The frame index the fake wrote into a frame's blue byte.
int pictureIndex(const AVMAssetTrackReader::FrameRef& frame)
{
    const auto video = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frame);
    const auto image = video ? video->coreVideoCapableImage() : nullptr;
    if (!image) {
        // No frame index is negative, so a frame without a picture fails the comparison instead of
        // passing as frame 0.
        return -1;
    }
    PixelBuffer& buffer = **image->addressOfPixelBuffer();
    buffer.lockBaseAddress();
    // Byte 3 is the last byte of the first pixel, where blue sits when alpha comes first. The base
    // address is read only between lock and unlock.
    const int blue = static_cast<const uint8_t*>(buffer.baseAddress())[3];
    buffer.unlockBaseAddress();
    return blue;
}

class REDReaderTest : public ::testing::Test {
protected:
    // The file name is fixed, so a second call in the same test overwrites the first clip.
    std::filesystem::path clip(const FakeR3DClip& fake = {})
    {
        return dir.write("A001_C001_0101AB_001.R3D", fake.text());
    }

    // A configured reader of the clip's video track, delivering into a collecting delegate.
    std::shared_ptr<REDVideoAssetTrackReader> reader(const std::filesystem::path& file,
                                                     const Dictionary& options = {})
    {
        asset = REDAssetIOPipeline::assetForR3DFileAtURL(file);
        EXPECT_TRUE(asset);
        // EXPECT_TRUE above records a failure but does not stop, so a missing asset has to become
        // a null track here rather than be dereferenced.
        auto result = AVMAssetTrackReader::assetTrackReaderWithAssetTrack<REDVideoAssetTrackReader>(
                asset ? asset->tracks().front() : nullptr, delegate);
        delegate->reader = result;
        bool configured = false;
        // The completion writes to a local and the flag is checked straight after the call, so
        // configuring must finish before it returns.
        result->configureReaderWithVolumeAtURL(file, &options, [&configured] { configured = true; });
        EXPECT_TRUE(configured);
        return result;
    }

    // Declared first and therefore destroyed last: the composition and the delegate pointer are
    // released before the folder is deleted.
    test::TempDir dir;
    std::shared_ptr<AVMMutableComposition> asset;
    std::shared_ptr<test::CollectingDelegate> delegate = std::make_shared<test::CollectingDelegate>();
};

// One clock tick is one frame, so 240 frames last 240 ticks whatever the rate. At 23.976 a tick is
// 1001/24000 s, which makes the clip 10.01 s long.
TEST_F(REDReaderTest, TheClipRateTimesTheComposition)
{
    struct Case {
        const char* fps;
        AVMSecondsPerClockTicks timeBase;
        AVMFramesPerSeconds rate;
    };
    const Case cases[] = {
            {"23.976", {1001, 24000, 1}, {24000, 1000, 1001}},
            {"25", {1000, 25000, 1}, {25000, 1000, 1000}},
            {"59.94", {1001, 60000, 1}, {60000, 1000, 1001}},
    };
    for (const auto& c : cases) {
        FakeR3DClip fake;
        fake.fps = c.fps;
        fake.frames = 240;
        const auto composition = REDAssetIOPipeline::assetForR3DFileAtURL(clip(fake));
        ASSERT_TRUE(composition) << c.fps;
        const AVMTimeRange range = composition->naturalTimeRange();
        EXPECT_EQ(range.timeBase.seconds, c.timeBase.seconds) << c.fps;
        EXPECT_EQ(range.timeBase.clockTicks, c.timeBase.clockTicks) << c.fps;
        EXPECT_EQ(range.duration, 240u);
        ASSERT_EQ(composition->tracks().size(), 1u);
        const auto track = composition->tracks().front();
        EXPECT_EQ(track->mediaType(), AVMMediaTypeVideo);
        EXPECT_EQ(track->naturalFrameRate().frames, c.rate.frames) << c.fps;
        EXPECT_EQ(track->naturalFrameRate().nominalSeconds, c.rate.nominalSeconds) << c.fps;
    }
    // A clip without a usable rate, a file that is no clip and an empty path all give a null
    // composition, not an empty one.
    FakeR3DClip noRate;
    noRate.fps = "0";
    EXPECT_EQ(REDAssetIOPipeline::assetForR3DFileAtURL(clip(noRate)), nullptr);
    EXPECT_EQ(REDAssetIOPipeline::assetForR3DFileAtURL(dir.write("movie.R3D", "not a clip")), nullptr);
    EXPECT_EQ(REDAssetIOPipeline::assetForR3DFileAtURL({}), nullptr);
}

TEST_F(REDReaderTest, FramesArriveInOrderUntilTheClipEnds)
{
    const auto red = reader(clip());
    EXPECT_TRUE(red->readerFacts().decodable);
    EXPECT_EQ(red->readerFacts().dimensions, (Size{8, 4})); // a eighth of 64 x 32 by default
    red->readNextDataSegment();
    ASSERT_TRUE(delegate->waitForDeliveries(12));
    // Waiting for 12 deliveries would also succeed with a thirteenth on its way; the pause gives
    // it time to show up in the size check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // nothing follows the last frame
    const auto frames = delegate->frames();
    ASSERT_EQ(frames.size(), 12u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i]->naturalTimeRange().start, i);
        EXPECT_EQ(pictureIndex(frames[i]), int(i));
    }
    // Frames 0 to 11 exist, so 13 rather than 12 means that the read which ran into the end moved
    // the index as well.
    EXPECT_GE(red->nextVideoFrameToDecode(), 13u);
}

TEST_F(REDReaderTest, RepositioningContinuesFromTheFrame)
{
    // Reading on is switched off until the move has completed, so that the first frame collected
    // is the one moved to. From index 9 of 12 that leaves 9, 10 and 11, hence three deliveries.
    delegate->readOn = false;
    const auto red = reader(clip(), Dictionary{{kAVMScaleFactorKey, Value(1.0)}});
    EXPECT_EQ(red->readerFacts().dimensions, (Size{64, 32}));
    std::promise<bool> moved;
    red->repositionReadHeadToFrameAtIndex(9, [&moved](bool ok) { moved.set_value(ok); });
    ASSERT_TRUE(moved.get_future().get());
    delegate->readOn = true;
    red->readNextDataSegment();
    ASSERT_TRUE(delegate->waitForDeliveries(3));
    const auto frames = delegate->frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(pictureIndex(frames[0]), 9);
    EXPECT_EQ(pictureIndex(frames[2]), 11);
}

TEST_F(REDReaderTest, SynchronousReadsFollowTheIndex)
{
    const auto red = reader(clip(), Dictionary{{kAVMFormatTypeKey, Value(int64_t(32))}});
    auto frames = red->nextDecodedAndTransformedFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->naturalTimeRange().start, 0u);
    // The first read left the index at 1; passing over frames 1 to 4 lands on 5.
    frames = red->nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(4);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->naturalTimeRange().start, 5u);
    EXPECT_TRUE(red->nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(100).empty());
    // Passing 100 more frames from index 6 does not leave it at 106: it stops at the frame count
    // plus one, 12 + 1.
    EXPECT_EQ(red->nextVideoFrameToDecode(), 13u);
}

// Failure is told by the missing queue and the reader facts, not by a missing callback: the
// completion runs once per call even when nothing could be loaded.
TEST_F(REDReaderTest, UnloadableClipsGiveAReaderWithoutQueue)
{
    auto red = std::make_shared<REDVideoAssetTrackReader>();
    int calls = 0;
    red->configureReaderWithVolumeAtURL({}, nullptr, [&calls] { ++calls; });
    red->configureReaderWithVolumeAtURL(dir.write("movie.R3D", "not a clip"), nullptr, [&calls] { ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(red->decodeQueue(), nullptr);
    EXPECT_FALSE(red->readerFacts().decodable);
}

TEST(REDReaderScale, ScaleFactorsBecomeRequests)
{
    // Factors from 1 up keep their whole part, so 3.7 gives 3. Fractions turn into a divisor: 0.3
    // is 1/3.33 and goes up to 4, while 0.1 would need 10 and is held at 8. A negative factor
    // gives 8 too.
    const std::pair<double, uint64_t> cases[] = {{3.7, 3},  {1.0, 1}, {0.5, 2}, {0.3, 4},
                                                 {0.25, 4}, {0.1, 8}, {-2, 8}};
    for (const auto& [factor, request] : cases) {
        EXPECT_EQ(REDVideoAssetTrackReader::scaleRequestForFactor(factor), request) << factor;
    }
}

TEST_F(REDReaderTest, QuittingWaitsUntilTheDecoderIsIdle)
{
    FakeR3DClip slow;
    slow.decodeMilliseconds = 300;
    const auto queue = REDDecodeQueue::decodeQueueForRedFileAtURL(clip(slow));
    ASSERT_TRUE(queue);
    queue->asynchronuslyDecodeFramesAtIndexes({0, 1, 2, 3}, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Cancelling before a decode has begun would find an idle queue and prove nothing, so the test
    // first waits until one is running. The deadline keeps a queue that never starts from blocking
    // it.
    while (!queue->activelyDecoding() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::weak_ptr<REDDecodeQueue> weak = queue;
    EXPECT_TRUE(REDDecodeQueue::cancelDecodingAndWaitUntilIdle(weak, std::chrono::milliseconds(250),
                                                               std::chrono::seconds(10)));
    // The count comes from the fake library itself, so it shows that no decode is still running
    // there, independent of what the queue reports.
    EXPECT_EQ(FakeR3D::counter(FakeR3D::library("ok"), "FakeR3D_ActiveDecodes"), 0);
    EXPECT_TRUE(queue->cancelDecoding());
    // A queue that has gone counts as idle.
    EXPECT_TRUE(REDDecodeQueue::cancelDecodingAndWaitUntilIdle(
            std::weak_ptr<REDDecodeQueue>(), std::chrono::milliseconds(250), std::chrono::seconds(1)));
}

} // namespace
} // namespace pellix
