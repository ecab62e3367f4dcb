// The image generator and the reader over it: the picture at a time is the frame the time falls
// in (each fixture picture carries its frame number as its grey level), and each read hands on one
// ARGB frame stamped in frames of the whole-number rate.
#include "media/image/AVMImage.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/pixels/AVMPixelFormat.h"
#include "media/time/AVMVideoFrameRate.h"
#include "readers/platform/AVPImageGenerator.h"
#include "readers/platform/AVPVideoAssetTrackReader.h"
#include "readers/ffmpeg/FixtureClips.h"
#include "readers/ffmpeg/ReaderHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>

namespace pellix {
namespace {

using test::FixtureClip;

struct Generated {
    std::shared_ptr<AVMImage> image;
    int result = -1;
};

Generated generate(AVPImageGenerator& generator, double seconds)
{
    auto answer = std::make_shared<std::promise<Generated>>();
    auto future = answer->get_future();
    generator.generateImageAsynchronouslyForTime(
            seconds, [answer](double, std::shared_ptr<AVMImage> image, int result) {
                answer->set_value({std::move(image), result});
            });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return {};
    return future.get();
}

// The frame number a '2vuy' picture carries.
int numberOf(const std::shared_ptr<AVMImage>& image)
{
    const auto frame = AVMVideoMediaFrame::videoMediaFrameWithImage(image, {});
    return frame ? test::frameNumberForLuma(test::centreLuma(*frame)) : -1;
}

TEST(AVPImageGenerator, GivesThePictureOfTheFrameEachTimeFallsIn)
{
    struct Ask {
        double seconds;
        int frame; // -1: fails
    };
    struct Case {
        FixtureClip clip;
        std::vector<Ask> asks;
    };
    const Case cases[] = {
            // B-frames: forwards, back, on from there, then past the end.
            {FixtureClip::H264AacMp4, {{2.0, 50}, {1.0, 25}, {1.04, 26}, {1.079, 26}, {0.0, 0}, {3.0, -1}}},
            {FixtureClip::ProResMov, {{0.6, 15}, {0.61, 15}, {0.64, 16}, {0.99, 24}, {1.0, -1}, {-0.1, -1}}},
    };
    for (const Case& c : cases) {
        PELLIX_REQUIRE_CLIP(clip, c.clip);
        SCOPED_TRACE(clip.filename().string());
        const auto generator = AVPImageGenerator::generatorForFileAtURL(clip);
        ASSERT_TRUE(generator);
        for (const Ask& ask : c.asks) {
            SCOPED_TRACE(ask.seconds);
            const Generated got = generate(*generator, ask.seconds);
            EXPECT_EQ(got.result, ask.frame < 0 ? AVPImageGenerator::kFailed : AVPImageGenerator::kSucceeded);
            EXPECT_EQ(got.image ? numberOf(got.image) : -1, ask.frame);
        }
    }
    PELLIX_REQUIRE_CLIP(sound, FixtureClip::StereoWav);
    EXPECT_FALSE(AVPImageGenerator::generatorForFileAtURL(sound));
}

TEST(AVPVideoAssetTrackReader, EachReadHandsOnOneARGBFrameOfTheWholeNumberRate)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::ProResMov);
    struct Case {
        AVMVideoFrameRate rate;
        uint64_t ticksPerSecond;
    };
    // 29.97: times 0, 1/30 s, 2/30 s... in ticks of 1/30 s.
    const Case cases[] = {{kAVMFrameRateProgressive | 25, 25000},
                          {kAVMFrameRateProgressive | kAVMFrameRateNTSC | 30, 30000}};
    constexpr uint64_t kReads = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticksPerSecond);
        auto delegate = std::make_shared<test::CollectingDelegate>();
        delegate->readOn = false;
        const auto reader = AVPVideoAssetTrackReader::readerForAsset(
                AVPImageGenerator::generatorForFileAtURL(clip), c.rate, delegate);
        ASSERT_TRUE(reader->imageGenerator());
        EXPECT_TRUE(reader->readerAsset());
        EXPECT_NEAR(reader->trackDurationInSeconds(), 1.0, 0.01);
        for (uint64_t i = 0; i < kReads; ++i) {
            reader->readNextDataSegment();
            ASSERT_TRUE(delegate->waitForDeliveries(i + 1));
            const auto frame = delegate->frames().back();
            EXPECT_EQ(frame->naturalTimeRange().start, i);
            EXPECT_EQ(frame->naturalTimeRange().duration, 1u);
            EXPECT_EQ(frame->naturalTimeRange().timeBase.clockTicks, c.ticksPerSecond);
            // The clip's frame the read's time falls in; the darkest pictures (below video black)
            // all read as black, so only the later ones tell their number.
            const auto shown = int(double(i) * 25000.0 / double(c.ticksPerSecond) + 1e-9);
            if (shown >= 6) {
                EXPECT_EQ(test::frameNumberOfARGBFrame(frame), shown) << "read " << i;
            }
        }
        EXPECT_NEAR(reader->nextFrameTimeStampToRead(), double(kReads) * reader->frameDurationInSeconds(),
                    1e-9);
    }

    // Past the end nothing is handed on and the position stays.
    auto delegate = std::make_shared<test::CollectingDelegate>();
    delegate->readOn = false;
    const auto reader = AVPVideoAssetTrackReader::readerForAsset(
            AVPImageGenerator::generatorForFileAtURL(clip), kAVMFrameRateProgressive | 25, delegate);
    for (size_t i = 0; i < 25; ++i) {
        reader->readNextDataSegment();
        ASSERT_TRUE(delegate->waitForDeliveries(i + 1));
    }
    reader->readNextDataSegment();
    generate(*reader->imageGenerator(), 0.0); // after the read's answer on the generator's queue
    EXPECT_EQ(delegate->frames().size(), 25u);
    EXPECT_NEAR(reader->nextFrameTimeStampToRead(), 1.0, 1e-9);
    EXPECT_FALSE(AVPVideoAssetTrackReader::pixelBufferFromCGImage(nullptr));
}

} // namespace
} // namespace pellix
