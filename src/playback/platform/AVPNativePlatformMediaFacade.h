// The platform media player of this system: QuickTime movies whose video format the platform
// plays natively get a platform video player over the platform reader (FFmpeg behind the
// readers' faces); audio files play through the engine's channel players.
#pragma once

#include "playback/platform/AVPPlatformMediaFacade.h"

namespace pellix {

class AVPNativePlatformMediaFacade : public AVPPlatformMediaFacade {
public:
    // Opens the file and its video track's reader before returning; the player is paused at the
    // first frame and its reader is filling.
    VideoAnswer nativeVideoPlayerForFile(const std::filesystem::path& url) const override;
    // Null: the engine's own channel players play AAC files, each channel on its own.
    std::shared_ptr<AVPPlayer> nativeAudioPlayerForAACFile(const std::filesystem::path& url) const override;
};

} // namespace pellix
