/*
 * Keeps the factory's range as the object's natural extent, unchanged.
 */
#include "media/model/AVMMediaObject.h"

namespace pellix {

void AVMMediaObject::adoptFactoryTimeRange(const AVMTimeRange& range)
{
    setNaturalTimeRange(range);
}

} // namespace pellix
