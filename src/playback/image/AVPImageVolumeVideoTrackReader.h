// Decodes the pictures of an image volume: frame i of the clip is the volume's file i, decoded in
// parallel on one serial queue per processor (at a reduced size when the options ask for one) and
// handed to the track pipeline in index order, stamped with their index. Frames
// are colour-corrected when a transformer is given. A picture that is missing or unreadable
// shows the nearest readable picture before it.
#pragma once

#include "base/Dictionary.h"
#include "base/Size.h"
#include "playback/image/AVPImageVolumeTrackReader.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace pellix {

class AVMImage;
class AVMVideoMediaFrame;
class AVPImageVolume;
class CCFColorTransformer;
class SerialQueue;

class AVPImageVolumeVideoTrackReader : public AVPImageVolumeTrackReader {
public:
    using AVPImageVolumeTrackReader::AVPImageVolumeTrackReader;
    ~AVPImageVolumeVideoTrackReader() override;

    // The divisor of the decoded width for a "scaleFactor" value: below 0.25 (or not a number) 8,
    // below 0.5 4, below 1 2, otherwise 1 (full size).
    static uint64_t scaleDivisorForScaleFactor(double scaleFactor);

    // Takes the volume under "imageVolumeKey", the transformer, "scaleFactor" and "formatType"
    // (32 when absent); without a volume nothing is configured. The completion runs before return.
    void configureReaderWithVolumeAtURL(const std::filesystem::path& url, const Dictionary* options,
                                        std::function<void()> completion) override;

    // The frame of picture url stamped with index; null when it cannot be decoded.
    std::shared_ptr<AVMVideoMediaFrame> videoFrameFromFrameURL(const std::filesystem::path& url,
                                                               uint64_t index) const;

    // Synchronous reads on the caller's thread: the next frame (empty past the end or when the
    // picture cannot be shown), or the frame after skipping count pictures.
    std::vector<FrameRef> nextDecodedAndTransformedFrames() override;
    std::vector<FrameRef>
    nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(uint64_t count) override;

    void repositionReadHeadToFrameAtIndex(uint64_t frameIndex, MoveCompletion completion) override;
    void repositionReadHeadToTimeLocation(double seconds, MoveCompletion completion) override;
    void advanceReadHeadByNumberOfFrames(int64_t frames, MoveCompletion completion) override;

    uint64_t nextIndexToDecode() const { return nextIndex_.load(); }
    std::shared_ptr<AVPImageVolume> imageVolume() const { return volume_; }
    std::shared_ptr<CCFColorTransformer> colorTransformer() const { return colorTransformer_; }
    uint64_t scaleFactor() const { return scaleFactor_; }
    uint64_t scaledWidth() const { return scaledWidth_; }
    Size dimensions() const { return dimensions_; }
    size_t numberOfDecodeQueues() const { return decodeQueues_.size(); }

protected:
    // On the read queue: hands the next picture to a decode queue, and asks for one more segment
    // while decode queues are idle.
    void decodeNextDataSegment() override;

private:
    std::shared_ptr<AVMVideoMediaFrame> frameForIndex(uint64_t index) const;
    // Hands decoded frames on in index order: the engine takes the first frame it is given as
    // the clip's first. Frames of a position the read head has left are dropped.
    void deliverInOrder(uint64_t index, uint64_t epoch, std::shared_ptr<AVMVideoMediaFrame> frame);
    std::shared_ptr<AVMImage> imageForIndex(uint64_t index) const;
    std::vector<FrameRef> framesForIndex(uint64_t index) const;
    uint64_t frameCount() const;

    std::shared_ptr<AVPImageVolume> volume_;
    std::vector<std::filesystem::path> frameURLs_;
    std::shared_ptr<CCFColorTransformer> colorTransformer_;
    uint64_t scaleFactor_ = 1;
    uint64_t scaledWidth_ = 0;
    uint32_t outputPixelFormat_ = 32;
    Size dimensions_;
    std::vector<std::shared_ptr<SerialQueue>> decodeQueues_;
    std::atomic<uint64_t> nextIndex_{0};
    std::atomic<uint64_t> decoding_{0};
    std::mutex deliveryMutex_;
    uint64_t nextToDeliver_ = 0;                                           // under deliveryMutex_
    std::map<uint64_t, std::shared_ptr<AVMVideoMediaFrame>> decodedAhead_; // under deliveryMutex_
};

} // namespace pellix
