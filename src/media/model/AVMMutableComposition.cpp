/*
 * Turns a duration, in seconds or in ticks, into a range starting at 0 and builds a composition
 * from it. A new track is made with this asset as its owner, then set as part of a longer copy of
 * the track list.
 */
#include "media/model/AVMMutableComposition.h"

#include "media/model/AVMMutableCompositionTrack.h"

namespace pellix {

std::shared_ptr<AVMMutableComposition> AVMMutableComposition::mutableCompositionWithTimeBaseDurationInSeconds(
        const AVMSecondsPerClockTicks& timeBase, double durationInSeconds)
{
    return mutableCompositionWithTimeRange(AVMTimeRangeMakeFromSeconds(0, durationInSeconds, timeBase));
}

std::shared_ptr<AVMMutableComposition>
AVMMutableComposition::mutableCompositionWithTimeBaseDurationInTimeBaseUnits(
        const AVMSecondsPerClockTicks& timeBase, uint64_t durationInTimeBaseUnits)
{
    return mutableCompositionWithTimeRange(AVMTimeRangeMake(0, durationInTimeBaseUnits, timeBase));
}

std::shared_ptr<AVMMutableCompositionTrack>
AVMMutableComposition::addMutableTrackOfMediaType(uint64_t mediaType, const AVMTimeRange& range,
                                                  int preferredTrackId)
{
    // The pointer is null unless a shared_ptr already owns this composition, so tracks belong
    // after the factory call, not in a constructor.
    auto self = std::static_pointer_cast<AVMAsset>(weak_from_this().lock());
    auto track = AVMMutableCompositionTrack::trackForAsset(self, mediaType, range, preferredTrackId);
    if (!track) {
        return nullptr;
    }
    TrackList updated = tracks();
    updated.push_back(track);
    setTracks(std::move(updated));
    return track;
}

} // namespace pellix
