/*
 * Keeps one wait's state in plain fields, where a zero preRollFrames_ marks a pause that is no
 * pre-roll.
 */
#include "playback/AVPBufferingPause.h"

#include <algorithm>

namespace pellix {

bool AVPBufferingPause::Decoded::enoughFor(uint64_t wanted) const
{
    const double reach = location + double(frames) * frameDuration;
    // With a channelLimit of 16, a wanted 24 is capped to 16, which a full channel can still
    // reach.
    return frames >= (wanted > 0 ? std::min(wanted, channelLimit) : channelLimit) ||
           reach >= duration - kEndMargin;
}

void AVPBufferingPause::beginPreRoll(bool behindSeek, int64_t sinceNs)
{
    active_ = true;
    preRollFrames_ = kPreRollFrames;
    preRollSinceNs_ = sinceNs;
    behindSeek_ = behindSeek;
    startReady_ = false;
}

void AVPBufferingPause::end()
{
    active_ = false;
    preRollFrames_ = 0;
    behindSeek_ = false;
    startReady_ = false;
}

void AVPBufferingPause::endForStart()
{
    end();
    // Set after end(), which clears this flag too.
    startReady_ = true;
}

void AVPBufferingPause::seekLanded()
{
    if (!behindSeek_) {
        end();
    }
}

bool AVPBufferingPause::preRollOverAt(int64_t nowNs)
{
    if (preRollFrames_ == 0) {
        return false;
    }
    if (preRollSinceNs_ == 0) {
        preRollSinceNs_ = nowNs;
    }
    // At exactly 200 ms the wait still goes on.
    return nowNs - preRollSinceNs_ > kPreRollLimitNs;
}

} // namespace pellix
