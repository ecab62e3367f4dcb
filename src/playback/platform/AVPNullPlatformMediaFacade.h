// The platform media player of a system without one: it opens nothing and plays nothing.
#pragma once

#include "playback/platform/AVPPlatformMediaFacade.h"

namespace pellix {

class AVPNullPlatformMediaFacade : public AVPPlatformMediaFacade {
public:
    VideoAnswer nativeVideoPlayerForFile(const std::filesystem::path& url) const override;
    std::shared_ptr<AVPPlayer>
    nativeAudioPlayerForAACFile(const std::filesystem::path& url,
                                const std::shared_ptr<PulseStreamGroup>& group = {},
                                AVPAudioChannelSides sides = {}) const override;
};

} // namespace pellix
