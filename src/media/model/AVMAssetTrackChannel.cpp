/*
 * Joins callers to the frame buffer by two routes. Plain accessors lock the store on the caller's
 * own thread, so they see the buffer as it is now and do not wait for operations still queued.
 * Insertions and removals become tasks on the serial queue, run in the order they were queued, and
 * release the lock before a completion is called. Queued tasks own the store jointly with the
 * channel, so the buffer outlives a channel destroyed while work is pending.
 */
#include "media/model/AVMAssetTrackChannel.h"

namespace pellix {

AVMAssetTrackChannel::AVMAssetTrackChannel()
    : store_(std::make_shared<Store>()), queue_(SerialQueue::make("channel buffer gatekeeper"))
{
}

AVMAssetTrackChannel::~AVMAssetTrackChannel() = default;

std::vector<AVMAssetTrackChannel::FrameRef> AVMAssetTrackChannel::channelFrames() const
{
    return withBuffer([](const AVMAssetTrackChannelBuffer& b) { return b.frames(); });
}

uint64_t AVMAssetTrackChannel::channelFrameCount() const
{
    return withBuffer([](const AVMAssetTrackChannelBuffer& b) { return b.count(); });
}

uint64_t AVMAssetTrackChannel::totalFrameSlots() const
{
    return withBuffer([](const AVMAssetTrackChannelBuffer& b) { return b.slotCount(); });
}

uint64_t AVMAssetTrackChannel::totalEnqueuedMediaFrames() const
{
    return withBuffer([](const AVMAssetTrackChannelBuffer& b) { return b.realFrameCount(); });
}

std::set<uint64_t> AVMAssetTrackChannel::indexesContainingRealFrames() const
{
    // The buffer hands out a reference to its own index vector, which the next insertion or
    // removal rewrites, so the set is built while the lock is still held.
    return withBuffer([](const AVMAssetTrackChannelBuffer& b) {
        const std::vector<uint64_t>& indexes = b.indexesContainingRealFrames();
        return std::set<uint64_t>(indexes.begin(), indexes.end());
    });
}

uint64_t AVMAssetTrackChannel::lastPTSEnqueued() const
{
    return withBuffer([](const AVMAssetTrackChannelBuffer& b) { return b.lastPTSEnqueued(); });
}

void AVMAssetTrackChannel::simpleInsertionOfFrameIntoTheBuffer(const FrameRef& frame,
                                                               uint64_t* bufferedFramesAfterInsertion,
                                                               Admission admission)
{
    // Capturing by reference is fine here because the call waits for the task. The admission test
    // runs with the buffer locked, so nothing can change between its answer and the insertion; for
    // the same reason it must not call this channel's accessors, as the mutex is not recursive. A
    // refused frame leaves the buffer untouched and the current count is reported.
    const uint64_t count = onQueueAndWait([&](AVMAssetTrackChannelBuffer& buffer) {
        return (!admission || admission()) ? buffer.insert(frame) : buffer.count();
    });
    if (bufferedFramesAfterInsertion) {
        *bufferedFramesAfterInsertion = count;
    }
}

void AVMAssetTrackChannel::asynchronuslyInsertFrameIntoTheFrameBuffer(const FrameRef& frame,
                                                                      BufferCompletion completion,
                                                                      Admission admission)
{
    // The task may run after the caller has returned, so it holds its own reference to the frame
    // and its own copy of the admission test. As in the waiting variant, that test is called under
    // the lock.
    onQueue(
            [frame, admission = std::move(admission)](AVMAssetTrackChannelBuffer& buffer) {
                const bool admitted = !admission || admission();
                // A null frame in the result tells the completion that admission was refused; the
                // count is then that of the unchanged buffer.
                return std::make_pair(admitted ? buffer.insert(frame) : buffer.count(),
                                      admitted ? frame : nullptr);
            },
            [completion = std::move(completion)](std::pair<uint64_t, FrameRef> result) {
                if (completion) {
                    completion(result.first, std::move(result.second));
                }
            });
}

void AVMAssetTrackChannel::simpleDeletionOfFrameFromTheBuffer(const FrameRef& frame,
                                                              uint64_t* bufferedFramesAfterDeletion)
{
    // A frame that is not buffered removes nothing from the array, and the count comes back as it
    // was.
    const uint64_t count =
            onQueueAndWait([&](AVMAssetTrackChannelBuffer& buffer) { return buffer.remove(frame); });
    if (bufferedFramesAfterDeletion) {
        *bufferedFramesAfterDeletion = count;
    }
}

void AVMAssetTrackChannel::asynchronuslyRemoveFrameFromTheFrameBuffer(const FrameRef& frame,
                                                                      BufferCompletion completion)
{
    asynchronuslyRemoveFramesFromTheFrameBuffer({frame}, std::move(completion));
}

void AVMAssetTrackChannel::asynchronuslyRemoveFramesFromTheFrameBuffer(std::vector<FrameRef> frames,
                                                                       BufferCompletion completion)
{
    onQueue([frames = std::move(frames)](
                    AVMAssetTrackChannelBuffer& buffer) { return buffer.removeFrames(frames); },
            [completion = std::move(completion)](uint64_t count) {
                if (completion) {
                    completion(count, nullptr);
                }
            });
}

void AVMAssetTrackChannel::asynchronuslyRemoveAllFramesFromTheFrameBufferWithCompletionHandler(
        BufferCompletion completion)
{
    // The second task removes what the first one found, so that operations queued in between run
    // first and frames inserted in between (after a seek, from the new position) stay.
    onQueue([](AVMAssetTrackChannelBuffer& buffer) { return buffer.frames(); },
            [store = store_, queue = std::weak_ptr<SerialQueue>(queue_),
             completion = std::move(completion)](std::vector<FrameRef> held) {
                // The task holds the queue weakly, so a pending task does not keep its own queue
                // alive. Once the queue is gone, neither the removal nor the completion takes
                // place.
                if (auto q = queue.lock()) {
                    q->async([store, held = std::move(held), completion] {
                        // Works on the captured store, not on the channel, which may no longer
                        // exist. For example, with A and B held and C inserted between the two
                        // tasks, this removes A and B and reports 1.
                        const uint64_t count = store->locked([&](AVMAssetTrackChannelBuffer& buffer) {
                            return buffer.removeFrames(held);
                        });
                        // Called after the lock is released, so the completion may read the
                        // channel's accessors.
                        if (completion) {
                            completion(count, nullptr);
                        }
                    });
                }
            });
}

void AVMAssetTrackChannel::cutFrameOutOfFrameReferenceChain(const FrameRef& frame)
{
    // Runs directly on the caller's thread, with neither queue nor lock: it changes only the links
    // between frames and leaves the buffer's array as it is.
    AVMAssetTrackChannelBuffer::cutFrameOutOfFrameReferenceChain(frame);
}

void AVMAssetTrackChannel::replaceFrameLinksForFrame(const FrameRef& old, const FrameRef& replacement)
{
    AVMAssetTrackChannelBuffer::replaceFrameLinksForFrame(old, replacement);
}

} // namespace pellix
