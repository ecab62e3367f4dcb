// The frame buffer of one track channel without its queue: time-ordered insertion, removal,
// slot operations and lookups over an ordered array of frames kept linked to their neighbours.
// Not synchronised: its owner (the channel) runs every call on its gatekeeper queue under a lock.
#pragma once

#include "media/model/AVMMediaFrame.h"
#include "media/model/AVMNotFound.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace pellix {

class AVMAssetTrackChannelBuffer {
public:
    using FrameRef = std::shared_ptr<AVMMediaFrame>;
    using FrameClassTest = std::function<bool(const AVMMediaFrame&)>;

    // Time-ordered insertion; returns the number of objects buffered afterwards.
    uint64_t insert(const FrameRef& frame);
    // Unlinks the frame and removes every slot holding it; returns the number buffered afterwards.
    uint64_t remove(const FrameRef& frame);
    // Unlinks each frame in order, then removes all of them.
    uint64_t removeFrames(const std::vector<FrameRef>& frames);
    // Slot append after the last real frame; returns the number buffered afterwards.
    uint64_t appendSlot(const FrameRef& frame);
    // Puts the frame into the slot (growing the buffer with placeholders when allowed); returns the
    // number of real frames afterwards.
    uint64_t replaceSlot(uint64_t index, const FrameRef& frame, bool expandBufferIfNeeded);
    // Every slot becomes the placeholder; links are left as they are.
    void clearToPlaceholders();
    // Appends without linking (the mutable channel's unqueued add).
    void appendUnlinked(const FrameRef& frame);
    // Replaces the first slot holding the frame with the placeholder (the mutable channel's unqueued remove).
    void replaceWithPlaceholder(const FrameRef& frame);

    FrameRef frameAtIndex(uint64_t index) const;
    std::optional<std::vector<FrameRef>> framesForRange(uint64_t location, uint64_t length) const;
    std::map<uint64_t, FrameRef> framesAtIndexes(const std::set<uint64_t>& indexes) const;
    std::pair<FrameRef, uint64_t> frameEncompassingTime(double seconds) const;
    std::pair<FrameRef, uint64_t> frameOfClassClosestToIndex(const FrameClassTest& isOfClass, uint64_t index,
                                                             uint64_t tolerance) const;

    const std::vector<FrameRef>& frames() const { return frames_; }
    uint64_t count() const { return frames_.size(); }
    uint64_t slotCount() const { return slots_; }
    uint64_t realFrameCount() const { return realIndexes_.size(); }
    // In increasing order.
    const std::vector<uint64_t>& indexesContainingRealFrames() const { return realIndexes_; }
    uint64_t lastPTSEnqueued() const { return lastPTSEnqueued_; }

    // Joins the frame's neighbours to each other and clears its own links.
    static void cutFrameOutOfFrameReferenceChain(const FrameRef& frame);
    // The replacement takes the old frame's place in the chain; the old frame's links are cleared.
    static void replaceFrameLinksForFrame(const FrameRef& old, const FrameRef& replacement);

private:
    std::optional<uint64_t> linkAfterEarlierFrame(const FrameRef& frame, uint64_t start);
    std::optional<uint64_t> linkBeforeLaterFrame(const FrameRef& frame, uint64_t start);
    // Keeps the real-frame indexes, their count and the slot count true to the array. Called on
    // every insertion and removal: the indexes live in one vector whose memory is kept (a node per
    // index, freed and made anew each time, cost an audio channel of a thousand frames a thousand
    // allocations per frame filled, fought over by every reader thread of a load).
    void refreshBookkeeping();

    std::vector<FrameRef> frames_;
    std::vector<uint64_t> realIndexes_;
    uint64_t slots_ = 0;
    uint64_t lastPTSEnqueued_ = kAVMNotFound;
};

} // namespace pellix
