/*
 * Builds a channel from its track's natural range and edits its frame buffer through withBuffer,
 * bypassing the queue.
 */
#include "media/model/AVMMutableAssetTrackChannel.h"

#include "media/model/AVMAssetTrack.h"

namespace pellix {

std::shared_ptr<AVMMutableAssetTrackChannel>
AVMMutableAssetTrackChannel::channelForTrack(const std::shared_ptr<AVMAssetTrack>& track)
{
    // A null track still yields a channel, with a default range.
    const AVMTimeRange range = track ? track->naturalTimeRange() : AVMTimeRange{};
    auto channel = AVMPlayableMediaObject::mediaObjectWithTimeRange<AVMMutableAssetTrackChannel>(range);
    channel->setAssetTrack(track);
    return channel;
}

void AVMMutableAssetTrackChannel::addFrame(const FrameRef& frame)
{
    withBuffer([&](AVMAssetTrackChannelBuffer& b) {
        b.appendUnlinked(frame);
        return true;
    });
}

void AVMMutableAssetTrackChannel::removeFrame(const FrameRef& frame)
{
    withBuffer([&](AVMAssetTrackChannelBuffer& b) {
        // The slot stays occupied, so the frames after it keep their positions.
        b.replaceWithPlaceholder(frame);
        return true;
    });
}

} // namespace pellix
