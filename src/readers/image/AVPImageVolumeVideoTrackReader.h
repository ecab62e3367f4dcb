// Decodes the pictures of an image volume: frame i of the clip is the volume's file i, decoded in
// parallel on one worker per processor (as many at once as the clip's byte budget allows; at a
// reduced size when the options ask for one) and handed to the track pipeline in index order,
// stamped with their index; the track pipeline colour-corrects them when the load has a
// transformer. A picture that is missing or unreadable shows the nearest readable picture before it.
#pragma once

#include "base/Dictionary.h"
#include "base/Size.h"
#include "media/io/AVMOrderedFrameDecoder.h"
#include "readers/image/AVPImageVolumeTrackReader.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace pellix {

class AVMImage;
class AVMVideoMediaFrame;
class AVPImageVolume;

class AVPImageVolumeVideoTrackReader : public AVPImageVolumeTrackReader {
public:
    using AVPImageVolumeTrackReader::AVPImageVolumeTrackReader;
    ~AVPImageVolumeVideoTrackReader() override;

    // The divisor of the decoded width for a "scaleFactor" value: below 0.25 (or not a number) 8,
    // below 0.5 4, below 1 2, otherwise 1 (full size).
    static uint64_t scaleDivisorForScaleFactor(double scaleFactor);

    // Takes the volume under "imageVolumeKey", the transformer, "scaleFactor" and "formatType"
    // (32 when absent); without a volume nothing is configured. The completion runs before return.
    void configureReaderWithVolumeAtURL(const std::filesystem::path& url,
                                        const AVMReaderOptions& readerOptions,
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
    // The load's transformer, kept for the owner.
    std::shared_ptr<const AVMColorCorrecting> colorTransformer() const { return colorTransformer_; }
    uint64_t scaleFactor() const { return scaleFactor_; }
    uint64_t scaledWidth() const { return scaledWidth_; }
    Size dimensions() const { return dimensions_; }
    // Workers decoding at most at once; 0 before the configuration.
    size_t decodingWorkers() const override;
    // What the pictures on their way hold at most: one decode's working set per worker allowed.
    uint64_t decoderWorkingSetBytes() const override;
    uint64_t bytesToDecodeOneFrame() const override { return bytesPerDecode_; }

protected:
    // On the read queue: hands the next picture to a decode queue, and asks for one more segment
    // while decode queues are idle.
    void decodeNextDataSegment() override;

private:
    std::shared_ptr<AVMVideoMediaFrame> frameForIndex(uint64_t index) const;
    // Frames go to the track pipeline in index order (the engine takes the first frame it is
    // given as the clip's first); those of a position the read head has left are dropped.
    void makeFrameDecoder();
    std::shared_ptr<AVMImage> imageForIndex(uint64_t index) const;
    std::vector<FrameRef> framesForIndex(uint64_t index) const;
    uint64_t frameCount() const;

    std::shared_ptr<AVPImageVolume> volume_;
    std::vector<std::filesystem::path> frameURLs_;
    std::shared_ptr<const AVMColorCorrecting> colorTransformer_;
    uint64_t scaleFactor_ = 1;
    uint64_t scaledWidth_ = 0;
    uint32_t outputPixelFormat_ = 32;
    Size dimensions_;
    uint64_t bytesPerDecode_ = 0;
    std::shared_ptr<AVMOrderedFrameDecoder> frameDecoder_; // set at the configuration, then read only
    std::atomic<uint64_t> nextIndex_{0};
};

} // namespace pellix
