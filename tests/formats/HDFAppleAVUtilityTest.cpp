/*
 * Runs the Apple utility on small files made by ffmpeg and compares its answers with what went
 * into them. A parameterised suite checks which containers are opened and that the node type,
 * track queries and decoding information agree. Further tests follow the start timecode from the
 * movie's timecode track into the metadata and the BCD word, including a track without samples, a
 * high frame rate and drop-frame counting. The sample decoder is also called directly with raw
 * bytes, and the poster image is awaited through a promise.
 */
#include "FormatFixtures.h"

#include "formats/HDFMetadataKeys.h"
#include "formats/engines/HDFAppleAVUtility.h"
#include "formats/engines/HDFQuickTimeTimecodeTrack.h"
#include "media/image/AVMImage.h"
#include "media/timecode/AVMTimeCode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

namespace pellix {
namespace {

using test::Fixture;

constexpr uint64_t k25p = 0x70019;    // 25 fps progressive, PAL and SECAM bits
constexpr uint64_t k2997p = 0x4501E;  // 30 fps progressive with the NTSC bits
constexpr int64_t kMP4V = 0x6D703476; // 'mp4v'

struct NodeCase {
    Fixture fixture;
    // In the table below 9 goes with a video track, with or without sound, 2 with audio alone, and
    // 0 with a file that is not opened.
    HDFNodeType nodeType;
    // Also the expected answer for QuickTime compliance. It is false for cover art: an attached
    // picture is no video track.
    bool video;
    bool audio;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of NodeCase.
// Failures then show the fixture's name instead of raw bytes.
void PrintTo(const NodeCase& c, std::ostream* os)
{
    *os << test::fixtureName(c.fixture);
}

class PlatformNodeTypeTest : public testing::TestWithParam<NodeCase> {};

// Only the QuickTime/ISO family opens: an MXF, WAV or Matroska file has no tracks for the platform.
TEST_P(PlatformNodeTypeTest, ClaimsOnlyMoviesOfTheQuickTimeFamily)
{
    const NodeCase& c = GetParam();
    const auto file = test::fixture(c.fixture);
    if (file.empty())
        GTEST_SKIP() << "ffmpeg cannot make " << test::fixtureName(c.fixture);
    HDFAppleAVUtility utility;
    EXPECT_EQ(utility.nodeTypeOfFileAtURL(file), c.nodeType);
    // Counts the callbacks: exactly one must have come by the time the call returns.
    int calls = 0;
    utility.discoverFormatNodeTypeOfItemAtURL(file, [&](HDFNodeType type) {
        ++calls;
        EXPECT_EQ(type, c.nodeType);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(utility.fileAtURLHasVideoTrack(file), c.video);
    EXPECT_EQ(utility.fileAtURLHasAudioTrack(file), c.audio);
    EXPECT_EQ(utility.pathSeemsToBeQuickTimeCompliant(file.string()), c.video);
    // Starts as the opposite of the expected answer, so a callback that never runs fails the
    // check.
    bool hasAudio = !c.audio;
    utility.determineIfFileAtURLHasAudio(file, [&](bool answer) { hasAudio = answer; });
    EXPECT_EQ(hasAudio, c.audio);
    // Decoding information must be there exactly when the node type is not 0.
    EXPECT_EQ(utility.trackDecodingInformationForMediaVolumeAtURL(file).has_value(), c.nodeType != 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PlatformNodeTypeTest,
                         testing::Values(NodeCase{Fixture::MP4, 9, true, true},
                                         NodeCase{Fixture::MOVTimecode, 9, true, false},
                                         NodeCase{Fixture::MOVDropFrame, 9, true, true},
                                         NodeCase{Fixture::M4ACoverArt, 2, false, true},
                                         NodeCase{Fixture::WAV, 0, false, false},
                                         NodeCase{Fixture::MKV, 0, false, false},
                                         NodeCase{Fixture::MXF25, 0, false, false},
                                         NodeCase{Fixture::RandomBytes, 0, false, false}),
                         [](const testing::TestParamInfo<NodeCase>& info) {
                             // gtest accepts only letters, digits and underscores here, and the
                             // names must differ from each other.
                             return std::string(test::fixtureName(info.param.fixture));
                         });

TEST(HDFAppleAVUtility, MetadataCarriesTheTimecodeTracksStartTimecode)
{
    const auto file = test::fixture(Fixture::MOVTimecode);
    ASSERT_FALSE(file.empty());
    const HDFAppleAVUtility utility;
    const Dictionary metadata = utility.metadataDictionaryForFileAtURL(file);
    EXPECT_EQ(metadata.string(kHDFMediaMetadataMediaFormat), "Apple");
    EXPECT_EQ(metadata.unsignedIntegerValue(kHDFMediaMetadataFrameRate), k25p);
    EXPECT_EQ(metadata.string(kHDFMediaMetadataTextualStartTimecode), "10:00:00:00");
    EXPECT_EQ(metadata.integerValue(kHDFMediaMetadataVideoCodecId), kMP4V);
    ASSERT_TRUE(metadata.size(kHDFMediaMetadataDimensions));
    EXPECT_EQ(metadata.size(kHDFMediaMetadataDimensions)->width, 64);
    EXPECT_EQ(metadata.size(kHDFMediaMetadataDimensions)->height, 48);
    // Ten frames at 25 fps last 0.4 s; the tolerance of 0.05 s is a little more than one frame of
    // 0.04 s.
    EXPECT_NEAR(metadata.doubleValue(kHDFMediaMetadataDuration), 0.4, 0.05);
    // A movie without sound has no audio dictionary at all, not an empty one.
    EXPECT_FALSE(metadata.dictionary(kHDFMediaMetadataAudioInfoDictionary));
    // The word read from the file must equal the one converted from the text at the same frame
    // rate.
    EXPECT_EQ(utility.bcdStartTimecodeForVideoFileAtURL(file),
              AVMTimeCode::bcdTimecodeFromTextualTimecodeVideoFrameRate("10:00:00:00",
                                                                        AVMVideoFrameRate(k25p)));
}

// The offset just past the first top-level box of the type ("mdat"), or 0.
size_t boxContentOffset(const std::string& bytes, const char* type)
{
    // Walks from box to box. Each starts with a four-byte big-endian size, which counts the header
    // too, and a four-byte type: a box at 0 with size 0x14 puts the next one at 20.
    for (size_t at = 0; at + 8 <= bytes.size();) {
        // The step through uint8_t matters where char is signed: 0xF0 would otherwise widen to
        // 0xFFFFFFF0 and spoil the sum.
        const auto byte = [&](size_t i) { return uint32_t(uint8_t(bytes[at + i])); };
        const uint32_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        // Compared before the size is judged, so the wanted box is found even when its size field
        // is one the walk cannot follow.
        if (bytes.compare(at + 4, 4, type) == 0)
            return at + 8;
        // Sizes 0 and 1 have special meanings in this format and other values below 8 cannot hold
        // the header. Stepping by 0 would also loop forever.
        if (size < 8)
            return 0;
        at += size;
    }
    return 0;
}

TEST(HDFAppleAVUtility, AnUnreadableTimecodeTrackLeavesTheStartTimecodeUnknown)
{
    // The header describes a timecode track, but the samples it points at were cut off.
    const auto folder = test::scratchFolder("unreadable-timecode");
    const auto whole = folder / "whole.mov";
    // With +faststart the movie header is written ahead of the media data, so cutting at the media
    // data leaves the header whole.
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -t 0.4 -c:v mpeg4 "
                                "-timecode 10:00:00:00 -movflags +faststart '" +
                                whole.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string bytes = test::readFileBytes(whole);
    const size_t media = boxContentOffset(bytes, "mdat");
    // 0 means the box was not found, and the cut below would then leave an empty file.
    ASSERT_GT(media, 0u) << "the header comes first with +faststart";
    const auto cut = folder / "cut.mov";
    // Keeps everything up to and including the eight header bytes of mdat, and none of its
    // samples.
    test::writeBytes(cut, bytes.substr(0, media));

    const HDFAppleAVUtility utility;
    // The uncut file gives its timecode, so the missing samples are the sole cause of "Unknown"
    // below.
    EXPECT_EQ(utility.metadataDictionaryForFileAtURL(whole).string(kHDFMediaMetadataTextualStartTimecode),
              "10:00:00:00");
    const Dictionary metadata = utility.metadataDictionaryForFileAtURL(cut);
    ASSERT_TRUE(metadata.size(kHDFMediaMetadataDimensions)) << "the header was still read";
    EXPECT_EQ(metadata.string(kHDFMediaMetadataTextualStartTimecode), "Unknown");
    EXPECT_EQ(utility.bcdStartTimecodeForVideoFileAtURL(cut), kInvalidBCDTimecode);
}

// A clip above 99 frames a second writes its frames in three digits; the start timecode is
// read back from that text.
TEST(HDFAppleAVUtility, AHighRateClipsStartTimecodeKeepsItsThreeDigitFrames)
{
    // At 120 fps frame numbers go up to 119, so 105 is a real frame number. Taking just two of its
    // digits would give 10.
    const auto file = test::scratchFolder("timecode-120") / "clip.mov";
    const std::string command =
            "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=120 -t 0.1 -c:v mpeg4 "
            "-timecode 01:00:00:105 '" +
            file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const HDFAppleAVUtility utility;
    EXPECT_EQ(utility.metadataDictionaryForFileAtURL(file).string(kHDFMediaMetadataTextualStartTimecode),
              "01:00:00:105");
    EXPECT_EQ(utility.bcdStartTimecodeForVideoFileAtURL(file),
              AVMTimeCode::bcdTimecodeFromHours(1, 0, 0, 105));
}

// The fixture maps one tone to two tracks, AAC at 96 kbit/s and 16-bit PCM, so a mix-up of the two
// entries shows in their values.
TEST(HDFAppleAVUtility, DropFrameTimecodeAndOneAudioEntryPerTrack)
{
    const auto file = test::fixture(Fixture::MOVDropFrame);
    if (file.empty())
        GTEST_SKIP() << "ffmpeg cannot make the drop-frame movie";
    const HDFAppleAVUtility utility;
    const Dictionary metadata = utility.metadataDictionaryForFileAtURL(file);
    EXPECT_EQ(metadata.unsignedIntegerValue(kHDFMediaMetadataFrameRate), k2997p);
    // The semicolon before the frames marks drop-frame counting and has to survive into the text.
    EXPECT_EQ(metadata.string(kHDFMediaMetadataTextualStartTimecode), "01:00:00;02");

    const Dictionary* audio = metadata.dictionary(kHDFMediaMetadataAudioInfoDictionary);
    ASSERT_TRUE(audio);
    // Entries are keyed by the position among the audio tracks, written as text from "0".
    const Dictionary* first = audio->dictionary("0");
    const Dictionary* second = audio->dictionary("1");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->integerValue(kHDFMediaMetadataAudioBitDepth), 16);
    EXPECT_EQ(second->integerValue(kHDFMediaMetadataAudioSampleRate), 48000);
    EXPECT_EQ(second->integerValue(kHDFMediaMetadataNumberOfAudioChannels), 1);
    // One channel of 16-bit PCM at 48000 Hz needs 768000 bit/s, far above the rate asked for the
    // AAC track.
    EXPECT_NE(first->doubleValue(kHDFMediaMetadataAudioBitRate),
              second->doubleValue(kHDFMediaMetadataAudioBitRate));
    // The bit rate at the top level is that of the first audio track, not a sum or an average.
    EXPECT_EQ(metadata.doubleValue(kHDFMediaMetadataAudioBitRate),
              first->doubleValue(kHDFMediaMetadataAudioBitRate));

    const auto tracks = utility.trackDecodingInformationForMediaVolumeAtURL(file);
    ASSERT_TRUE(tracks);
    ASSERT_EQ(tracks->size(), 4u); // video, two audio, timecode
    EXPECT_TRUE((*tracks)[0].boolValue("video"));
    EXPECT_TRUE((*tracks)[0].boolValue("playable"));
    EXPECT_EQ((*tracks)[0].integerValue("codec"), kMP4V);
    // 30000/1001 is about 29.97003, so this is the real rate and not the rounded 30.
    EXPECT_NEAR((*tracks)[0].doubleValue("frameRate"), 29.97, 0.01);
    EXPECT_TRUE((*tracks)[2].boolValue("audio"));
    EXPECT_EQ((*tracks)[2].integerValue("channelsPerFrame"), 1);
    // Track numbers count from 0, so the fourth track has number 3.
    EXPECT_EQ((*tracks)[3].unsignedIntegerValue("trackNumber"), 3u);
    // The timecode track is listed with the others but counts as neither sound nor picture.
    EXPECT_FALSE((*tracks)[3].boolValue("audio") || (*tracks)[3].boolValue("video"));
}

TEST(HDFAppleAVUtility, TimecodeSamplesByTheirDescription)
{
    const uint8_t tmcd[] = {0x00, 0x01, 0x5F, 0x90}; // frame 90000 at 25: 01:00:00:00
    // The 64-bit form of the sample, also big-endian: 0x15F91 is 90001, one frame past the hour at
    // 25 fps.
    const uint8_t tc64[] = {0, 0, 0, 0, 0x00, 0x01, 0x5F, 0x91};
    // Reads as -1 in a signed 32-bit number. A day at 25 fps has 2160000 frames, so it wraps to
    // 2159999, which is 23:59:59:24.
    const uint8_t negative[] = {0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        uint32_t subtype;
        const uint8_t* data;
        size_t size;
        // 1 marks a time that was filled in. A refused sample gives 0 here and in all the time
        // fields.
        uint32_t flags;
        int16_t hours, minutes, seconds, frames;
    };
    // The short case passes the same four bytes but states a size of 3, so the decoder must go by
    // the size it is given.
    const Case cases[] = {
            {HDFQuickTimeTimecodeTrack::kTimecode32, tmcd, 4, 1, 1, 0, 0, 0},
            {HDFQuickTimeTimecodeTrack::kTimecode64, tc64, 8, 1, 1, 0, 0, 1},
            // The 24-hour option wraps frame -1 back to the last frame of the day.
            {HDFQuickTimeTimecodeTrack::kTimecode32, negative, 4, 1, 23, 59, 59, 24},
            {HDFQuickTimeTimecodeTrack::kTimecode32, tmcd, 3, 0, 0, 0, 0, 0}, // short sample
            {0x61766331, tmcd, 4, 0, 0, 0, 0, 0},                             // 'avc1'
    };
    for (const Case& c : cases) {
        const CVSMPTETime time = HDFQuickTimeTimecodeTrack::outputTimecodeDescriptionForSample(
                c.subtype, 25, kCMTimeCodeFlag_24HourMax, c.data, c.size);
        EXPECT_EQ(time.flags, c.flags) << c.subtype << " " << c.size;
        EXPECT_EQ(time.hours, c.hours);
        EXPECT_EQ(time.minutes, c.minutes);
        EXPECT_EQ(time.seconds, c.seconds);
        EXPECT_EQ(time.frames, c.frames);
    }
}

TEST(HDFAppleAVUtility, PosterIsTheFirstFrameOrAnEmptyImage)
{
    const HDFAppleAVUtility utility;
    // The WAV file has no picture: the callback must still come, with an image object of width 0
    // and not a null pointer.
    for (const Fixture fixture : {Fixture::MOVTimecode, Fixture::WAV}) {
        const auto file = test::fixture(fixture);
        ASSERT_FALSE(file.empty());
        // Carries the image from the callback to this thread. The future may be taken after the
        // call, as the promise keeps a value that was set earlier.
        std::promise<std::shared_ptr<AVMImage>> poster;
        utility.asynchronuslyCreatePosterImageForVideoFileAtURL(
                file, [&poster](std::shared_ptr<AVMImage> image) { poster.set_value(std::move(image)); });
        auto future = poster.get_future();
        // The bounded wait turns a callback that never comes into a failure instead of a hang.
        ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const auto image = future.get();
        ASSERT_TRUE(image) << test::fixtureName(fixture);
        EXPECT_EQ(image->dimensions().width, fixture == Fixture::WAV ? 0 : 64);
    }
}

} // namespace
} // namespace pellix
