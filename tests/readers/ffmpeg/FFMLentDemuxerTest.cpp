// Looks at a held clip share one open, and each sees the demuxer as a fresh open would.
#include "FixtureClips.h"

#include "base/HeldFiles.h"
#include "base/RegularFile.h"
#include "readers/ffmpeg/FFMFileProbe.h"
#include "readers/ffmpeg/FFMLentDemuxer.h"

#include <gtest/gtest.h>

#include <tuple>

namespace pellix {
namespace {

// Stream, position and time stamp of the next packet.
std::tuple<int, int64_t, int64_t> nextPacket(AVFormatContext* context)
{
    FFMPacketPtr packet(av_packet_alloc());
    if (!packet || av_read_frame(context, packet.get()) < 0)
        return {-1, -1, -1};
    return {packet->stream_index, packet->pos, packet->pts};
}

TEST(FFMLentDemuxer, LooksAtAHeldClipShareOneOpenAndAMovedDemuxerIsNotLentOn)
{
    const auto clip = test::fixtureClip(test::FixtureClip::Mpeg2Mxf);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    const auto fresh = [&clip] {
        FFMLentDemuxer plain(*clip, true);
        return nextPacket(plain.contextForReading());
    }();
    ASSERT_NE(std::get<0>(fresh), -1);

    RegularFile::countOpensOf(*clip);
    {
        const HeldFiles::Hold hold = HeldFiles::hold(*clip);
        EXPECT_TRUE(FFMFileProbe(*clip, false).firstVideoStream());
        {
            FFMLentDemuxer withStreams(*clip, true);
            ASSERT_TRUE(withStreams.ok());
        }
        {
            // Lent as left; reading packets moves it on.
            FFMLentDemuxer reading(*clip, true);
            EXPECT_EQ(nextPacket(reading.contextForReading()), fresh);
        }
        // The moved demuxer was closed: the next look starts where a fresh open does.
        FFMLentDemuxer next(*clip, true);
        EXPECT_EQ(nextPacket(next.contextForReading()), fresh);
        EXPECT_EQ(RegularFile::countedOpens(), 1u);
    }
    // Nobody holds it any more: each look opens it.
    EXPECT_TRUE(FFMFileProbe(*clip, false).ok());
    EXPECT_EQ(RegularFile::countedOpens(), 2u);
}

} // namespace
} // namespace pellix
