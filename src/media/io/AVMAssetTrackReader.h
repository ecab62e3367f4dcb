// The decoder of one track. A reader decodes one data segment at a time on its "read queue",
// wraps what it decodes in media frames and hands them to its frame-management delegate (the track
// pipeline). The base decodes nothing; subclasses override the decoding hooks below.
//
// Guarantees of the base that every subclass inherits:
// - readNextDataSegment only queues work, and at most one segment request is pending at a time;
//   further requests coalesce into it.
// - Before a segment is decoded the delegate is asked whether its channels have room, so a track
//   with many channels fed by one reader does not overfill them.
// - Starting a read-head move (setRepositioningReadHead(true)) opens a new seek epoch: frames of
//   segments decoded under an earlier epoch are dropped when they reach the channel.
#pragma once

#include "base/ErrorStatus.h"
#include "base/StatusCompletion.h"
#include "media/io/AVMPlayhead.h"
#include "media/io/AVMReaderOptions.h"
#include "media/io/AVMTrackReaderFacts.h"
#include "media/model/AVMMediaFrame.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace pellix {

class AVMAssetTrack;
class AVMDecodeActivity;
class AVMOrderedFrameDecoder;
class AVMAssetTrackFrameManagementDelegate;
class Dictionary;
class SerialQueue;

class AVMAssetTrackReader : public std::enable_shared_from_this<AVMAssetTrackReader> {
public:
    using FrameRef = std::shared_ptr<AVMMediaFrame>;
    // Told once how a read-head move ended: ok, or why the head did not move (the reader cannot
    // move this way, has no open media, the media refused the seek, or the reader closed first:
    // cancelled).
    using MoveCompletion = StatusCompletion;

    AVMAssetTrackReader();
    AVMAssetTrackReader(const std::shared_ptr<AVMAssetTrack>& track,
                        const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate);
    virtual ~AVMAssetTrackReader();
    AVMAssetTrackReader(const AVMAssetTrackReader&) = delete;
    AVMAssetTrackReader& operator=(const AVMAssetTrackReader&) = delete;

    // A reader of class T made with its default constructor, then given track and delegate.
    template <class T = AVMAssetTrackReader>
    static std::shared_ptr<T> assetTrackReaderWithAssetTrack(
            const std::shared_ptr<AVMAssetTrack>& track,
            const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate = nullptr)
    {
        auto reader = std::make_shared<T>();
        reader->setAssetTrack(track);
        reader->setFrameManagementDelegate(delegate);
        return reader;
    }

    std::shared_ptr<AVMAssetTrack> assetTrack() const;
    void setAssetTrack(const std::shared_ptr<AVMAssetTrack>& track);
    std::shared_ptr<AVMAssetTrackFrameManagementDelegate> frameManagementDelegate() const;
    void setFrameManagementDelegate(const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate);

    // True while a read-head move is under way. Setting it true opens a new seek epoch; setting it
    // false runs a segment request that arrived during the move.
    bool repositioningReadHead() const { return repositioning_.load(); }
    // True once the reader has delivered the last frame its media holds (also when the media
    // ends earlier than it says), until the read head moves.
    bool endOfMediaReached() const { return endOfMedia_.load(); }
    void setEndOfMediaReached(bool reached) { endOfMedia_.store(reached); }
    void setRepositioningReadHead(bool repositioning);
    bool configured() const { return configured_.load(); }
    void setConfigured(bool configured) { configured_.store(configured); }
    MoveCompletion readHeadPositioningCompletionBlock() const;
    void setReadHeadPositioningCompletionBlock(MoveCompletion block);

    // Opens the source and prepares decoding with the family's settings and the load's colour
    // correction (which the track pipeline applies), then calls the completion exactly once (when
    // given), whatever the outcome. The base only calls the completion.
    virtual void configureReaderWithVolumeAtURL(const std::filesystem::path& url,
                                                const AVMReaderOptions& options,
                                                std::function<void()> completion);
    virtual void addOutputForEachAssetTrackChannel() {}
    // What the configured reader knows of its stream; all unknown in the base and before the
    // configuration has completed.
    virtual AVMTrackReaderFacts readerFacts() const { return {}; }
    // Decodes the next segment synchronously and returns its frames without delivering them.
    virtual std::vector<FrameRef> nextDecodedAndTransformedFrames() { return {}; }
    virtual std::vector<FrameRef> nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(uint64_t)
    {
        return {};
    }
    virtual void bypassNumberOfFrames(uint64_t) {}
    // The bytes of decoded pictures the reader's decoder holds while it works (its reference and
    // in-flight pictures), as far as it can tell; they count against the track's byte budget.
    virtual uint64_t decoderWorkingSetBytes() const { return 0; }
    // The bytes one frame holds at most while it decodes; 0 when not known. A clip whose single
    // frame needs more than its byte budget cannot be played within it.
    virtual uint64_t bytesToDecodeOneFrame() const { return 0; }
    // How many frames it decodes side by side at most (1: one after another).
    virtual size_t decodingWorkers() const { return 1; }
    // Decoding on threads the reader does not own, which must stop before the process exits;
    // null when the reader has none.
    virtual std::shared_ptr<AVMDecodeActivity> decodeActivity() const { return nullptr; }
    // For a frame this reader decoded smaller than its full picture (to keep up while playing):
    // the same frame decoded again at full size, on the calling thread. Null when the frame
    // already holds the full picture or cannot be decoded again; the base never decodes smaller.
    virtual FrameRef fullSizeFrameFor(const AVMMediaFrame&) { return nullptr; }
    // The width in pixels the pictures are shown at (0: not known). A reader may decode smaller
    // pictures while they still cover it; the base always decodes the same.
    virtual void setPresentationWidth(uint64_t) {}
    // Told by a player at every refresh while it plays, and once when it stops (none): where its
    // clock stands, in the reader's frame numbers. A reader may decode less of what comes too
    // late to be shown (AVMCatchUp); the base decodes every frame whatever it is told.
    virtual void setPlayhead(std::optional<AVMPlayhead>) {}
    // Whether the picture of that frame number may have been left out to keep up with play
    // since the read head last moved: it is not in the stream's gap, it was not decoded.
    virtual bool mayHaveLeftOut(uint64_t) const { return false; }

    // Raises the priority of the threads that decode and hand over this reader's frames (for
    // sound, which must not wait behind pictures on a busy machine).
    void raiseQueuePriority(int niceLevel, const char* role);

    // Queues the decoding of the next segment on the read queue and returns at once. A request
    // made while one is pending joins it. Overriders must call this base implementation.
    virtual void readNextDataSegment();

    // Moves of the read head; the base cannot move and answers invalidArgument at once.
    virtual void repositionReadHeadToTimeLocation(double seconds, MoveCompletion completion);
    virtual void repositionReadHeadToFrameAtIndex(uint64_t frameIndex, MoveCompletion completion);
    virtual void advanceReadHeadByNumberOfFrames(int64_t frames, MoveCompletion completion);

    // The current seek epoch.
    uint64_t readHeadEpoch() const { return epoch_.load(); }
    // The epoch the frames being handed over belong to: inside deliverForEpoch its epoch; on the
    // read queue, during a segment, the epoch the segment started under; elsewhere the current one.
    uint64_t deliveryEpoch() const;

protected:
    // Runs on the read queue for each granted request: decode one segment and hand each frame to
    // the delegate (enqueueFrame for channel 0, enqueueFrameIntoChannelAtIndex for the others).
    // Not called while the read head moves, nor when the delegate is gone or has no room.
    virtual void decodeNextDataSegment() {}

    // Flags a read-head move (a new seek epoch) at once, then runs move on the read queue and
    // reports its outcome; reports cancelled when the reader is gone before the move ran.
    void moveReadHeadOnReadQueue(std::function<ErrorStatus(AVMAssetTrackReader&)> move,
                                 MoveCompletion completion);
    // For readers that hand frames over from threads of their own: the frames handed over inside
    // deliver belong to epoch, so a move that begins while they are on their way refuses them.
    void deliverForEpoch(uint64_t epoch, const std::function<void()>& deliver) const;
    // For readers that decode frames on several workers: starts frame `index` on an idle worker of
    // the decoder, hands it to the delegate in frame order as of this segment's epoch, and asks
    // for the next segment once it is done. Busy (nothing started) when no worker is idle.
    ErrorStatus startDecodingInOrder(AVMOrderedFrameDecoder& decoder, uint64_t index,
                                     std::function<FrameRef(uint64_t index, size_t worker)> decode);

    std::shared_ptr<SerialQueue> readQueue;
    std::shared_ptr<SerialQueue> gatekeeperQueue;

private:
    void runSegment();

    struct Links;
    std::unique_ptr<Links> links_;
    std::atomic<bool> repositioning_{false};
    std::atomic<bool> endOfMedia_{false};
    std::atomic<bool> configured_{false};
    std::atomic<bool> segmentRequestPending_{false};
    std::atomic<bool> requestDeferredByMove_{false};
    std::atomic<uint64_t> epoch_{0};
    // Touched on the read queue only.
    bool inSegment_ = false;
    uint64_t segmentEpoch_ = 0;
};

} // namespace pellix
