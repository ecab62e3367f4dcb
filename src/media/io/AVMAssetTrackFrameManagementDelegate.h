// What a track reader hands its decoded frames to, and what players remove presented frames
// through: the track pipeline. Channel indexes are the ids of the track's channel registry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace pellix {

class AVMMediaFrame;

class AVMAssetTrackFrameManagementDelegate {
public:
    using FrameRef = std::shared_ptr<AVMMediaFrame>;
    // (objects in the channel afterwards, the frame inserted or null)
    using EnqueueCompletion = std::function<void(uint64_t count, FrameRef frame)>;

    virtual ~AVMAssetTrackFrameManagementDelegate() = default;

    // Synchronous insertion; the count (not-found for a missing channel) through the pointer.
    virtual void simpleEnqueueFrame(const FrameRef& frame, uint64_t channel,
                                    uint64_t* enqueuedFramesAfterInsert) = 0;
    // Synchronous removal; reads more only when readNextFrame is true.
    virtual void simpleDequeueFrame(const FrameRef& frame, uint64_t channel,
                                    uint64_t* enqueuedFramesAfterRemoval, bool readNextFrame) = 0;
    // Asynchronous insertion into channel 0.
    virtual void enqueueFrame(const FrameRef& frame) = 0;
    // Asynchronous insertion; the completion gets (0, null) at once when the channel does not exist.
    virtual void enqueueFrameIntoChannelAtIndex(const FrameRef& frame, uint64_t channelIndex,
                                                EnqueueCompletion completion) = 0;
    virtual void asynchronuslyDequeueFrame(const FrameRef& frame, uint64_t channelIndex) = 0;
    virtual void asynchronuslyDequeueFrame(const FrameRef& frame, uint64_t channelIndex,
                                           bool readNextFrame) = 0;
    // Every slot becomes the placeholder; with readNextFrame the next segment is requested at once.
    virtual void
    asynchronuslyDequeueAllNonEmptyFramesFromChannelAtIndex(uint64_t channelIndex, bool readNextFrame,
                                                            std::function<void()> completion) = 0;
    // Removes every frame; the completion runs after the removal and the read request.
    virtual void asynchronuslyDequeueAllFramesFromChannelAtIndex(uint64_t channelIndex, bool readNextFrame,
                                                                 std::function<void()> completion) = 0;
    virtual uint64_t channelMediaFrameLimit() const = 0;
    virtual void updateChannelMediaFrameLimit(uint64_t limit) = 0;
    virtual uint64_t mediaFramesNeededForSmoothPlayback() const = 0;

    // Asked by the reader on its read queue before it decodes a segment: whether every channel can
    // take one more frame, counting frames handed over but not yet inserted.
    virtual bool channelsHaveRoomForNextSegment() const { return true; }
    // Told by a reader that decodes frames side by side, on the thread that decoded the frame and
    // before it waits its turn to be handed over: work on the picture that can run beside the
    // other decodes is done here instead of when the frame is inserted.
    virtual void pictureDecoded(const FrameRef&) {}
};

} // namespace pellix
