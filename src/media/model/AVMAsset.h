// An asset: the tracks of one clip, owned strongly, and its extent; the universal range re-expresses
// that extent in a time base fine enough for every track.
#pragma once

#include "media/model/AVMAtomicProperty.h"
#include "media/model/AVMMediaObject.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace pellix {

class AVMAssetTrack;

class AVMAsset : public AVMMediaObject {
public:
    using TrackList = std::vector<std::shared_ptr<AVMAssetTrack>>;

    // The tracks in order (a copy); empty after construction.
    TrackList tracks() const { return tracks_.get(); }
    virtual void setTracks(TrackList tracks) { tracks_.set(std::move(tracks)); }

    AVMTimeRange universalTimeRange() const { return universalTimeRange_.get(); }
    void setUniversalTimeRange(const AVMTimeRange& range) { universalTimeRange_.set(range); }

    // The first track of the media type; null when none.
    std::shared_ptr<AVMAssetTrack> firstTrackOfMediaType(uint64_t mediaType) const;
    // Every track of the media type, in order.
    TrackList tracksOfMediaType(uint64_t mediaType) const;
    // The trackId of every track.
    std::set<int> currentTrackIds() const;
    // The preferred id when no track has it, else the smallest larger id none has.
    int uniqueTrackIdFromPreferredTrackId(int preferredTrackId) const;
    // universalTimeRange = the natural range rescaled to the smallest time base common to the
    // asset's own and every track's. Only a caller's request updates it.
    void updateUniversalTimeRange();

private:
    AVMAtomicProperty<TrackList> tracks_;
    AVMAtomicProperty<AVMTimeRange> universalTimeRange_;
};

} // namespace pellix
