// The route that offers the clip to the platform media player first: its video player when it
// plays the clip natively, otherwise the fallback route's. The platform's word that the clip has
// a picture stands: when the fallback makes no video player for it, the configuration fails.
#pragma once

#include "playback/composition/AVPCompositionRoute.h"

#include <memory>

namespace pellix {

class AVPPlatformVideoRoute : public AVPCompositionRoute {
public:
    explicit AVPPlatformVideoRoute(std::shared_ptr<const AVPCompositionRoute> fallback)
        : fallback_(std::move(fallback))
    {
    }

    void addVideoPlayer(const std::shared_ptr<AVPCompositionBuild>& build,
                        VideoStepCompletion completion) const override;

private:
    std::shared_ptr<const AVPCompositionRoute> fallback_;
};

} // namespace pellix
