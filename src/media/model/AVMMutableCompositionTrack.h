// The track class every asset in the system holds: owns its channels and always has channel 0
// from the moment its factory made it.
#pragma once

#include "media/model/AVMCompositionTrack.h"
#include "media/model/AVMMutableMediaObject.h"

#include <memory>
#include <mutex>
#include <set>

namespace pellix {

class AVMMediaFrame;
class AVMMutableAssetTrackChannel;

class AVMMutableCompositionTrack : public AVMCompositionTrack, public AVMMutableMediaObject {
public:
    // The asset track factory, then channel 0.
    template <class T = AVMMutableCompositionTrack>
    static std::shared_ptr<T> trackForAsset(const std::shared_ptr<AVMAsset>& asset, uint64_t mediaType,
                                            const AVMTimeRange& range, int preferredTrackId)
    {
        auto track = AVMAssetTrack::trackForAsset<T>(asset, mediaType, range, preferredTrackId);
        track->addMutableTrackChannelWithPreferredChannelId(0);
        return track;
    }

    AVMChannelRegistry channelRegistry() const override { return mutChannelRegistry(); }
    AVMChannelRegistry mutChannelRegistry() const;

    // The ids of the registered channels.
    std::set<int> currentTrackIds() const;
    // The preferred id when free, else the smallest larger free one.
    int uniqueChannelIdFromPreferredChannelId(int preferredChannelId) const;
    // Makes a channel for this track and registers it under the first free id from the preferred one.
    std::shared_ptr<AVMMutableAssetTrackChannel>
    addMutableTrackChannelWithPreferredChannelId(int preferredChannelId);
    // Appends the frame (unqueued) to the channel when it exists and the media types match.
    bool addMediaFrame(const std::shared_ptr<AVMMediaFrame>& frame, int channelId);

private:
    int uniqueIdLocked(int preferredChannelId) const;

    mutable std::mutex registryMutex_;
    AVMChannelRegistry registry_;
};

} // namespace pellix
