/*
 * Builds the one-entry channel map that a mono stream is created with, translating the player's
 * own channel position into the sound server's. The map is what makes a single channel sound at
 * its place in the sink.
 */
#include "playback/audio/PulseChannelMap.h"

#include <pulse/channelmap.h>

namespace pellix {

namespace {

pa_channel_position_t paPosition(AVMAudioChannelPosition position)
{
    switch (position) {
    case AVMAudioChannelPosition::Mono:
        return PA_CHANNEL_POSITION_MONO;
    case AVMAudioChannelPosition::FrontLeft:
        return PA_CHANNEL_POSITION_FRONT_LEFT;
    case AVMAudioChannelPosition::FrontRight:
        return PA_CHANNEL_POSITION_FRONT_RIGHT;
    case AVMAudioChannelPosition::FrontCenter:
        return PA_CHANNEL_POSITION_FRONT_CENTER;
    case AVMAudioChannelPosition::LowFrequency:
        return PA_CHANNEL_POSITION_LFE;
    case AVMAudioChannelPosition::BackLeft:
        return PA_CHANNEL_POSITION_REAR_LEFT;
    case AVMAudioChannelPosition::BackRight:
        return PA_CHANNEL_POSITION_REAR_RIGHT;
    case AVMAudioChannelPosition::BackCenter:
        return PA_CHANNEL_POSITION_REAR_CENTER;
    case AVMAudioChannelPosition::SideLeft:
        return PA_CHANNEL_POSITION_SIDE_LEFT;
    case AVMAudioChannelPosition::SideRight:
        return PA_CHANNEL_POSITION_SIDE_RIGHT;
    }
    // Reached only by a value outside the enumerators above; it is then played as plain mono.
    return PA_CHANNEL_POSITION_MONO;
}

} // namespace

void setMonoChannelMap(pa_channel_map& map, AVMAudioChannelPosition position)
{
    // Initialising leaves a map with no channels, so the count and the first position must both be
    // set afterwards.
    pa_channel_map_init(&map);
    map.channels = 1;
    map.map[0] = paPosition(position);
}

} // namespace pellix
