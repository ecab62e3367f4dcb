/*
 * Decodes clip frames at a reduced scale into aligned scratch memory and turns them into images.
 * The constructor loads the clip, settles a load status and picks a scale; later steps check that
 * status before they touch the clip. Batches run on the serial queue and swap bytes to ARGB
 * directly, while single frames run on the caller's thread and go through the pixel converter.
 * Both paths meet in decodeFrame, which honours cancelling and marks the decoder as busy.
 */
#include "readers/red/REDDecodeQueue.h"

#include "base/Log.h"
#include "base/Object.h"
#include "base/PixelBuffer.h"
#include "base/SerialQueue.h"
#include "media/image/AVMBitmapImageRep.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMOptionKeys.h"
#include "media/pixels/AVMPixelConverter.h"
#include "media/pixels/AVMPixelFormat.h"
#include "readers/r3dsdk/Clip.h"
#include "readers/red/REDAlignedBuffer.h"

#include <optional>
#include <thread>

namespace pellix {

namespace {

constexpr size_t kPictureAlignment = 16;
// Any status other than 0 counts as failure for the callers, so a skipped frame simply yields no
// image.
constexpr int kDecodeSkipped = 6;

struct ScaleStep {
    uint64_t fromRequest;
    uint64_t scale;
    uint32_t mode;
};
// The order matters: the first row whose fromRequest is not above the request wins, so a request
// of 5 gets scale 4. The last row starts at 0 and catches whatever remains.
constexpr ScaleStep kScaleSteps[] = {
        {16, 16, R3DSDK::DECODE_SIXTEENTH_RES_GOOD}, {8, 8, R3DSDK::DECODE_EIGHT_RES_GOOD},
        {4, 4, R3DSDK::DECODE_QUARTER_RES_GOOD},     {2, 2, R3DSDK::DECODE_HALF_RES_PREMIUM},
        {0, 1, R3DSDK::DECODE_FULL_RES_PREMIUM},
};

// The request that makes a clip of width x height fit the desired size.
uint64_t requestForDesiredSize(Size desired, uint64_t width, uint64_t height)
{
    // This also keeps the divisor below from being 0.
    if (desired.width < 1 || desired.height < 1) {
        return 1;
    }
    const auto d = uint64_t(desired.width);
    // An exact multiple is settled by width alone: 3840 for a desired 1920 gives 2. A clip that
    // did not load has width 0 and gives 0, which selects full resolution.
    if (width % d == 0) {
        return uint64_t(double(width) / desired.width);
    }
    uint64_t f = 1;
    // Doubles f until one side fits, then steps back once, so the picture is not smaller than
    // desired. For 4096x2160 and a desired 1000x500, f reaches 8 because 512 fits, and the result
    // is 4, a picture of 1024x540.
    if (double(width) > desired.width) {
        while (f < (uint64_t(1) << 32)) {
            const uint64_t scaledHeight = height / f;
            if (double(scaledHeight) <= desired.height) {
                break;
            }
            f *= 2;
            const uint64_t scaledWidth = width / f;
            if (double(scaledWidth) <= desired.width) {
                break;
            }
        }
        if (f > 1) {
            f /= 2;
        }
    }
    return f;
}

// The row and picture bytes of a decoded picture; none for an empty picture or one larger than
// any picture this player holds (so that no product wraps around).
struct PictureBytes {
    size_t row;
    size_t total;
};
std::optional<PictureBytes> pictureBytes(uint64_t width, uint64_t height, uint64_t bytesPerPixel)
{
    // The size check must come before the products. At 4 bytes per pixel, 1920x1080 gives rows of
    // 7680 bytes and 8294400 in total.
    if (!REDDecodeQueue::pictureSizeFits(width, height)) {
        return std::nullopt;
    }
    const size_t row = size_t(width * bytesPerPixel);
    return PictureBytes{row, row * size_t(height)};
}

// B, G, R, A rows from the decoder become A, R, G, B rows with an opaque alpha.
void bgraRowsToARGB(const uint8_t* source, size_t sourceRow, uint8_t* target, size_t targetRow,
                    uint64_t width, uint64_t height)
{
    // Each row starts from its own stride, because the target's rows may be longer than the pixels
    // they hold. Source bytes 10, 20, 30 become 255, 30, 20, 10; the fourth source byte is
    // ignored.
    for (uint64_t y = 0; y < height; ++y) {
        const uint8_t* in = source + y * sourceRow;
        uint8_t* out = target + y * targetRow;
        for (uint64_t x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = 255;
            out[1] = in[2];
            out[2] = in[1];
            out[3] = in[0];
        }
    }
}

} // namespace

bool REDDecodeQueue::cancelDecodingAndWaitUntilIdle(const std::weak_ptr<REDDecodeQueue>& queue,
                                                    std::chrono::milliseconds poll,
                                                    std::chrono::milliseconds limit)
{
    return AVMDecodeActivity::cancelAndWaitUntilIdle(queue, poll, limit).ok();
}

REDDecodeQueue::REDDecodeQueue() : REDDecodeQueue({}, nullptr) {}

// The order matters: the load status is settled first, since chooseScale reads the clip's size
// only when it is 0. Later methods take status 0 to mean that clip_ exists and its picture size
// fits.
REDDecodeQueue::REDDecodeQueue(const std::filesystem::path& url, const Dictionary* options)
    : clip_(decoderAvailable() ? std::make_unique<R3DSDK::Clip>() : nullptr)
{
    if (!url.empty()) {
        clipLoadStatus_ = clip_ ? clip_->LoadFrom(url.c_str()) : R3DSDK::kClipSdkNotReady;
    }
    if (clipLoadStatus_ == 0 && !pictureSizeFits(clip_->Width(), clip_->Height())) {
        logf("RED clip {}: picture size {}x{} is out of range; it is not decoded", url.string(),
             clip_->Width(), clip_->Height());
        clipLoadStatus_ = kREDClipPictureTooLarge;
    }
    chooseScale(options);
    redFrameDecodeQueue_ = SerialQueue::make("red frame decode queue");
    setDecodedPixelFormat(options ? uint32_t(options->unsignedIntegerValue(kAVMFormatTypeKey, 32)) : 32);
    // A new queue has no converter until a format is set again.
    setPixelConverter(nullptr);
}

// Defined here because the header only declares Clip, and unique_ptr needs the complete type to
// delete it.
REDDecodeQueue::~REDDecodeQueue() = default;

bool REDDecodeQueue::pictureSizeFits(uint64_t width, uint64_t height)
{
    // Both sides are checked before the product is formed, and evaluation stops at the first test
    // that fails.
    return width != 0 && height != 0 && width <= AVMBitmapImageRep::kMaxSide &&
           height <= AVMBitmapImageRep::kMaxSide && width * height <= AVMBitmapImageRep::kMaxPixels;
}

// Desired dimensions win over a scale factor. Without options, with a decode mode key, or with
// neither size nor usable factor, the request is 8.
void REDDecodeQueue::chooseScale(const Dictionary* options)
{
    const uint64_t width = clipLoadStatus_ == 0 ? clip_->Width() : 0;
    const uint64_t height = clipLoadStatus_ == 0 ? clip_->Height() : 0;
    if (options && !options->contains(kREDDecodeModeConfigurationKey)) {
        if (const auto desired = options->size(kAVMDesiredOutputDimensionsValue)) {
            updateDecodeQueueScaleFactor(requestForDesiredSize(*desired, width, height));
            return;
        }
        // A negative factor falls through to the default. Fractions are cut off, so 0.5 becomes 0
        // and selects full resolution.
        if (options->contains(kAVMScaleFactorKey) && options->doubleValue(kAVMScaleFactorKey) >= 0) {
            updateDecodeQueueScaleFactor(uint64_t(options->doubleValue(kAVMScaleFactorKey)));
            return;
        }
    }
    updateDecodeQueueScaleFactor(8);
}

void REDDecodeQueue::updateDecodeQueueScaleFactor(uint64_t request)
{
    for (const auto& step : kScaleSteps) {
        if (request >= step.fromRequest) {
            std::lock_guard lock(mutex_);
            scaleFactor_ = step.scale;
            decodeMode_ = step.mode;
            return;
        }
    }
}

// The input format chosen here must match what decodedFrameAtIndex requests from the decoder:
// 8-bit BGRA for the first pair, 16-bit RGB for the second. An unlisted format is still recorded.
void REDDecodeQueue::setDecodedPixelFormat(uint32_t format)
{
    uint32_t input = 0;
    switch (format) {
    case kAVMFourCC_32ARGB:
    case kAVMFourCC_2vuy:
        input = kAVMFourCC_BGRA;
        break;
    case kAVMFourCC_b64a:
    case kAVMFourCC_y416:
        input = kAVMFourCC_b48r;
        break;
    default:
        break;
    }
    if (input != 0) {
        setPixelConverter(AVMPixelConverter::pixelConverterWithInputPixelFormat(
                AVMPixelConverter::pixelFormatFromFourCharCodeDefinition(input),
                AVMPixelConverter::pixelFormatFromFourCharCodeDefinition(format), false));
    }
    std::lock_guard lock(mutex_);
    decodedPixelFormat_ = format;
}

// The division drops remainders: 5120x2700 at scale 8 gives 640x337. The scale is at least 1, as
// in the step table and the field's initial value.
Size REDDecodeQueue::decodedVideoDimensions() const
{
    if (clipLoadStatus_ != 0) {
        return {};
    }
    const uint64_t scale = scaleFactor();
    const uint64_t width = clip_->Width() / scale;
    const uint64_t height = clip_->Height() / scale;
    return {double(width), double(height)};
}

uint64_t REDDecodeQueue::totalClipFrames() const
{
    return clipLoadStatus_ == 0 ? clip_->VideoFrameCount() : 0;
}

int REDDecodeQueue::decodeFrame(uint64_t index, uint32_t pixelType, void* buffer, size_t bytesPerRow,
                                size_t size)
{
    R3DSDK::VideoDecodeJob job;
    job.mode = decodeMode();
    job.pixelType = pixelType;
    job.outputBuffer = buffer;
    job.bytesPerRow = bytesPerRow;
    job.outputBufferSize = size;
    // Cancelling is checked before each decoder call; a call already running is left to finish.
    if (clipLoadStatus_ != 0 || cancelDecoding_.load()) {
        return kDecodeSkipped;
    }
    // The flag brackets the blocking call, so code polling activelyDecoding() can tell when the
    // decoder is idle.
    activelyDecoding_.store(true);
    const int status = clip_->DecodeVideoFrame(size_t(index), job);
    activelyDecoding_.store(false);
    return status;
}

std::shared_ptr<AVMImage> REDDecodeQueue::decodeARGBFrame(uint64_t index, uint64_t width, uint64_t height)
{
    const auto bytes = pictureBytes(width, height, 4);
    if (!bytes) {
        return nullptr;
    }
    const size_t rowBytes = bytes->row;
    REDAlignedBuffer decoded(bytes->total, kPictureAlignment);
    if (!decoded) {
        return nullptr;
    }
    // Decoding goes to scratch memory first, so a failed or cancelled frame creates no image.
    if (decodeFrame(index, R3DSDK::PixelType_8Bit_BGRA_Interleaved, decoded.data(), rowBytes,
                    decoded.size()) != 0) {
        return nullptr;
    }
    auto image = AVMImage::imageWithWidth(width, height, kAVMFourCC_32ARGB);
    PixelBufferRef buffer = image ? *image->addressOfPixelBuffer() : nullptr;
    // Locking is the last test, so the early return never leaves the buffer locked. The row test
    // ensures that a full row of pixels fits.
    if (!buffer || buffer->bytesPerRow() < rowBytes || !buffer->lockBaseAddress()) {
        return nullptr;
    }
    bgraRowsToARGB(decoded.data(), rowBytes, static_cast<uint8_t*>(buffer->baseAddress()),
                   buffer->bytesPerRow(), width, height);
    buffer->unlockBaseAddress();
    return image;
}

void REDDecodeQueue::asynchronuslyDecodeFramesAtIndexes(std::vector<uint64_t> indexes,
                                                        DecodeCompletion completion)
{
    // The captured self keeps this object alive until the block has run; shared_from_this()
    // requires that a shared_ptr already owns it.
    redFrameDecodeQueue_->async([self = shared_from_this(), indexes = std::move(indexes),
                                 completion = std::move(completion)] {
        // The size is read once when the block starts and used for the whole batch.
        const Size size = self->decodedVideoDimensions();
        DecodedFrames frames;
        for (const uint64_t index : indexes) {
            if (auto image = self->decodeARGBFrame(index, uint64_t(size.width), uint64_t(size.height))) {
                // Failed frames are left out of the map. A repeated index is decoded again, but
                // emplace keeps the first image.
                frames.emplace(index, std::move(image));
            }
        }
        // The completion also runs when nothing decoded, with an empty map.
        if (completion) {
            completion(std::move(frames));
        }
    });
}

std::shared_ptr<AVMImage> REDDecodeQueue::decodedFrameAtIndex(uint64_t index)
{
    const Size size = decodedVideoDimensions();
    const auto width = uint64_t(size.width), height = uint64_t(size.height);
    const uint32_t format = decodedPixelFormat();
    const bool deep = format == kAVMFourCC_y416 || format == kAVMFourCC_b64a;
    // Deep formats use three 16-bit channels, 6 bytes per pixel, so a row of 1920 pixels takes
    // 11520 bytes; the others use 4 bytes and take 7680.
    const auto bytes = pictureBytes(width, height, deep ? 6 : 4);
    if (!bytes) {
        return nullptr;
    }
    const size_t rowBytes = bytes->row;
    REDAlignedBuffer decoded(bytes->total, kPictureAlignment);
    const auto converter = pixelConverter();
    // Checked before decoding, so no frame is decoded without a converter to receive it. The
    // constructor leaves none set.
    if (!decoded || !converter) {
        return nullptr;
    }
    const uint32_t pixelType =
            deep ? R3DSDK::PixelType_16Bit_RGB_Interleaved : R3DSDK::PixelType_8Bit_BGRA_Interleaved;
    if (decodeFrame(index, pixelType, decoded.data(), rowBytes, decoded.size()) != 0) {
        return nullptr;
    }
    return converter->coreVideoCapableImageFromSourceDataPlanes({{decoded.data(), rowBytes, decoded.size()}},
                                                                double(width), double(height));
}

// The returned copy is made while the lock is held, as in the two getters below.
uint32_t REDDecodeQueue::decodedPixelFormat() const
{
    std::lock_guard lock(mutex_);
    return decodedPixelFormat_;
}

uint32_t REDDecodeQueue::decodeMode() const
{
    std::lock_guard lock(mutex_);
    return decodeMode_;
}

uint64_t REDDecodeQueue::scaleFactor() const
{
    std::lock_guard lock(mutex_);
    return scaleFactor_;
}

} // namespace pellix
