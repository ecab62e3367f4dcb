/*
 * Holds frames in an array and, alongside it, links each frame to its neighbours; the two are
 * updated separately, so an operation that moves frames has to look after both. Timed insertion
 * searches the array for a neighbour by start tick, links the frame there and then inserts it at
 * the index found. Slot operations go by index instead and do not compare times. Whatever changes
 * the array ends by rebuilding the list of real-frame indexes, which the slot append and the
 * counts rely on.
 */
#include "media/model/AVMAssetTrackChannelBuffer.h"

#include "base/Log.h"

#include <algorithm>

namespace pellix {

namespace {

uint64_t startOf(const AVMAssetTrackChannelBuffer::FrameRef& frame)
{
    return frame ? frame->naturalTimeRange().start : 0;
}

} // namespace

void AVMAssetTrackChannelBuffer::cutFrameOutOfFrameReferenceChain(const FrameRef& frame)
{
    if (!frame) {
        return;
    }
    // Both neighbours are read before any link changes. At either end of the chain one of them is
    // null, and the other simply receives null as its new neighbour. A frame without links passes
    // through unchanged.
    auto previous = frame->previousFrame();
    auto next = frame->nextFrame();
    if (previous) {
        previous->setNextFrame(next);
    }
    if (next) {
        next->setPreviousFrame(previous);
    }
    frame->setPreviousFrame(nullptr);
    frame->setNextFrame(nullptr);
}

void AVMAssetTrackChannelBuffer::replaceFrameLinksForFrame(const FrameRef& old, const FrameRef& replacement)
{
    if (!old || !replacement) {
        return;
    }
    // The old neighbours are kept in locals because they are needed again for the replacement
    // after their own links have been redirected.
    auto previous = old->previousFrame();
    auto next = old->nextFrame();
    if (previous) {
        previous->setNextFrame(replacement);
    }
    if (next) {
        next->setPreviousFrame(replacement);
    }
    replacement->setPreviousFrame(previous);
    replacement->setNextFrame(next);
    old->setPreviousFrame(nullptr);
    old->setNextFrame(nullptr);
}

std::optional<uint64_t> AVMAssetTrackChannelBuffer::linkAfterEarlierFrame(const FrameRef& frame,
                                                                          uint64_t start)
{
    // Scans from the end for the last frame that starts strictly earlier. The decrement inside the
    // condition stops the unsigned index at zero and makes an empty array fall straight through.
    // Frames with an equal start are passed over, so the new one lands before them: with starts 0,
    // 10, 10, 20, a frame at 10 gets index 1.
    for (size_t i = frames_.size(); i-- > 0;) {
        const FrameRef& earlier = frames_[i];
        if (startOf(earlier) < start) {
            frame->setPreviousFrame(earlier);
            // The earlier frame's old successor must be taken over before the next line overwrites
            // that link; it is then pointed back at the new frame.
            frame->setNextFrame(earlier->nextFrame());
            earlier->setNextFrame(frame);
            if (auto next = frame->nextFrame()) {
                next->setPreviousFrame(frame);
            }
            return i + 1;
        }
    }
    return std::nullopt;
}

std::optional<uint64_t> AVMAssetTrackChannelBuffer::linkBeforeLaterFrame(const FrameRef& frame,
                                                                         uint64_t start)
{
    // Scans from the front for the first frame that starts strictly later. Equal starts are passed
    // over here too, but from the other side, so the new frame lands behind them: with starts 0,
    // 10, 10, 20, a frame at 10 gets index 3.
    for (size_t i = 0; i < frames_.size(); ++i) {
        const FrameRef& later = frames_[i];
        if (startOf(later) > start) {
            frame->setNextFrame(later);
            frame->setPreviousFrame(later->previousFrame());
            later->setPreviousFrame(frame);
            if (auto previous = frame->previousFrame()) {
                previous->setNextFrame(frame);
            }
            return i;
        }
    }
    return std::nullopt;
}

uint64_t AVMAssetTrackChannelBuffer::insert(const FrameRef& frame)
{
    if (!frame) {
        logLine("a channel buffer was offered no frame to insert");
        return count();
    }
    const uint64_t start = startOf(frame);
    std::optional<uint64_t> index;
    // The previous insertion's start picks the end to search from, which keeps the scan short when
    // frames arrive in order. With 0, 10, 20 held and 20 inserted last, a frame at 30 is placed
    // from the back at index 3; a frame at 5 after that is placed from the front at index 1. The
    // other direction is tried when the first finds no neighbour.
    if (lastPTSEnqueued_ < start) {
        index = linkAfterEarlierFrame(frame, start);
        if (!index) {
            index = linkBeforeLaterFrame(frame, start);
        }
    } else {
        index = linkBeforeLaterFrame(frame, start);
        if (!index) {
            index = linkAfterEarlierFrame(frame, start);
        }
    }
    // This is the latest insertion, not the highest start held, and removals do not reset it.
    lastPTSEnqueued_ = start;
    // No index means that no held frame starts earlier or later, as with an empty array; the frame
    // then goes last.
    const size_t position = index ? static_cast<size_t>(*index) : frames_.size();
    frames_.insert(frames_.begin() + static_cast<std::ptrdiff_t>(position), frame);
    refreshBookkeeping();
    return count();
}

uint64_t AVMAssetTrackChannelBuffer::remove(const FrameRef& frame)
{
    return removeFrames({frame});
}

uint64_t AVMAssetTrackChannelBuffer::removeFrames(const std::vector<FrameRef>& frames)
{
    // Cutting one frame at a time also closes gaps of several: in A-B-C-D, cutting B joins A to C,
    // and cutting C then joins A to D. A frame listed twice has no links left the second time.
    for (const auto& frame : frames) {
        cutFrameOutOfFrameReferenceChain(frame);
    }
    // Frames are matched by identity, not by time, and the set lets a single pass over the array
    // remove them all.
    std::set<const AVMMediaFrame*> doomed;
    for (const auto& frame : frames) {
        doomed.insert(frame.get());
    }
    std::erase_if(frames_, [&](const FrameRef& held) { return doomed.count(held.get()) > 0; });
    refreshBookkeeping();
    return count();
}

uint64_t AVMAssetTrackChannelBuffer::appendSlot(const FrameRef& frame)
{
    if (!frame) {
        return count();
    }
    uint64_t target = 0;
    FrameRef previous;
    // The frame goes right behind the last real one, over a placeholder if there is one. For A, B,
    // placeholder, placeholder it takes slot 2 and the count stays 4; for A, B alone it is pushed
    // and the count becomes 3. With no real frame the target is slot 0.
    if (!realIndexes_.empty()) {
        const uint64_t last = realIndexes_.back();
        previous = frames_[last];
        previous->setNextFrame(frame);
        target = last + 1;
    }
    frame->setPreviousFrame(previous);
    frame->setNextFrame(nullptr);
    if (target < frames_.size()) {
        frames_[target] = frame;
    } else {
        frames_.push_back(frame);
    }
    refreshBookkeeping();
    return count();
}

uint64_t AVMAssetTrackChannelBuffer::replaceSlot(uint64_t index, const FrameRef& frame,
                                                 bool expandBufferIfNeeded)
{
    const FrameRef& replacement = frame ? frame : AVMMediaFrame::sharedEmptyFrame();
    // Growing stops exactly at the requested slot: with 2 slots and index 5 the buffer becomes 6
    // long, slots 2 to 4 being placeholders. Without permission to grow, an index past the end
    // changes nothing.
    if (index >= frames_.size() && expandBufferIfNeeded) {
        frames_.resize(static_cast<size_t>(index) + 1, AVMMediaFrame::sharedEmptyFrame());
    }
    if (index < frames_.size()) {
        replaceFrameLinksForFrame(frames_[index], replacement);
        frames_[index] = replacement;
    }
    refreshBookkeeping();
    return realFrameCount();
}

void AVMAssetTrackChannelBuffer::clearToPlaceholders()
{
    // The array keeps its length, so the slot count is unchanged.
    std::fill(frames_.begin(), frames_.end(), AVMMediaFrame::sharedEmptyFrame());
    refreshBookkeeping();
}

void AVMAssetTrackChannelBuffer::appendUnlinked(const FrameRef& frame)
{
    if (frame) {
        frames_.push_back(frame);
        refreshBookkeeping();
    }
}

void AVMAssetTrackChannelBuffer::replaceWithPlaceholder(const FrameRef& frame)
{
    // Unlike a removal, this keeps the slot, so the frames behind it keep their indexes; the
    // frame's links are not touched.
    auto it = std::find(frames_.begin(), frames_.end(), frame);
    if (frame && it != frames_.end()) {
        *it = AVMMediaFrame::sharedEmptyFrame();
        refreshBookkeeping();
    }
}

AVMAssetTrackChannelBuffer::FrameRef AVMAssetTrackChannelBuffer::frameAtIndex(uint64_t index) const
{
    return index < frames_.size() ? frames_[index] : nullptr;
}

std::optional<std::vector<AVMAssetTrackChannelBuffer::FrameRef>>
AVMAssetTrackChannelBuffer::framesForRange(uint64_t location, uint64_t length) const
{
    // A start past the end gives no value, whereas a zero length inside the buffer gives an empty
    // vector.
    if (location >= frames_.size()) {
        return std::nullopt;
    }
    const uint64_t available = frames_.size() - location;
    // Clamping to what is left avoids adding location and length, which could overflow. With 5
    // frames, location 3 and length 10 yield 2 frames.
    const uint64_t taken = std::min(length, available);
    auto first = frames_.begin() + static_cast<std::ptrdiff_t>(location);
    return std::vector<FrameRef>(first, first + static_cast<std::ptrdiff_t>(taken));
}

std::map<uint64_t, AVMAssetTrackChannelBuffer::FrameRef>
AVMAssetTrackChannelBuffer::framesAtIndexes(const std::set<uint64_t>& indexes) const
{
    std::map<uint64_t, FrameRef> found;
    for (uint64_t index : indexes) {
        if (index >= frames_.size()) {
            // The set is in increasing order, so every later index is out of range as well.
            break;
        }
        found.emplace(index, frames_[index]);
    }
    return found;
}

std::pair<AVMAssetTrackChannelBuffer::FrameRef, uint64_t>
AVMAssetTrackChannelBuffer::frameEncompassingTime(double seconds) const
{
    for (size_t i = 0; i < frames_.size(); ++i) {
        const FrameRef& frame = frames_[i];
        // Both ends count as inside and the first match wins, so a time shared by two adjoining
        // frames yields the one earlier in the array.
        if (frame->naturalInTime() <= seconds && seconds <= frame->naturalOutTime()) {
            return {frame, i};
        }
    }
    return {nullptr, kAVMNotFound};
}

std::pair<AVMAssetTrackChannelBuffer::FrameRef, uint64_t>
AVMAssetTrackChannelBuffer::frameOfClassClosestToIndex(const FrameClassTest& isOfClass, uint64_t index,
                                                       uint64_t tolerance) const
{
    const uint64_t size = frames_.size();
    if (index >= size || !isOfClass) {
        return {nullptr, kAVMNotFound};
    }
    auto matches = [&](uint64_t i) { return isOfClass(*frames_[i]); };
    if (matches(index)) {
        return {frames_[index], index};
    }
    // Beyond both ends of the buffer nothing more can be found.
    const uint64_t reach = std::min(tolerance, std::max(size - 1 - index, index));
    // Searches outwards, trying the higher index first at each distance, so a tie goes to the
    // later frame: from index 4 the order is 5, 3, 6, 2. The bounds are written as comparisons
    // with the distance so that neither the sum nor the difference can wrap around.
    for (uint64_t d = 1; d <= reach; ++d) {
        if (d < size - index && matches(index + d)) {
            return {frames_[index + d], index + d};
        }
        if (d <= index && matches(index - d)) {
            return {frames_[index - d], index - d};
        }
    }
    return {nullptr, kAVMNotFound};
}

void AVMAssetTrackChannelBuffer::refreshBookkeeping()
{
    // Clearing keeps the vector's capacity. The pass runs front to back, so the last entry is the
    // highest real index, as the slot append expects. It dereferences every slot, so the array
    // must never hold null; the methods that store frames therefore reject null or put the
    // placeholder in its place.
    realIndexes_.clear();
    for (size_t i = 0; i < frames_.size(); ++i) {
        if (!frames_[i]->isPlaceholder()) {
            realIndexes_.push_back(i);
        }
    }
    slots_ = frames_.size();
}

} // namespace pellix
