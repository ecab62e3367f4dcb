#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMFrameByteBudget.h"
#include "media/pixels/AVMPixelFormat.h"
#include "media/io/IoTestSupport.h"
#include "media/model/AVMMutableComposition.h"
#include "media/model/AVMMutableCompositionTrack.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

using namespace pellix;
using test::videoFrameAt;

namespace {

using FrameRef = std::shared_ptr<AVMMediaFrame>;

// A video track with channel 0 and a pipeline whose reader only counts requests.
struct CountingFixture {
    std::shared_ptr<AVMMutableComposition> composition =
            AVMMutableComposition::mutableCompositionWithTimeRange({});
    std::shared_ptr<AVMMutableCompositionTrack> track =
            composition->addMutableTrackOfMediaType(AVMMediaTypeVideo, {}, 1);
    std::shared_ptr<test::CountingPipeline> pipeline =
            AVMAssetTrackIOPipeline::trackPipelineForAssetTrack<test::CountingPipeline>(track);
    std::shared_ptr<AVMAssetTrackChannel> channel = track->channelWithId(0);

    int requests() const
    {
        return std::static_pointer_cast<test::CountingReader>(pipeline->trackReader())->requests;
    }

    uint64_t enqueue(const FrameRef& frame, uint64_t index = 0)
    {
        using Report = std::pair<uint64_t, FrameRef>;
        return test::await<Report>([&](std::function<void(Report)> done) {
                   pipeline->enqueueFrameIntoChannelAtIndex(frame, index, [done](uint64_t n, FrameRef f) {
                       done({n, f});
                   });
               })
                .first;
    }
};

} // namespace

TEST(AVMAssetTrackIOPipeline, BuiltForATrackWithItsPreferredReader)
{
    CountingFixture f;
    EXPECT_EQ(f.pipeline->assetTrack(), f.track);
    auto reader = f.pipeline->trackReader();
    ASSERT_NE(std::dynamic_pointer_cast<test::CountingReader>(reader), nullptr);
    EXPECT_EQ(reader->assetTrack(), f.track);
    EXPECT_EQ(reader->frameManagementDelegate(), f.pipeline);
    EXPECT_EQ(f.pipeline->channelMediaFrameLimit(), kAVMNotFound);
    EXPECT_EQ(f.pipeline->mediaFramesNeededForSmoothPlayback(), 0u);

    EXPECT_EQ(f.pipeline->trackChannelAtIndex(0), f.channel);
    EXPECT_EQ(f.pipeline->trackChannelAtIndex(1), nullptr);
    EXPECT_EQ(f.pipeline->trackChannelAtIndex(UINT64_MAX), nullptr);
    EXPECT_EQ(f.pipeline->indexOfTrackChannel(f.channel), 0u);
    CountingFixture other;
    EXPECT_EQ(f.pipeline->indexOfTrackChannel(other.channel), kAVMNotFound);

    auto plain = std::make_shared<AVMAssetTrackIOPipeline>();
    auto unconfigured = plain->unconfiguredTrackReaderForMediaType(AVMMediaTypeAudio, f.track, plain);
    EXPECT_EQ(unconfigured->assetTrack(), f.track);
    EXPECT_EQ(unconfigured->frameManagementDelegate(), plain);
}

TEST(AVMAssetTrackIOPipeline, InsertionsReadMoreWhileBelowTheLimit)
{
    struct Case {
        uint64_t limit;
        std::vector<uint64_t> counts;
        int requests;
    } cases[] = {
            {kAVMNotFound, {1, 2, 3}, 3},
            {3, {1, 2, 3}, 2},
            {0, {1, 2}, 0},
    };
    for (const auto& c : cases) {
        CountingFixture f;
        f.pipeline->updateChannelMediaFrameLimit(c.limit);
        std::vector<uint64_t> counts;
        for (size_t i = 0; i < c.counts.size(); ++i) {
            counts.push_back(f.enqueue(videoFrameAt(i * 600)));
        }
        EXPECT_EQ(counts, c.counts) << c.limit;
        EXPECT_EQ(f.requests(), c.requests) << c.limit;
    }

    CountingFixture f;
    f.pipeline->updateChannelMediaFrameLimit(2);
    uint64_t count = 0;
    f.pipeline->simpleEnqueueFrame(videoFrameAt(0), 0, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(f.requests(), 1);
    f.pipeline->simpleEnqueueFrame(videoFrameAt(600), 0, &count);
    EXPECT_EQ(f.requests(), 1);
    f.pipeline->enqueueFrame(videoFrameAt(1200));
    test::drain(*f.channel);
    EXPECT_EQ(f.channel->channelFrameCount(), 3u);
    EXPECT_EQ(f.requests(), 1);
}

TEST(AVMAssetTrackIOPipeline, RemovalsReadMoreOnlyWhenAsked)
{
    enum Form { Simple, Asynchronous, AsynchronousWithoutFlag };
    struct Case {
        Form form;
        bool readNextFrame;
        int requests;
    } cases[] = {
            {Simple, true, 1},
            {Simple, false, 0},
            {Asynchronous, true, 1},
            {Asynchronous, false, 0},
            {AsynchronousWithoutFlag, false, 0},
    };
    for (const auto& c : cases) {
        CountingFixture f;
        f.pipeline->updateChannelMediaFrameLimit(2);
        auto first = videoFrameAt(0);
        f.enqueue(first);
        f.enqueue(videoFrameAt(600)); // full: 1 request so far
        const int before = f.requests();
        uint64_t count = 0;
        switch (c.form) {
        case Simple:
            f.pipeline->simpleDequeueFrame(first, 0, &count, c.readNextFrame);
            EXPECT_EQ(count, 1u);
            break;
        case Asynchronous:
            f.pipeline->asynchronuslyDequeueFrame(first, 0, c.readNextFrame);
            break;
        case AsynchronousWithoutFlag:
            f.pipeline->asynchronuslyDequeueFrame(first, 0);
            break;
        }
        test::drain(*f.channel);
        EXPECT_EQ(f.channel->channelFrameCount(), 1u);
        EXPECT_EQ(f.requests() - before, c.requests) << c.form << c.readNextFrame;
    }
}

TEST(AVMAssetTrackIOPipeline, MissingChannelsAreAnsweredWithoutReading)
{
    CountingFixture f;
    using Report = std::pair<uint64_t, FrameRef>;
    auto report = test::await<Report>([&](std::function<void(Report)> done) {
        f.pipeline->enqueueFrameIntoChannelAtIndex(videoFrameAt(0), 9, [done](uint64_t n, FrameRef fr) {
            done({n, fr});
        });
    });
    EXPECT_EQ(report, Report(0, nullptr));

    uint64_t count = 0;
    f.pipeline->simpleEnqueueFrame(videoFrameAt(0), 9, &count);
    EXPECT_EQ(count, kAVMNotFound);
    count = 0;
    f.pipeline->simpleDequeueFrame(videoFrameAt(0), 9, &count, true);
    EXPECT_EQ(count, kAVMNotFound);

    bool called = false;
    f.pipeline->asynchronuslyDequeueAllFramesFromChannelAtIndex(9, true, [&] { called = true; });
    f.pipeline->asynchronuslyDequeueAllNonEmptyFramesFromChannelAtIndex(9, true, [&] { called = true; });
    f.pipeline->asynchronuslyDequeueFrame(videoFrameAt(0), 9, true);
    test::drain(*f.channel);
    EXPECT_FALSE(called);
    EXPECT_EQ(f.requests(), 0);
}

TEST(AVMAssetTrackIOPipeline, EmptyingAChannelReadsFromTheStart)
{
    CountingFixture f;
    f.pipeline->updateChannelMediaFrameLimit(2);
    f.enqueue(videoFrameAt(0));
    f.enqueue(videoFrameAt(600));
    int before = f.requests();

    // Placeholders: the request goes out at once even though the channel is full.
    test::await<bool>([&](std::function<void(bool)> done) {
        f.pipeline->asynchronuslyDequeueAllNonEmptyFramesFromChannelAtIndex(0, true, [done] { done(true); });
    });
    EXPECT_EQ(f.requests() - before, 1);
    EXPECT_EQ(f.channel->channelFrameCount(), 2u);
    EXPECT_EQ(f.channel->totalEnqueuedMediaFrames(), 0u);

    // Removal of everything: the count is 0, so it reads; the completion comes after the request.
    before = f.requests();
    int requestsAtCompletion = -1;
    test::await<bool>([&](std::function<void(bool)> done) {
        f.pipeline->asynchronuslyDequeueAllFramesFromChannelAtIndex(0, true, [&, done] {
            requestsAtCompletion = f.requests();
            done(true);
        });
    });
    EXPECT_EQ(requestsAtCompletion - before, 1);
    EXPECT_EQ(f.channel->channelFrameCount(), 0u);

    before = f.requests();
    test::await<bool>([&](std::function<void(bool)> done) {
        f.pipeline->asynchronuslyDequeueAllFramesFromChannelAtIndex(0, false, [done] { done(true); });
    });
    EXPECT_EQ(f.requests(), before);
}

namespace {

// UHD '2vuy' pictures hold about 16.6 MB each: three seconds at 59.94 would be 3 GB. Once the
// first picture shows its size, the limit is what three quarters of the budget hold; the
// rest of the budget is for the frames shown most recently.
TEST(AVMAssetTrackIOPipeline, ByteBudgetCapsTheFrameLimitOncePicturesShowTheirSize)
{
    CountingFixture f;
    f.pipeline->setFrameByteBudget(kAVMDefaultClipFrameByteBudget);
    f.pipeline->updateChannelMediaFrameLimit(179);
    EXPECT_EQ(f.pipeline->channelMediaFrameLimit(), 179u);
    f.enqueue(videoFrameAt(0)); // no picture: no size learnt
    EXPECT_EQ(f.pipeline->channelMediaFrameLimit(), 179u);

    auto uhd = AVMVideoMediaFrame::videoMediaFrameWithImage(
            AVMImage::imageWithWidth(3840, 2160, kAVMFourCC_2vuy),
            AVMTimeRangeMake(25, 25, AVMTimeBaseMake(1, 600)));
    f.enqueue(uhd);
    const uint64_t bytes = uhd->payloadByteCount();
    ASSERT_GE(bytes, uint64_t(3840) * 2160 * 2);
    const uint64_t limit = f.pipeline->channelMediaFrameLimit();
    EXPECT_EQ(limit, kAVMDefaultClipFrameByteBudget / 4 * 3 / bytes);
    EXPECT_LE((limit + f.pipeline->frameByteBudget() / 4 / bytes) * bytes, kAVMDefaultClipFrameByteBudget);

    struct Case {
        uint64_t budget;
        uint64_t limit;
    };
    for (const Case c : {Case{bytes, 2}, Case{0, 179}, Case{uint64_t(1) << 40, 179}}) {
        SCOPED_TRACE(c.budget);
        f.pipeline->setFrameByteBudget(c.budget); // two pictures at least; 0 is no budget
        EXPECT_EQ(f.pipeline->channelMediaFrameLimit(), c.limit);
    }
}

} // namespace

namespace {

// Below the budget, a track holds half a second of its pictures, or 32 MiB when that is more:
// 1080 at 25, 50 or 59.94 buffers a few tenths of a second, not the seconds limit; smaller pictures
// hold 32 MiB, and a track without a rate keeps the whole budget.
TEST(AVMAssetTrackIOPipeline, PicturesBelowTheBudgetAreBoundToHalfASecond)
{
    constexpr uint64_t kFloor = 0;
    constexpr uint64_t kWhole = 1;
    struct Case {
        const char* name;
        int width;
        int height;
        AVMFramesPerSeconds rate;
        uint64_t pictures; // in the track's share; or the 32 MiB floor, or the whole budget
    };
    const Case cases[] = {
            {"1080p50", 1920, 1080, {50000, 1000, 1000}, 25},
            {"1080p59.94", 1920, 1080, {60000, 1001, 1001}, 30},
            {"1080p25", 1920, 1080, {25000, 1000, 1000}, 13},
            {"PAL 25", 720, 576, {25000, 1000, 1000}, kFloor},
            {"1080p at 2 frames a second", 1920, 1080, {2000, 1000, 1000}, kFloor},
            {"1080p, no rate", 1920, 1080, {}, kWhole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingFixture f;
        f.track->setNaturalFrameRate(c.rate);
        f.pipeline->setFrameByteBudget(kAVMDefaultClipFrameByteBudget);
        f.pipeline->updateChannelMediaFrameLimit(179);
        const auto frame = AVMVideoMediaFrame::videoMediaFrameWithImage(
                AVMImage::imageWithWidth(c.width, c.height, kAVMFourCC_2vuy),
                AVMTimeRangeMake(0, 25, AVMTimeBaseMake(1, 600)));
        f.enqueue(frame);
        const uint64_t bytes = frame->payloadByteCount();
        const uint64_t share = c.pictures == kFloor   ? kAVMSmallestPictureBoundBytes
                               : c.pictures == kWhole ? kAVMDefaultClipFrameByteBudget
                                                      : c.pictures * bytes;
        EXPECT_EQ(f.pipeline->channelMediaFrameLimit(), std::min<uint64_t>(179, share / 4 * 3 / bytes));
        EXPECT_EQ(f.pipeline->aheadFrameByteBudget() + f.pipeline->recentlyShownFrameByteBudget(), share);
    }
}

// A start may hold more frames than the half-second bound where the reader decodes side by side,
// as far as the ahead part of the whole share goes; raising the limit asks for them, 0 ends it.
TEST(AVMAssetTrackIOPipeline, AStartHoldsMoreFramesWhereTheReaderDecodesSideBySide)
{
    const uint64_t bytes = uint64_t(1920) * 1080 * 2;
    const uint64_t usual = 13 * bytes / 4 * 3 / bytes; // half a second at 25 frames a second
    struct Case {
        const char* name;
        size_t workers;
        uint64_t hold;
        uint64_t limit;
    };
    const Case cases[] = {
            {"one after another", 1, 24, usual},
            {"side by side", 8, 24, 24},
            {"beyond the budget", 8, 1000, kAVMDefaultClipFrameByteBudget / 4 * 3 / bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingFixture f;
        std::static_pointer_cast<test::CountingReader>(f.pipeline->trackReader())->workers = c.workers;
        f.track->setNaturalFrameRate({25000, 1000, 1000});
        f.pipeline->setFrameByteBudget(kAVMDefaultClipFrameByteBudget);
        f.pipeline->updateChannelMediaFrameLimit(179);
        f.enqueue(AVMVideoMediaFrame::videoMediaFrameWithImage(
                AVMImage::imageWithWidth(1920, 1080, kAVMFourCC_2vuy),
                AVMTimeRangeMake(0, 25, AVMTimeBaseMake(1, 600))));
        ASSERT_EQ(f.pipeline->channelMediaFrameLimit(), usual);
        const int requests = f.requests();
        f.pipeline->holdFramesForStart(c.hold);
        EXPECT_EQ(f.pipeline->channelMediaFrameLimit(), c.limit);
        EXPECT_EQ(f.requests() - requests, c.limit > usual ? 1 : 0);
        f.pipeline->holdFramesForStart(0);
        EXPECT_EQ(f.pipeline->channelMediaFrameLimit(), usual);
    }
}

} // namespace

namespace {

// Records what it is asked to correct: the buffer and the pixel format it is walked by.
class RecordingCorrection : public AVMColorCorrecting {
public:
    using Call = std::pair<const PixelBuffer*, uint32_t>;
    void transformColorsInPixelBuffer(PixelBuffer& buffer) const override { record(buffer, 0); }
    void transformColorsInPixelBuffer(PixelBuffer& buffer, uint32_t pixelType) const override
    {
        record(buffer, pixelType);
    }
    std::vector<Call> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void record(PixelBuffer& buffer, uint32_t pixelType) const
    {
        std::lock_guard lock(mutex_);
        calls_.push_back({&buffer, pixelType});
    }
    mutable std::mutex mutex_;
    mutable std::vector<Call> calls_;
};

std::shared_ptr<AVMVideoMediaFrame> pictureFrame(uint64_t index, uint32_t pixelFormat)
{
    return AVMVideoMediaFrame::videoMediaFrameWithImage(
            AVMImage::imageWithWidth(16, 8, pixelFormat),
            AVMTimeRangeMake(index * 25, 25, AVMTimeBaseMake(1, 600)));
}

const PixelBuffer* bufferOf(const std::shared_ptr<AVMVideoMediaFrame>& frame)
{
    return frame->coreVideoCapableImage()->pixelBuffer().get();
}

// Every picture on its way into a channel is corrected once, in place, walked by its own pixel
// format, whichever insertion it takes, also when it was already corrected on its decoding
// thread; a frame without a picture, one for a channel that does not exist, and every frame of a
// pipeline without a correction pass as they are.
TEST(AVMAssetTrackIOPipeline, PicturesAreColourCorrectedOnTheirWayIntoTheChannel)
{
    CountingFixture f;
    auto correction = std::make_shared<RecordingCorrection>();
    f.enqueue(pictureFrame(0, kAVMFourCC_32ARGB));
    f.pipeline->setColorCorrection(correction);
    EXPECT_EQ(f.pipeline->colorCorrection(), correction);
    const auto argb = pictureFrame(1, kAVMFourCC_32ARGB);
    const auto yuv = pictureFrame(2, kAVMFourCC_2vuy);
    f.pipeline->pictureDecoded(argb); // decoded beside others: corrected there
    f.enqueue(argb);
    uint64_t count = 0;
    f.pipeline->simpleEnqueueFrame(yuv, 0, &count);
    EXPECT_EQ(count, 3u);
    f.enqueue(videoFrameAt(3));
    f.enqueue(pictureFrame(4, kAVMFourCC_32ARGB), 7);
    f.pipeline->simpleEnqueueFrame(pictureFrame(5, kAVMFourCC_32ARGB), 7, &count);
    const std::vector<RecordingCorrection::Call> expected{{bufferOf(argb), kAVMFourCC_32ARGB},
                                                          {bufferOf(yuv), kAVMFourCC_2vuy}};
    EXPECT_EQ(correction->calls(), expected);
}

} // namespace
