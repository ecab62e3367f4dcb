// The source the video view pulls a frame from on every display refresh.
#pragma once

#include "base/DisplayLink.h"
#include "media/model/AVMPlaybackDataSource.h"

namespace pellix {

class AVMVideoPlaybackDataSource : public AVMPlaybackDataSource {
public:
    // Prepares the frame that belongs to the refresh described by the stamp.
    virtual void requestVideoFrameCorrespondingToClockTimeStamp(const DisplayTimeStamp& timeStamp) = 0;
    // Frames per second the source presents.
    virtual double playbackFrameRate() = 0;
};

} // namespace pellix
