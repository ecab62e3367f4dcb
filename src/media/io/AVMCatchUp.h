// How a reader that falls behind the clock in play decodes less: a picture that would come more
// than a frame late to be shown is decoded without the pictures nothing refers to, so that it
// spends its time on pictures it can still show. Only pictures behind the clock are left out, never one it has yet to
// reach, and the numbers of those that may have been left out are kept, so that a pause or a step
// finds the exact frame instead of a neighbour held over what looks like a gap in the stream.
// Told the clock from any thread; asked from the read queue for each picture it decodes; a move
// of the read head starts it afresh.
#pragma once

#include "base/Guarded.h"
#include "media/io/AVMPlayhead.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace pellix {

class AVMCatchUp {
public:
    // A picture this many frames or more behind the clock comes too late to be shown.
    static constexpr uint64_t kLateByFrames = 2;
    // The most frame numbers kept as left out (the newest): enough for a pause and the steps from
    // it; older ones are far behind anything a step reaches from the frames buffered.
    static constexpr size_t kRememberedLeftOut = 4096;

    // Any thread: while playing, where the clock stands; none when not playing.
    void setPlayhead(std::optional<AVMPlayhead> playhead) { playhead_.set(playhead); }

    // Read queue: whether the picture numbered `position` (none when unknown) is decoded without
    // the pictures nothing refers to; a position so judged is noted as possibly left out.
    bool leavesOutUnreferenced(std::optional<int64_t> position);
    // Read queue: the read head moved; every picture from there on is decoded.
    void restart();

    // Any thread: whether the picture of that number may have been left out since the last move.
    bool mayHaveLeftOut(int64_t position) const;

private:
    // Notes the pictures from `from` up to `to` (excluded) as left out.
    void noteLeftOut(int64_t from, int64_t to);

    Guarded<std::optional<AVMPlayhead>> playhead_;
    // Ranges of frame numbers [first, end), oldest first.
    Guarded<std::deque<std::pair<int64_t, int64_t>>> leftOut_;
};

} // namespace pellix
