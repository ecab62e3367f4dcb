/*
 * Reads a video track by asking an image generator for one picture per frame index. Configuring
 * opens the generator and fixes the scale, rate and duration; after that each
 * decodeNextDataSegment turns the read head's index into a time, waits for the picture, wraps it
 * as a frame and gives it to the delegate. The moves by time and by frame count are converted to
 * an index and end in repositionReadHeadToFrameAtIndex, which also clears the end-of-media flag.
 * The read head and the last index are atomics, so their getters can be called from other threads.
 */
#include "readers/platform/AVPAppleAssetVideoTrackReader.h"

#include "base/Dictionary.h"
#include "base/Log.h"
#include "base/SerialQueue.h"
#include "media/image/AVMImage.h"
#include "media/image/AVMImageResizeDetails.h"
#include "media/io/AVMAssetTrackFrameManagementDelegate.h"
#include "media/io/AVMOptionKeys.h"
#include "media/model/AVMAssetTrack.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/pixels/AVMPixelFormat.h"
#include "media/time/AVMTimeRange.h"
#include "readers/platform/AVPImageGenerator.h"
#include "readers/platform/AVPVideoAssetTrackReader.h"
#include "readers/ReaderCatalog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>

namespace pellix {

namespace {

// How long a read waits for the platform's picture before it gives up on this segment.
constexpr auto kPictureDeadline = std::chrono::seconds(30);

// The stamp every decoded video frame carries: its index in ticks of 1/600 s, one tick long.
AVMTimeRange assetFrameStamp(uint64_t index)
{
    // The start is a frame number and not a presentation time: frame 48 of a 24 fps track is shown
    // at 2 s but stamped 48, whatever the track's rate.
    return AVMTimeRangeMake(index, 1, AVMTimeBaseMake(kAVMFpsGlobal.realSeconds, kAVMFpsGlobal.frames));
}

} // namespace

void AVPAppleAssetVideoTrackReader::configureReaderWithVolumeAtURL(const std::filesystem::path& url,
                                                                   const AVMReaderOptions& readerOptions,
                                                                   std::function<void()> completion)
{
    setColorTransformer(readerOptions.colorCorrection);
    const Dictionary* options = readerOptions.settingsOrNull();
    const Value* scale = options ? options->find(kAVMScaleFactorKey) : nullptr;
    const double factor = scale && scale->isNumeric() ? double(float(scale->doubleValue())) : 1.0;
    // Factors outside the open range 0 to 1 mean full size: 0.5 is kept, while 0, -1, 2 and NaN
    // all become 1. This has to be settled before openPlayer, which renders at scale_.
    scale_ = factor > 0.0 && factor < 1.0 ? factor : 1.0;
    nextFrameToDecode_ = 0;
    lastFrameDecoded_ = kNoFrameDecoded;
    player_ = openPlayer(url, scale_);
    if (player_) {
        const auto track = assetTrack();
        // The track's own rate wins; the player's is the fallback when the track is gone or its
        // rate has 0 frames.
        rate_ = track && track->naturalFrameRate().frames != 0 ? track->naturalFrameRate()
                                                               : player_->framesPerSeconds();
        durationInSeconds_ = player_->durationInSeconds();
        setConfigured(true);
    } else {
        logf("Platform reader: {} has no video the platform decodes", url.string());
    }
    // Runs whether or not the player opened, so a caller learns of a failure from readerFacts or
    // the configured flag, not from the completion.
    if (completion)
        completion();
}

AVMTrackReaderFacts AVPAppleAssetVideoTrackReader::readerFacts() const
{
    AVMTrackReaderFacts facts;
    facts.opened = facts.decodable = player_ != nullptr;
    facts.dimensions = trackDimensions_;
    return facts;
}

std::shared_ptr<AVPImageGenerator> AVPAppleAssetVideoTrackReader::openPlayer(const std::filesystem::path& url,
                                                                             double scale)
{
    // The platform renders 8-bit ARGB, reduced when asked to: the clip is opened once, reduced
    // from the size its header gives.
    Dictionary options{{kAVMDesiredOutputAVMPixelFormatKey, Value(uint64_t(kAVMPixelFormat_32ARGB))}};
    const Size stored = ReaderCatalog::movieVideoFormatOfFile(url).dimensions;
    // Without a usable size in the header no reduction is requested here, and frameForPicture
    // shrinks the pictures afterwards. Each side is rounded and kept at 1 or more: 1921 x 1081 at
    // 0.5 asks for 961 x 541.
    if (scale < 1.0 && stored.width >= 1 && stored.height >= 1) {
        const Size reduced{std::max(1.0, std::round(stored.width * scale)),
                           std::max(1.0, std::round(stored.height * scale))};
        options.set(kAVMResizeDetailsKey, Value(AVMImageResizeDetails::resizeDetailsWithOriginalDimensions(
                                                  stored, reduced, AVMImageResizeTypeStretch)));
    }
    auto player = AVPImageGenerator::generatorForFileAtURL(url, options);
    trackDimensions_ = player ? player->naturalSize() : Size{};
    return player;
}

std::shared_ptr<AVMImage> AVPAppleAssetVideoTrackReader::pictureAtTime(double seconds) const
{
    // The callback shares ownership of the promise, so a picture that arrives after the deadline
    // still has somewhere to go once this call has returned. The wait blocks the calling thread,
    // so it must not happen on the generator's own queue, which has to run the callback.
    auto promise = std::make_shared<std::promise<std::shared_ptr<AVMImage>>>();
    auto future = promise->get_future();
    player_->generateImageAsynchronouslyForTime(
            seconds, [promise](double, std::shared_ptr<AVMImage> image, int) { promise->set_value(image); });
    if (future.wait_for(kPictureDeadline) != std::future_status::ready) {
        logf("Platform reader: no picture came for {:.3f} s in time", seconds);
        return nullptr;
    }
    return future.get();
}

void AVPAppleAssetVideoTrackReader::decodeNextDataSegment()
{
    const uint64_t index = nextFrameToDecode_.load();
    const double seconds =
            rate_.frames ? double(index) * double(rate_.nominalSeconds) / double(rate_.frames) : INFINITY;
    // At 30/1 a 10 s track reads index 299 (about 9.97 s) and ends at index 300 (10.0 s). A rate
    // of 0 frames gives an infinite time and ends at once, and the negated comparison makes NaN
    // end as well.
    if (!player_ || !(seconds < durationInSeconds_)) {
        setEndOfMediaReached(true);
        return;
    }
    const auto picture = pictureAtTime(seconds);
    // A picture that cannot be copied is skipped; the read head goes on all the same.
    nextFrameToDecode_ = index + 1;
    // Set even when no picture came, so this is the last index attempted, not proof that a frame
    // was delivered.
    lastFrameDecoded_ = index;
    auto frame = frameForPicture(picture, index, trackDimensions_, scale_);
    if (const auto delegate = frameManagementDelegate(); frame && delegate)
        delegate->enqueueFrame(frame);
}

std::shared_ptr<AVMVideoMediaFrame>
AVPAppleAssetVideoTrackReader::frameForPicture(const std::shared_ptr<AVMImage>& picture, uint64_t index,
                                               Size dimensions, double scale)
{
    // The picture is the platform's own copy, handed over once: an ARGB one is taken as it is.
    const bool argb = picture && picture->pixelBuffer() && picture->pixelFormat() == kAVMFourCC_32ARGB;
    auto buffer = argb ? picture->pixelBuffer() : AVPVideoAssetTrackReader::pixelBufferFromCGImage(picture);
    const Size reduced{std::max(1.0, std::round(dimensions.width * scale)),
                       std::max(1.0, std::round(dimensions.height * scale))};
    // A picture the player already reduced is not resampled again: for 1920 x 1080 at 0.5 a buffer
    // 960 wide passes through, and one 1920 wide is resized to 960 x 540. Width alone decides.
    if (buffer && scale < 1.0 && double(buffer->width()) > reduced.width) {
        const auto rendered = AVMImage::lanczos3ResizedImageFromPixelBuffer(buffer, reduced);
        buffer = rendered ? rendered->pixelBuffer() : nullptr;
    }
    if (!buffer)
        return nullptr;
    // The image reports the full track size even over a reduced buffer, so 960 x 540 pixels can
    // still be presented as 1920 x 1080. The buffer's size stands in when the track's is unknown.
    const Size size = dimensions.width > 0 && dimensions.height > 0
                              ? dimensions
                              : Size{double(buffer->width()), double(buffer->height())};
    auto image = AVMImage::imageWithPixelBuffer(buffer, size, kAVMFourCC_32ARGB);
    return image ? AVMVideoMediaFrame::videoMediaFrameWithImage(std::move(image), assetFrameStamp(index))
                 : nullptr;
}

void AVPAppleAssetVideoTrackReader::repositionReadHeadToFrameAtIndex(uint64_t frameIndex,
                                                                     MoveCompletion completion)
{
    moveReadHeadOnReadQueue(
            [frameIndex](AVMAssetTrackReader& reader) {
                auto& self = static_cast<AVPAppleAssetVideoTrackReader&>(reader);
                // The index is not checked against the duration; a move past the end is accepted,
                // and the next decode raises the end flag again.
                self.nextFrameToDecode_ = frameIndex;
                self.setEndOfMediaReached(false);
                return ErrorStatus::success();
            },
            std::move(completion));
}

void AVPAppleAssetVideoTrackReader::repositionReadHeadToTimeLocation(double seconds,
                                                                     MoveCompletion completion)
{
    // Rounds down to the frame showing at that time: 1.45 s at 30/1 is 43.5, so frame 43. The
    // small addition keeps a product that lands just under a whole number from falling to the
    // previous frame. Zero, negative and NaN times go to frame 0, and the 1e15 cap keeps the
    // conversion to an integer defined.
    const double frames =
            rate_.nominalSeconds && seconds > 0
                    ? std::floor(seconds * double(rate_.frames) / double(rate_.nominalSeconds) + 1e-6)
                    : 0.0;
    repositionReadHeadToFrameAtIndex(uint64_t(std::min(frames, 1e15)), std::move(completion));
}

void AVPAppleAssetVideoTrackReader::advanceReadHeadByNumberOfFrames(int64_t frames, MoveCompletion completion)
{
    const auto next = int64_t(std::min<uint64_t>(nextFrameToDecode_.load(), INT64_MAX / 2));
    // Stepping back stops at the first frame: from 10, a step of -4 gives 6 and one of -25 gives
    // 0.
    const int64_t target = frames < 0 && -frames > next ? 0 : next + frames;
    repositionReadHeadToFrameAtIndex(uint64_t(target), std::move(completion));
}

} // namespace pellix
