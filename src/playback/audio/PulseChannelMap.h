// The sound server's channel map of a mono stream heard at one channel position of the sink.
#pragma once

#include "media/audio/AVMAudioChannelPosition.h"

struct pa_channel_map;

namespace pellix {

// Makes `map` a one-channel map at the position.
void setMonoChannelMap(pa_channel_map& map, AVMAudioChannelPosition position);

} // namespace pellix
