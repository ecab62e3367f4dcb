/*
 * Turns picture files into stamped frames along two paths that share nextIndex_. Configuration
 * copies the volume's file list and size, fixes the divisor and builds the decoder; before it
 * there are no frames to give. On the pipeline path decodeNextDataSegment hands one index after
 * another to the ordered decoder's workers, while the synchronous calls decode on the caller's
 * thread. Both end in frameForIndex, which falls back to an earlier picture and then to black. The
 * seek methods all lead to repositionReadHeadToFrameAtIndex, which moves the index and restarts
 * the decoder.
 */
#include "readers/image/AVPImageVolumeVideoTrackReader.h"

#include "base/Log.h"
#include "base/SerialQueue.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMAssetTrackFrameManagementDelegate.h"
#include "media/io/AVMOptionKeys.h"
#include "media/model/AVMAssetTrack.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/pixels/AVMPixelFormat.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "media/time/AVMTimeRange.h"
#include "readers/image/AVPImageVolume.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace pellix {
namespace {

// The stamp every decoded video frame carries: its index in ticks of 1/600 s, one tick long.
AVMTimeRange frameStamp(uint64_t index)
{
    return AVMTimeRangeMake(index, 1, AVMTimeBaseMake(kAVMFpsGlobal.realSeconds, kAVMFpsGlobal.frames));
}

bool fileExists(const std::filesystem::path& path)
{
    // With the error code overload a path that cannot be examined counts as missing instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

AVPImageVolumeVideoTrackReader::~AVPImageVolumeVideoTrackReader() = default;

uint64_t AVPImageVolumeVideoTrackReader::scaleDivisorForScaleFactor(double scaleFactor)
{
    // Written as a negation because comparisons with NaN are false: NaN lands here, where a plain
    // "less than" would let it through to full size.
    if (!(scaleFactor >= 0.25)) {
        return 8;
    }
    if (scaleFactor < 0.5) {
        return 4;
    }
    return scaleFactor < 1.0 ? 2 : 1;
}

void AVPImageVolumeVideoTrackReader::configureReaderWithVolumeAtURL(const std::filesystem::path&,
                                                                    const AVMReaderOptions& readerOptions,
                                                                    std::function<void()> completion)
{
    const Dictionary* options = readerOptions.settingsOrNull();
    auto volume = options ? options->object<AVPImageVolume>(kAVPImageVolumeObjectKey) : nullptr;
    if (volume) {
        volume_ = volume;
        frameURLs_ = volume->rawFrameURLs();
        dimensions_ = volume->nativeSize();
        colorTransformer_ = readerOptions.colorCorrection;
        const auto format = uint32_t(options->unsignedIntegerValue(kAVMFormatTypeKey));
        outputPixelFormat_ = format != 0 ? format : kAVMFourCC_32ARGB;
        if (options->contains(kAVMScaleFactorKey)) {
            scaleFactor_ = scaleDivisorForScaleFactor(options->doubleValue(kAVMScaleFactorKey, NAN));
        }
        // Whole-number division drops the remainder: a width of 1921 at divisor 2 gives 960.
        scaledWidth_ = uint64_t(dimensions_.width) / scaleFactor_;
        // Comes after the file list, size and divisor, which the byte estimate reads, and before
        // the reader is marked as configured.
        makeFrameDecoder();
        setConfigured(true);
    }
    if (completion) {
        completion();
    }
}

uint64_t AVPImageVolumeVideoTrackReader::frameCount() const
{
    return frameURLs_.size();
}

std::shared_ptr<AVMVideoMediaFrame>
AVPImageVolumeVideoTrackReader::videoFrameFromFrameURL(const std::filesystem::path& url, uint64_t index) const
{
    auto image = AVMImage::imageFromFileAtURL(url, 1.0 / double(scaleFactor_), outputPixelFormat_);
    if (!image || !image->pixelBuffer()) {
        return nullptr;
    }
    return AVMVideoMediaFrame::videoMediaFrameWithImage(std::move(image), frameStamp(index));
}

// Tries the asked picture first, then walks back towards index 0. A file that exists but does not
// decode takes the same way back as a missing one, only without the log line. Null means that
// neither this picture nor one before it can be read; later pictures are not tried.
std::shared_ptr<AVMImage> AVPImageVolumeVideoTrackReader::imageForIndex(uint64_t index) const
{
    if (index >= frameURLs_.size()) {
        return nullptr;
    }
    const auto& url = frameURLs_[index];
    if (fileExists(url)) {
        if (auto frame = videoFrameFromFrameURL(url, index)) {
            return frame->coreVideoCapableImage();
        }
    } else {
        logf("AVPImageVolumeVideoTrackReader: frame {} ({}) is missing; the picture before it is shown",
             index, url.filename().string());
    }
    // The nearest readable picture before it stands in.
    for (uint64_t back = index; back-- > 0;) {
        if (!fileExists(frameURLs_[back])) {
            continue;
        }
        // The stamp made from this earlier index is dropped with the frame; only the image is
        // kept, and frameForIndex stamps it with the index asked for.
        if (auto frame = videoFrameFromFrameURL(frameURLs_[back], back)) {
            return frame->coreVideoCapableImage();
        }
    }
    return nullptr;
}

std::shared_ptr<AVMVideoMediaFrame> AVPImageVolumeVideoTrackReader::frameForIndex(uint64_t index) const
{
    auto image = imageForIndex(index);
    if (!image) {
        // Held to at least 1 x 1, since the volume's size is zero when its first picture could not
        // be read.
        const Size size{std::max(1.0, std::floor(dimensions_.width / double(scaleFactor_))),
                        std::max(1.0, std::floor(dimensions_.height / double(scaleFactor_)))};
        image = AVMImage::blackImageWithDimensions(size, kAVMFourCC_32ARGB);
    }
    return image ? AVMVideoMediaFrame::videoMediaFrameWithImage(std::move(image), frameStamp(index))
                 : nullptr;
}

std::vector<AVMAssetTrackReader::FrameRef>
AVPImageVolumeVideoTrackReader::framesForIndex(uint64_t index) const
{
    if (auto frame = frameForIndex(index)) {
        return {frame};
    }
    return {};
}

std::vector<AVMAssetTrackReader::FrameRef> AVPImageVolumeVideoTrackReader::nextDecodedAndTransformedFrames()
{
    // Taken and advanced in one atomic step, so two callers cannot get the same index. It also
    // advances past the end, where the result is empty.
    const uint64_t index = nextIndex_.fetch_add(1);
    return index < frameCount() ? framesForIndex(index) : std::vector<FrameRef>{};
}

std::vector<AVMAssetTrackReader::FrameRef>
AVPImageVolumeVideoTrackReader::nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(uint64_t count)
{
    const uint64_t next = nextIndex_.load();
    // With 100 frames and the head at 10, a count of 5 reads frame 15 and leaves the head at 16. A
    // count of 200 first becomes 101, then 100, which reads nothing and leaves the head at 101.
    // Testing the count and the head against the frame count first keeps their sum from
    // overflowing.
    uint64_t target = count > frameCount() || next > frameCount() ? frameCount() + 1 : next + count;
    if (target > frameCount()) {
        // The larger of the two, so that a head already past the end is not pulled back.
        target = std::max(next, frameCount());
    }
    nextIndex_.store(target + 1);
    return target < frameCount() ? framesForIndex(target) : std::vector<FrameRef>{};
}

void AVPImageVolumeVideoTrackReader::makeFrameDecoder()
{
    // The picture decoded whole (up to four 16-bit samples a pixel for PNG, TIFF and DPX, three
    // bytes for JPEG), made 32-bit at full size, then scaled.
    const std::string extension = frameURLs_.empty() ? "" : frameURLs_.front().extension().string();
    // The first file's extension stands for the whole clip; a spelling not listed, such as ".Jpg",
    // is counted at the larger 8 bytes.
    const bool jpeg =
            extension == ".jpg" || extension == ".jpeg" || extension == ".JPG" || extension == ".JPEG";
    const auto pixels = uint64_t(dimensions_.width) * uint64_t(dimensions_.height);
    // A 1920 x 1080 JPEG at divisor 2 counts 6,220,800 bytes decoded, 8,294,400 as 32-bit and
    // 2,073,600 scaled, 16,588,800 in all.
    bytesPerDecode_ = pixels * (jpeg ? 3 : 8) + pixels * 4 + pixels / (scaleFactor_ * scaleFactor_) * 4;
    // hardware_concurrency may return 0 when the number is unknown; one worker is then still asked
    // for.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    frameDecoder_ = AVMOrderedFrameDecoder::forReader(weak_from_this(), processors, bytesPerDecode_,
                                                      "imageVolumeQueue");
}

size_t AVPImageVolumeVideoTrackReader::decodingWorkers() const
{
    return frameDecoder_ ? frameDecoder_->workerLimit() : 0;
}

uint64_t AVPImageVolumeVideoTrackReader::decoderWorkingSetBytes() const
{
    return uint64_t(decodingWorkers()) * bytesPerDecode_;
}

void AVPImageVolumeVideoTrackReader::decodeNextDataSegment()
{
    const uint64_t index = nextIndex_.load();
    if (index >= frameCount() || !frameDecoder_ || !frameDecoder_->hasIdleWorker()) {
        return; // a worker that finishes asks again
    }
    // Holds the reader weakly, so a waiting decode does not keep it alive; if the reader is gone
    // the decode yields no frame.
    auto decode = [weak = weak_from_this()](uint64_t frameIndex, size_t) -> FrameRef {
        auto reader = std::static_pointer_cast<AVPImageVolumeVideoTrackReader>(weak.lock());
        return reader ? reader->frameForIndex(frameIndex) : nullptr;
    };
    // The head advances only when the decoder took the picture; otherwise the same index is
    // offered at the next call.
    if (startDecodingInOrder(*frameDecoder_, index, std::move(decode))) {
        nextIndex_.store(index + 1);
        // One picture is started per call, and the remaining idle workers are filled by asking for
        // another segment.
        if (frameDecoder_->hasIdleWorker() && index + 1 < frameCount()) {
            readNextDataSegment();
        }
    }
}

void AVPImageVolumeVideoTrackReader::repositionReadHeadToFrameAtIndex(uint64_t frameIndex,
                                                                      MoveCompletion completion)
{
    moveReadHeadOnReadQueue(
            [frameIndex](AVMAssetTrackReader& reader) {
                // The head and the decoder's restart position change together on the read queue,
                // where segments are also started, so no segment starts between the two. The epoch
                // passed along ties the restart to this move.
                auto& self = static_cast<AVPImageVolumeVideoTrackReader&>(reader);
                self.nextIndex_.store(frameIndex);
                if (self.frameDecoder_) {
                    self.frameDecoder_->restartAt(frameIndex, self.readHeadEpoch());
                }
                return ErrorStatus::success();
            },
            std::move(completion));
}

void AVPImageVolumeVideoTrackReader::repositionReadHeadToTimeLocation(double seconds,
                                                                      MoveCompletion completion)
{
    const auto track = assetTrack();
    const AVMFramesPerSeconds rate = track ? track->naturalFrameRate() : AVMFramesPerSeconds{};
    // The small addition makes up for rounding: 0.29 s at 100 frames a second comes out just under
    // 29, and floor alone would give 28. No track, a zero divisor, and a negative or NaN time give
    // frame 0.
    const double frames =
            rate.realSeconds && seconds > 0
                    ? std::floor(seconds * double(rate.frames) / double(rate.realSeconds) + 1e-6)
                    : 0.0;
    // The cap keeps the value within what converts to a 64-bit integer, even for an infinite time.
    repositionReadHeadToFrameAtIndex(uint64_t(std::min(frames, 1e15)), std::move(completion));
}

void AVPImageVolumeVideoTrackReader::advanceReadHeadByNumberOfFrames(int64_t frames,
                                                                     MoveCompletion completion)
{
    const auto next = int64_t(std::min<uint64_t>(nextIndex_.load(), INT64_MAX / 2));
    // From index 10, a step of -4 goes to 6 and a step of -25 stops at 0.
    const int64_t target = frames < 0 && -frames > next ? 0 : next + frames;
    repositionReadHeadToFrameAtIndex(uint64_t(target), std::move(completion));
}

} // namespace pellix
