/*
 * Makes the pair's platform player, handing it the group's ownership share.
 */
#include "playback/platform/AVPApplePlayerPair.h"

namespace pellix {

AVPApplePlayerPair::AVPApplePlayerPair(std::shared_ptr<PulseStreamGroup> group)
    : player_(std::make_shared<AVPPlatformPlayer>(std::move(group)))
{
}

} // namespace pellix
