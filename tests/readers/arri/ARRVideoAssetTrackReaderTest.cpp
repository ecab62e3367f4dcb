/*
 * Runs the track reader end to end on folders of generated frames: configure it, ask for data,
 * then inspect what its delegate collected. Decoding happens on worker threads, so the tests wait
 * for a number of deliveries and, where extra frames would be an error, sleep a little longer
 * before looking. Moving the read head, proxy decoding and a missing volume are each checked
 * through the frames that arrive or stay away.
 */
#include "base/Log.h"
#include "readers/arri/ARRCpuDecodeQueue.h"
#include "readers/arri/ARRGpuDecodeQueue.h"
#include "readers/arri/ARRIFixtures.h"
#include "readers/arri/ARRLibRawBackend.h"
#include "readers/arri/ARRVideoAssetTrackReader.h"
#include "readers/arri/ARRVolume.h"
#include "readers/arri/FakeARRBackend.h"
#include "readers/dng/DNGFixtures.h"
#include "readers/dng/RawPictureProbe.h"
#include "readers/ffmpeg/ReaderHarness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

namespace pellix {
namespace {

using namespace std::chrono_literals;

struct ARRReaderSetup {
    std::shared_ptr<test::CollectingDelegate> delegate = std::make_shared<test::CollectingDelegate>();
    std::shared_ptr<ARRVideoAssetTrackReader> reader;
};

ARRReaderSetup makeReader(const std::filesystem::path& url, const Dictionary& options)
{
    ARRReaderSetup setup;
    setup.reader = std::make_shared<ARRVideoAssetTrackReader>(nullptr, setup.delegate);
    setup.delegate->reader = setup.reader;
    // The completion must run exactly once and before the configure call returns, also when there
    // is no volume: the count is checked straight afterwards, and the callback refers to this
    // local variable.
    int completions = 0;
    setup.reader->configureReaderWithVolumeAtURL(url, &options, [&] { ++completions; });
    EXPECT_EQ(completions, 1);
    return setup;
}

int centreGreen(const AVMAssetTrackReader::FrameRef& frame)
{
    auto video = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frame);
    auto image = video ? video->coreVideoCapableImage() : nullptr;
    // Samples three quarters across and down, at (48, 24) in a 64x32 frame. That is clear of the
    // bright top-left quarter, so the value follows the flat level that rises with the frame
    // index. Anything without a picture gives -1.
    return image ? test::argbGreen(image, 3 * image->pixelBuffer()->width() / 4,
                                   3 * image->pixelBuffer()->height() / 4)
                 : -1;
}

class ARRReaderQueues : public ::testing::TestWithParam<bool> {};

TEST_P(ARRReaderQueues, DeliversEveryDecodableFrameInOrder)
{
    const auto folder = test::makeARRIFolder("ordered", 5);
    // Only the middle frame is spoiled; the first stays whole because the reader is configured
    // from the folder before any decoding.
    std::ofstream(folder / "ordered_0000002.ari", std::ios::trunc) << "junk";
    auto setup = makeReader(folder, Dictionary{{kARRUseGPUDecoderKey, GetParam()}});
    // Asking for the GPU is only a wish: without GPU mode the reader must fall back to the CPU
    // queue, and the rest of the test holds for either.
    const bool gpu = GetParam() && ARRGpuDecodeQueue::isGpuModeAvailable();
    EXPECT_EQ(bool(std::dynamic_pointer_cast<ARRGpuDecodeQueue>(setup.reader->decodeQueue())), gpu);
    EXPECT_EQ(bool(std::dynamic_pointer_cast<ARRCpuDecodeQueue>(setup.reader->decodeQueue())), !gpu);

    LogCapture log;
    setup.reader->readNextDataSegment();
    ASSERT_TRUE(setup.delegate->waitForDeliveries(4));
    // Leaves time for a wrong fifth delivery to show up before the frames are counted.
    std::this_thread::sleep_for(200ms);
    const auto frames = setup.delegate->frames();
    ASSERT_EQ(frames.size(), 4u); // the junk frame is skipped and the loop goes on
    const uint64_t expected[] = {0, 1, 3, 4};
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i]->naturalTimeRange().start, expected[i]);
        if (i > 0) {
            EXPECT_GT(centreGreen(frames[i]), centreGreen(frames[i - 1]));
        }
    }
    EXPECT_TRUE(log.contains("ordered_0000002.ari"));
}

INSTANTIATE_TEST_SUITE_P(CpuAndGpu, ARRReaderQueues, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Gpu" : "Cpu"; });

TEST(ARRVideoAssetTrackReader, RepositionSchedulesFromTheNewFrame)
{
    const auto folder = test::makeARRIFolder("seek", 6);
    auto volume = ARRVolume::volumeForURL(folder);
    auto setup = makeReader(folder, Dictionary{{kARRRawVolumeObjectKey, volume}});
    EXPECT_EQ(setup.reader->rawVolume(), volume);
    // From here on the test itself asks for each read, so a delivery cannot set off the next one.
    setup.delegate->readOn = false;

    std::promise<bool> moved;
    setup.reader->repositionReadHeadToFrameAtIndex(4, [&](bool ok) { moved.set_value(ok); });
    EXPECT_TRUE(moved.get_future().get());
    setup.reader->readNextDataSegment();
    ASSERT_TRUE(setup.delegate->waitForDeliveries(1));
    EXPECT_EQ(setup.delegate->frames().front()->naturalTimeRange().start, 4u);

    // The answer is compared without waiting, so the callback has to run inside the call. The
    // optional tells a callback that never ran from one that answered false.
    std::optional<bool> answer;
    setup.reader->advanceReadHeadByNumberOfFrames(1, [&](bool ok) { answer = ok; });
    EXPECT_EQ(answer, false);
}

// LibRaw's decoding held back until the test opens the gate.
struct GatedBackend : ARRLibRawBackend {
    // Shared, because several workers may wait on it at once. It must be set before the backend is
    // installed, as waiting on an empty future is undefined.
    std::shared_future<void> gate;
    bool decode(const ARRDecoderSettings& settings, const uint8_t* bytes, size_t size, ARRRgbImage& picture,
                std::string* error) override
    {
        gate.wait();
        return ARRLibRawBackend::decode(settings, bytes, size, picture, error);
    }
};

TEST(ARRVideoAssetTrackReader, FramesAskedForBeforeAMoveAreDropped)
{
    const auto folder = test::makeARRIFolder("stale", 8);
    auto backend = std::make_shared<GatedBackend>();
    std::promise<void> open;
    backend->gate = open.get_future().share();
    test::InstalledARRBackend installed(backend);
    auto setup = makeReader(folder, Dictionary{});
    setup.delegate->readOn = false;
    // Frames are started on the workers, then the read head moves before they come back.
    setup.reader->readNextDataSegment();
    // Waits up to about two seconds for the reader to hand out its first frames. Without work in
    // flight at the time of the move, there would be no outdated frame to drop.
    for (int i = 0; i < 100 && setup.reader->nextIndexToDecode() == 0; ++i) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_GT(setup.reader->nextIndexToDecode(), 0u);
    std::promise<bool> moved;
    setup.reader->repositionReadHeadToFrameAtIndex(6, [&](bool ok) { moved.set_value(ok); });
    // The gate is still closed here, so the move has to finish without waiting for the blocked
    // decodes; otherwise this line would hang.
    EXPECT_TRUE(moved.get_future().get());
    setup.reader->readNextDataSegment();
    // Opened only after the move and the new read request, so the outdated decodes finish when the
    // reader already stands at frame 6.
    open.set_value();
    ASSERT_TRUE(setup.delegate->waitForDeliveries(1));
    // Gives late frames from before the move time to arrive, so that the check on every start
    // below can catch them.
    std::this_thread::sleep_for(300ms);
    const auto frames = setup.delegate->frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front()->naturalTimeRange().start, 6u);
    for (const auto& frame : frames) {
        EXPECT_GE(frame->naturalTimeRange().start, 6u);
    }
}

// A frame decoded in proxy mode to keep up while playing is decoded again at full size, as the
// same frame; one that already holds the full picture is not. A view showing the pictures small
// enough makes the workers decode in proxy mode.
TEST(ARRVideoAssetTrackReader, ProxyDecodingWhilePlayingAndFullSizeAgain)
{
    const auto folder = test::makeARRIFolder("still", 2);
    auto setup = makeReader(folder, Dictionary{{kARRProxyModeKey, true}, {kARRProxyFactorKey, 1}});
    // With factor 1 the 64 pixel frame first comes out 32 wide, and decoding frame 1 again must
    // bring it back to 64.
    test::expectDecodedAgainAtFullSize(*setup.reader, 1, 32, 64);

    // Shown no wider than half the picture, frames decode in proxy mode without being asked to.
    auto shownSmall = makeReader(folder, Dictionary{});
    // Set before the first read so that both frames are decoded with it; 32 is exactly half of 64,
    // which still counts as small enough.
    shownSmall.reader->setPresentationWidth(32);
    shownSmall.reader->readNextDataSegment();
    ASSERT_TRUE(shownSmall.delegate->waitForDeliveries(2));
    for (const auto& frame : shownSmall.delegate->frames()) {
        EXPECT_EQ(test::pictureWidth(frame), 32);
    }
}

TEST(ARRVideoAssetTrackReader, WithoutAVolumeNothingIsScheduled)
{
    auto setup = makeReader({}, Dictionary{});
    EXPECT_FALSE(setup.reader->decodeQueue());
    setup.reader->readNextDataSegment();
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(setup.delegate->frames().empty());
}

} // namespace
} // namespace pellix
