// One track of an asset: its media type and id, its frame rates, and the registry of its channels
// (channel id -> frame buffer). The track refers to its asset weakly.
#pragma once

#include "media/model/AVMAtomicProperty.h"
#include "media/model/AVMPlayableMediaObject.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "media/time/AVMRatio.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

namespace pellix {

class AVMAsset;
class AVMAssetTrackChannel;

using AVMChannelRegistry = std::map<int64_t, std::shared_ptr<AVMAssetTrackChannel>>;

class AVMAssetTrack : public AVMPlayableMediaObject {
public:
    // A track of class T with natural and playback range set, its asset (weak), type and id.
    template <class T = AVMAssetTrack>
    static std::shared_ptr<T> trackForAsset(const std::shared_ptr<AVMAsset>& asset, uint64_t mediaType,
                                            const AVMTimeRange& range, int preferredTrackId)
    {
        auto track = AVMPlayableMediaObject::mediaObjectWithTimeRange<T>(range);
        track->setAsset(asset);
        track->setMediaType(mediaType);
        track->setTrackId(preferredTrackId);
        return track;
    }

    std::shared_ptr<AVMAsset> asset() const { return asset_.get().lock(); }
    void setAsset(const std::shared_ptr<AVMAsset>& asset) { asset_.set(asset); }
    uint64_t mediaType() const { return mediaType_.load(); }
    void setMediaType(uint64_t mediaType) { mediaType_.store(mediaType); }
    int32_t trackId() const { return trackId_.load(); }
    void setTrackId(int32_t trackId) { trackId_.store(trackId); }

    // The channels by id; a snapshot (empty for a plain track).
    virtual AVMChannelRegistry channelRegistry() const { return {}; }
    // The channel registered under the id, or null.
    std::shared_ptr<AVMAssetTrackChannel> channelWithId(int64_t channelId) const;

    AVMFramesPerSeconds naturalFrameRate() const { return naturalFrameRate_.get(); }
    void setNaturalFrameRate(const AVMFramesPerSeconds& rate) { naturalFrameRate_.set(rate); }
    AVMFramesPerSeconds playbackFrameRate() const { return playbackFrameRate_.get(); }
    void setPlaybackFrameRate(const AVMFramesPerSeconds& rate) { playbackFrameRate_.set(rate); }
    AVMRatio timeBasesPerPlaybackFrame() const { return timeBasesPerPlaybackFrame_.get(); }
    void setTimeBasesPerPlaybackFrame(const AVMRatio& ratio) { timeBasesPerPlaybackFrame_.set(ratio); }
    AVMRatio timeBasesPerInternalFrame() const { return timeBasesPerInternalFrame_.get(); }
    void setTimeBasesPerInternalFrame(const AVMRatio& ratio) { timeBasesPerInternalFrame_.set(ratio); }

private:
    AVMAtomicProperty<std::weak_ptr<AVMAsset>> asset_;
    std::atomic<uint64_t> mediaType_{0};
    std::atomic<int32_t> trackId_{0};
    AVMAtomicProperty<AVMFramesPerSeconds> naturalFrameRate_;
    AVMAtomicProperty<AVMFramesPerSeconds> playbackFrameRate_;
    AVMAtomicProperty<AVMRatio> timeBasesPerPlaybackFrame_;
    AVMAtomicProperty<AVMRatio> timeBasesPerInternalFrame_;
};

} // namespace pellix
