/*
 * Decodes ARRIRAW frames on a thread of its own and delivers them from a second, serial queue.
 * Callers record a sample frame and push operations; beginDecodeCycle waits for both, sets the
 * backend up when needed and takes the operations from the front one at a time. decode then passes
 * each texture to translationQueue_, where it becomes 8-bit ARGB and goes to the delegate. With
 * one decode thread and one serial queue, frames arrive in scheduling order. cycleMutex_ guards
 * the state shared between callers and the thread.
 */
#include "readers/arri/ARRGpuDecodeQueue.h"

#include "base/Log.h"
#include "base/SerialQueue.h"
#include "media/image/AVMImage.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/pixels/AVMOpenCLPixelProgram.h"
#include "media/pixels/AVMPixelFormat.h"
#include "readers/arri/ARRDecodeQueueDelegate.h"

namespace pellix {

// The thread starts inside the initializer list and uses the mutex, the condition variable and the
// flags at once. Members are built in declaration order, so decodeThread_ must stay the last one
// in the class.
ARRGpuDecodeQueue::ARRGpuDecodeQueue()
    : translationQueue_(SerialQueue::make("translationQueue")), decodeThread_([this] { beginDecodeCycle(); })
{
}

ARRGpuDecodeQueue::~ARRGpuDecodeQueue()
{
    {
        // The flag is set under the mutex so that the thread cannot miss the wake-up between
        // testing its condition and going to sleep. The join must follow, as destroying a joinable
        // std::thread ends the program.
        std::lock_guard lock(cycleMutex_);
        stopping_ = true;
    }
    cycleChanged_.notify_all();
    decodeThread_.join();
}

bool ARRGpuDecodeQueue::isGpuModeAvailable()
{
    return AVMOpenCLPixelProgram::available();
}

// Does no file work, so true says nothing about the sample being readable; a failed set-up shows
// up later, in the decode thread's log. Clearing alreadyConfigured_ makes the thread set up again
// before its next operation.
bool ARRGpuDecodeQueue::configureSettingsBasedOnRawFile(const std::filesystem::path& url,
                                                        const Dictionary* settings)
{
    {
        std::lock_guard lock(cycleMutex_);
        cachedSettings_ = settings ? std::optional<Dictionary>(*settings) : std::nullopt;
        sampleURL_ = url;
        alreadyConfigured_ = false;
    }
    cycleChanged_.notify_all();
    return true;
}

bool ARRGpuDecodeQueue::new_configureSettingsBasedOnRawFile(const std::filesystem::path& url,
                                                            const Dictionary* settings)
{
    return ARRDecodeQueue::configureSettingsBasedOnRawFile(url, settings);
}

void ARRGpuDecodeQueue::scheduleFrameAtURLForDecoding(const std::filesystem::path& url, AVMTimeRange range,
                                                      std::optional<Dictionary>)
{
    {
        std::lock_guard lock(cycleMutex_);
        decodeOperations_.push_back({url, range});
    }
    cycleChanged_.notify_all();
}

bool ARRGpuDecodeQueue::alreadyConfigured() const
{
    std::lock_guard lock(cycleMutex_);
    return alreadyConfigured_;
}

void ARRGpuDecodeQueue::beginDecodeCycle()
{
    std::unique_lock lock(cycleMutex_);
    while (!stopping_) {
        // Operations scheduled before a sample is recorded stay in the queue until
        // configureSettingsBasedOnRawFile supplies one.
        cycleChanged_.wait(lock,
                           [&] { return stopping_ || (!decodeOperations_.empty() && !sampleURL_.empty()); });
        if (stopping_) {
            break;
        }
        if (!alreadyConfigured_) {
            // Copies are taken because callers may change both members once the lock is released
            // for the slow set-up.
            const auto url = sampleURL_;
            const auto settings = cachedSettings_;
            lock.unlock();
            const bool configured = new_configureSettingsBasedOnRawFile(url, settings ? &*settings : nullptr);
            lock.lock();
            // If another sample was recorded during the set-up, the flag stays false and the next
            // turn sets up from the new one. A failed set-up is likewise tried again with the next
            // operation.
            alreadyConfigured_ = configured && sampleURL_ == url;
            if (!configured) {
                logf("ARRIRAW decoder could not be set up from {}", url.string());
            }
        }
        const Operation operation = decodeOperations_.front();
        decodeOperations_.pop_front();
        // The lock has to be released here: decode calls alreadyConfigured(), which takes the same
        // non-recursive mutex, and callers can go on scheduling meanwhile.
        lock.unlock();
        decode(operation);
        lock.lock();
    }
}

void ARRGpuDecodeQueue::decode(const Operation& operation)
{
    auto texture = std::make_shared<ARRTexture>();
    std::string error;
    std::shared_ptr<AVMImage> image;
    // A failure leaves image null but still goes through the translation queue, so the delegate
    // gets its null frame in turn, behind the frames decoded earlier.
    if (!alreadyConfigured() || !backend()->decodeToTexture(settings(), operation.frame, *texture, &error)) {
        logf("error: ARRIRAW frame {} not decoded: {}", operation.frame.string(), error);
    } else {
        // Read back at the texture's size, whatever the header said.
        image = AVMImage::imageWithWidth(texture->width, texture->height, kAVMFourCC_32ARGB);
    }
    // The closure holds the queue weakly, so waiting translations do not keep it alive; once it is
    // gone there is no delegate to call. Texture and image are held strongly, and the range is
    // copied, because the operation does not outlive this turn of the cycle.
    auto weak = weak_from_this();
    translationQueue_->async([weak, texture, image, range = operation.timeRange] {
        auto self = weak.lock();
        auto delegate = self ? self->delegate() : nullptr;
        std::shared_ptr<AVMVideoMediaFrame> frame;
        if (image && convert16BitTextureData(texture->rgba.data(), *image, texture->width, texture->height)) {
            frame = AVMVideoMediaFrame::videoMediaFrameWithImage(image, range);
        }
        if (delegate) {
            delegate->videoFrameDecoded(frame);
        }
    });
}

bool ARRGpuDecodeQueue::convert16BitTextureData(const uint16_t* samples, AVMImage& image, uint32_t width,
                                                uint32_t height)
{
    const auto& buffer = image.pixelBuffer();
    // The buffer may be larger than the picture, but a smaller one would be written past its end.
    // Source rows are packed without gaps, while output rows step by bytesPerRow, which may
    // include padding.
    if (!samples || !buffer || buffer->width() < width || buffer->height() < height ||
        buffer->bytesPerRow() < size_t(width) * 4) {
        return false;
    }
    auto* base = static_cast<uint8_t*>(buffer->baseAddress());
    for (uint32_t y = 0; y < height; ++y) {
        const uint16_t* in = samples + size_t(y) * width * 4;
        uint8_t* out = base + size_t(y) * buffer->bytesPerRow();
        for (uint32_t x = 0; x < width; ++x, in += 4, out += 4) {
            // Alpha moves from last to first, and each sample keeps its high byte: 0xABCD becomes
            // 0xAB, and an alpha of 0xFFFF becomes 0xFF.
            out[0] = uint8_t(in[3] >> 8);
            out[1] = uint8_t(in[0] >> 8);
            out[2] = uint8_t(in[1] >> 8);
            out[3] = uint8_t(in[2] >> 8);
        }
    }
    return true;
}

} // namespace pellix
