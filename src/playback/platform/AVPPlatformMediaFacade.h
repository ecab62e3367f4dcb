// The platform media player as the engine sees it: plays files of the QuickTime/ISO family
// natively (whole-file video with exact seeks, AAC audio files). The facade installed by default
// is this system's own (AVPNativePlatformMediaFacade); the null one plays nothing.
#pragma once

#include "playback/audio/AVPAudioChannelSides.h"

#include <filesystem>
#include <memory>

namespace pellix {

class AVPPlayer;
class PulseStreamGroup;

class AVPPlatformMediaFacade {
public:
    struct VideoAnswer {
        // The platform opened the file and found a video track.
        bool hasVideoTrack = false;
        // A video player (an AVPPlayer that is also an AVPVideoPlayerProtocol) when the track's
        // format plays natively; null otherwise.
        std::shared_ptr<AVPPlayer> player;
    };

    virtual ~AVPPlatformMediaFacade();

    virtual VideoAnswer nativeVideoPlayerForFile(const std::filesystem::path& url) const = 0;
    // A player of the whole file when its first audio track is AAC, its outputs in the group
    // (which the group's owner starts) at the file's sides within its load; null otherwise.
    virtual std::shared_ptr<AVPPlayer>
    nativeAudioPlayerForAACFile(const std::filesystem::path& url,
                                const std::shared_ptr<PulseStreamGroup>& group = {},
                                AVPAudioChannelSides sides = {}) const = 0;

    // The installed facade (the system's own unless another was installed).
    static std::shared_ptr<AVPPlatformMediaFacade> shared();
    // Installs a facade for the process; null puts the system's own back.
    static void install(std::shared_ptr<AVPPlatformMediaFacade> facade);
};

} // namespace pellix
