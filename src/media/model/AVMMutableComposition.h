// The asset class every reader builds: a composition that adds tracks of a media type.
#pragma once

#include "media/model/AVMComposition.h"
#include "media/model/AVMMutableMediaObject.h"

#include <cstdint>
#include <memory>

namespace pellix {

class AVMMutableCompositionTrack;

class AVMMutableComposition : public AVMComposition, public AVMMutableMediaObject {
public:
    template <class T = AVMMutableComposition>
    static std::shared_ptr<T> mutableCompositionWithTimeRange(const AVMTimeRange& range)
    {
        return AVMMediaObject::mediaObjectWithTimeRange<T>(range);
    }
    // The range from 0 for the duration in seconds, in the time base.
    static std::shared_ptr<AVMMutableComposition>
    mutableCompositionWithTimeBaseDurationInSeconds(const AVMSecondsPerClockTicks& timeBase,
                                                    double durationInSeconds);
    // The range {timeBase, 0, duration}.
    static std::shared_ptr<AVMMutableComposition>
    mutableCompositionWithTimeBaseDurationInTimeBaseUnits(const AVMSecondsPerClockTicks& timeBase,
                                                          uint64_t durationInTimeBaseUnits);

    // Builds a mutable track of this composition (the preferred id used unchanged) and appends it.
    std::shared_ptr<AVMMutableCompositionTrack>
    addMutableTrackOfMediaType(uint64_t mediaType, const AVMTimeRange& range, int preferredTrackId);
};

} // namespace pellix
