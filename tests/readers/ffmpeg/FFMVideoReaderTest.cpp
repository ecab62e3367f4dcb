#include "base/Log.h"
#include "color/CCFColorTransformer.h"
#include "media/io/AVMOptionKeys.h"
#include "media/pixels/AVMPixelFormat.h"
#include "readers/ffmpeg/FixtureClips.h"
#include "readers/ffmpeg/FFMVideoMediaTransformer.h"
#include "readers/ffmpeg/ReaderHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <optional>

namespace pellix {
namespace {

using test::FixtureClip;

struct VideoCase {
    FixtureClip clip;
    int frames;
    int width;
    int height;
};

class FFMVideoReading : public ::testing::TestWithParam<VideoCase> {};

// Every picture arrives once, in order, stamped (i, 1) in the 1/600 s frame clock, as a '2vuy'
// picture of the clip's size showing frame i; the last pictures of long-GOP clips included.
TEST_P(FFMVideoReading, EveryFrameOnceInOrder)
{
    const VideoCase& c = GetParam();
    PELLIX_REQUIRE_CLIP(clip, c.clip);
    auto setup = test::makeReader(clip, AVMMediaTypeVideo);
    ASSERT_NE(setup.reader, nullptr);
    ASSERT_TRUE(setup.reader->readerConfigured());
    ASSERT_TRUE(test::readToEnd(setup));
    const auto frames = setup.delegate->frames();
    ASSERT_EQ(frames.size(), size_t(c.frames));
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const AVMTimeRange range = frames[i]->naturalTimeRange();
        EXPECT_EQ(range.start, i);
        EXPECT_EQ(range.duration, 1u);
        EXPECT_EQ(range.timeBase.seconds, 1000u);
        EXPECT_EQ(range.timeBase.clockTicks, 600000u);
        const auto image = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frames[i])->coreVideoCapableImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pixelFormat(), kAVMFourCC_2vuy);
        EXPECT_EQ(image->pixelBuffer()->width(), size_t(c.width));
        EXPECT_EQ(image->pixelBuffer()->height(), size_t(c.height));
        EXPECT_EQ(test::frameNumberForLuma(test::centreLuma(*frames[i])), int(i));
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, FFMVideoReading,
                         ::testing::Values(VideoCase{FixtureClip::H264AacMp4, 75, 160, 90},
                                           VideoCase{FixtureClip::Mpeg2Mxf, 50, 320, 180},
                                           VideoCase{FixtureClip::ProResMov, 25, 160, 90},
                                           VideoCase{FixtureClip::H264AacTs, 50, 160, 90},
                                           VideoCase{FixtureClip::H264AacMkv, 50, 160, 90},
                                           // 10-bit 4:2:0 has no table entry: libswscale makes the '2vuy'.
                                           VideoCase{FixtureClip::Hevc10BitMp4, 25, 160, 90},
                                           VideoCase{FixtureClip::OneFrameMp4, 1, 160, 90}));

class FFMVideoSeeking : public ::testing::TestWithParam<FixtureClip> {};

// After a move to frame n the first picture handed out is frame n, forwards and backwards; the
// pictures decoded on the way to it (from the key frame on) are never converted.
TEST_P(FFMVideoSeeking, FirstFrameAfterAMoveIsTheWantedOne)
{
    PELLIX_REQUIRE_CLIP(clip, GetParam());
    auto setup = test::makeReader(clip, AVMMediaTypeVideo);
    ASSERT_NE(setup.reader, nullptr);
    const auto transformer =
            std::dynamic_pointer_cast<FFMVideoMediaTransformer>(setup.reader->mediaTransformer());
    ASSERT_NE(transformer, nullptr);
    for (uint64_t wanted : {37u, 13u, 0u, 1u, 49u, 24u}) {
        SCOPED_TRACE(wanted);
        const uint64_t convertedBefore = transformer->convertedPictureCount();
        const auto first = test::firstFrameAfterMove(
                setup, [&](auto done) { setup.reader->repositionReadHeadToFrameAtIndex(wanted, done); });
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->naturalTimeRange().start, wanted);
        EXPECT_EQ(test::frameNumberForLuma(test::centreLuma(*first)), int(wanted));
        // Conversion ends before delivery begins; the rest of the segment follows at once.
        const uint64_t converted = transformer->convertedPictureCount() - convertedBefore;
        const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (setup.delegate->frames().size() < converted && std::chrono::steady_clock::now() < settle) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(converted, setup.delegate->frames().size());
    }
    // Beyond the last frame: nothing arrives and the reader reports the end.
    setup.delegate->reset();
    setup.delegate->readOn = true;
    setup.reader->repositionReadHeadToFrameAtIndex(500, nullptr);
    setup.reader->readNextDataSegment();
    EXPECT_TRUE(setup.delegate->waitForEnd());
    EXPECT_TRUE(setup.delegate->frames().empty());
}

INSTANTIATE_TEST_SUITE_P(Clips, FFMVideoSeeking,
                         ::testing::Values(FixtureClip::H264AacMp4, FixtureClip::H264AacTs,
                                           FixtureClip::Mpeg2Mxf, FixtureClip::H264AacMkv));

// Behind the clock in play, the reader decodes the pictures that come too late without those
// nothing refers to, and reports each one left out; whatever it hands over is the whole picture its
// number says, and nothing from the frame before the clock's on is left out. Not playing, or with
// the clock behind it, it decodes every picture.
TEST(FFMVideoReader, BehindTheClockItLeavesOutUnreferencedPicturesItCouldNotShowInTime)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4);
    struct Case {
        const char* name;
        std::optional<AVMPlayhead> playhead;
        uint64_t leavesOutBefore;
    };
    const Case cases[] = {
            {"all of it behind the clock", AVMPlayhead{80}, 75},
            {"the clock at frame 40", AVMPlayhead{40}, 39},
            {"the clock at the start", AVMPlayhead{0}, 0},
            {"not playing", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto setup = test::makeReader(clip, AVMMediaTypeVideo);
        ASSERT_NE(setup.reader, nullptr);
        setup.reader->setPlayhead(c.playhead);
        ASSERT_TRUE(test::readToEnd(setup));
        std::vector<bool> handedOver(75, false);
        for (const auto& frame : setup.delegate->frames()) {
            const uint64_t number = frame->naturalTimeRange().start;
            ASSERT_LT(number, 75u);
            handedOver[number] = true;
            EXPECT_EQ(test::frameNumberForLuma(test::centreLuma(*frame)), int(number));
        }
        size_t missing = 0;
        for (uint64_t n = 0; n < 75; ++n) {
            SCOPED_TRACE(n);
            if (!handedOver[n]) {
                ++missing;
                EXPECT_LT(n, c.leavesOutBefore);
                EXPECT_TRUE(setup.reader->mayHaveLeftOut(n));
            } else if (n >= c.leavesOutBefore) {
                EXPECT_FALSE(setup.reader->mayHaveLeftOut(n));
            }
        }
        EXPECT_EQ(missing > 0, c.leavesOutBefore > 0) << missing << " left out";
    }
}

std::shared_ptr<CCFColorTransformer> lookUpTable(bool invert)
{
    std::vector<CCFColorDictionary> rows;
    for (int i = 0; i < 256; ++i) {
        const double v = invert ? 255 - i : i; // codes at the table's 8-bit depth
        rows.push_back({v, v, v});
    }
    return CCFColorTransformer::colorTransformerFromRGBDictionaries(rows, 8);
}

std::vector<uint8_t> centrePixel(const AVMMediaFrame& frame)
{
    const auto image = dynamic_cast<const AVMVideoMediaFrame&>(frame).coreVideoCapableImage();
    const PixelBuffer& buffer = *image->pixelBuffer();
    const auto* p = static_cast<const uint8_t*>(buffer.baseAddress()) +
                    buffer.height() / 2 * buffer.bytesPerRow() + buffer.width() / 2 * 4;
    return {p[0], p[1], p[2], p[3]};
}

// The pictures of the clip's video track as they enter the channel of a track pipeline that
// colour-corrects with the options' transformer (the first `count` of them).
std::vector<AVMAssetTrackReader::FrameRef> correctedFrames(const std::filesystem::path& clip,
                                                           const AVMReaderOptions& options, uint64_t count)
{
    const auto composition = FFMAssetFileIOPipeline::assetForMediaFileAtURLFindStreamInfo(clip, true, 2000);
    std::shared_ptr<AVMAssetTrack> track;
    for (const auto& candidate : composition ? composition->tracks() : AVMAsset::TrackList{}) {
        if (!track && candidate->mediaType() == AVMMediaTypeVideo) {
            track = candidate;
        }
    }
    if (!track) {
        return {};
    }
    const auto pipeline =
            FFMAssetFileIOPipeline::trackPipelineForAssetTrack<FFMAssetFileIOPipeline>(track, clip, options);
    pipeline->setColorCorrection(options.colorCorrection);
    pipeline->trackReader()->readNextDataSegment();
    const auto channel = pipeline->trackChannelAtIndex(0);
    const auto deadline = std::chrono::steady_clock::now() + test::kReadTimeout;
    while (channel->channelFrameCount() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return channel->channelFrames();
}

class FFMVideoColour : public ::testing::TestWithParam<FixtureClip> {};

// With a colour transformer, pictures come out as 32-bit ARGB corrected by it, whether the
// decoder's format is in the format table (ProRes) or goes through libswscale (10-bit 4:2:0).
TEST_P(FFMVideoColour, TransformerGivesCorrectedARGB)
{
    PELLIX_REQUIRE_CLIP(clip, GetParam());
    std::vector<std::vector<uint8_t>> pixels;
    for (bool invert : {false, true}) {
        const AVMReaderOptions options(Dictionary(), lookUpTable(invert));
        const auto frames = correctedFrames(clip, options, 25);
        ASSERT_EQ(frames.size(), 25u);
        const auto image = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frames[20])->coreVideoCapableImage();
        EXPECT_EQ(image->pixelFormat(), kAVMFourCC_32ARGB);
        pixels.push_back(centrePixel(*frames[20]));
    }
    // Frame 20 has luma 60 in 8-bit terms: grey 51 in full-range RGB.
    const int grey = pixels[0][1];
    EXPECT_NEAR(grey, 51, 4);
    for (int byte = 1; byte < 4; ++byte) {
        EXPECT_EQ(pixels[0][byte], grey);
        EXPECT_NEAR(pixels[1][byte], 255 - grey, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, FFMVideoColour,
                         ::testing::Values(FixtureClip::Hevc10BitMp4, FixtureClip::ProResMov));

// The options choose the output: '2vuy' by default (also when not configured for playback), the
// desired format when a conversion to it exists, else '2vuy' again.
TEST(FFMVideoReader, OptionsChooseTheOutputFormat)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4);
    struct Case {
        const char* name;
        std::optional<bool> forPlayback;
        std::optional<AVMPixelFormat> desired;
        uint32_t fourCC;
    };
    for (const Case& c : {Case{"defaults", std::nullopt, std::nullopt, kAVMFourCC_2vuy},
                          Case{"not for playback", false, std::nullopt, kAVMFourCC_2vuy},
                          Case{"ARGB wanted", std::nullopt, kAVMPixelFormat_32ARGB, kAVMFourCC_32ARGB},
                          Case{"v210 wanted", std::nullopt, kAVMPixelFormat_v210, kAVMFourCC_v210},
                          Case{"no conversion to it", std::nullopt, kAVMPixelFormat_b48r, kAVMFourCC_2vuy}}) {
        SCOPED_TRACE(c.name);
        Dictionary options;
        if (c.forPlayback) {
            options.set(kAVMConfigureForVideoPlaybackKey, *c.forPlayback);
        }
        if (c.desired) {
            options.set(kAVMDesiredOutputAVMPixelFormatKey, uint64_t(*c.desired));
        }
        auto setup = test::makeReader(clip, AVMMediaTypeVideo, &options);
        const auto frames = setup.reader->nextDecodedAndTransformedFrames();
        ASSERT_FALSE(frames.empty());
        const auto image = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frames[0])->coreVideoCapableImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pixelFormat(), c.fourCC);
    }
}

// Only the reader's own stream is demuxed: the eight audio streams are discarded.
TEST(FFMVideoReader, OtherStreamsAreDiscardedAtTheDemuxer)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::ManyAudioMov);
    auto setup = test::makeReader(clip, AVMMediaTypeVideo);
    const AVFormatContext* context = setup.reader->trackFormatContext();
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(context->nb_streams, 9u);
    EXPECT_NE(context->streams[0]->discard, AVDISCARD_ALL);
    for (unsigned i = 1; i < context->nb_streams; ++i) {
        EXPECT_EQ(context->streams[i]->discard, AVDISCARD_ALL) << i;
    }
    ASSERT_TRUE(test::readToEnd(setup));
    EXPECT_EQ(setup.delegate->frames().size(), 25u);
}

// Damaged input: a clean failure or the readable part, never a crash or a hang.
TEST(FFMVideoReader, DamagedFilesEndCleanly)
{
    {
        PELLIX_REQUIRE_CLIP(clip, FixtureClip::TruncatedTs);
        auto setup = test::makeReader(clip, AVMMediaTypeVideo);
        ASSERT_NE(setup.reader, nullptr);
        ASSERT_TRUE(test::readToEnd(setup));
        const auto frames = setup.delegate->frames();
        EXPECT_GT(frames.size(), 5u);
        EXPECT_LT(frames.size(), 50u);
        for (size_t i = 1; i < frames.size(); ++i) {
            EXPECT_GT(frames[i]->naturalTimeRange().start, frames[i - 1]->naturalTimeRange().start);
        }
    }
    PELLIX_REQUIRE_CLIP(noise, FixtureClip::RandomBytes);
    PELLIX_REQUIRE_CLIP(one, FixtureClip::OneFrameMp4);
    // Noise, and a track id without a stream: configured to read nothing, handler called, one line;
    // a move then reports why it cannot happen.
    for (const auto& [file, trackId] : {std::pair{noise, 0}, std::pair{one, 7}}) {
        SCOPED_TRACE(file);
        LogCapture log;
        auto track = AVMAssetTrack::trackForAsset(nullptr, AVMMediaTypeVideo, {}, trackId);
        auto reader = std::make_shared<FFMVideoAssetTrackReader>(track, nullptr);
        bool called = false;
        reader->configureReaderWithVolumeAtURL(file, nullptr, [&] { called = true; });
        EXPECT_TRUE(called);
        EXPECT_FALSE(reader->readerConfigured());
        EXPECT_EQ(reader->mediaTransformer(), nullptr);
        EXPECT_TRUE(reader->nextDecodedAndTransformedFrames().empty());
        auto moved = std::make_shared<std::promise<ErrorStatus>>();
        reader->repositionReadHeadToFrameAtIndex(
                3, [moved](const ErrorStatus& status) { moved->set_value(status); });
        auto answer = moved->get_future();
        ASSERT_EQ(answer.wait_for(test::kReadTimeout), std::future_status::ready);
        EXPECT_EQ(answer.get().outcome(), ErrorStatus::Outcome::cannotOpen); // told, not logged
        EXPECT_EQ(log.lines().size(), 1u);
    }
}

TEST(FFMVideoReader, SynchronousReadsAndBypass)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4);
    auto setup = test::makeReader(clip, AVMMediaTypeVideo);
    const auto first = setup.reader->nextDecodedAndTransformedFrames();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front()->naturalTimeRange().start, 0u);
    // Ten packets decoded and dropped: the next picture lies further on.
    const auto later = setup.reader->nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(10);
    ASSERT_FALSE(later.empty());
    EXPECT_GT(later.front()->naturalTimeRange().start, 10u);
}

} // namespace
} // namespace pellix
