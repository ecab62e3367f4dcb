/*
 * Chooses how a video stream's pictures are decoded and converted, and turns read-head moves into
 * stream time stamps. Positions are frame numbers throughout, converted to and from stream ticks
 * with the rate from FFMBase::videoFrameRateOfStream. Moves by time or by a number of frames are
 * first reduced to a frame index, then go through repositionReadHeadToFrameAtIndex, which alone
 * calls moveReadHead.
 */
#include "readers/ffmpeg/FFMVideoAssetTrackReader.h"

#include "base/Dictionary.h"
#include "media/image/AVMImageResizeDetails.h"
#include "media/io/AVMOptionKeys.h"
#include "readers/ffmpeg/FFMBase.h"
#include "readers/ffmpeg/FFMVideoMediaTransformer.h"

#include <cmath>

namespace pellix {

// A larger divisor means a smaller picture: 0.75 gives 2, 0.3 gives 4 and 0.1 gives 8.
uint64_t FFMVideoAssetTrackReader::scaleDivisorForScaleFactor(double scaleFactor)
{
    if (scaleFactor >= 0.5 && scaleFactor < 1) {
        return 2;
    }
    if (scaleFactor >= 0.25) {
        return 4;
    }
    return 8;
}

std::shared_ptr<FFMMediaTransformer>
FFMVideoAssetTrackReader::makeTransformer(AVStream* stream, const AVMReaderOptions& options)
{
    if (!stream || !stream->codecpar || stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        return FFMMediaTransformer::transformerForStream(stream);
    }
    const Dictionary none;
    const Dictionary& o = options.settings ? *options.settings : none;
    const bool gpu = o.boolValue(kAVMUseGPUAccelerationKey, false);
    // Playback setup is on unless the settings turn it off, so a missing key has to be told apart
    // from a stored false.
    const bool playable = o.contains(kAVMConfigureForVideoPlaybackKey)
                                  ? o.boolValue(kAVMConfigureForVideoPlaybackKey)
                                  : true;
    const auto resize = o.object<AVMImageResizeDetails>(kAVMResizeDetailsKey);
    std::shared_ptr<FFMVideoMediaTransformer> transformer;
    // Correction comes first: a desired output format or resize in the settings is not used on
    // this path.
    if (options.colorCorrection) {
        // Pictures to be corrected are 32-bit ARGB at the decoded size, the layout the track
        // pipeline corrects.
        transformer = FFMVideoMediaTransformer::transformerForStream(stream, AV_PIX_FMT_BGRA, gpu, playable,
                                                                     nullptr);
        if (transformer) {
            transformer->setConvertsForColorCorrection(true);
        }
    } else {
        if (o.contains(kAVMDesiredOutputAVMPixelFormatKey)) {
            const AVMPixelFormat input =
                    FFMVideoMediaTransformer::avmEquivalentPixelFormatForFFmpegPixelFormat(
                            stream->codecpar->format);
            const AVMPixelFormat desired = o.unsignedIntegerValue(kAVMDesiredOutputAVMPixelFormatKey);
            transformer = FFMVideoMediaTransformer::transformerForStream(
                    stream, AVMPixelConverter::pixelConverterWithInputPixelFormat(input, desired, gpu),
                    resize);
        }
        // Reached when no output format was asked for, and also when no transformer could be made
        // for the one that was; the stream then still gets 4:2:2 pictures.
        if (!transformer) {
            transformer = FFMVideoMediaTransformer::transformerForStream(stream, AV_PIX_FMT_YUYV422, gpu,
                                                                         playable, resize);
        }
    }
    if (transformer && o.contains(kAVMScaleFactorKey)) {
        transformer->setScaleFactor(scaleDivisorForScaleFactor(o.doubleValue(kAVMScaleFactorKey)));
    }
    return transformer;
}

// A picture covers one position, as a half-open range: frame 7 gives {7, 8}.
std::pair<int64_t, int64_t> FFMVideoAssetTrackReader::positionOfFrame(const AVMMediaFrame& frame) const
{
    const auto start = int64_t(frame.naturalTimeRange().start);
    return {start, start + 1};
}

// av_rescale_q rounds to the nearest frame, so time stamps slightly off the grid still find
// theirs: at 25 fps with a 1/600 time base a frame is 24 ticks, and both 47 and 48 give frame 2.
int64_t FFMVideoAssetTrackReader::positionForStreamTicks(int64_t ticksFromStart) const
{
    const AVStream* stream = readerStream();
    if (!stream || !FFMBase::timeBaseIsValid(stream->time_base)) {
        return 0;
    }
    return av_rescale_q(ticksFromStart, stream->time_base, av_inv_q(FFMBase::videoFrameRateOfStream(stream)));
}

void FFMVideoAssetTrackReader::repositionReadHeadToFrameAtIndex(uint64_t frameIndex,
                                                                MoveCompletion completion)
{
    const AVStream* stream = readerStream();
    // The clamp keeps a huge unsigned index from turning negative in the cast.
    const auto index = int64_t(std::min<uint64_t>(frameIndex, INT64_MAX / 2));
    int64_t target = 0;
    if (stream && FFMBase::timeBaseIsValid(stream->time_base)) {
        const AVRational rate = FFMBase::videoFrameRateOfStream(stream);
        // Time stamps need not begin at zero, so the stream's start is added: frame 10 at 25 fps
        // in 1/600 ticks lies 240 after it.
        target = streamStartTicks() + av_rescale_q(index, av_inv_q(rate), stream->time_base);
    }
    moveReadHead(target, index, std::move(completion));
}

void FFMVideoAssetTrackReader::repositionReadHeadToTimeLocation(double seconds, MoveCompletion completion)
{
    const AVRational rate = FFMBase::videoFrameRateOfStream(readerStream());
    // The small addition makes up for floating-point error before the floor: 0.29 s at 100 fps
    // computes to just under 29 and would otherwise land on frame 28. Negative times and NaN go to
    // frame 0.
    const double frames = seconds > 0 ? std::floor(seconds * rate.num / rate.den + 1e-6) : 0.0;
    // The cap keeps the conversion to an integer defined for enormous or infinite times.
    repositionReadHeadToFrameAtIndex(uint64_t(std::min(frames, 1e15)), std::move(completion));
}

// Counts from the last delivered frame, or from 0 before any delivery: after frame 10, a step of 1
// goes to 11. A step back past the beginning stops at 0, as with -3 from frame 2.
void FFMVideoAssetTrackReader::advanceReadHeadByNumberOfFrames(int64_t frames, MoveCompletion completion)
{
    const int64_t from = lastDeliveredPosition().value_or(0);
    const int64_t to = frames < 0 && -frames > from ? 0 : from + frames;
    repositionReadHeadToFrameAtIndex(uint64_t(std::max<int64_t>(to, 0)), std::move(completion));
}

} // namespace pellix
