/*
 * Turns decoded video pictures into images of one output format, each stamped with its frame
 * number. A decoded picture is numbered first, then checked against the wanted positions, and only
 * an admitted one is converted. Conversion first stores the picture's colour tags in frameColor_,
 * which prepareConversion reads to choose between the table's converter and a libswscale scaler.
 * That choice is kept until format, size or tags change, while the frame count runs on until
 * flush.
 */
#include "readers/ffmpeg/FFMVideoMediaTransformer.h"

#include "base/Log.h"
#include "base/ParallelFor.h"
#include "media/image/AVMImage.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/pixels/AVMPixelConversionRegistry.h"
#include "media/pixels/PictureTurn.h"
#include "readers/ffmpeg/FFMBase.h"
#include "readers/ffmpeg/FFMVideoColor.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <thread>

namespace pellix {

namespace {

// Every picture is stamped with its frame number in the global 1/600 s frame clock.
const AVMSecondsPerClockTicks kFrameClock = AVMTimeBaseMake(1000, 600000);
// Pictures smaller than this are converted in one piece.
constexpr int64_t kMinimumPixelsForBands = 256 * 256;
constexpr int kRowsPerBandUnit = 2; // keeps 4:2:0 chroma rows whole in every band

// GPU methods are picked out so that convertWithConverter gives them the whole picture in one call
// instead of bands.
bool isGPUMethod(AVMPixelConversionMethod method)
{
    const auto& gpu = AVMGPUAcceleratedConversionMethods();
    return std::find(gpu.begin(), gpu.end(), method) != gpu.end();
}

// One plane as the band code sees it. With rowShift 1, picture row 138 starts at plane row 69;
// bytes is the size of the whole plane, from which a band takes off its offset.
struct PlaneSpan {
    const uint8_t* base = nullptr;
    uint64_t lineSize = 0;
    uint64_t bytes = 0;
    int rowShift = 0; // log2 of the rows of the picture per row of the plane
};

} // namespace

std::shared_ptr<FFMVideoMediaTransformer>
FFMVideoMediaTransformer::transformerForStream(AVStream* stream,
                                               std::shared_ptr<AVMPixelConverter> pixelConverter,
                                               std::shared_ptr<AVMImageResizeDetails> resizeOptions)
{
    if (!pixelConverter || !pixelConverter->conversionMethod()) {
        return nullptr;
    }
    // Read before the call below, because the converter is moved from among its arguments and
    // their order of evaluation is not fixed.
    const AVMPixelFormat output = pixelConverter->outputPixelFormat();
    return make(stream, output, false, std::move(pixelConverter), std::move(resizeOptions));
}

// Cheap refusals come first and the decoder is opened last, so a stream that cannot be converted
// costs no decoder. The stream pointer is kept, not owned: it must outlive the transformer.
std::shared_ptr<FFMVideoMediaTransformer>
FFMVideoMediaTransformer::make(AVStream* stream, AVMPixelFormat outputWord, bool useGPU,
                               std::shared_ptr<AVMPixelConverter> converter,
                               std::shared_ptr<AVMImageResizeDetails> resizeOptions)
{
    if (!stream || !stream->codecpar || stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        return nullptr;
    }
    const uint32_t fourCC = AVMPixelConverter::coreVideoPixelFormatForPixelFormat(outputWord);
    if (fourCC == kAVMNoPlatformFourCC) {
        logf("output pixel format 0x{:016X} has no image type", outputWord);
        return nullptr;
    }
    std::shared_ptr<FFMVideoMediaTransformer> transformer(new FFMVideoMediaTransformer());
    transformer->outputWord_ = outputWord;
    transformer->outputFourCC_ = fourCC;
    transformer->useGPU_ = useGPU;
    transformer->pixelConverter_ = std::move(converter);
    transformer->videoStream_ = stream;
    const AVCodecParameters* parameters = stream->codecpar;
    // A negative size becomes 0 here, as the cast to unsigned would turn it into a huge one.
    transformer->outputWidth_ = uint64_t(std::max(parameters->width, 0));
    transformer->outputHeight_ = uint64_t(std::max(parameters->height, 0));
    // A stream whose picture format is known must be convertible before any decoding starts.
    if (parameters->format != AV_PIX_FMT_NONE && parameters->width > 0 && parameters->height > 0 &&
        !transformer->prepareConversion(parameters->format, parameters->width, parameters->height)) {
        return nullptr;
    }
    if (resizeOptions) {
        transformer->resizeOptions_ = resizeOptions->copy();
        const Size out = resizeOptions->outputDimensions();
        if (out.width != double(transformer->outputWidth_) &&
            out.height != double(transformer->outputHeight_) && out.width >= 1 && out.height >= 1) {
            transformer->mustScale_ = true;
            transformer->outputWidth_ = uint64_t(out.width);
            transformer->outputHeight_ = uint64_t(out.height);
            if (AVMImageResizeDetails::resizeTypeNeedsBoundingBox(resizeOptions->resizeType())) {
                transformer->cachedBlackImage_ = AVMImage::blackImageWithDimensions(out, fourCC);
            }
        }
    }
    if (!transformer->openDecoderForStream(stream)) {
        return nullptr;
    }
    return transformer;
}

// A format without a descriptor is not RGB to isRGBFormat either, so the descriptor is checked
// first to keep unknown formats from passing as Y'CbCr.
bool FFMVideoMediaTransformer::isYCbCrFormat(int pixelFormat)
{
    return av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixelFormat)) &&
           !FFMVideoColor::isRGBFormat(pixelFormat);
}

// Depends on frameColor_, so the picture's tags must be set before the call. Input 0 means that
// the table has no word for the format. A BT.709 picture bound for RGB goes through the scaler,
// while the same picture bound for a Y'CbCr output stays with the table unless it is to be
// colour-corrected. A missing standard counts as BT.601.
bool FFMVideoMediaTransformer::convertsThroughScaler(int pixelFormat, AVMPixelFormat input) const
{
    const bool yuvInput = isYCbCrFormat(pixelFormat);
    // The table's Y'CbCr-to-RGB conversions are BT.601 limited range; pictures tagged otherwise
    // go by their tags.
    const bool tableMatrix =
            frameColor_.standard.value_or(VideoColorStandard::BT601) == VideoColorStandard::BT601 &&
            frameColor_.range == VideoColorRange::Limited;
    const bool rgbOutput = AVMImage::pixelFormatIsRGB(outputFourCC_);
    return input == 0 || (yuvInput && (forColorCorrection_ || (rgbOutput && !tableMatrix)));
}

// On success exactly one of pixelConverter_ and formatScaler_ is set, and convertPlanes relies on
// that to pick its path.
bool FFMVideoMediaTransformer::prepareConversion(int pixelFormat, int width, int height)
{
    if (pixelFormat == preparedFormat_ && width == preparedWidth_ && height == preparedHeight_ &&
        frameColor_ == preparedColor_) {
        return true;
    }
    // Marked unprepared until the end, so that after a failure the next picture tries again
    // instead of matching a half-made set-up.
    preparedFormat_ = -1;
    formatScaler_.reset();
    const AVMPixelFormat input = avmEquivalentPixelFormatForFFmpegPixelFormat(pixelFormat);
    const bool throughScaler = convertsThroughScaler(pixelFormat, input);
    // A converter that already joins these two formats is kept, the caller's own included; a
    // change of size alone does not replace it.
    const bool keepConverter = pixelConverter_ && pixelConverter_->conversionMethod() &&
                               pixelConverter_->inputPixelFormat() == input &&
                               pixelConverter_->outputPixelFormat() == outputWord_;
    if (!throughScaler && !keepConverter) {
        pixelConverter_ = AVMPixelConverter::pixelConverterWithInputPixelFormat(input, outputWord_, useGPU_);
    }
    // The order of this test matters: when the scaler is chosen the converter may be null. A table
    // pair without a method falls back to the scaler too.
    if (throughScaler || !pixelConverter_->conversionMethod()) {
        pixelConverter_.reset();
        const int target = ffmpegPixelFormatForOutputPixelFormat(outputWord_);
        if (target != AV_PIX_FMT_NONE) {
            // Into RGB, exact rounding and full chroma keep a corrected picture within a code of
            // the view's.
            const bool rgbOutput = AVMImage::pixelFormatIsRGB(outputFourCC_);
            const int exact = rgbOutput ? SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT : 0;
            formatScaler_ = FFMBandedScaler::make(pixelFormat, target, width, height, SWS_BICUBIC | exact);
            if (formatScaler_ && isYCbCrFormat(pixelFormat)) {
                // The tags are set when the scaler is built, not for each picture, which is why
                // preparedColor_ takes part in the check at the top. RGB sources have no Y'CbCr to
                // interpret and keep libswscale's defaults.
                formatScaler_->configureEach([this, rgbOutput](SwsContext& scaler) {
                    return FFMVideoColor::applyTags(scaler, frameColor_, rgbOutput);
                });
            }
        }
        if (!formatScaler_) {
            const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(pixelFormat));
            logf("no conversion from {} pictures to output format 0x{:016X}", name ? name : "unknown",
                 outputWord_);
            return false;
        }
    }
    // Recorded only now that a conversion exists; these four values are what the next picture is
    // compared with.
    preparedFormat_ = pixelFormat;
    preparedWidth_ = width;
    preparedHeight_ = height;
    preparedColor_ = frameColor_;
    return true;
}

bool FFMVideoMediaTransformer::convertPlanes(const uint8_t* const data[], const int linesize[],
                                             int pixelFormat, int width, int height, AVMImage& image)
{
    if (!prepareConversion(pixelFormat, width, height)) {
        return false;
    }
    if (pixelConverter_) {
        return convertWithConverter(data, linesize, pixelFormat, width, height, image);
    }
    return convertWithScaler(data, linesize, width, height, image);
}

// Runs the table's method over the planes, split into horizontal bands on several threads when the
// picture is large and the method runs on the CPU. The bands write separate rows of the same
// image, so they need no lock.
bool FFMVideoMediaTransformer::convertWithConverter(const uint8_t* const data[], const int linesize[],
                                                    int pixelFormat, int width, int height,
                                                    AVMImage& image) const
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixelFormat));
    const PixelBufferRef& buffer = image.pixelBuffer();
    if (!descriptor || !buffer || width <= 0 || height <= 0) {
        return false;
    }
    const int inputPlanes = std::min<int>(av_pix_fmt_count_planes(static_cast<AVPixelFormat>(pixelFormat)),
                                          int(kAVMMaxPixelPlanes));
    ptrdiff_t strides[4] = {};
    size_t sizes[4] = {};
    for (int p = 0; p < inputPlanes; ++p) {
        // Bottom-up pictures, which have negative line sizes, are refused: the offsets below are
        // unsigned and count down from the first row.
        if (!data[p] || linesize[p] <= 0) {
            return false;
        }
        strides[p] = linesize[p];
    }
    if (av_image_fill_plane_sizes(sizes, static_cast<AVPixelFormat>(pixelFormat), height, strides) < 0) {
        return false;
    }
    std::vector<PlaneSpan> inputs;
    for (int p = 0; p < inputPlanes; ++p) {
        // Only planes 1 and 2 can hold subsampled chroma; a fourth plane is alpha at full height.
        // For 4:2:0 the shift is 1, for 4:2:2 it is 0.
        const int shift = (p == 1 || p == 2) ? descriptor->log2_chroma_h : 0;
        inputs.push_back({data[p], uint64_t(linesize[p]), uint64_t(sizes[p]), shift});
    }
    std::vector<PlaneSpan> outputs;
    for (const PixelBufferPlane& plane : buffer->planes()) {
        // An output plane with fewer rows than the picture is taken to have half of them.
        const int shift = plane.height < size_t(height) ? 1 : 0;
        outputs.push_back({static_cast<const uint8_t*>(plane.baseAddress), plane.bytesPerRow,
                           uint64_t(plane.bytesPerRow) * plane.height, shift});
    }
    const AVMPixelConversionMethod method = pixelConverter_->conversionMethod();
    const bool banded = !isGPUMethod(method) && int64_t(width) * height >= kMinimumPixelsForBands;
    // At least 64 rows go to a band on average: 1080 rows allow up to 16 bands, so 8 threads give
    // 8. A thread count of 0, meaning unknown, is raised to 1.
    const size_t bands = banded ? std::clamp<size_t>(std::thread::hardware_concurrency(), 1,
                                                     std::max<size_t>(1, size_t(height) / 64))
                                : 1;
    // Rounded up to an even count plus one more unit, so the bands cover the picture despite the
    // integer division. For 1080 rows in 8 bands, 135 becomes 136 and then 138; the last band runs
    // from row 966 to 1080.
    const int rowsPerBand =
            (height / int(bands) + kRowsPerBandUnit - 1) / kRowsPerBandUnit * kRowsPerBandUnit +
            kRowsPerBandUnit;
    // Chars rather than bools, because vector<bool> packs its elements into shared bytes and the
    // bands write their results at the same time.
    std::vector<char> converted(bands, 0);
    auto convertBand = [&](size_t band) {
        const int firstRow = bands == 1 ? 0 : int(band) * rowsPerBand;
        const int lastRow = bands == 1 ? height : std::min(height, firstRow + rowsPerBand);
        // The rounding can leave the last bands with nothing to do, which counts as success: 2160
        // rows in 33 bands of 68 are used up by the first 32, and the last would start at row
        // 2176.
        if (firstRow >= lastRow) {
            converted[band] = 1;
            return;
        }
        AVMPixelConversionEssence essence;
        for (size_t p = 0; p < inputs.size(); ++p) {
            const uint64_t offset = uint64_t(firstRow >> inputs[p].rowShift) * inputs[p].lineSize;
            essence.inputPlanes[p] = inputs[p].base + offset;
            essence.inputLineSizes[p] = inputs[p].lineSize;
            // The bytes left from the band's first row to the end of the plane, with 0 in place of
            // an unsigned wrap-around.
            essence.inputPlaneBytes[p] = inputs[p].bytes > offset ? inputs[p].bytes - offset : 0;
        }
        for (size_t q = 0; q < outputs.size() && q < kAVMMaxPixelPlanes; ++q) {
            const uint64_t offset = uint64_t(firstRow >> outputs[q].rowShift) * outputs[q].lineSize;
            essence.outputPlanes[q] = const_cast<uint8_t*>(outputs[q].base) + offset;
            essence.outputLineSizes[q] = outputs[q].lineSize;
            essence.outputPlaneBytes[q] = outputs[q].bytes > offset ? outputs[q].bytes - offset : 0;
        }
        essence.hasOutputLineSizes = true;
        essence.imageWidth = uint64_t(width);
        essence.imageHeight = uint64_t(lastRow - firstRow);
        converted[band] = method(&essence, 1, nullptr) ? 1 : 0;
    };
    if (bands == 1) {
        convertBand(0);
    } else {
        parallelFor(bands, convertBand);
    }
    // One failed band fails the whole picture, as its rows would be left unconverted.
    return std::all_of(converted.begin(), converted.end(), [](char ok) { return ok != 0; });
}

// The size parameters go unused because prepareConversion built the scaler for exactly this size.
bool FFMVideoMediaTransformer::convertWithScaler(const uint8_t* const data[], const int linesize[],
                                                 int /*width*/, int /*height*/, AVMImage& image)
{
    const PixelBufferRef& buffer = image.pixelBuffer();
    if (!buffer || !formatScaler_) {
        return false;
    }
    // libswscale takes four plane pointers and strides, so those the image does not have stay null
    // and 0.
    uint8_t* destination[4] = {};
    int destinationStride[4] = {};
    for (size_t q = 0; q < buffer->planeCount() && q < 4; ++q) {
        destination[q] = static_cast<uint8_t*>(buffer->baseAddressOfPlane(q));
        destinationStride[q] = int(buffer->bytesPerRowOfPlane(q));
    }
    return formatScaler_->scale(data, linesize, destination, destinationStride);
}

std::shared_ptr<AVMImage> FFMVideoMediaTransformer::convertedAVMImageFromAVFrame(const AVFrame* frame)
{
    if (!frame || frame->width <= 0 || frame->height <= 0) {
        return nullptr;
    }
    // Must come before convertPlanes, since both the choice of path and the scaler's matrix depend
    // on it.
    frameColor_ = FFMVideoColor::resolvedTagsOfFrame(*frame, videoStream_);
    auto image = AVMImage::imageWithWidth(uint64_t(frame->width), uint64_t(frame->height), outputFourCC_);
    if (!image ||
        !convertPlanes(frame->data, frame->linesize, frame->format, frame->width, frame->height, *image)) {
        // Logged once per transformer, so a stream that keeps failing does not flood the log.
        if (!loggedConversionFailure_) {
            loggedConversionFailure_ = true;
            logf("could not convert a {}x{} picture", frame->width, frame->height);
        }
        return nullptr;
    }
    // Without resizing, the reported output size follows the picture, which can change in
    // mid-stream.
    if (!mustScale_) {
        outputWidth_ = uint64_t(frame->width);
        outputHeight_ = uint64_t(frame->height);
    }
    return image;
}

// Compares the frame period with the time the picture's packet lasts. At 25 frames a second and a
// time base of 1/50, a duration of 1 gives 0.04 / 0.02 = 2 and counts as interlaced; a duration of
// 2 gives 1 and does not. Ratios from 1.5 up round to 2. A picture without a duration is taken as
// progressive.
bool FFMVideoMediaTransformer::frameIsTrulyInterlaced(const AVFrame* frame) const
{
    if (!frame || frame->pkt_duration <= 0 || !videoStream_) {
        return false;
    }
    const AVRational rate = FFMBase::videoFrameRateOfStream(videoStream_);
    const AVRational timeBase = videoStream_->time_base;
    if (!FFMBase::avRationalIsValid(timeBase)) {
        return false;
    }
    const double period = double(rate.den) / double(rate.num);
    const double packet = double(frame->pkt_duration) * timeBase.num / timeBase.den;
    return packet > 0 && std::round(period / packet) > 1;
}

FFMMediaTransformer::FrameList
FFMVideoMediaTransformer::transformedMediaFramesFromDecodedAVFrame(AVFrame* frame, const AVMTimeRange& range)
{
    ++convertedPictures_;
    std::shared_ptr<AVMImage> image =
            (mustScale_ && resizeOptions_)
                    ? resizedAndConvertedAVMImageFromAVFrame(frame, *resizeOptions_, SWS_LANCZOS)
                    : convertedAVMImageFromAVFrame(frame);
    if (!image) {
        return {};
    }
    if (image->pixelBuffer()) {
        // Only YUV output is tagged: in RGB output there are no Y'CbCr samples left for the tags
        // to describe.
        if (AVMImage::pixelFormatIsYUV(outputFourCC_)) {
            attachVideoColorTags(*image->pixelBuffer(), frameColor_);
        }
        // The turn travels with the buffer as a note; the pixels are not rotated here. Both
        // attachments must be made before the image is moved into the frame below.
        attachPictureTurn(*image->pixelBuffer(), FFMBase::clockwiseTurnOfStream(videoStream_));
    }
    auto videoFrame = AVMVideoMediaFrame::videoMediaFrameWithImage(std::move(image), range);
    if (!videoFrame) {
        logLine("No video frame had");
        return {};
    }
    // The decoder's flag alone is not enough; the packet's duration must agree.
    if (frame->interlaced_frame && frameIsTrulyInterlaced(frame)) {
        videoFrame->setInterlacedFrame(true);
    }
    videoFrame->setKeyFrame(frame->key_frame != 0);
    return {videoFrame};
}

// Rescales the time since the stream's start into frame periods and rounds to the nearest. At
// 30000/1001 frames a second and a time base of 1/90000 a frame lasts 3003 ticks, so 6006 gives
// frame 2, and so does a slightly late 6100. Without a usable time stamp the count simply goes on
// from the last number, or starts at 0.
std::optional<int64_t> FFMVideoMediaTransformer::frameIndexOfFrame(const AVFrame* frame,
                                                                   const AVStream* stream)
{
    int64_t index = lastFrameIndex_ ? *lastFrameIndex_ + 1 : 0;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE && FFMBase::timeBaseIsValid(stream->time_base)) {
        const int64_t fromStart = frame->best_effort_timestamp - FFMBase::startTimeOfStream(stream);
        const AVRational rate = FFMBase::videoFrameRateOfStream(stream);
        index = av_rescale_q_rnd(fromStart, stream->time_base, av_inv_q(rate), AV_ROUND_NEAR_INF);
        // A picture less than half a frame early rounds to 0 and is kept. One that is refused
        // leaves lastFrameIndex_ untouched, so it does not shift the numbers after it.
        if (index < 0) {
            return std::nullopt; // before the stream's start
        }
    }
    // Frame numbers only grow: a repeated or missing time stamp takes the next number.
    if (lastFrameIndex_ && index <= *lastFrameIndex_) {
        index = *lastFrameIndex_ + 1;
    }
    lastFrameIndex_ = index;
    return index;
}

// Estimates the frame number from the packet alone, before decoding, and leaves lastFrameIndex_ as
// it is. Unlike frameIndexOfFrame it raises a time before the start to frame 0, and a packet
// without a time stamp is tested as frame 0 as well.
bool FFMVideoMediaTransformer::wantsFirstPictureOfPacket(const AVPacket& packet, const AVStream& stream) const
{
    int64_t index = 0;
    if (packet.pts != AV_NOPTS_VALUE && FFMBase::timeBaseIsValid(stream.time_base)) {
        const int64_t fromStart = packet.pts - FFMBase::startTimeOfStream(&stream);
        index = std::max<int64_t>(0, av_rescale_q_rnd(fromStart, stream.time_base,
                                                      av_inv_q(FFMBase::videoFrameRateOfStream(&stream)),
                                                      AV_ROUND_NEAR_INF));
    }
    return wouldAdmitPosition(index, index + 1);
}

FFMMediaTransformer::FrameList FFMVideoMediaTransformer::framesForDecodedFrame(AVFrame* frame,
                                                                               const AVStream* stream,
                                                                               AVMSecondsPerClockTicks)
{
    // Numbered before the check for admission, so pictures that are skipped still advance the
    // count and later ones without time stamps keep their right place.
    const std::optional<int64_t> index = frameIndexOfFrame(frame, stream);
    if (!index || !admitsPosition(*index, *index + 1)) {
        return {};
    }
    // The range starts at the frame number and is one frame long.
    return transformedMediaFramesFromDecodedAVFrame(frame,
                                                    AVMTimeRangeMake(uint64_t(*index), 1, kFrameClock));
}

void FFMVideoMediaTransformer::flush()
{
    FFMMediaTransformer::flush();
    // Lets numbers go down again after a move backwards. If 500 stayed as the last number, a
    // picture at frame 100 would be numbered 501. The prepared conversion is kept, as it does not
    // depend on position.
    lastFrameIndex_.reset();
}

} // namespace pellix
