/*
 * Each read asks the generator for the image at the stored position, and the completion turns that
 * image into a frame. The completion also moves the position, so a read started before the
 * previous one has completed asks for the same time again. The number of images received is the
 * real state: position, tick and frame order all derive from it.
 */
#include "readers/platform/AVPVideoAssetTrackReader.h"

#include "media/image/AVMImage.h"
#include "media/image/AVMImageBitmap.h"
#include "media/io/AVMAssetTrackFrameManagementDelegate.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/pixels/AVMPixelFormat.h"
#include "media/time/AVMTimeRange.h"

#include <cmath>
#include <cstring>

namespace pellix {

std::shared_ptr<AVPVideoAssetTrackReader> AVPVideoAssetTrackReader::readerForAsset(
        std::shared_ptr<AVPImageGenerator> generator, AVMVideoFrameRate videoframeRate,
        const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& frameManagementDelegate)
{
    auto reader = std::make_shared<AVPVideoAssetTrackReader>();
    reader->setFrameManagementDelegate(frameManagementDelegate);
    reader->videoFrameRate_ = videoframeRate;
    reader->videoFPS_ = AVMFramesPerSecondsMakeWithFrameRate(videoframeRate);
    // Read before the generator is moved away below. With no generator the duration is 0 and reads
    // do nothing.
    reader->trackDurationInSeconds_ = generator ? generator->durationInSeconds() : 0.0;
    const AVMFramesPerSeconds fps = reader->videoFPS_;
    // Seconds per frame: 25 frames in 1 second give 0.04. A rate without frames gives 0, which
    // avoids the division.
    reader->frameDurationInSeconds_ = fps.frames > 0 ? double(fps.realSeconds) / double(fps.frames) : 0.0;
    reader->imageGenerator_ = std::move(generator);
    return reader;
}

void AVPVideoAssetTrackReader::readNextDataSegment()
{
    if (!imageGenerator_)
        return;
    // The time as the generator counts it: whole ticks of the rate's frames.
    const double scale = double(videoFPS_.frames);
    const double asked = nextFrameTimeStampToRead();
    // Snaps the position to a multiple of one tick, removing floating-point error: at 25 frames,
    // 0.1200001 becomes round(3.0000025) / 25 = 0.12.
    const double time = scale > 0 ? std::round(asked * scale) / scale : asked;
    // The pending request holds no ownership, so a reader dropped meanwhile is destroyed and its
    // late image ignored. shared_from_this needs a reader owned by a shared_ptr, as readerForAsset
    // makes it.
    std::weak_ptr<AVPVideoAssetTrackReader> weak =
            std::static_pointer_cast<AVPVideoAssetTrackReader>(shared_from_this());
    imageGenerator_->generateImageAsynchronouslyForTime(
            time, [weak](double requestedTime, std::shared_ptr<AVMImage> image, int result) {
                if (const auto self = weak.lock())
                    self->imageGenerated(requestedTime, image, result);
            });
}

void AVPVideoAssetTrackReader::imageGenerated(double, const std::shared_ptr<AVMImage>& image, int result)
{
    // Leaving before the counter moves means the next read asks for the same time again.
    if (result != AVPImageGenerator::kSucceeded || !image)
        return;
    // Counted in whole frames, so that no sum of durations drifts off a tick.
    const uint64_t index = framesRead_.fetch_add(1);
    // After the first image index is 0 and the position becomes one frame duration. It moves
    // before the conversion below, so an image that cannot be converted leaves a gap in the ticks
    // instead of being asked for again.
    nextFrameTimeStampToRead_.store(double(index + 1) * frameDurationInSeconds_);
    const auto buffer = pixelBufferFromCGImage(image);
    if (!buffer)
        return;
    auto argb = AVMImage::imageWithPixelBuffer(buffer, {double(buffer->width()), double(buffer->height())},
                                               kAVMFourCC_32ARGB);
    // One tick is one frame of the whole-number rate.
    const AVMSecondsPerClockTicks timeBase{videoFPS_.realSeconds, videoFPS_.frames, 0};
    auto frame =
            AVMVideoMediaFrame::videoMediaFrameWithImage(std::move(argb), AVMTimeRange{timeBase, index, 1});
    if (const auto delegate = frameManagementDelegate(); frame && delegate)
        delegate->enqueueFrame(frame);
}

PixelBufferRef AVPVideoAssetTrackReader::pixelBufferFromCGImage(const std::shared_ptr<AVMImage>& image)
{
    const auto bitmap = image ? AVMImageBitmap::bitmapImageRepWithImage(*image) : std::nullopt;
    if (!bitmap)
        return nullptr;
    auto buffer = PixelBuffer::create(kAVMFourCC_32ARGB, bitmap->width(), bitmap->height());
    if (!buffer || !buffer->lockBaseAddress())
        return nullptr;
    // The source runs on without row padding, so this pointer is never reset, while each
    // destination row starts at bytesPerRow, which may exceed 4 * width.
    const uint8_t* rgb = bitmap->rgb().data();
    for (size_t y = 0; y < bitmap->height(); ++y) {
        auto* row = static_cast<uint8_t*>(buffer->baseAddress()) + y * buffer->bytesPerRow();
        for (size_t x = 0; x < bitmap->width(); ++x, rgb += 3) {
            row[4 * x] = 0xFF; // the skipped first byte
            // Pixel x = 2 takes bytes 8 to 11 of the row: alpha at 8, colour at 9 to 11.
            std::memcpy(row + 4 * x + 1, rgb, 3);
        }
    }
    buffer->unlockBaseAddress();
    return buffer;
}

std::shared_ptr<AVMAsset> AVPVideoAssetTrackReader::readerAsset() const
{
    return imageGenerator_ ? imageGenerator_->asset() : nullptr;
}

std::shared_ptr<AVPImageGenerator> AVPVideoAssetTrackReader::imageGenerator() const
{
    return imageGenerator_;
}

} // namespace pellix
