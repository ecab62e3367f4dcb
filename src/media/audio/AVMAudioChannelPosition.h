// Where a channel of an audio track is meant to be heard; the audio output places the channel's
// stream there.
#pragma once

namespace pellix {

enum class AVMAudioChannelPosition {
    Mono, // centred: heard equally on every speaker
    FrontLeft,
    FrontRight,
    FrontCenter,
    LowFrequency,
    BackLeft,
    BackRight,
    BackCenter,
    SideLeft,
    SideRight,
};

} // namespace pellix
