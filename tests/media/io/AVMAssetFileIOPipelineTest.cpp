/*
 * Tests how pipelines for the tracks of a media file are built and how many frames each track's
 * channel may buffer. The limit is computed from media type, frame rate and the seconds option.
 * Building goes from the file pipeline to one pipeline per track and on to that track's reader,
 * which reports when it is configured; the build completes after the last report. Subclasses
 * defined here replace the pipeline and the reader through virtual hooks, so no media file is
 * opened.
 */
#include "media/io/AVMAssetFileIOPipeline.h"
#include "media/io/AVMOptionKeys.h"
#include "media/io/IoTestSupport.h"
#include "media/model/AVMMutableComposition.h"
#include "media/model/AVMMutableCompositionTrack.h"

#include "base/GlobalQueue.h"
#include "base/Log.h"

#include <gtest/gtest.h>

using namespace pellix;

namespace {

// 6000 ticks of 1/600 second, which is ten seconds.
const AVMTimeRange kClip = AVMTimeRangeMake(0, 6000, AVMTimeBaseMake(1, 600));

// Sets both rates to the same value, so the expected limits do not depend on which of them the
// code under test reads.
std::shared_ptr<AVMMutableCompositionTrack> videoTrack(AVMMutableComposition& composition,
                                                       AVMFramesPerSeconds rate, int id = 1)
{
    auto track = composition.addMutableTrackOfMediaType(AVMMediaTypeVideo, kClip, id);
    track->setNaturalFrameRate(rate);
    track->setPlaybackFrameRate(rate);
    return track;
}

// Reports its configuration from another thread, a little later.
class LateReportingReader : public AVMAssetTrackReader {
public:
    using AVMAssetTrackReader::AVMAssetTrackReader;
    // Ignores the path and the options. The callback is captured by value, because it runs after
    // this call has returned.
    void configureReaderWithVolumeAtURL(const std::filesystem::path&, const AVMReaderOptions&,
                                        std::function<void()> completion) override
    {
        GlobalQueue::shared().async([completion] {
            // The delay lets the build call go on before any report arrives, so a build that
            // completes without waiting would be noticed.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            completion();
        });
    }
};

class LateReportingPipeline : public AVMAssetTrackIOPipeline {
public:
    // Hook through which the pipeline obtains its reader. Track and delegate are passed on, so the
    // reader is wired like a regular one.
    std::shared_ptr<AVMAssetTrackReader> unconfiguredTrackReaderForMediaType(
            uint64_t, const std::shared_ptr<AVMAssetTrack>& track,
            const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate) override
    {
        return std::make_shared<LateReportingReader>(track, delegate);
    }
};

class LateReportingFilePipeline : public AVMAssetFileIOPipeline {
public:
    // First link of the substitution: the file pipeline takes its track pipelines from here, and
    // those make the late readers.
    std::shared_ptr<AVMAssetTrackIOPipeline> defaultTrackIOPipeline() const override
    {
        return std::make_shared<LateReportingPipeline>();
    }
};

} // namespace

// The strings do not follow the names of the constants, as with desiredOutputFormat, so renaming a
// constant must leave its string alone.
TEST(AVMOptionKeys, KeepTheirStrings)
{
    EXPECT_STREQ(kAVMTotalNumberOfSecondsToBufferKey, "secondsToBufferKey");
    EXPECT_STREQ(kAVMColorTransformerKey, "colorTransformer");
    EXPECT_STREQ(kAVMDesiredOutputAVMPixelFormatKey, "desiredOutputFormat");
    EXPECT_STREQ(kAVMFitToScreenSizingValue, "fitToScreen");
    EXPECT_STREQ(kAVMTimeDisplayTypeKey, "timeDisplayKey");
}

TEST(AVMAssetFileIOPipeline, ChannelFrameLimitPerTrack)
{
    auto composition = AVMMutableComposition::mutableCompositionWithTimeRange(kClip);
    auto audio = composition->addMutableTrackOfMediaType(AVMMediaTypeAudio, kClip, 9);
    auto other = composition->addMutableTrackOfMediaType(7, kClip, 10);
    // For video the limit is frames per second times seconds, with 3 seconds as the default: 25 *
    // 3 = 75, and 29.97 * 3 = 89.91 comes out as 90. Seconds may also be given as text, and 0
    // seconds gives 0 rather than the default. Audio has a fixed 1000, and other media have no
    // limit, shown by kAVMNotFound.
    struct Case {
        const char* name;
        std::shared_ptr<AVMAssetTrack> track;
        std::optional<Dictionary> options;
        uint64_t limit;
    } cases[] = {
            {"25 fps, default 3 s", videoTrack(*composition, {25000, 1000, 1000}), std::nullopt, 75},
            {"29.97 fps, default", videoTrack(*composition, {30000, 1000, 1001}), Dictionary{}, 90},
            {"24 fps, 5 s", videoTrack(*composition, {24000, 1000, 1000}),
             Dictionary{{kAVMTotalNumberOfSecondsToBufferKey, Value(int64_t{5})}}, 120},
            {"60 fps, 10 s as text", videoTrack(*composition, {60000, 1000, 1000}),
             Dictionary{{kAVMTotalNumberOfSecondsToBufferKey, Value(std::string("10"))}}, 600},
            {"60 fps, 0 s", videoTrack(*composition, {60000, 1000, 1000}),
             Dictionary{{kAVMTotalNumberOfSecondsToBufferKey, Value(int64_t{0})}}, 0},
            {"audio", audio, std::nullopt, 1000},
            {"other media", other, std::nullopt, kAVMNotFound},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AVMAssetFileIOPipeline::channelFrameLimitForTrack(*c.track, c.options), c.limit) << c.name;
    }
}

TEST(AVMAssetFileIOPipeline, BadBufferingInputsAreLoggedAndBounded)
{
    auto composition = AVMMutableComposition::mutableCompositionWithTimeRange(kClip);
    // Negative seconds fall back to the default, 25 * 3 = 75. A missing rate counts as 25 frames a
    // second, so 2 seconds give 50. A product too large for 64 bits turns into kAVMNotFound
    // without a log line, marked here by a null text.
    struct Case {
        const char* name;
        AVMFramesPerSeconds rate;
        int64_t seconds;
        uint64_t limit;
        const char* logged;
    } cases[] = {
            {"negative seconds", {25000, 1000, 1000}, -4, 75, "negative"},
            {"no frame rate", {0, 0, 0}, 2, 50, "no frame rate"},
            {"product beyond 64 bits", {25000, 1000, 1000}, INT64_MAX, kAVMNotFound, nullptr},
    };
    for (const auto& c : cases) {
        // One capture per case keeps the line counts apart. It starts before the track is made, so
        // setting an empty rate must not log either.
        LogCapture log;
        auto track = videoTrack(*composition, c.rate);
        const Dictionary options{{kAVMTotalNumberOfSecondsToBufferKey, Value(c.seconds)}};
        EXPECT_EQ(AVMAssetFileIOPipeline::channelFrameLimitForTrack(*track, options), c.limit) << c.name;
        EXPECT_EQ(log.lines().size(), c.logged ? 1u : 0u) << c.name;
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.name;
        }
    }
}

TEST(AVMAssetFileIOPipeline, ClassBuilderMakesConfiguredPipelinesWithLimits)
{
    auto composition = AVMMutableComposition::mutableCompositionWithTimeRange(kClip);
    auto video = videoTrack(*composition, {25000, 1000, 1000});
    auto left = composition->addMutableTrackOfMediaType(AVMMediaTypeAudio, kClip, 2);
    auto right = composition->addMutableTrackOfMediaType(AVMMediaTypeAudio, kClip, 3);
    // Has no entry for the seconds, so the video track below gets the default of 75 frames.
    const Dictionary options{{kAVMScaleFactorKey, Value(0.5)}};

    auto pipelines = test::buildSynthetic(composition->tracks(), options);
    ASSERT_EQ(pipelines.size(), 3u);
    const std::vector<uint64_t> limits{75, 1000, 1000};
    // Results have to come back in track order, since limits and tracks are matched by index.
    const std::vector<std::shared_ptr<AVMAssetTrack>> tracks{video, left, right};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pipelines[i]->channelMediaFrameLimit(), limits[i]);
        EXPECT_EQ(pipelines[i]->assetTrack(), tracks[i]);
        auto reader = test::syntheticReaderOf(pipelines[i]);
        ASSERT_NE(reader, nullptr);
        // Frames reach the channel through this delegate, so each reader must point to its own
        // pipeline.
        EXPECT_EQ(reader->frameManagementDelegate(), pipelines[i]);
        // Exactly one configuration: a second one would repeat the setup of the reader.
        EXPECT_EQ(reader->configurations.load(), 1);
        EXPECT_EQ(reader->configuredURL, "/clips/A001.mov");
        EXPECT_EQ(reader->configuredOptions, options);
    }

    // Without tracks the build still has to finish, with an empty list.
    EXPECT_TRUE(test::buildSynthetic({}).empty());

    // The synchronous class builder sets no limit.
    auto single = AVMAssetFileIOPipeline::trackPipelineForAssetTrack<test::SyntheticFilePipeline>(
            video, "/clips/A001.mov", std::nullopt);
    EXPECT_EQ(single->channelMediaFrameLimit(), kAVMNotFound);
    EXPECT_EQ(test::syntheticReaderOf(single)->configurations.load(), 1);
}

TEST(AVMAssetFileIOPipeline, InstanceBuildCompletesOnceEveryReaderReported)
{
    // With 0 tracks no reader ever reports, so completion cannot hang on a last report. With 4,
    // reports may arrive on several threads and must still give one completion.
    for (int tracks : {0, 1, 4}) {
        auto composition = AVMMutableComposition::mutableCompositionWithTimeRange(kClip);
        for (int i = 0; i < tracks; ++i) {
            composition->addMutableTrackOfMediaType(AVMMediaTypeAudio, kClip, i);
        }
        auto pipeline =
                AVMAssetFileIOPipeline::pipelineForMediaFileAtURL<LateReportingFilePipeline>("/clips/B.mxf");
        EXPECT_TRUE(pipeline->outputFileURL().empty());
        EXPECT_TRUE(pipeline->trackIOPipelines().empty());

        // Shared and atomic, because the completion may run on another thread and keeps its own
        // reference to the counter.
        auto completions = std::make_shared<std::atomic<int>>(0);
        pipeline->buildPipelineAsynchronouslyForAsset(composition, [completions] { ++*completions; });
        EXPECT_EQ(pipeline->asset(), composition); // set at once
        ASSERT_TRUE(test::eventually([&] { return completions->load() == 1; })) << tracks;
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // no second completion comes
        EXPECT_EQ(completions->load(), 1);
        auto built = pipeline->trackIOPipelines();
        ASSERT_EQ(built.size(), static_cast<size_t>(tracks));
        for (const auto& trackPipeline : built) {
            // The instance build sets no limits, unlike the class builder tested above.
            EXPECT_EQ(trackPipeline->channelMediaFrameLimit(), kAVMNotFound);
        }
    }
}

TEST(AVMAssetIOPipeline, BuildsOnePipelinePerTrackAndUpdatesCapacityByMediaType)
{
    auto composition = AVMMutableComposition::mutableCompositionWithTimeRange(kClip);
    videoTrack(*composition, {25000, 1000, 1000});
    composition->addMutableTrackOfMediaType(AVMMediaTypeAudio, kClip, 2);
    composition->addMutableTrackOfMediaType(AVMMediaTypeAudio, kClip, 3);

    auto pipeline = AVMAssetIOPipeline::pipelineForAsset(composition);
    EXPECT_EQ(pipeline->asset(), composition);
    auto built = pipeline->trackIOPipelines();
    ASSERT_EQ(built.size(), 3u);
    // Selects by media type, so both audio pipelines change and the video pipeline at index 0
    // keeps its unlimited value.
    pipeline->updateMediaFrameCapacityForTrackPipelinesOfMediaType(AVMMediaTypeAudio, 500);
    EXPECT_EQ(built[0]->channelMediaFrameLimit(), kAVMNotFound);
    EXPECT_EQ(built[1]->channelMediaFrameLimit(), 500u);
    EXPECT_EQ(built[2]->channelMediaFrameLimit(), 500u);

    // Starts without an asset and gets its track pipelines from the asynchronous build, which must
    // end with the same three as the direct factory.
    auto later = std::make_shared<AVMAssetIOPipeline>();
    test::await<bool>([&](std::function<void(bool)> done) {
        later->buildPipelineAsynchronouslyForAsset(composition, [done] { done(true); });
    });
    EXPECT_EQ(later->trackIOPipelines().size(), 3u);
}
