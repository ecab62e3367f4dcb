// The source the video view pulls a frame from on every display refresh.
#pragma once

#include "base/DisplayLink.h"
#include "base/Size.h"
#include "media/model/AVMPlaybackDataSource.h"

namespace pellix {

class AVMVideoPlaybackDataSource : public AVMPlaybackDataSource {
public:
    // Prepares the frame that belongs to the refresh described by the stamp.
    virtual void requestVideoFrameCorrespondingToClockTimeStamp(const DisplayTimeStamp& timeStamp) = 0;
    // Frames per second the source presents.
    virtual double playbackFrameRate() = 0;
    // The size in device pixels of the area the view draws the picture in. A source may then
    // prepare smaller pictures that still cover it; the base ignores it.
    virtual void setPresentationPixelSize(Size) {}
};

} // namespace pellix
