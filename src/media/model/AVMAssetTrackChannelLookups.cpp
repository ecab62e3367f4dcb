// Lookups and slot operations of AVMAssetTrackChannel: each is one task on the channel's queue,
// its completion called in that task once the buffer is unlocked.
#include "media/model/AVMAssetTrackChannel.h"

namespace pellix {

namespace {

using FrameRef = AVMAssetTrackChannel::FrameRef;
using FramePosition = std::pair<FrameRef, uint64_t>;

// Calls the completion when there is one.
template <class Completion>
auto deliver(Completion completion)
{
    // The generic parameter lets one helper serve a frame, an optional range, a map or a vector.
    // Without a completion the lookup still runs and its result is dropped.
    return [completion = std::move(completion)](auto result) {
        if (completion) {
            completion(std::move(result));
        }
    };
}

auto deliverPosition(AVMAssetTrackChannel::FramePositionCompletion completion)
{
    // Splits the pair into the two arguments of the completion. When nothing was found these are a
    // null frame and kAVMNotFound.
    return [completion = std::move(completion)](FramePosition found) {
        if (completion) {
            completion(std::move(found.first), found.second);
        }
    };
}

} // namespace

void AVMAssetTrackChannel::mediaFrameAtIndex(uint64_t index, std::function<void(FrameRef)> completion)
{
    // An index past the end yields null, while a slot holding a placeholder yields the placeholder
    // itself, so a non-null result need not be a real frame.
    onQueue([index](AVMAssetTrackChannelBuffer& b) { return b.frameAtIndex(index); },
            deliver(std::move(completion)));
}

void AVMAssetTrackChannel::mediaFramesForRange(
        uint64_t location, uint64_t length,
        std::function<void(std::optional<std::vector<FrameRef>>)> completion)
{
    // The completion gets fewer frames than asked for when the range runs over the end, and no
    // value when it starts there or beyond.
    onQueue([location, length](AVMAssetTrackChannelBuffer& b) { return b.framesForRange(location, length); },
            deliver(std::move(completion)));
}

void AVMAssetTrackChannel::asynchronuslyFindMediaFramesAtIndexes(
        std::set<uint64_t> indexes, std::function<void(std::map<uint64_t, FrameRef>)> completion)
{
    // The set moves into the task, which may outlive the call. Indexes past the end are missing
    // from the map: asking for 1, 3 and 9 in a buffer of 5 delivers entries for 1 and 3.
    onQueue([indexes = std::move(indexes)](
                    AVMAssetTrackChannelBuffer& b) { return b.framesAtIndexes(indexes); },
            deliver(std::move(completion)));
}

void AVMAssetTrackChannel::asynchronuslyFindAllMediaFrames(
        std::function<void(std::vector<FrameRef>)> completion)
{
    // The lambda's deduced return type drops the reference, so the vector is copied under the lock
    // and the completion owns a snapshot that later operations cannot change.
    onQueue([](AVMAssetTrackChannelBuffer& b) { return b.frames(); }, deliver(std::move(completion)));
}

void AVMAssetTrackChannel::locateQueuedMediaFrameEncompassingTimeStamp(double seconds,
                                                                       FramePositionCompletion completion)
{
    // The position delivered is the one at the time of the task; an insertion or removal queued
    // behind it can shift it.
    onQueue([seconds](AVMAssetTrackChannelBuffer& b) { return b.frameEncompassingTime(seconds); },
            deliverPosition(std::move(completion)));
}

void AVMAssetTrackChannel::mediaFrameOfClass(FrameClassTest isOfClass, uint64_t index, uint64_t tolerance,
                                             FramePositionCompletion completion)
{
    onQueue(
            [isOfClass = std::move(isOfClass), index, tolerance](AVMAssetTrackChannelBuffer& b) {
                // The class test is called with the buffer locked, so it must not use this
                // channel's accessors. It is also asked about placeholders, which can match.
                return b.frameOfClassClosestToIndex(isOfClass, index, tolerance);
            },
            deliverPosition(std::move(completion)));
}

void AVMAssetTrackChannel::asynchronuslyAppendFrameToTheFrameBuffer(const FrameRef& frame,
                                                                    BufferCompletion completion)
{
    // The frame is captured twice because the buffer returns only a count, while the completion
    // also wants the frame. That count includes placeholders, so it does not grow when the frame
    // fills one. A null frame changes nothing and is passed on as null.
    onQueue([frame](AVMAssetTrackChannelBuffer& b) { return b.appendSlot(frame); },
            [frame, completion = std::move(completion)](uint64_t count) {
                if (completion) {
                    completion(count, frame);
                }
            });
}

void AVMAssetTrackChannel::replaceFrameAtIndex(uint64_t index, const FrameRef& frame,
                                               bool expandBufferIfNeeded, BufferCompletion completion)
{
    onQueue(
            [index, frame, expandBufferIfNeeded](AVMAssetTrackChannelBuffer& b) {
                // Returns the number of real frames, unlike the append, which returns all slots.
                // The completion receives the caller's frame even if the index was out of range
                // and nothing was stored, and null if a placeholder was requested through a null
                // frame.
                return b.replaceSlot(index, frame, expandBufferIfNeeded);
            },
            [frame, completion = std::move(completion)](uint64_t realFrames) {
                if (completion) {
                    completion(realFrames, frame);
                }
            });
}

void AVMAssetTrackChannel::removeFramesAllNonEmptyFramesWithCompletionHandler(
        std::function<void()> completion)
{
    onQueue(
            [](AVMAssetTrackChannelBuffer& b) {
                b.clearToPlaceholders();
                // The queue helper passes the work's result on to the second function, and a void
                // result cannot be passed as an argument, so a dummy value stands in and is
                // ignored there.
                return true;
            },
            [completion = std::move(completion)](bool) {
                if (completion) {
                    completion();
                }
            });
}

} // namespace pellix
