// The source an audio output stream pulls samples from on its render thread.
#pragma once

#include "media/model/AVMAudioBufferList.h"
#include "media/model/AVMAudioTimeStamp.h"
#include "media/model/AVMPlaybackDataSource.h"

#include <cstdint>

namespace pellix {

class AVMAudioPlaybackDataSource : public AVMPlaybackDataSource {
public:
    // Fills frameCount frames of every buffer of the list for the render at the stamp.
    virtual void populateAudioDataBuffers(AVMAudioBufferList& buffers, const AVMAudioTimeStamp& timeStamp,
                                          uint32_t frameCount) = 0;
    // Moves the source's playback point to the time in seconds.
    virtual void updateCurrentPlaybackPointToTimeStamp(double seconds) = 0;
};

} // namespace pellix
