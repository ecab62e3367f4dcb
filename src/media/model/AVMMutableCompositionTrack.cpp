/*
 * Keeps a track's channels in a map by id, guarded by registryMutex_ and given out only as a copy.
 * Adding a channel builds it for this track, then picks an id and registers it.
 */
#include "media/model/AVMMutableCompositionTrack.h"

#include "media/model/AVMMediaFrame.h"
#include "media/model/AVMMutableAssetTrackChannel.h"
#include "media/model/AVMNextFreeId.h"

namespace pellix {

AVMChannelRegistry AVMMutableCompositionTrack::mutChannelRegistry() const
{
    std::lock_guard lock(registryMutex_);
    return registry_;
}

std::set<int> AVMMutableCompositionTrack::currentTrackIds() const
{
    std::lock_guard lock(registryMutex_);
    std::set<int> ids;
    for (const auto& entry : registry_) {
        ids.insert(static_cast<int>(entry.first));
    }
    return ids;
}

// The caller must already hold registryMutex_, which cannot be locked twice by one thread. With
// ids 0 and 1 taken, a preferred 0 gives 2, while a preferred 5 stays 5.
int AVMMutableCompositionTrack::uniqueIdLocked(int preferredChannelId) const
{
    return AVMNextFreeId(preferredChannelId, [this](int id) { return registry_.count(id) > 0; });
}

// The answer reserves nothing: another thread can take the id once the lock is released.
int AVMMutableCompositionTrack::uniqueChannelIdFromPreferredChannelId(int preferredChannelId) const
{
    std::lock_guard lock(registryMutex_);
    return uniqueIdLocked(preferredChannelId);
}

std::shared_ptr<AVMMutableAssetTrackChannel>
AVMMutableCompositionTrack::addMutableTrackChannelWithPreferredChannelId(int preferredChannelId)
{
    auto self = std::static_pointer_cast<AVMAssetTrack>(
            std::static_pointer_cast<AVMMediaObject>(weak_from_this().lock()));
    auto channel = AVMMutableAssetTrackChannel::channelForTrack(self);
    if (!channel) {
        return nullptr;
    }
    // Choosing the id and inserting under one lock keeps two callers from picking the same free
    // id.
    std::lock_guard lock(registryMutex_);
    registry_.emplace(uniqueIdLocked(preferredChannelId), channel);
    return channel;
}

bool AVMMutableCompositionTrack::addMediaFrame(const std::shared_ptr<AVMMediaFrame>& frame, int channelId)
{
    // A null channel and one of another class both cast to null, and either ends in false.
    auto channel = std::dynamic_pointer_cast<AVMMutableAssetTrackChannel>(channelWithId(channelId));
    if (!channel || !frame || frame->mediaType() != mediaType()) {
        return false;
    }
    channel->addFrame(frame);
    return true;
}

} // namespace pellix
