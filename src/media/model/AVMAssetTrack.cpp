/*
 * Finds a channel through the virtual registry getter, so a subclass that supplies its own
 * registry needs no lookup of its own.
 */
#include "media/model/AVMAssetTrack.h"

#include "media/model/AVMAssetTrackChannel.h"

namespace pellix {

std::shared_ptr<AVMAssetTrackChannel> AVMAssetTrack::channelWithId(int64_t channelId) const
{
    const AVMChannelRegistry registry = channelRegistry();
    auto it = registry.find(channelId);
    return it == registry.end() ? nullptr : it->second;
}

} // namespace pellix
