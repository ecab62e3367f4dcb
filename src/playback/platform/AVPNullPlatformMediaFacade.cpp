/*
 * Answers both requests without looking at the file: the default video answer has no track and no
 * player, and the audio answer is null.
 */
#include "playback/platform/AVPNullPlatformMediaFacade.h"

#include "playback/AVPPlayer.h"

namespace pellix {

AVPPlatformMediaFacade::VideoAnswer
AVPNullPlatformMediaFacade::nativeVideoPlayerForFile(const std::filesystem::path&) const
{
    return {};
}

std::shared_ptr<AVPPlayer> AVPNullPlatformMediaFacade::nativeAudioPlayerForAACFile(
        const std::filesystem::path&, const std::shared_ptr<PulseStreamGroup>&, AVPAudioChannelSides) const
{
    return nullptr;
}

} // namespace pellix
