// Decodes a video track through the platform player for the engine's own frame player: frame k
// is the platform's picture at k frames of the track's rate, rendered reduced when the options ask
// for a "scaleFactor" other than 1, copied as 8-bit ARGB (the layout the track pipeline
// colour-corrects), and handed on stamped with its index. Reading is driven by the track
// pipeline, one frame per segment; past the end nothing more is read until the read head moves.
#pragma once

#include "base/Size.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "readers/platform/AVPAppleAssetTrackReader.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace pellix {

class AVMImage;
class AVMVideoMediaFrame;
class AVPImageGenerator;

class AVPAppleAssetVideoTrackReader : public AVPAppleAssetTrackReader {
public:
    static constexpr uint64_t kNoFrameDecoded = 0x7FFFFFFFFFFFFFFFull;

    using AVPAppleAssetTrackReader::AVPAppleAssetTrackReader;

    // Opens the platform player over the file and takes "scaleFactor" (pictures are rendered
    // reduced below 1) and keeps the colour transformer; the completion runs before returning.
    void configureReaderWithVolumeAtURL(const std::filesystem::path& url,
                                        const AVMReaderOptions& readerOptions,
                                        std::function<void()> completion) override;
    AVMTrackReaderFacts readerFacts() const override;

    // A move to frame n: the next frame read is frame n.
    void repositionReadHeadToFrameAtIndex(uint64_t frameIndex, MoveCompletion completion) override;
    void repositionReadHeadToTimeLocation(double seconds, MoveCompletion completion) override;
    void advanceReadHeadByNumberOfFrames(int64_t frames, MoveCompletion completion) override;

    // The natural picture size of the track (the frames' images keep it when rendered reduced).
    Size trackDimensions() const { return trackDimensions_; }
    double scaleFactor() const { return scale_; }
    uint64_t nextFrameToDecode() const { return nextFrameToDecode_.load(); }
    uint64_t lastFrameDecoded() const { return lastFrameDecoded_.load(); }

    // The frame of the platform's picture: ARGB, rendered at the scale (below 1), its image of the
    // given dimensions; null when the picture cannot be copied.
    static std::shared_ptr<AVMVideoMediaFrame> frameForPicture(const std::shared_ptr<AVMImage>& picture,
                                                               uint64_t index, Size dimensions, double scale);

protected:
    void decodeNextDataSegment() override;

private:
    // The platform player over the file rendering ARGB at the scale; sets trackDimensions_.
    std::shared_ptr<AVPImageGenerator> openPlayer(const std::filesystem::path& url, double scale);
    // The picture at the time, waited for with a deadline; null when there is none.
    std::shared_ptr<AVMImage> pictureAtTime(double seconds) const;

    std::shared_ptr<AVPImageGenerator> player_;
    AVMFramesPerSeconds rate_;
    double durationInSeconds_ = 0.0;
    double scale_ = 1.0;
    Size trackDimensions_;
    std::atomic<uint64_t> nextFrameToDecode_{0};
    std::atomic<uint64_t> lastFrameDecoded_{kNoFrameDecoded};
};

} // namespace pellix
