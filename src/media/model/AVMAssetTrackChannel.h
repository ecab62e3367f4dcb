// The frame buffer of one channel of a track (the picture of a video track, one audio channel of
// an audio track). Every buffer operation runs on the channel's own serial queue, "channel buffer
// gatekeeper", and reports through a completion called there; the "simple" operations wait for
// their task. Plain accessors read a consistent snapshot from any thread.
#pragma once

#include "media/model/AVMAssetTrackChannelBuffer.h"
#include "media/model/AVMAtomicProperty.h"
#include "media/model/AVMMediaFrame.h"
#include "media/model/AVMPlayableMediaObject.h"
#include "base/SerialQueue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace pellix {

class AVMAssetTrack;

// Exported with the channel; nothing reads it.
inline constexpr uint32_t kAVMLimitlessNumberOfChannels = 0xFFFFFFFF;

class AVMAssetTrackChannel : public AVMPlayableMediaObject {
public:
    using FrameRef = std::shared_ptr<AVMMediaFrame>;
    // (number of objects buffered now, placeholders included; the inserted frame or null)
    using BufferCompletion = std::function<void(uint64_t count, FrameRef frame)>;
    // Asked on the queue just before an insertion; false drops the frame unbuffered.
    using Admission = std::function<bool()>;
    using FrameClassTest = AVMAssetTrackChannelBuffer::FrameClassTest;
    using FramePositionCompletion = std::function<void(FrameRef frame, uint64_t index)>;

    AVMAssetTrackChannel();
    ~AVMAssetTrackChannel() override;

    std::shared_ptr<AVMAssetTrack> assetTrack() const { return assetTrack_.get().lock(); }
    void setAssetTrack(const std::shared_ptr<AVMAssetTrack>& track) { assetTrack_.set(track); }
    const std::shared_ptr<SerialQueue>& bufferGatekeeper() const { return queue_; }

    // A snapshot of the buffer in presentation order.
    std::vector<FrameRef> channelFrames() const;
    // The number of objects in the buffer, placeholders included.
    uint64_t channelFrameCount() const;
    uint64_t totalFrameSlots() const;
    // The number of real (non-placeholder) frames buffered now.
    uint64_t totalEnqueuedMediaFrames() const;
    std::set<uint64_t> indexesContainingRealFrames() const;
    // Start tick of the most recently inserted frame; not-found before the first insertion.
    uint64_t lastPTSEnqueued() const;

    // Time-ordered insertion and removal.
    void simpleInsertionOfFrameIntoTheBuffer(const FrameRef& frame, uint64_t* bufferedFramesAfterInsertion,
                                             Admission admission = {});
    void asynchronuslyInsertFrameIntoTheFrameBuffer(const FrameRef& frame, BufferCompletion completion,
                                                    Admission admission = {});
    void simpleDeletionOfFrameFromTheBuffer(const FrameRef& frame, uint64_t* bufferedFramesAfterDeletion);
    void asynchronuslyRemoveFrameFromTheFrameBuffer(const FrameRef& frame, BufferCompletion completion);
    void asynchronuslyRemoveFramesFromTheFrameBuffer(std::vector<FrameRef> frames,
                                                     BufferCompletion completion);
    // Removes every frame buffered when the task runs, in a second task queued behind whatever was
    // queued meanwhile; frames inserted between the two tasks stay.
    void asynchronuslyRemoveAllFramesFromTheFrameBufferWithCompletionHandler(BufferCompletion completion);

    static void cutFrameOutOfFrameReferenceChain(const FrameRef& frame);
    static void replaceFrameLinksForFrame(const FrameRef& old, const FrameRef& replacement);

    // Lookups.
    void mediaFrameAtIndex(uint64_t index, std::function<void(FrameRef)> completion);
    void mediaFramesForRange(uint64_t location, uint64_t length,
                             std::function<void(std::optional<std::vector<FrameRef>>)> completion);
    void asynchronuslyFindMediaFramesAtIndexes(std::set<uint64_t> indexes,
                                               std::function<void(std::map<uint64_t, FrameRef>)> completion);
    void asynchronuslyFindAllMediaFrames(std::function<void(std::vector<FrameRef>)> completion);
    void locateQueuedMediaFrameEncompassingTimeStamp(double seconds, FramePositionCompletion completion);
    void mediaFrameOfClass(FrameClassTest isOfClass, uint64_t index, uint64_t tolerance,
                           FramePositionCompletion completion);

    // The test for "of this class or a subclass" that mediaFrameOfClass takes.
    template <class FrameClass>
    static FrameClassTest frameClass()
    {
        return [](const AVMMediaFrame& frame) { return dynamic_cast<const FrameClass*>(&frame) != nullptr; };
    }

    // Slot operations.
    void asynchronuslyAppendFrameToTheFrameBuffer(const FrameRef& frame, BufferCompletion completion);
    // The completion (optional) receives the number of real frames and the frame.
    void replaceFrameAtIndex(uint64_t index, const FrameRef& frame, bool expandBufferIfNeeded,
                             BufferCompletion completion);
    void removeFramesAllNonEmptyFramesWithCompletionHandler(std::function<void()> completion);

protected:
    struct Store {
        mutable std::mutex mutex;
        AVMAssetTrackChannelBuffer buffer;

        template <class Work>
        auto locked(Work&& work)
        {
            std::lock_guard lock(mutex);
            return work(buffer);
        }
    };

    // One task on the queue: work(buffer) runs with the buffer locked, then done(result) runs in
    // the same task once the lock is released (so that it may use the accessors).
    template <class Work, class Done>
    void onQueue(Work work, Done done)
    {
        queue_->async([store = store_, work = std::move(work), done = std::move(done)]() mutable {
            done(store->locked(work));
        });
    }
    // Runs work(buffer) locked on the queue and waits for it.
    template <class Work>
    auto onQueueAndWait(Work work)
    {
        decltype(store_->locked(work)) result{};
        queue_->sync([&] { result = store_->locked(work); });
        return result;
    }
    // Runs work(buffer) locked on the caller's thread, bypassing the queue.
    template <class Work>
    auto withBuffer(Work work) const
    {
        return store_->locked(work);
    }

private:
    std::shared_ptr<Store> store_;
    std::shared_ptr<SerialQueue> queue_;
    AVMAtomicProperty<std::weak_ptr<AVMAssetTrack>> assetTrack_;
};

} // namespace pellix
