#include "playback/composition/AVPPlatformVideoRoute.h"

#include "playback/AVPPlayer.h"
#include "playback/AVPVideoPlayerProtocol.h"
#include "playback/composition/AVPCompositionBuild.h"
#include "playback/platform/AVPPlatformMediaFacade.h"

namespace pellix {

void AVPPlatformVideoRoute::addVideoPlayer(const std::shared_ptr<AVPCompositionBuild>& build,
                                           VideoStepCompletion completion) const
{
    const auto answer = AVPPlatformMediaFacade::shared()->nativeVideoPlayerForFile(build->url());
    if (std::dynamic_pointer_cast<AVPVideoPlayerProtocol>(answer.player)) {
        completion(build->installVideoPlayer(answer.player)
                           ? ErrorStatus()
                           : ErrorStatus(ErrorStatus::Outcome::cancelled,
                                         "a later configuration replaced this one"));
        return;
    }
    if (!fallback_) {
        completion({ErrorStatus::Outcome::unsupportedMedia,
                    "the platform media player cannot play " + build->url().string()});
        return;
    }
    const bool hasVideoTrack = answer.hasVideoTrack;
    fallback_->addVideoPlayer(build, [build, hasVideoTrack, completion](const ErrorStatus& status) {
        if (status.ok() && hasVideoTrack && !build->videoPlayerInstalled()) {
            completion({ErrorStatus::Outcome::unsupportedMedia,
                        "the video of " + build->url().string() + " cannot be played"});
            return;
        }
        completion(status);
    });
}

} // namespace pellix
