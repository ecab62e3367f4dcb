// The reader of an R3D clip's video track: one frame per segment, decoded on the clip's decode
// queue and handed to the track pipeline stamped with its index. Frames decoded for a read-head
// position that has since moved are dropped; a frame that fails still asks for the next one.
#pragma once

#include "readers/red/REDAssetTrackReader.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace pellix {

class AVMImage;
class REDDecodeQueue;

class REDVideoAssetTrackReader : public REDAssetTrackReader {
public:
    using REDAssetTrackReader::REDAssetTrackReader;

    // Makes the clip's decode queue from the options ("redDecodeModeKey", "scaleFactor",
    // "formatType", "desiredOutputDimensions") and hands it the colour correction; the completion is called once
    // in every case.
    void configureReaderWithVolumeAtURL(const std::filesystem::path& url,
                                        const AVMReaderOptions& readerOptions,
                                        std::function<void()> completion) override;
    AVMTrackReaderFacts readerFacts() const override;

    void repositionReadHeadToFrameAtIndex(uint64_t frameIndex, MoveCompletion completion) override;
    // Relative moves are not supported: advanceReadHeadByNumberOfFrames is the base's refusal.
    std::vector<FrameRef> nextDecodedAndTransformedFrames() override;
    std::vector<FrameRef>
    nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(uint64_t frames) override;

    uint64_t nextVideoFrameToDecode() const { return nextVideoFrameToDecode_.load(); }
    std::shared_ptr<REDDecodeQueue> decodeQueue() const;
    std::shared_ptr<AVMDecodeActivity> decodeActivity() const override;

    // The scale request of a "scaleFactor" value: 1 or more its whole part, else 2, 4 or 8.
    static uint64_t scaleRequestForFactor(double factor);

protected:
    void decodeNextDataSegment() override;

private:
    void frameDecoded(uint64_t index, uint64_t epoch, const std::shared_ptr<AVMImage>& image);
    std::vector<FrameRef> synchronousFrame(uint64_t index) const;

    std::atomic<uint64_t> nextVideoFrameToDecode_{0};
    mutable std::mutex mutex_; // guards decodeQueue_
    std::shared_ptr<REDDecodeQueue> decodeQueue_;
};

} // namespace pellix
