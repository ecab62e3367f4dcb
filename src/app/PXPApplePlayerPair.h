// The platform player and its picture as the application's platform media player holds them.
#pragma once

#include "playback/platform/AVPApplePlayerPair.h"

namespace pellix {

class PXPApplePlayerPair : public AVPApplePlayerPair {
public:
    using AVPApplePlayerPair::AVPApplePlayerPair;
};

} // namespace pellix
