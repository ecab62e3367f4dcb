// One way of making a composition's video player: which reader opens the clip and which frame
// player plays what it reads. The composition player runs a route's video step on a global-queue
// thread, then adds the audio of the clip file and of the external files. A new kind of clip is
// a new route; the configure calls only choose one.
#pragma once

#include "base/ErrorStatus.h"

#include <functional>
#include <memory>

namespace pellix {

class AVPCompositionBuild;

class AVPCompositionRoute {
public:
    // Called exactly once: ok when a video player was installed or the clip has no picture (the
    // audio step follows), otherwise why no video player could be made (the configuration fails).
    using VideoStepCompletion = std::function<void(const ErrorStatus&)>;

    virtual ~AVPCompositionRoute() = default;

    virtual void addVideoPlayer(const std::shared_ptr<AVPCompositionBuild>& build,
                                VideoStepCompletion completion) const = 0;
};

} // namespace pellix
