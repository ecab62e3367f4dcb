// The frame player's steps: forward to the next buffered (or kept) frame, else a seek a frame on;
// back to a recently shown frame kept, else a seek a frame back that keeps the frames decoded on
// the way for the steps after it. Works on the frame player's state and its seeks.
#pragma once

#include "playback/AVPVideoFramePlayer.h"
#include "playback/AVPVideoFramePlayerState.h"

namespace pellix {

class AVPFrameSeeking;

class AVPFrameSteps {
public:
    // Steps for `player`, on its state and its seeks (all outlive this).
    AVPFrameSteps(AVPVideoFramePlayer& player, AVPVideoFramePlayer::State& state, AVPFrameSeeking& seeking);

    void stepToNextVideoFrame();
    void stepToPriorVideoFrame();

private:
    AVPVideoFramePlayer& player_;
    AVPVideoFramePlayer::State& s_;
    AVPFrameSeeking& seeking_;
};

} // namespace pellix
