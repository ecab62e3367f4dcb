// What a player that drives an output of its own offers: starting and stopping it.
#pragma once

namespace pellix {

class AVPPlaybackDelegate {
public:
    virtual ~AVPPlaybackDelegate() = default;
    virtual void invokeRenderCallback() = 0;
    virtual void haltRenderCallback() = 0;
};

} // namespace pellix
