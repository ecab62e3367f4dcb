#include "readers/ffmpeg/FixtureClips.h"
#include "readers/ffmpeg/ReaderHarness.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

using test::FixtureClip;

// What a player learns from a configured reader without looking at the stream itself.
TEST(FFMReaderFacts, AConfiguredReaderDescribesItsStream)
{
    struct Case {
        FixtureClip clip;
        uint64_t mediaType;
        Size dimensions;
        bool startsLate;
        uint64_t channels;
        uint64_t channelMask;
        uint64_t bytesPerWord;
        std::vector<AVMAudioChannelPosition> positions;
        bool needsEarlierPictures; // an intra-only codec's pictures decode on their own
    };
    const std::vector<AVMAudioChannelPosition> stereo = {AVMAudioChannelPosition::FrontLeft,
                                                         AVMAudioChannelPosition::FrontRight};
    const Case cases[] = {
            {FixtureClip::H264AacMp4, AVMMediaTypeVideo, {160, 90}, false, 0, 0, 0, {}, true},
            {FixtureClip::Mpeg2Mxf, AVMMediaTypeVideo, {320, 180}, false, 0, 0, 0, {}, true},
            {FixtureClip::ProResMov, AVMMediaTypeVideo, {160, 90}, false, 0, 0, 0, {}, false},
            // MPEG-TS clocks start well after zero.
            {FixtureClip::H264AacTs, AVMMediaTypeVideo, {160, 90}, true, 0, 0, 0, {}, true},
            // A plain WAV does not say where its channels go; AAC stereo does (front left and
            // right). Both are delivered in 4-byte words and heard left and right.
            {FixtureClip::StereoWav, AVMMediaTypeAudio, {}, false, 2, 0, 4, stereo, false},
            {FixtureClip::H264AacMp4, AVMMediaTypeAudio, {}, false, 2, 0x3, 4, stereo, false},
    };
    for (const Case& c : cases) {
        const auto clip = test::fixtureClip(c.clip);
        if (!clip) {
            continue;
        }
        SCOPED_TRACE(clip->filename().string());
        const auto setup = test::makeReader(*clip, c.mediaType);
        ASSERT_TRUE(setup.reader);
        const AVMTrackReaderFacts facts = setup.reader->readerFacts();
        EXPECT_TRUE(facts.opened);
        EXPECT_TRUE(facts.decodable);
        EXPECT_EQ(facts.dimensions, c.dimensions);
        EXPECT_EQ(facts.startOffsetInSeconds > 0.5, c.startsLate) << facts.startOffsetInSeconds;
        EXPECT_GE(facts.startOffsetInSeconds, 0.0);
        EXPECT_EQ(facts.audioChannelCount, c.channels);
        EXPECT_EQ(facts.audioChannelMask, c.channelMask);
        EXPECT_EQ(facts.audioWord.bytesPerWord, c.bytesPerWord);
        EXPECT_EQ(facts.audioChannelPositions, c.positions);
        EXPECT_EQ(facts.picturesNeedEarlierOnes, c.needsEarlierPictures);
    }
}

TEST(FFMReaderFacts, AReaderWithoutItsStreamKnowsNothing)
{
    PELLIX_REQUIRE_CLIP(wav, FixtureClip::StereoWav);
    // The WAV has no video track: the reader is given none and finds no stream.
    const auto setup = test::makeReader(wav, AVMMediaTypeVideo);
    ASSERT_TRUE(setup.reader);
    const AVMTrackReaderFacts facts = setup.reader->readerFacts();
    EXPECT_FALSE(facts.opened);
    EXPECT_FALSE(facts.decodable);
    EXPECT_EQ(facts.dimensions, Size{});
}

} // namespace
} // namespace pellix
