// The platform reader: the composition it describes a file as (video tracks the platform plays,
// audio tracks numbered after every video track, the rate the file's length is counted in when
// that is the track's own), and its video reader (half-size pictures of the full dimensions,
// stamped with their index, moves by frame index, an end).
#include "media/model/AVMAssetTrack.h"
#include "media/model/AVMMutableComposition.h"
#include "media/time/AVMMediaType.h"
#include "readers/platform/AVPAppleAssetFileIOPipeline.h"
#include "readers/platform/AVPAppleAssetVideoTrackReader.h"
#include "readers/ffmpeg/FixtureClips.h"
#include "readers/ffmpeg/ReaderHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace pellix {
namespace {

using test::FixtureClip;

bool sameRate(const AVMFramesPerSeconds& a, const AVMFramesPerSeconds& b)
{
    return a.frames == b.frames && a.realSeconds == b.realSeconds && a.nominalSeconds == b.nominalSeconds;
}

TEST(AVPAppleAssetFileIOPipeline, TheRateComesFromTheLengthsUnitsWhenTheyCountTheTracksFrames)
{
    const AVMFramesPerSeconds k25{25000, 1000, 1000}, k2997{30000, 1000, 1001};
    EXPECT_TRUE(sameRate(AVPAppleAssetFileIOPipeline::frameRateForDurationTimescale(25), {25, 1, 1}));
    EXPECT_TRUE(
            sameRate(AVPAppleAssetFileIOPipeline::frameRateForDurationTimescale(30000), {30000, 1000, 1000}));
    struct Case {
        int64_t timescale;
        AVMFramesPerSeconds track;
        AVMFramesPerSeconds rate;
    };
    const Case cases[] = {
            {25, k25, {25, 1, 1}},                   // the length counts frames
            {25000, k25, {25000, 1000, 1000}},       // ... in thousandths
            {600, k25, k25},                         // a movie counted in 1/600 s is not 600 fps
            {30000, k2997, k2997},                   // the NTSC rate is kept
            {0, k25, k25},                           // no length
            {12800, {0, 0, 0}, {12800, 1000, 1000}}, // no rate of its own: the length's units
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timescale);
        EXPECT_TRUE(sameRate(AVPAppleAssetFileIOPipeline::naturalFrameRateForTrack(c.timescale, c.track),
                             c.rate));
    }
}

std::shared_ptr<AVMMutableComposition> buildComposition(const std::filesystem::path& url)
{
    auto answer = std::make_shared<std::promise<std::shared_ptr<AVMMutableComposition>>>();
    auto future = answer->get_future();
    AVPAppleAssetFileIOPipeline::asynchronuslyBuildAssetForMediaFileAtURL(
            url, [answer](std::shared_ptr<AVMMutableComposition> c) { answer->set_value(std::move(c)); });
    return future.wait_for(test::kReadTimeout) == std::future_status::ready ? future.get() : nullptr;
}

// "v<id>" and "a<id>" per track, in order.
std::string trackList(const AVMAsset& asset)
{
    std::string list;
    for (const auto& track : asset.tracks())
        list += (track->mediaType() == AVMMediaTypeVideo ? " v" : " a") + std::to_string(track->trackId());
    return list;
}

TEST(AVPAppleAssetFileIOPipeline, DescribesWhatThePlatformPlays)
{
    struct Case {
        FixtureClip clip;
        std::string tracks; // "" for no composition
        double seconds;
    };
    const Case cases[] = {
            {FixtureClip::ProResMov, " v0 a1", 1.0},
            {FixtureClip::ManyAudioMov, " v0 a1 a2 a3 a4 a5 a6 a7 a8", 1.0},
            // Not a movie the platform plays: no video, the audio still numbered after it.
            {FixtureClip::H264AacMkv, " a1", -1.0},
            {FixtureClip::StereoWav, " a0", 3.0},
            {FixtureClip::RandomBytes, "", 0.0},
    };
    for (const Case& c : cases) {
        PELLIX_REQUIRE_CLIP(clip, c.clip);
        SCOPED_TRACE(clip.filename().string());
        const auto composition = buildComposition(clip);
        ASSERT_EQ(composition != nullptr, !c.tracks.empty());
        if (!composition)
            continue;
        EXPECT_EQ(trackList(*composition), c.tracks);
        const AVMTimeRange range = composition->naturalTimeRange();
        if (c.seconds >= 0) {
            EXPECT_NEAR(double(range.duration) / double(range.timeBase.clockTicks), c.seconds, 0.1);
        }
        for (const auto& track : composition->tracks()) {
            if (track->mediaType() == AVMMediaTypeVideo) {
                const AVMFramesPerSeconds rate = track->naturalFrameRate();
                EXPECT_EQ(double(rate.frames) / double(rate.nominalSeconds), 25.0);
            }
        }
    }
    EXPECT_FALSE(buildComposition("/nonexistent/clip.mov"));
}

struct ReaderUnderTest {
    std::shared_ptr<test::CollectingDelegate> delegate = std::make_shared<test::CollectingDelegate>();
    std::shared_ptr<AVPAppleAssetVideoTrackReader> reader;

    ReaderUnderTest(const std::filesystem::path& url, const Dictionary& options)
    {
        const auto composition = AVPAppleAssetFileIOPipeline::compositionForMediaFileAtURL(url);
        const auto track = composition ? composition->tracks().front() : nullptr;
        delegate->readOn = false;
        reader = AVMAssetTrackReader::assetTrackReaderWithAssetTrack<AVPAppleAssetVideoTrackReader>(track,
                                                                                                    delegate);
        reader->configureReaderWithVolumeAtURL(url, &options, nullptr);
    }
    // The frame the next read hands on; null when none comes.
    std::shared_ptr<AVMMediaFrame> read()
    {
        const size_t before = delegate->frames().size();
        reader->readNextDataSegment();
        return delegate->waitForDeliveries(before + 1) ? delegate->frames().back() : nullptr;
    }
    bool moveTo(uint64_t frame)
    {
        auto moved = std::make_shared<std::promise<bool>>();
        auto future = moved->get_future();
        reader->repositionReadHeadToFrameAtIndex(frame, [moved](bool done) { moved->set_value(done); });
        return future.wait_for(test::kReadTimeout) == std::future_status::ready && future.get();
    }
};

TEST(AVPAppleAssetVideoTrackReader, HalfSizePicturesOfTheFullDimensionsStampedWithTheirIndex)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::ProResMov);
    struct Case {
        Dictionary options;
        double bufferWidth;
    };
    const Case cases[] = {
            {Dictionary{{"scaleFactor", 0.5}}, 80}, {Dictionary{{"scaleFactor", 1.0}}, 160}, {{}, 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bufferWidth);
        ReaderUnderTest r(clip, c.options);
        ASSERT_TRUE(r.reader->readerFacts().decodable);
        EXPECT_EQ(r.reader->trackDimensions(), (Size{160, 90}));
        // The darkest fixture pictures (below video black) all read as black: from frame 10 on
        // each tells its number.
        EXPECT_EQ(r.read()->naturalTimeRange().start, 0u);
        ASSERT_TRUE(r.moveTo(10));
        for (uint64_t index : {10, 11, 12}) {
            const auto frame = std::dynamic_pointer_cast<AVMVideoMediaFrame>(r.read());
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->naturalTimeRange().start, index);
            EXPECT_EQ(frame->naturalTimeRange().duration, 1u);
            EXPECT_EQ(frame->naturalTimeRange().timeBase.clockTicks, 600000u);
            const auto image = frame->coreVideoCapableImage();
            EXPECT_EQ(image->dimensions(), (Size{160, 90}));
            EXPECT_EQ(double(image->pixelBuffer()->width()), c.bufferWidth);
            EXPECT_EQ(test::frameNumberOfARGBFrame(frame), int(index));
        }
        EXPECT_EQ(r.reader->lastFrameDecoded(), 12u);
    }
}

TEST(AVPAppleAssetVideoTrackReader, MovesByFrameIndexAndStopsAtTheEnd)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::ProResMov); // 25 frames
    ReaderUnderTest r(clip, Dictionary{{"scaleFactor", 0.5}});
    ASSERT_TRUE(r.moveTo(10));
    auto frame = r.read();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->naturalTimeRange().start, 10u);
    EXPECT_EQ(test::frameNumberOfARGBFrame(frame), 10);
    ASSERT_TRUE(r.moveTo(24));
    ASSERT_TRUE(r.read());
    EXPECT_EQ(r.delegate->frames().back()->naturalTimeRange().start, 24u);
    // Past the last frame nothing comes and the reader says it has reached the end.
    r.reader->readNextDataSegment();
    const auto deadline = std::chrono::steady_clock::now() + test::kReadTimeout;
    while (!r.reader->endOfMediaReached() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(r.reader->endOfMediaReached());
    EXPECT_EQ(r.delegate->frames().size(), 2u);

    PELLIX_REQUIRE_CLIP(sound, FixtureClip::StereoWav);
    ReaderUnderTest noVideo(sound, {});
    EXPECT_FALSE(noVideo.reader->readerFacts().decodable);
    noVideo.reader->readNextDataSegment();
    EXPECT_TRUE(noVideo.moveTo(0));
    EXPECT_TRUE(noVideo.delegate->frames().empty());
}

} // namespace
} // namespace pellix
