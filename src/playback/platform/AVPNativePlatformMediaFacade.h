// The platform media player of this system: QuickTime movies whose video format the platform
// plays natively get a platform video player over the platform reader (FFmpeg behind the
// readers' faces); AAC files play whole through the platform audio-file player.
#pragma once

#include "playback/platform/AVPPlatformMediaFacade.h"

namespace pellix {

class AVPNativePlatformMediaFacade : public AVPPlatformMediaFacade {
public:
    // Opens the file and its video track's reader before returning; the player is paused at the
    // first frame and its reader is filling.
    VideoAnswer nativeVideoPlayerForFile(const std::filesystem::path& url) const override;
    // The platform audio-file player of an AAC file (its tracks on channel players in the group).
    std::shared_ptr<AVPPlayer>
    nativeAudioPlayerForAACFile(const std::filesystem::path& url,
                                const std::shared_ptr<PulseStreamGroup>& group = {},
                                AVPAudioChannelSides sides = {}) const override;
};

} // namespace pellix
