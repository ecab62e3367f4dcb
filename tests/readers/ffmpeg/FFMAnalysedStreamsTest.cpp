// A held clip's stream analysis reaches its readers' fresh opens as a second analysis would.
#include "FixtureClips.h"

#include "base/HeldFiles.h"
#include "readers/ffmpeg/FFMAnalysedStreams.h"
#include "readers/ffmpeg/FFMLentDemuxer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace pellix {
namespace {

FFMFormatContextPtr openUnanalysed(const std::filesystem::path& clip)
{
    std::string why;
    return FFMOpenFile(clip, why);
}

TEST(FFMAnalysedStreams, FreshOpensOfAHeldClipGetEachStreamsAnalysedFacts)
{
    const auto clip = test::fixtureClip(test::FixtureClip::Mpeg2Mxf);
    const auto other = test::fixtureClip(test::FixtureClip::H264AacMp4);
    if (!clip || !other)
        GTEST_SKIP() << "ffmpeg cannot make the clips here";
    FFMLentDemuxer analysed(*clip, true);
    ASSERT_TRUE(analysed.ok());
    const AVFormatContext& found = *analysed.context();
    auto fresh = openUnanalysed(*clip);
    ASSERT_TRUE(fresh);
    // Nothing is left beside a clip nobody holds.
    FFMAnalysedStreams::leaveFor(*clip, found);
    EXPECT_FALSE(FFMAnalysedStreams::applyTo(*clip, *fresh, 0));

    const HeldFiles::Hold hold = HeldFiles::hold(*clip);
    FFMAnalysedStreams::leaveFor(*clip, found);
    for (unsigned index = 0; index < found.nb_streams; ++index) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(FFMAnalysedStreams::applyTo(*clip, *fresh, index));
        const AVStream& want = *found.streams[index];
        const AVStream& got = *fresh->streams[index];
        EXPECT_EQ(got.codecpar->format, want.codecpar->format);
        EXPECT_EQ(got.codecpar->width, want.codecpar->width);
        EXPECT_EQ(got.codecpar->height, want.codecpar->height);
        EXPECT_EQ(got.r_frame_rate.num * int64_t(want.r_frame_rate.den),
                  want.r_frame_rate.num * int64_t(got.r_frame_rate.den));
        EXPECT_EQ(got.avg_frame_rate.num * int64_t(want.avg_frame_rate.den),
                  want.avg_frame_rate.num * int64_t(got.avg_frame_rate.den));
    }
    // Another file's streams do not take this analysis.
    auto otherFile = openUnanalysed(*other);
    ASSERT_TRUE(otherFile);
    EXPECT_FALSE(FFMAnalysedStreams::applyTo(*clip, *otherFile, 0));
}

TEST(FFMAnalysedStreams, AFreshOpenOfAClipCutShortSeeksWithTheAnalysis)
{
    // Cut before its footer, the file has no index: its demuxer seeks by the byte rate the
    // analysis estimated, and a fresh open that took the analysis must seek as well.
    const auto clip = test::fixtureClip(test::FixtureClip::TruncatedMxf);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    FFMLentDemuxer analysed(*clip, true);
    ASSERT_TRUE(analysed.ok());
    const HeldFiles::Hold hold = HeldFiles::hold(*clip);
    FFMAnalysedStreams::leaveFor(*clip, *analysed.context());
    auto fresh = openUnanalysed(*clip);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(FFMAnalysedStreams::applyTo(*clip, *fresh, 0));
    const AVStream& video = *fresh->streams[0];
    for (int64_t target : {int64_t(0), av_rescale_q(1, AVRational{1, 2}, video.time_base), int64_t(0)}) {
        SCOPED_TRACE(target);
        EXPECT_GE(av_seek_frame(fresh.get(), 0, target, AVSEEK_FLAG_BACKWARD), 0);
    }
}

} // namespace
} // namespace pellix
