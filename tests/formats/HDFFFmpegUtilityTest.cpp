/*
 * Runs HDFFFmpegUtility on small media files made with ffmpeg and compares node type, track tests,
 * metadata, track list and poster image with known values. One table of fixtures goes through a
 * shared parameterised test; the remaining tests take up unreadable paths, stream durations, an
 * invalid colour matrix byte, asynchronous loading and poster scaling. FFMFileProbe and
 * FFMVideoColor are also called directly, where a value has to be checked below the level of the
 * utility. Asynchronous results come back through a promise that the test thread waits on.
 */
#include "FormatFixtures.h"

#include "formats/HDFMetadataKeys.h"
#include "readers/ffmpeg/FFMFileProbe.h"
#include "formats/engines/HDFFFmpegUtility.h"
#include "media/image/AVMImage.h"
#include "readers/ffmpeg/FFMVideoColor.h"
#include "support/RunFFmpeg.h"

#include <gtest/gtest.h>

#include <future>

namespace pellix {
namespace {

using test::Fixture;

constexpr uint64_t kFFmpeg25p = 0x70019;   // 25 fps progressive, PAL and SECAM bits
constexpr uint64_t kFFmpeg2997p = 0x4501E; // 30 fps progressive with the NTSC bits

// One fixture with the answers expected for it. The video-track check depends on nodeType being 9
// and the picture checks on a width above 0, so a row must set both or neither. Without a picture,
// frameRate and videoFormat are not looked at; without audio, audioFormat is not.
struct FFmpegCase {
    Fixture fixture;
    HDFNodeType nodeType;
    const char* mediaFormat;
    Size dimensions; // {0, 0}: no picture entries
    uint64_t frameRate;
    const char* videoFormat;
    size_t audioTracks;
    const char* audioFormat; // of track 0
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// FFmpegCase. Without it a failing case would be shown as raw bytes instead of the fixture's name.
void PrintTo(const FFmpegCase& c, std::ostream* os)
{
    *os << test::fixtureName(c.fixture);
}

class FFmpegFixtureTest : public testing::TestWithParam<FFmpegCase> {
protected:
    std::filesystem::path path() const { return test::fixture(GetParam().fixture); }
};

TEST_P(FFmpegFixtureTest, NodeTypeTrackTestsAndMetadata)
{
    const FFmpegCase& c = GetParam();
    const auto file = path();
    if (file.empty())
        GTEST_SKIP() << "ffmpeg cannot make " << test::fixtureName(c.fixture);
    HDFFFmpegUtility utility;

    int calls = 0;
    // 99 is no expected node type in the table, so a handler that never runs cannot pass for an
    // answer of 0.
    HDFNodeType reported = 99;
    // The handler writes to local variables by reference, which relies on the answer arriving
    // before this call returns.
    utility.discoverFormatNodeTypeOfItemAtURL(file, [&](HDFNodeType type) {
        ++calls;
        reported = type;
    });
    EXPECT_EQ(calls, 1); // before returning
    EXPECT_EQ(reported, c.nodeType);
    EXPECT_EQ(utility.fileAtURLHasVideoTrack(file), c.nodeType == 9);
    EXPECT_EQ(utility.fileAtURLHasAudioTrack(file), c.audioTracks > 0);

    const Dictionary metadata = utility.metadataDictionaryForFileAtURL(file);
    EXPECT_EQ(metadata.string(kHDFMediaMetadataMediaFormat), c.mediaFormat);
    if (c.dimensions.width > 0) {
        ASSERT_TRUE(metadata.size(kHDFMediaMetadataDimensions));
        EXPECT_EQ(metadata.size(kHDFMediaMetadataDimensions)->width, c.dimensions.width);
        EXPECT_EQ(metadata.size(kHDFMediaMetadataDimensions)->height, c.dimensions.height);
        EXPECT_EQ(metadata.unsignedIntegerValue(kHDFMediaMetadataFrameRate), c.frameRate);
        EXPECT_EQ(metadata.string(kHDFMediaMetadataVideoFormatName), c.videoFormat);
        EXPECT_EQ(metadata.string(kHDFMediaMetadataVideoPixelFormat), "yuv420p");
        // Every fixture is 0.4 s long (FFmpeg estimates a program stream's video shorter); a
        // stream without a duration of its own (Matroska) takes the file's.
        EXPECT_GT(metadata.doubleValue(kHDFMediaMetadataDuration), 0.1);
        EXPECT_LT(metadata.doubleValue(kHDFMediaMetadataDuration), 0.5);
        // The duration is stored as a number, so asking for it as text gives nothing. That tells
        // it apart from the "Unknown" text used below.
        EXPECT_FALSE(metadata.string(kHDFMediaMetadataDuration));
    } else {
        // Files without a picture keep these two keys, but with text in place of a size or a
        // number. Readers must check the kind of value and not only that the key is there.
        EXPECT_EQ(metadata.string(kHDFMediaMetadataDimensions), "Unknown");
        EXPECT_EQ(metadata.string(kHDFMediaMetadataFrameRate), "Unknown");
    }
    const Dictionary* audio = metadata.dictionary(kHDFMediaMetadataAudioInfoDictionary);
    // The audio dictionary is left out altogether when there is no audio track, rather than being
    // present and empty. This check covers both directions, so the return below is taken only by
    // rows that expect no audio.
    ASSERT_EQ(audio != nullptr, c.audioTracks > 0);
    if (!audio)
        return;
    EXPECT_EQ(audio->size(), c.audioTracks);
    // Tracks are keyed by their number as text, counted from "0".
    const Dictionary* first = audio->dictionary("0");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->string(kHDFMediaMetadataAudioFormatName), c.audioFormat);
    EXPECT_GT(first->integerValue(kHDFMediaMetadataAudioSampleRate), 0);
    EXPECT_EQ(first->integerValue(kHDFMediaMetadataNumberOfAudioChannels), 1);
    // Compressed audio comes in whole frames, so its length need not be exactly 0.4 s; anything
    // from 0.3 to 0.5 passes.
    EXPECT_NEAR(first->doubleValue(kHDFMediaMetadataAudioDuration), 0.4, 0.1);
}

INSTANTIATE_TEST_SUITE_P(
        Fixtures, FFmpegFixtureTest,
        testing::Values(
                FFmpegCase{Fixture::MP4, 9, "Playable Video", {64, 48}, kFFmpeg25p, "mpeg4", 1, "aac"},
                FFmpegCase{Fixture::MOVTimecode, 9, "Playable Video", {64, 48}, kFFmpeg25p, "mpeg4", 0, ""},
                FFmpegCase{Fixture::MXF25,
                           9,
                           "Playable Video",
                           {64, 48},
                           kFFmpeg25p,
                           "mpeg2video",
                           1,
                           "pcm_s16le"},
                FFmpegCase{Fixture::MXFDropFrame,
                           9,
                           "Playable Video",
                           {64, 48},
                           kFFmpeg2997p,
                           "mpeg2video",
                           0,
                           ""},
                FFmpegCase{Fixture::MXFAudioOnly, 2, "FFmpeg Utility", {}, 0, "", 1, "pcm_s16le"},
                FFmpegCase{Fixture::WAV, 2, "FFmpeg Utility", {}, 0, "", 1, "pcm_s16le"},
                FFmpegCase{Fixture::MKV, 9, "Playable Video", {64, 48}, kFFmpeg25p, "mpeg4", 1, "pcm_s16le"},
                FFmpegCase{Fixture::ProgramStream,
                           9,
                           "Playable Video",
                           {64, 48},
                           kFFmpeg25p,
                           "mpeg2video",
                           1,
                           "mp2"},
                // The attached picture is cover art, not a video stream.
                FFmpegCase{Fixture::M4ACoverArt, 2, "FFmpeg Utility", {}, 0, "", 1, "aac"},
                FFmpegCase{Fixture::RandomBytes, 0, "FFmpeg Utility", {}, 0, "", 0, ""}),
        [](const testing::TestParamInfo<FFmpegCase>& info) {
            // This becomes the suffix of the test name. GoogleTest wants these suffixes unique and
            // free of punctuation, so a fixture can have only one row in the table.
            return std::string(test::fixtureName(info.param.fixture));
        });

TEST(HDFFFmpegUtility, UnreadableItemsGiveFailureResults)
{
    const auto folder = test::scratchFolder("ffmpeg-unreadable");
    HDFFFmpegUtility utility;
    // Three ways to fail: a path that does not exist, a folder in place of a file, and an empty
    // path. Each must still run the handler, with 0.
    for (const auto& url : {folder / "missing.mov", folder, std::filesystem::path()}) {
        HDFNodeType reported = 99;
        utility.discoverFormatNodeTypeOfItemAtURL(url, [&](HDFNodeType type) { reported = type; });
        EXPECT_EQ(reported, 0u) << url;
        EXPECT_FALSE(utility.trackDecodingInformationForMediaVolumeAtURL(url)) << url;
        EXPECT_FALSE(utility.fileAtURLHasAudioTrack(url)) << url;
        const Dictionary metadata = utility.metadataDictionaryForFileAtURL(url);
        // A failed read does not give an empty dictionary: the media format entry is still there,
        // naming the utility. Callers have to look at the node type or the missing entries to
        // notice the failure.
        EXPECT_EQ(metadata.string(kHDFMediaMetadataMediaFormat), "FFmpeg Utility") << url;
        EXPECT_FALSE(metadata.contains(kHDFMediaMetadataAudioInfoDictionary)) << url;
    }
}

TEST(HDFFFmpegUtility, TrackDecodingInformationListsEveryStream)
{
    const auto mov = test::fixture(Fixture::MOVTimecode);
    if (mov.empty())
        GTEST_SKIP();
    const auto tracks = HDFFFmpegUtility().trackDecodingInformationForMediaVolumeAtURL(mov);
    ASSERT_TRUE(tracks);
    ASSERT_EQ(tracks->size(), 2u); // the picture and the timecode data stream
    const Dictionary& video = (*tracks)[0];
    EXPECT_TRUE(video.boolValue("video"));
    EXPECT_FALSE(video.boolValue("audio"));
    EXPECT_EQ(video.size("dimensions")->width, 64);
    EXPECT_GT(video.unsignedIntegerValue("duration"), 0u);
    // A stream that is neither picture nor sound keeps its place in the list, so trackNumber
    // matches the position. It has both flags false and no dimensions entry.
    const Dictionary& data = (*tracks)[1];
    EXPECT_EQ(data.integerValue("trackNumber"), 1);
    EXPECT_FALSE(data.boolValue("video"));
    EXPECT_FALSE(data.boolValue("audio"));
    EXPECT_FALSE(data.contains("dimensions"));
}

TEST(FFMFileProbe, DurationFallsBackToTheFileThenToUnknown)
{
    // The context owns the stream, so the stream pointer stays usable after the context has moved
    // into the probe.
    FFMFormatContextPtr context(avformat_alloc_context());
    AVStream* stream = avformat_new_stream(context.get(), nullptr);
    ASSERT_TRUE(stream);
    // One tick is 1/1000 s, so 2500 ticks are 2.5 s. The duration of the context is counted in
    // AV_TIME_BASE units instead, which makes it 7 s.
    stream->time_base = {1, 1000};
    stream->duration = 2500;
    context->duration = 7 * AV_TIME_BASE;
    FFMFileProbe probe(std::move(context));
    EXPECT_DOUBLE_EQ(*probe.durationInSecondsOfStream(stream), 2.5);
    stream->duration = int64_t(1) << 40; // far beyond 2^31 ticks: still a duration
    EXPECT_DOUBLE_EQ(*probe.durationInSecondsOfStream(stream), double(int64_t(1) << 40) / 1000);
    // With the stream's own duration unknown, the 7 s of the file take over. Once that is unset
    // too, the result is empty rather than 0.
    stream->duration = AV_NOPTS_VALUE;
    EXPECT_DOUBLE_EQ(*probe.durationInSecondsOfStream(stream), 7.0);
    probe.contextForReading()->duration = AV_NOPTS_VALUE;
    EXPECT_FALSE(probe.durationInSecondsOfStream(stream));
}

// ProRes frames carry their colour matrix as a byte the decoder copies unchecked: 255 names no
// colour space and must not be taken for one (the sanitizer build catches it being loaded).
TEST(HDFFFmpegUtility, ColourSpaceWithoutAnEnumeratorHasNoName)
{
    const auto folder = test::scratchFolder("colour-255");
    const auto file = folder / "matrix255.mov";
    // 0.2 s at 25 frames per second gives 5 frames, and the loop below patches the header of each
    // one it finds.
    if (!test::runFFmpeg({"-f", "lavfi", "-i", "color=c=gray:s=64x48:d=0.2:r=25", "-c:v", "prores_ks",
                          "-profile:v", "0", file.string()}))
        GTEST_SKIP() << "ffmpeg cannot make ProRes here";
    std::string bytes = test::readFileBytes(file);
    int patched = 0;
    // Frame header: "icpf", then 16 bytes up to the matrix byte.
    for (size_t at = bytes.find("icpf"); at != std::string::npos; at = bytes.find("icpf", at + 4), ++patched)
        bytes[at + 4 + 16] = char(255);
    // Without a patched frame the checks below would pass on an ordinary file and prove nothing.
    ASSERT_GT(patched, 0);
    // Only single bytes were replaced, so the file keeps its length and the offsets stored in the
    // container still point at the frames.
    test::writeBytes(file, bytes);

    const Dictionary metadata = HDFFFmpegUtility().metadataDictionaryForFileAtURL(file);
    EXPECT_EQ(metadata.size(kHDFMediaMetadataDimensions), (Size{64, 48}));
    EXPECT_FALSE(metadata.contains(kHDFMediaMetadataVideoColorSpaceName));
    // The utility only shows that no name was stored. Reading the tags directly shows that the
    // value 255 was already dropped when the stream was examined.
    FFMFileProbe probe(file, true);
    ASSERT_TRUE(probe.ok() && probe.firstVideoStream());
    const VideoColorTags tags = FFMVideoColor::tagsOfStream(*probe.firstVideoStream());
    EXPECT_FALSE(tags.standard);
}

TEST(HDFFFmpegUtility, MetadataIsLoadedOnTheGlobalQueue)
{
    const auto mp4 = test::fixture(Fixture::MP4);
    if (mp4.empty())
        GTEST_SKIP();
    for (const bool shared : {true, false}) {
        // A promise can be set only once, so each pass has its own. The handler refers to it,
        // which is why the wait has to come before the end of the pass.
        std::promise<Dictionary> promise;
        auto future = promise.get_future();
        const auto handler = [&promise](Dictionary metadata) { promise.set_value(std::move(metadata)); };
        HDFFFmpegUtility local;
        (shared ? *HDFFFmpegUtility::sharedInstance() : local)
                .loadMetadataValuesAsynchronuslyForFileAtURL(mp4, handler);
        ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(future.get().string(kHDFMediaMetadataMediaFormat), "Playable Video") << shared;
    }
}

TEST(HDFFFmpegUtility, PosterIsTheFirstFrameOrNothing)
{
    const auto mp4 = test::fixture(Fixture::MP4);
    const auto wav = test::fixture(Fixture::WAV);
    if (mp4.empty() || wav.empty())
        GTEST_SKIP();
    // The handler shares ownership of the promise, so the promise lives as long as the handler
    // does, whatever thread that runs on. The default width is large enough to mean no limit.
    auto poster = [](const std::filesystem::path& url, uint64_t maximumWidth = uint64_t(INT64_MAX)) {
        auto promise = std::make_shared<std::promise<std::shared_ptr<AVMImage>>>();
        auto future = promise->get_future();
        HDFFFmpegUtility::sharedInstance()->asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
                url, maximumWidth,
                [promise](std::shared_ptr<AVMImage> image) { promise->set_value(std::move(image)); });
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return future.get();
    };
    const auto image = poster(mp4);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->dimensions().width, 64);
    // Halved until no wider than the maximum: 64 -> 32 -> 16.
    const auto small = poster(mp4, 20);
    ASSERT_TRUE(small);
    // The height is halved along with the width, 48 to 24 to 12, which keeps the 4:3 shape.
    EXPECT_EQ(small->dimensions(), (Size{16, 12}));
    // A file without a picture still gets its callback, with a null image.
    EXPECT_FALSE(poster(wav));
}

} // namespace
} // namespace pellix
