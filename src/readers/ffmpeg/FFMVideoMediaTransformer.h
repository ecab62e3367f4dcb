// Video transformer: converts each decoded picture into an image of the output pixel format
// through the pixel converter (or libswscale for decoder formats the format table lacks),
// optionally resized or cropped, and stamps it with its frame number in the global 1/600 s frame
// clock. Pictures that are to be colour-corrected come out in RGB for the track pipeline to correct.
#pragma once

#include "media/image/AVMImageResizeDetails.h"
#include "media/pixels/AVMPixelConverter.h"
#include "media/pixels/AVMPixelFormat.h"
#include "media/pixels/VideoColorMatrix.h"
#include "readers/ffmpeg/FFMBandedScaler.h"
#include "readers/ffmpeg/FFMMediaTransformer.h"

#include <memory>
#include <optional>

namespace pellix {

class AVMImage;

class FFMVideoMediaTransformer : public FFMMediaTransformer {
public:
    // '2vuy' output, GPU conversions allowed.
    static std::shared_ptr<FFMVideoMediaTransformer> transformerForStream(AVStream* stream);
    // Output named by an FFmpeg pixel format through the playable (restricted) or compliant table.
    static std::shared_ptr<FFMVideoMediaTransformer>
    transformerForStream(AVStream* stream, int outputPixelFormat, bool useGPUAcceleration,
                         bool restrictToPlayableOutput,
                         std::shared_ptr<AVMImageResizeDetails> resizeOptions = nullptr);
    // Output in the converter's output word; null when the converter has no conversion method.
    static std::shared_ptr<FFMVideoMediaTransformer>
    transformerForStream(AVStream* stream, std::shared_ptr<AVMPixelConverter> pixelConverter,
                         std::shared_ptr<AVMImageResizeDetails> resizeOptions = nullptr);

    // The word a decoded picture of the FFmpeg format is read as; 0 when the table has none.
    static AVMPixelFormat avmEquivalentPixelFormatForFFmpegPixelFormat(int pixelFormat);
    // The output word for a named FFmpeg format: playable table, compliant table; 0 for none.
    static AVMPixelFormat
    coreVideoCompliantPlayableConversionPixelFormatForFFmpegPixelFormat(int pixelFormat);
    static AVMPixelFormat coreVideoCompliantConversionPixelFormatForFFmpegPixelFormat(int pixelFormat);
    // The FFmpeg format libswscale writes for an output word; AV_PIX_FMT_NONE when it has none.
    static int ffmpegPixelFormatForOutputPixelFormat(AVMPixelFormat format);
    // The video encoder registry without the encoders that list no pixel format.
    static Dictionary videoEncoderRegistryWithValidOutputPixelConversionMethods();

    FrameList transformedMediaFramesFromDecodedAVFrame(AVFrame* frame, const AVMTimeRange& range) override;
    std::shared_ptr<AVMImage> convertedAVMImageFromAVFrame(const AVFrame* frame);
    std::shared_ptr<AVMImage> resizedAndConvertedAVMImageFromAVFrame(const AVFrame* frame,
                                                                     const AVMImageResizeDetails& details,
                                                                     int flags);
    std::shared_ptr<AVMImage> croppedAndConvertedAVMImageFromAVFrame(const AVFrame* frame,
                                                                     const AVMImageResizeDetails& details);
    // Interlaced only when the picture's packet lasts about half a frame period or less.
    bool frameIsTrulyInterlaced(const AVFrame* frame) const;

    std::shared_ptr<AVMPixelConverter> pixelConverter() const { return pixelConverter_; }
    // Whether the pictures will be colour-corrected once made (by the track pipeline): Y'CbCr
    // pictures to be corrected are converted to RGB by the stream's colour tags, not the table's.
    bool convertsForColorCorrection() const { return forColorCorrection_; }
    void setConvertsForColorCorrection(bool corrected)
    {
        forColorCorrection_ = corrected;
        preparedFormat_ = -1;
    }
    uint64_t scaleFactor() const { return scaleFactor_; }
    void setScaleFactor(uint64_t factor) { scaleFactor_ = factor; }
    uint64_t outputImageBufferWidth() const { return outputWidth_; }
    uint64_t outputImageBufferHeight() const { return outputHeight_; }
    uint32_t cvCompliantOutputFormat() const { return outputFourCC_; }
    const AVStream* videoStream() const { return videoStream_; }
    bool mustScale() const { return mustScale_; }
    std::shared_ptr<AVMImageResizeDetails> resizeOptions() const { return resizeOptions_; }

    void flush() override;
    // Pictures converted into images since the transformer was made.
    uint64_t convertedPictureCount() const { return convertedPictures_; }

protected:
    FFMVideoMediaTransformer() = default;
    FrameList framesForDecodedFrame(AVFrame* frame, const AVStream* stream,
                                    AVMSecondsPerClockTicks timeBase) override;

private:
    static std::shared_ptr<FFMVideoMediaTransformer>
    make(AVStream* stream, AVMPixelFormat outputWord, bool useGPU,
         std::shared_ptr<AVMPixelConverter> converter, std::shared_ptr<AVMImageResizeDetails> resizeOptions);
    // Readies the conversion for pictures of this format and size: the table converter, else
    // libswscale straight to the output (always for Y'CbCr pictures that are colour-corrected in
    // RGB, and for Y'CbCr pictures into RGB whose tags are not the table's BT.601 limited range,
    // so the picture's colour tags decide the maths). Rebuilt whenever format, size or the
    // pictures' colour tags change.
    bool prepareConversion(int pixelFormat, int width, int height);
    // Converts width x height pixels of the planes into the image.
    bool convertPlanes(const uint8_t* const data[], const int linesize[], int pixelFormat, int width,
                       int height, AVMImage& image);
    bool convertWithConverter(const uint8_t* const data[], const int linesize[], int pixelFormat, int width,
                              int height, AVMImage& image) const;
    // Y'CbCr (or grey) pictures, which a scaler into RGB reads by their colour tags.
    static bool isYCbCrFormat(int pixelFormat);
    bool convertsThroughScaler(int pixelFormat, AVMPixelFormat input) const;
    bool convertWithScaler(const uint8_t* const data[], const int linesize[], int width, int height,
                           AVMImage& image);
    bool wantsFirstPictureOfPacket(const AVPacket& packet, const AVStream& stream) const override;
    // The frame number of a decoded picture; nothing for a picture before the stream start.
    std::optional<int64_t> frameIndexOfFrame(const AVFrame* frame, const AVStream* stream);

    std::shared_ptr<AVMPixelConverter> pixelConverter_;
    bool forColorCorrection_ = false;
    std::shared_ptr<AVMImageResizeDetails> resizeOptions_;
    AVMPixelFormat outputWord_ = 0;
    uint32_t outputFourCC_ = 0;
    bool useGPU_ = false;
    uint64_t scaleFactor_ = 1;
    uint64_t outputWidth_ = 0;
    uint64_t outputHeight_ = 0;
    const AVStream* videoStream_ = nullptr;
    bool mustScale_ = false;
    std::shared_ptr<AVMImage> cachedBlackImage_;

    // What the conversion was prepared for.
    int preparedFormat_ = -1;
    int preparedWidth_ = 0;
    int preparedHeight_ = 0;
    VideoColorTags preparedColor_;
    VideoColorTags frameColor_; // of the picture being converted
    std::unique_ptr<FFMBandedScaler> formatScaler_;
    // Resize working storage, remade when the picture format or size changes.
    FFMFramePtr transformationFrame_;
    FFMScaleContextPtr transformationScaleContext_;
    int transformationKey_[3] = {-1, 0, 0};
    VideoColorTags transformationColor_;

    std::optional<int64_t> lastFrameIndex_;
    uint64_t convertedPictures_ = 0;
    bool loggedConversionFailure_ = false;
};

} // namespace pellix
