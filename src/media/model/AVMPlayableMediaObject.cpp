/*
 * Copies the factory's range into both extents, which the setters can later move apart.
 */
#include "media/model/AVMPlayableMediaObject.h"

namespace pellix {

void AVMPlayableMediaObject::adoptFactoryTimeRange(const AVMTimeRange& range)
{
    setNaturalTimeRange(range);
    setPlaybackTimeRange(range);
}

} // namespace pellix
