// The frame player's presentation while playing: each refresh asks the play-time frame choice
// which buffered frame belongs to it, shows it and releases the frames behind it, ends play at
// the end of the clip, pauses for buffering when the frame is not decoded yet, and tells the
// reader where the clock stands. Works on the frame player's state.
#pragma once

#include "playback/AVPVideoFramePlayer.h"
#include "playback/AVPVideoFramePlayerState.h"

#include "base/ThreadSafety.h"

#include <cstdint>
#include <optional>

namespace pellix {

class AVPPlayTimePresentation {
public:
    // Presentation for `player`, on its state (both outlive this).
    AVPPlayTimePresentation(AVPVideoFramePlayer& player, AVPVideoFramePlayer::State& state);

    // The refresh at host time nowNs, while playing.
    void presentWhilePlaying(int64_t nowNs);

    // While playing, tells the reader the frame the clock stands at (held there while waiting for
    // frames), so that it can leave out what would come too late; once play stops, that it stopped.
    static void tellReaderClock(frameplayer::LockedState& locked, std::optional<uint64_t> k)
            REQUIRES(locked.mutex);

private:
    AVPVideoFramePlayer& player_;
    AVPVideoFramePlayer::State& s_;
};

} // namespace pellix
