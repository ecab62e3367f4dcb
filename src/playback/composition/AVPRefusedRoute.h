// The route of a kind of clip this system has no decoder for: its video step fails with the
// reason it was made with.
#pragma once

#include "playback/composition/AVPCompositionRoute.h"

#include <string>

namespace pellix {

class AVPRefusedRoute : public AVPCompositionRoute {
public:
    // The reason names what is missing and what could not be played ("no RED decoder; the R3D
    // clip"); the clip's path is appended.
    explicit AVPRefusedRoute(std::string reason) : reason_(std::move(reason)) {}

    void addVideoPlayer(const std::shared_ptr<AVPCompositionBuild>& build,
                        VideoStepCompletion completion) const override;

private:
    std::string reason_;
};

} // namespace pellix
