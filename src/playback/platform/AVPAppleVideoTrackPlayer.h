// The platform video player: plays a QuickTime movie's video whose format the platform plays
// natively. On this system it is the frame player over the platform reader, so seeks, steps,
// timecode reports, the end notification and the view are the frame player's, frame-exact.
#pragma once

#include "playback/AVPVideoFramePlayer.h"

#include <cstdint>
#include <vector>

namespace pellix {

class AVPAppleVideoTrackPlayer : public AVPVideoFramePlayer {
public:
    // A paused player over the pipeline's video track; the sample-description code is that of
    // the track's format.
    static std::shared_ptr<AVPAppleVideoTrackPlayer>
    videoPlayerWithTrackPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                                 Size videoDimensions, uint32_t sampleDescriptionCode);

    // The 28 video formats the platform plays natively, as four-character codes ('avc1',
    // 'apcn'...), made anew on each call.
    static std::vector<uint32_t> cvPlaybackCapableFormats();
    static bool isCVPlaybackCapableFormat(uint32_t sampleDescriptionCode);
    bool hasCVPlaybackCapableVideoFormat() const;

    uint32_t sampleDescriptionCode() const { return sampleDescriptionCode_; }
    // The asset the pipeline's track belongs to, kept for as long as the player plays it.
    std::shared_ptr<AVMAsset> playerAsset() const { return playerAsset_; }
    void setPlayerAsset(std::shared_ptr<AVMAsset> asset) { playerAsset_ = std::move(asset); }

private:
    uint32_t sampleDescriptionCode_ = 0;
    std::shared_ptr<AVMAsset> playerAsset_;
};

} // namespace pellix
