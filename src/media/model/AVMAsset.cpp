#include "media/model/AVMAsset.h"

#include "media/model/AVMAssetTrack.h"
#include "media/model/AVMNextFreeId.h"

#include <algorithm>

namespace pellix {

std::shared_ptr<AVMAssetTrack> AVMAsset::firstTrackOfMediaType(uint64_t mediaType) const
{
    const auto list = tracks();
    const auto found = std::find_if(list.begin(), list.end(), [mediaType](const auto& track) {
        return track && track->mediaType() == mediaType;
    });
    return found == list.end() ? nullptr : *found;
}

AVMAsset::TrackList AVMAsset::tracksOfMediaType(uint64_t mediaType) const
{
    TrackList found;
    for (const auto& track : tracks()) {
        if (track && track->mediaType() == mediaType) {
            found.push_back(track);
        }
    }
    return found;
}

std::set<int> AVMAsset::currentTrackIds() const
{
    std::set<int> ids;
    for (const auto& track : tracks()) {
        ids.insert(track->trackId());
    }
    return ids;
}

int AVMAsset::uniqueTrackIdFromPreferredTrackId(int preferredTrackId) const
{
    const std::set<int> used = currentTrackIds();
    return AVMNextFreeId(preferredTrackId, [&used](int id) { return used.count(id) > 0; });
}

void AVMAsset::updateUniversalTimeRange()
{
    AVMSecondsPerClockTicks common = naturalTimeRange().timeBase;
    for (const auto& track : tracks()) {
        common = AVMTimeBaseMakeSmallestCommonTimeBase(common, track->naturalTimeRange().timeBase);
    }
    setUniversalTimeRange(AVMTimeRangeScaledToTimeBase(naturalTimeRange(), common));
}

} // namespace pellix
