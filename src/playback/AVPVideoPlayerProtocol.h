// What the composition player and the application ask of a video player, whichever kind it is
// (the clock-driven frame player or the platform video player): rates, size, the timecode
// delegate, frame steps and the image of the frame on screen.
#pragma once

#include "base/Size.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "media/time/AVMVideoFrameRate.h"

#include <functional>
#include <memory>

namespace pellix {

class AVMImage;
class AVPVideoTimecodeDelegate;

class AVPVideoPlayerProtocol {
public:
    using ImageHandler = std::function<void(std::shared_ptr<AVMImage> image)>;

    virtual ~AVPVideoPlayerProtocol() = default;

    // The clip's natural rate, and as a frame-rate code (0: no playable video).
    virtual AVMFramesPerSeconds framesPerSeconds() const = 0;
    virtual AVMVideoFrameRate videoFrameRate() const = 0;
    virtual void setVideoFrameRate(AVMVideoFrameRate code) = 0;
    // The rate the presentation clock runs at.
    virtual AVMVideoFrameRate playbackVideoFrameRate() const = 0;
    virtual void setPlaybackVideoFrameRate(AVMVideoFrameRate code) = 0;

    // Held weakly.
    virtual std::shared_ptr<AVPVideoTimecodeDelegate> timecodeDelegate() const = 0;
    virtual void setTimecodeDelegate(std::weak_ptr<AVPVideoTimecodeDelegate> delegate) = 0;

    // Size of the decoded picture in pixels.
    virtual Size videoDimensions() const = 0;

    // Writes the frame on screen as a PNG file on the Desktop; failures are logged.
    virtual void takeSnapShotOfCurrentFrame() = 0;
    // One frame on or back; both pause the player first.
    virtual void stepToNextVideoFrame() = 0;
    virtual void stepToPriorVideoFrame() = 0;
    // The frame player is tied to its view through the data-source and delegate links; this does
    // nothing there. The view is not owned.
    virtual void tiePlaybackToView(void* view) = 0;
    // The image of the frame on screen (null before any), handed to the handler before returning,
    // on the caller's thread.
    virtual void asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(ImageHandler handler) = 0;
};

} // namespace pellix
