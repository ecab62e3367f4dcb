// One way of making a composition's video player: which reader opens the clip and which frame
// player plays what it reads. The composition player runs a route's video step on a global-queue
// thread, then adds the audio of the clip file and of the external files. A new kind of clip is
// a new route; the configure calls only choose one.
#pragma once

#include "base/ErrorStatus.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace pellix {

class AVPCompositionBuild;

class AVPCompositionRoute : public std::enable_shared_from_this<AVPCompositionRoute> {
public:
    // Called exactly once: ok when a video player was installed or the clip has no picture (the
    // audio step follows), otherwise why no video player could be made (the configuration fails).
    using VideoStepCompletion = std::function<void(const ErrorStatus&)>;

    using URLList = std::vector<std::filesystem::path>;

    virtual ~AVPCompositionRoute() = default;

    virtual void addVideoPlayer(const std::shared_ptr<AVPCompositionBuild>& build,
                                VideoStepCompletion completion) const = 0;

    // The files of the audio step, once the video step is done: the clip file itself, then the
    // external audio files. Frame folders play only files beside or outside them.
    virtual URLList audioFileURLs(const std::filesystem::path& clip, const URLList& external) const
    {
        URLList all{clip};
        all.insert(all.end(), external.begin(), external.end());
        return all;
    }
};

} // namespace pellix
