#include "playback/composition/AVPRefusedRoute.h"

#include "playback/composition/AVPCompositionBuild.h"

namespace pellix {

void AVPRefusedRoute::addVideoPlayer(const std::shared_ptr<AVPCompositionBuild>& build,
                                     VideoStepCompletion completion) const
{
    completion(ErrorStatus(ErrorStatus::Outcome::unsupportedMedia,
                           reason_ + " cannot be played: " + build->url().string()));
}

} // namespace pellix
