/*
 * Turns requests for data into single segments decoded on a serial queue, and keeps them apart
 * from moves of the read head. A request sets a pending flag and queues runSegment, which puts the
 * work off during a move, asks the delegate for room and then calls the subclass's decoding hook.
 * Moves queued here share that queue, so they never overlap a segment, while the epoch they raise
 * at once marks frames already on their way as stale. deliveryEpoch gives those frames their
 * epoch, on the read queue and on delivering threads alike.
 */
#include "media/io/AVMAssetTrackReader.h"

#include "base/SerialQueue.h"
#include "base/ThreadPriority.h"
#include "media/io/AVMAssetTrackFrameManagementDelegate.h"
#include "media/io/AVMOrderedFrameDecoder.h"
#include "media/model/AVMAssetTrack.h"
#include "media/model/AVMAtomicProperty.h"

#include <fmt/format.h>

namespace pellix {

// The delegate is held weakly because the pipeline owns the reader through a shared pointer; a
// strong link back would keep both alive for good.
struct AVMAssetTrackReader::Links {
    AVMAtomicProperty<std::weak_ptr<AVMAssetTrack>> track;
    AVMAtomicProperty<std::weak_ptr<AVMAssetTrackFrameManagementDelegate>> delegate;
    AVMAtomicProperty<MoveCompletion> moveCompletion;
};

AVMAssetTrackReader::AVMAssetTrackReader() : AVMAssetTrackReader(nullptr, nullptr) {}

AVMAssetTrackReader::AVMAssetTrackReader(
        const std::shared_ptr<AVMAssetTrack>& track,
        const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate)
    : readQueue(SerialQueue::make("read queue")), gatekeeperQueue(SerialQueue::make("gatekeeper queue")),
      links_(std::make_unique<Links>())
{
    setAssetTrack(track);
    setFrameManagementDelegate(delegate);
}

AVMAssetTrackReader::~AVMAssetTrackReader() = default;

std::shared_ptr<AVMAssetTrack> AVMAssetTrackReader::assetTrack() const
{
    return links_->track.get().lock();
}

void AVMAssetTrackReader::setAssetTrack(const std::shared_ptr<AVMAssetTrack>& track)
{
    links_->track.set(track);
}

std::shared_ptr<AVMAssetTrackFrameManagementDelegate> AVMAssetTrackReader::frameManagementDelegate() const
{
    return links_->delegate.get().lock();
}

void AVMAssetTrackReader::setFrameManagementDelegate(
        const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate)
{
    links_->delegate.set(delegate);
}

void AVMAssetTrackReader::setRepositioningReadHead(bool repositioning)
{
    if (repositioning) {
        // Flagged before the new epoch: a segment that reads the new epoch also sees the move.
        repositioning_.store(true);
        epoch_.fetch_add(1);
    }
    repositioning_.store(repositioning);
    // The move flag is already down here, otherwise the segment queued now would put itself off
    // again. The exchange lets one deferred request run once.
    if (!repositioning && requestDeferredByMove_.exchange(false)) {
        readNextDataSegment();
    }
}

AVMAssetTrackReader::MoveCompletion AVMAssetTrackReader::readHeadPositioningCompletionBlock() const
{
    return links_->moveCompletion.get();
}

void AVMAssetTrackReader::setReadHeadPositioningCompletionBlock(MoveCompletion block)
{
    links_->moveCompletion.set(std::move(block));
}

void AVMAssetTrackReader::configureReaderWithVolumeAtURL(const std::filesystem::path&,
                                                         const AVMReaderOptions&,
                                                         std::function<void()> completion)
{
    if (completion) {
        completion();
    }
}

void AVMAssetTrackReader::raiseQueuePriority(int niceLevel, const char* role)
{
    for (const auto& queue : {readQueue, gatekeeperQueue}) {
        // The call acts on the thread it runs on, hence one task per queue. The role is captured
        // as a bare pointer, so its text must outlive both tasks.
        queue->async([niceLevel, role] { raiseCurrentThreadPriority(niceLevel, role); });
    }
}

void AVMAssetTrackReader::readNextDataSegment()
{
    // Only the call that turns the flag from false to true queues work: three requests before
    // runSegment starts give one segment.
    if (segmentRequestPending_.exchange(true)) {
        return;
    }
    readQueue->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->runSegment();
        }
    });
}

void AVMAssetTrackReader::runSegment()
{
    // Cleared before anything is decoded: a request made from here on queues the next segment.
    segmentRequestPending_.store(false);
    // Taken before the move flag is read: a move starting after this makes the segment stale.
    const uint64_t epoch = readHeadEpoch();
    // Marked before the flag is read, so that a move ending meanwhile sees the request.
    requestDeferredByMove_.store(true);
    if (repositioningReadHead()) {
        return; // the end of the move runs it
    }
    requestDeferredByMove_.store(false);
    auto delegate = frameManagementDelegate();
    // A request refused for lack of room is dropped, not remembered, so someone must ask again
    // once a channel has drained.
    if (!delegate || !delegate->channelsHaveRoomForNextSegment()) {
        return;
    }
    // Until the hook returns, frames handed over on this queue carry this epoch: if a move raises
    // the current one from 4 to 5 meanwhile, they still count as 4.
    segmentEpoch_ = epoch;
    inSegment_ = true;
    decodeNextDataSegment();
    inSegment_ = false;
}

namespace {

// The epoch a reader hands frames over under on this thread, set by deliverForEpoch.
struct DeliveryOnThisThread {
    const AVMAssetTrackReader* reader = nullptr;
    uint64_t epoch = 0;
};
thread_local DeliveryOnThisThread deliveryOnThisThread;

} // namespace

void AVMAssetTrackReader::deliverForEpoch(uint64_t epoch, const std::function<void()>& deliver) const
{
    // The outer mark is put back afterwards, so a delivery nested in another, even one of a
    // different reader, leaves the outer epoch in force.
    const DeliveryOnThisThread outer = deliveryOnThisThread;
    deliveryOnThisThread = {this, epoch};
    deliver();
    deliveryOnThisThread = outer;
}

ErrorStatus AVMAssetTrackReader::startDecodingInOrder(AVMOrderedFrameDecoder& decoder, uint64_t index,
                                                      std::function<FrameRef(uint64_t, size_t)> decode)
{
    const std::weak_ptr<AVMAssetTrackReader> weak = weak_from_this();
    auto deliver = [weak](uint64_t epoch, const FrameRef& frame) {
        auto self = weak.lock();
        auto delegate = self ? self->frameManagementDelegate() : nullptr;
        if (delegate) {
            // As of the epoch it was asked under: a move starting meanwhile refuses it.
            self->deliverForEpoch(epoch, [&] { delegate->enqueueFrame(frame); });
        }
    };
    auto done = [weak] {
        if (auto self = weak.lock()) {
            self->readNextDataSegment();
        }
    };
    // The delegate finishes each picture on the worker that decoded it, beside the other decodes.
    auto decodeAndFinish = [weak, decode = std::move(decode)](uint64_t frameIndex, size_t worker) {
        FrameRef frame = decode(frameIndex, worker);
        // Locked only after the decode, so a long decode does not itself keep the reader alive. A
        // null frame skips the finishing step and is returned as it is.
        auto self = weak.lock();
        auto delegate = self ? self->frameManagementDelegate() : nullptr;
        if (frame && delegate) {
            delegate->pictureDecoded(frame);
        }
        return frame;
    };
    // The epoch is read here, on the calling thread. Read later on a worker, it could be the one a
    // move has just opened, and a frame from before the move would pass as new.
    return decoder.start(index, deliveryEpoch(), std::move(decodeAndFinish), std::move(deliver),
                         std::move(done));
}

uint64_t AVMAssetTrackReader::deliveryEpoch() const
{
    if (deliveryOnThisThread.reader == this) {
        return deliveryOnThisThread.epoch;
    }
    // The queue check comes first because inSegment_ is not atomic and may be read on the read
    // queue only.
    if (readQueue->isCurrent() && inSegment_) {
        return segmentEpoch_;
    }
    return readHeadEpoch();
}

namespace {

ErrorStatus cannotMove(const char* how)
{
    return {ErrorStatus::Outcome::invalidArgument,
            fmt::format("this reader cannot move its read head {}", how)};
}

} // namespace

// Like the two moves below, answers on the calling thread and leaves the epoch alone, so frames on
// their way stay valid.
void AVMAssetTrackReader::repositionReadHeadToTimeLocation(double, MoveCompletion completion)
{
    completion(cannotMove("to a time"));
}

void AVMAssetTrackReader::repositionReadHeadToFrameAtIndex(uint64_t, MoveCompletion completion)
{
    completion(cannotMove("to a frame"));
}

void AVMAssetTrackReader::advanceReadHeadByNumberOfFrames(int64_t, MoveCompletion completion)
{
    completion(cannotMove("by a number of frames"));
}

void AVMAssetTrackReader::moveReadHeadOnReadQueue(std::function<ErrorStatus(AVMAssetTrackReader&)> move,
                                                  MoveCompletion completion)
{
    // Raised before queuing, so a segment waiting ahead of the move puts itself off instead of
    // decoding from the old place.
    setRepositioningReadHead(true);
    readQueue->async([weak = weak_from_this(), move = std::move(move), completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(ErrorStatus(ErrorStatus::Outcome::cancelled,
                                   "the reader closed before its read head moved"));
            return;
        }
        const ErrorStatus status = move(*self);
        // Done whatever the status, so a failed move also releases a deferred request; the epoch
        // stays raised.
        self->setRepositioningReadHead(false);
        completion(status);
    });
}

} // namespace pellix
