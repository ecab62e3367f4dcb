// The source the video view pulls a frame from on every display refresh.
#pragma once

#include "media/model/AVMPlaybackDataSource.h"

namespace pellix {

struct DisplayTimeStamp;

class AVMVideoPlaybackDataSource : public AVMPlaybackDataSource {
public:
    // Prepares the frame that belongs to the refresh described by the stamp.
    virtual void requestVideoFrameCorrespondingToClockTimeStamp(const DisplayTimeStamp& timeStamp) = 0;
    // Frames per second the source presents.
    virtual double playbackFrameRate() = 0;
};

} // namespace pellix
