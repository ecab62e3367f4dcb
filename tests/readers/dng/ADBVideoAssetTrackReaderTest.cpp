#include "base/Log.h"
#include "media/io/AVMOptionKeys.h"
#include "readers/dng/ADBCinemaDNGVolume.h"
#include "readers/dng/ADBDecodeQueue.h"
#include "readers/dng/ADBVideoAssetTrackReader.h"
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

struct DNGReaderSetup {
    std::shared_ptr<test::CollectingDelegate> delegate = std::make_shared<test::CollectingDelegate>();
    std::shared_ptr<ADBVideoAssetTrackReader> reader;
};

DNGReaderSetup makeDNGReader(const std::filesystem::path& url, Dictionary options)
{
    DNGReaderSetup setup;
    setup.reader = std::make_shared<ADBVideoAssetTrackReader>(nullptr, setup.delegate);
    setup.delegate->reader = setup.reader;
    int completions = 0;
    setup.reader->configureReaderWithVolumeAtURL(url, &options, [&] { ++completions; });
    EXPECT_EQ(completions, 1);
    return setup;
}

// Waits until every delivered frame carries a picture (or the time runs out).
bool waitForPictures(const test::CollectingDelegate& delegate, size_t count)
{
    for (int i = 0; i < 600; ++i) {
        const auto frames = delegate.frames();
        size_t withPicture = 0;
        for (const auto& frame : frames) {
            auto video = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frame);
            withPicture += video && video->coreVideoCapableImage() ? 1 : 0;
        }
        if (withPicture >= count) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

int dngCentreGreen(const AVMAssetTrackReader::FrameRef& frame)
{
    auto video = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frame);
    auto image = video ? video->coreVideoCapableImage() : nullptr;
    return image ? test::argbGreen(image, 3 * image->pixelBuffer()->width() / 4,
                                   3 * image->pixelBuffer()->height() / 4)
                 : -1;
}

TEST(ADBVideoAssetTrackReader, FillsInFrameOrderWithEveryFramesOwnPicture)
{
    const auto folder = test::makeDNGFolder("ordered", 6);
    auto setup = makeDNGReader(folder, Dictionary{{kADBMaximumProcessors, 3}});
    ASSERT_EQ(setup.reader->videoDecoders().size(), 3u);

    setup.reader->readNextDataSegment();
    ASSERT_TRUE(setup.delegate->waitForDeliveries(6));
    ASSERT_TRUE(waitForPictures(*setup.delegate, 6));
    const auto frames = setup.delegate->frames();
    ASSERT_EQ(frames.size(), 6u);
    auto reference = ADBDecodeQueue::decodeQueue();
    const auto urls = setup.reader->rawVolume()->dngFrameURLs();
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i]->naturalTimeRange().start, i);
        EXPECT_EQ(frames[i]->naturalTimeRange().timeBase.clockTicks, 600000u);
        const auto expected = reference->imageForDNGFrameAtURL(urls[i]);
        EXPECT_EQ(dngCentreGreen(frames[i]), test::argbGreen(expected, 36, 24)) << i;
    }
    EXPECT_LT(dngCentreGreen(frames[0]), dngCentreGreen(frames[5]));

    // Past the end nothing more is enqueued, and the index keeps counting.
    setup.reader->readNextDataSegment();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(setup.delegate->frames().size(), 6u);
    EXPECT_GE(setup.reader->nextIndexToDecode(), 7u);
}

TEST(ADBVideoAssetTrackReader, RoundRobinRepositionAndDamagedFrames)
{
    const auto folder = test::makeDNGFolder("seek", 6);
    std::ofstream(folder / "seek_000002.dng", std::ios::trunc) << "damaged";
    auto setup = makeDNGReader(folder, Dictionary{{kADBMaximumProcessors, 3}});
    const auto decoders = setup.reader->videoDecoders();
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(setup.reader->nextDecoder(), decoders[i % 3]);
    }

    setup.delegate->readOn = false;
    // The frames of the move's own epoch only: a frame of the old position may still be on its
    // way, and the reader may read on by itself before the move's answer comes (a worker that
    // finished asks for the next frame), so the collection starts before the move.
    const auto readAfterMoveTo = [&](uint64_t index) -> AVMAssetTrackReader::FrameRef {
        setup.delegate->firstEpoch = setup.reader->readHeadEpoch() + 1;
        setup.delegate->reset();
        std::promise<bool> moved;
        setup.reader->repositionReadHeadToFrameAtIndex(index, [&](bool ok) { moved.set_value(ok); });
        EXPECT_TRUE(moved.get_future().get());
        setup.reader->readNextDataSegment();
        return setup.delegate->waitForDeliveries(1) ? setup.delegate->frames().front() : nullptr;
    };
    auto fourth = readAfterMoveTo(4);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->naturalTimeRange().start, 4u);
    EXPECT_TRUE(waitForPictures(*setup.delegate, 1));

    // A damaged frame is passed over (and logged): the frame after it comes next.
    LogCapture log;
    auto afterDamaged = readAfterMoveTo(2);
    ASSERT_TRUE(afterDamaged);
    EXPECT_EQ(afterDamaged->naturalTimeRange().start, 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<AVMVideoMediaFrame>(afterDamaged)->coreVideoCapableImage());
    EXPECT_TRUE(log.contains("seek_000002.dng"));

    // Relative moves are refused rather than left unanswered.
    std::optional<bool> answer;
    setup.reader->advanceReadHeadByNumberOfFrames(1, [&](bool ok) { answer = ok; });
    EXPECT_EQ(answer, false);
}

TEST(ADBVideoAssetTrackReader, DecoderWidthsFollowTheOptions)
{
    const auto folder = test::makeDNGFolder("widths", 1);
    const struct {
        Dictionary options;
        uint32_t maximum, preferred, minimum;
    } cases[] = {
            {Dictionary{{kADBMaximumProcessors, 1}}, 48, 48, 24},
            {Dictionary{{kADBMaximumProcessors, 1}, {kAVMScaleFactorKey, 0.5}}, 48, 24, 12},
            {Dictionary{
                     {kADBMaximumProcessors, 1}, {"Dimensions", Size{4096, 2160}}, {kAVMScaleFactorKey, 0.5}},
             4096, 2048, 1024},
            {Dictionary{{kADBMaximumProcessors, 1}, {"Dimensions", "4096x2160"}, {kAVMScaleFactorKey, 0.5}},
             48, 24, 12},
            {Dictionary{{kADBMaximumProcessors, 1},
                        {kAVMDesiredOutputDimensionsValue, Size{1280, 720}},
                        {kAVMScaleFactorKey, 0.25}},
             2560, 1280, 640},
    };
    for (const auto& c : cases) {
        auto setup = makeDNGReader(folder, c.options);
        const auto decoders = setup.reader->videoDecoders();
        ASSERT_EQ(decoders.size(), 1u);
        EXPECT_EQ(decoders[0]->maximumWidth(), c.maximum);
        EXPECT_EQ(decoders[0]->preferredWidth(), c.preferred);
        EXPECT_EQ(decoders[0]->minimumWidth(), c.minimum);
    }
}

// A frame developed at half size to keep up while playing is developed again at full size, as the
// same frame; one that already holds the full picture is not.
TEST(ADBVideoAssetTrackReader, HalfSizeFramesAreDevelopedAgainAtFullSize)
{
    test::DNGFrameRecipe recipe;
    recipe.width = 96;
    recipe.height = 64;
    const auto folder = test::makeDNGFolder("still", 2, recipe);
    auto setup = makeDNGReader(folder, Dictionary{{kADBMaximumProcessors, 1}, {kAVMScaleFactorKey, 0.5}});
    test::expectDecodedAgainAtFullSize(*setup.reader, 1, 48, 96);
}

// While the view shows pictures at most half as wide as the full picture, the workers develop
// frames at half size; wider, at the size the options ask for.
TEST(ADBVideoAssetTrackReader, TheViewWidthChoosesHalfSizeWhilePlaying)
{
    test::DNGFrameRecipe recipe;
    recipe.width = 96;
    recipe.height = 64;
    const auto folder = test::makeDNGFolder("view", 2, recipe);
    const struct {
        double scale;
        uint64_t shown;
        double developed;
    } cases[] = {{1.0, 48, 48}, {1.0, 49, 96}, {1.0, 0, 96}, {0.5, 96, 48}};
    for (const auto& c : cases) {
        auto setup =
                makeDNGReader(folder, Dictionary{{kADBMaximumProcessors, 2}, {kAVMScaleFactorKey, c.scale}});
        setup.reader->setPresentationWidth(c.shown);
        setup.reader->readNextDataSegment();
        ASSERT_TRUE(setup.delegate->waitForDeliveries(2));
        ASSERT_TRUE(waitForPictures(*setup.delegate, 2));
        for (const auto& frame : setup.delegate->frames()) {
            EXPECT_EQ(test::pictureWidth(frame), c.developed) << "scale " << c.scale << ", shown " << c.shown;
        }
    }
}

TEST(ADBVideoAssetTrackReader, WithoutAVolumeNothingIsRead)
{
    auto setup = makeDNGReader({}, Dictionary{});
    EXPECT_TRUE(setup.reader->videoDecoders().empty());
    EXPECT_FALSE(setup.reader->rawVolume());
    setup.reader->readNextDataSegment();
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(setup.delegate->frames().empty());
    EXPECT_FALSE(setup.reader->nextDecoder());
}

} // namespace
} // namespace pellix
