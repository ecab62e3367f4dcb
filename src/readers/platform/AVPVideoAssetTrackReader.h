// Reads a movie's picture frame by frame through the platform image generator: each read asks
// for the image at the next frame time (one frame of the whole-number rate after the last),
// copies it into a new 8-bit ARGB pixel buffer and hands it, as a video frame stamped in ticks of
// that rate, to the frame-management delegate. Reads are driven from outside; past the end the
// generator fails, nothing is handed on and the position stays.
#pragma once

#include "base/PixelBuffer.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "readers/platform/AVPAssetTrackReader.h"
#include "readers/platform/AVPImageGenerator.h"

#include <atomic>
#include <mutex>

namespace pellix {

class AVMImage;

class AVPVideoAssetTrackReader : public AVPAssetTrackReader {
public:
    // A reader at position 0 over the generator's movie at the rate (an AVMVideoFrameRate code).
    static std::shared_ptr<AVPVideoAssetTrackReader>
    readerForAsset(std::shared_ptr<AVPImageGenerator> generator, AVMVideoFrameRate videoframeRate,
                   const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& frameManagementDelegate);

    // Asks for one image; nothing without a generator.
    void readNextDataSegment() override;
    // The image as a new ARGB buffer of its size (alpha byte first, left opaque); null for no
    // image or one that cannot be read.
    static PixelBufferRef pixelBufferFromCGImage(const std::shared_ptr<AVMImage>& image);

    std::shared_ptr<AVMAsset> readerAsset() const;
    std::shared_ptr<AVPImageGenerator> imageGenerator() const;
    AVMVideoFrameRate videoFrameRate() const { return videoFrameRate_; }
    AVMFramesPerSeconds videoFPS() const { return videoFPS_; }
    double trackDurationInSeconds() const { return trackDurationInSeconds_; }
    double frameDurationInSeconds() const { return frameDurationInSeconds_; }
    double nextFrameTimeStampToRead() const { return nextFrameTimeStampToRead_.load(); }

private:
    void imageGenerated(double requestedTime, const std::shared_ptr<AVMImage>& image, int result);

    std::shared_ptr<AVPImageGenerator> imageGenerator_;
    AVMVideoFrameRate videoFrameRate_ = 0;
    AVMFramesPerSeconds videoFPS_;
    double trackDurationInSeconds_ = 0.0;
    double frameDurationInSeconds_ = 0.0;
    std::atomic<double> nextFrameTimeStampToRead_{0.0};
    std::atomic<uint64_t> framesRead_{0};
};

} // namespace pellix
