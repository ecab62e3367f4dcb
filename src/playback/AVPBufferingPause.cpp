#include "playback/AVPBufferingPause.h"

#include <algorithm>

namespace pellix {

bool AVPBufferingPause::Decoded::enoughFor(uint64_t wanted) const
{
    const double reach = location + double(frames) * frameDuration;
    return frames >= (wanted > 0 ? std::min(wanted, channelLimit) : channelLimit) ||
           reach >= duration - kEndMargin;
}

void AVPBufferingPause::beginPreRoll(bool behindSeek)
{
    active_ = true;
    preRollFrames_ = kPreRollFrames;
    preRollSinceNs_ = 0;
    behindSeek_ = behindSeek;
}

void AVPBufferingPause::end()
{
    active_ = false;
    preRollFrames_ = 0;
    behindSeek_ = false;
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
    return nowNs - preRollSinceNs_ > kPreRollLimitNs;
}

} // namespace pellix
