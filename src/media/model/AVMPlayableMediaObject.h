// Base of tracks, frames and channels: adds the extent to play, which the factory sets equal
// to the natural extent.
#pragma once

#include "media/model/AVMMediaObject.h"

namespace pellix {

class AVMPlayableMediaObject : public AVMMediaObject {
public:
    // AVMPlayableMediaObject::mediaObjectWithTimeRange<T>(range, args...) is the inherited factory;
    // T defaults to this class here.
    template <class T = AVMPlayableMediaObject, class... Args>
    static std::shared_ptr<T> mediaObjectWithTimeRange(const AVMTimeRange& range, Args&&... args)
    {
        return AVMMediaObject::mediaObjectWithTimeRange<T>(range, std::forward<Args>(args)...);
    }

    const AVMTimeRange& playbackTimeRange() const { return playbackTimeRange_; }
    void setPlaybackTimeRange(const AVMTimeRange& range) { playbackTimeRange_ = range; }

protected:
    void adoptFactoryTimeRange(const AVMTimeRange& range) override;

private:
    AVMTimeRange playbackTimeRange_;
};

} // namespace pellix
