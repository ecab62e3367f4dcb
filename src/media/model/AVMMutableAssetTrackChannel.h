// The channel class every track in the system holds: adds the factory for a track and two
// operations that bypass the queue, used while a composition is still being built.
#pragma once

#include "media/model/AVMAssetTrackChannel.h"
#include "media/model/AVMMutableMediaObject.h"

#include <memory>

namespace pellix {

class AVMMutableAssetTrackChannel : public AVMAssetTrackChannel, public AVMMutableMediaObject {
public:
    // A channel with the track's natural range as natural and playback range, owned by no one yet.
    static std::shared_ptr<AVMMutableAssetTrackChannel>
    channelForTrack(const std::shared_ptr<AVMAssetTrack>& track);

    // Appends the frame without linking it (null is ignored).
    void addFrame(const FrameRef& frame);
    // Puts the placeholder in the first slot holding the frame; nothing when it is absent.
    void removeFrame(const FrameRef& frame);
};

} // namespace pellix
