/*
 * Sets up a frame player over one video track and tells from a fixed list of codes whether a
 * format is playable. The factory stores the track's code before it gives the player its pipeline,
 * and the member test looks that stored code up in the same list as the static test.
 */
#include "playback/platform/AVPAppleVideoTrackPlayer.h"

#include <algorithm>

namespace pellix {
namespace {

// The first letter lands in the highest byte, so "avc1" becomes 0x61766331. The array length of 5
// counts the literal's closing zero, so a code of three or five letters does not compile.
constexpr uint32_t fourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

} // namespace

std::shared_ptr<AVPAppleVideoTrackPlayer> AVPAppleVideoTrackPlayer::videoPlayerWithTrackPipeline(
        const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline, Size videoDimensions,
        uint32_t sampleDescriptionCode)
{
    auto player = std::make_shared<AVPAppleVideoTrackPlayer>();
    player->sampleDescriptionCode_ = sampleDescriptionCode;
    player->playTrackPipeline(pipeline, videoDimensions);
    return player;
}

std::vector<uint32_t> AVPAppleVideoTrackPlayer::cvPlaybackCapableFormats()
{
    // The trailing space in "rle " and "dvc " is part of the code.
    return {fourCC("2vuy"), fourCC("rle "), fourCC("cvid"), fourCC("jpeg"), fourCC("dmb1"), fourCC("SVQ1"),
            fourCC("SVQ3"), fourCC("h263"), fourCC("avc1"), fourCC("mp4v"), fourCC("mp2v"), fourCC("mp1v"),
            fourCC("dvc "), fourCC("dvcp"), fourCC("dvpp"), fourCC("dv5n"), fourCC("dv5p"), fourCC("dvhp"),
            fourCC("dvhq"), fourCC("dvh6"), fourCC("dvh5"), fourCC("dvh3"), fourCC("dvh2"), fourCC("ap4h"),
            fourCC("apch"), fourCC("apcn"), fourCC("apcs"), fourCC("apco")};
}

bool AVPAppleVideoTrackPlayer::isCVPlaybackCapableFormat(uint32_t sampleDescriptionCode)
{
    const auto formats = cvPlaybackCapableFormats();
    return std::find(formats.begin(), formats.end(), sampleDescriptionCode) != formats.end();
}

bool AVPAppleVideoTrackPlayer::hasCVPlaybackCapableVideoFormat() const
{
    return isCVPlaybackCapableFormat(sampleDescriptionCode_);
}

} // namespace pellix
