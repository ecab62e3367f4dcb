/*
 * Decides which late pictures may be skipped during play, and remembers skipped ones as half-open
 * ranges of frame numbers.
 */
#include "media/io/AVMCatchUp.h"

#include <algorithm>

namespace pellix {

bool AVMCatchUp::leavesOutUnreferenced(std::optional<int64_t> position)
{
    const std::optional<AVMPlayhead> playhead = playhead_.get();
    // The sign test must precede the cast, which would turn -1 into a huge number. Adding to the
    // position, not subtracting from the playhead, avoids wrapping below frame 0.
    if (!playhead || !position || *position < 0 || uint64_t(*position) + kLateByFrames > playhead->frame) {
        return false;
    }
    noteLeftOut(*position, *position + 1);
    return true;
}

void AVMCatchUp::noteLeftOut(int64_t from, int64_t to)
{
    leftOut_.with([&](std::deque<std::pair<int64_t, int64_t>>& ranges) {
        ranges.emplace_back(from, to);
        // The oldest range is forgotten first, so mayHaveLeftOut can answer false for it.
        if (ranges.size() > kRememberedLeftOut) {
            ranges.pop_front();
        }
    });
}

void AVMCatchUp::restart()
{
    leftOut_.with([](std::deque<std::pair<int64_t, int64_t>>& ranges) { ranges.clear(); });
}

bool AVMCatchUp::mayHaveLeftOut(int64_t position) const
{
    return leftOut_.with([&](const std::deque<std::pair<int64_t, int64_t>>& ranges) {
        return std::any_of(ranges.begin(), ranges.end(), [&](const auto& range) {
            return position >= range.first && position < range.second;
        });
    });
}

} // namespace pellix
