/*
 * Turns DNG files into images in three steps: a width test settles full or half size, RawDeveloper
 * produces 8-bit RGB, and a pixel converter writes the wanted format. The widths are atomics
 * shared by the calls on one decoder, and widths passed with one decode stay in force for the
 * next. The asynchronous call and the single-image call both go through
 * decodedFrameRegistryForFrameURLs, so they follow the same rules for extensions, widths and
 * failures.
 */
#include "readers/dng/ADBDecodeQueue.h"

#include "base/Log.h"
#include "base/SerialQueue.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMOptionKeys.h"
#include "media/pixels/AVMPixelConverter.h"
#include "media/pixels/AVMPixelFormat.h"
#include "readers/framefolder/RawDeveloper.h"

#include <algorithm>
#include <cctype>

namespace pellix {

namespace {

bool hasDNGExtension(const std::filesystem::path& url)
{
    std::string extension = url.extension().string();
    // Lower-casing makes "A001.DNG" and "a001.dng" both pass. The lambda takes unsigned char
    // because tolower is undefined for negative values other than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".dng";
}

// The output format word for a "formatType" code: the three listed formats, else 32-bit ARGB.
AVMPixelFormat outputFormatForFourCC(uint32_t fourCC)
{
    // A code of 0, which a call without settings passes, ends in the default branch.
    switch (fourCC) {
    case kAVMFourCC_2vuy:
        return kAVMPixelFormat_2vuy;
    case kAVMFourCC_b64a:
        return kAVMPixelFormat_b64a;
    case kAVMFourCC_y416:
        return kAVMPixelFormat_y416;
    default:
        return kAVMPixelFormat_32ARGB;
    }
}

} // namespace

ADBDecodeQueue::ADBDecodeQueue() = default;

std::shared_ptr<ADBDecodeQueue> ADBDecodeQueue::decodeQueue()
{
    const Dictionary settings = defaultDecoderSettings();
    return decodeQueueWithDecoderSettings(&settings);
}

Dictionary ADBDecodeQueue::defaultDecoderSettings()
{
    return Dictionary{{kADBPreferredWidth, 480}, {kADBMinimumWidth, 480}, {kADBMaximumWidth, 1920}};
}

std::shared_ptr<ADBDecodeQueue> ADBDecodeQueue::decodeQueueWithDecoderSettings(const Dictionary* settings)
{
    auto decoder = std::make_shared<ADBDecodeQueue>();
    decoder->executionQueue_ = SerialQueue::make("executionQueue");
    decoder->applyWidths(settings);
    return decoder;
}

// A key that is absent leaves its width as the constructor or an earlier call set it, so a partial
// dictionary changes only part of the decision in halfSizeForWidth.
void ADBDecodeQueue::applyWidths(const Dictionary* settings)
{
    if (!settings) {
        return;
    }
    if (settings->contains(kADBPreferredWidth)) {
        setPreferredWidth(uint32_t(settings->intValue(kADBPreferredWidth)));
    }
    if (settings->contains(kADBMinimumWidth)) {
        setMinimumWidth(uint32_t(settings->intValue(kADBMinimumWidth)));
    }
    if (settings->contains(kADBMaximumWidth)) {
        setMaximumWidth(uint32_t(settings->intValue(kADBMaximumWidth)));
    }
}

bool ADBDecodeQueue::frameURLCanBeRead(const std::filesystem::path& url)
{
    std::string error;
    auto bytes = RawDeveloper::readFile(url, &error);
    return bytes && RawDeveloper::canUnpack(bytes->data(), bytes->size());
}

// With widths 480, 480 and 1920, a 3840 frame is halved because it exceeds the maximum, a 1920
// frame because 480 * 2 fits into it, and an 800 frame stays full because 960 does not. A maximum
// of 0 switches off the first test and a minimum of 0 the second; beyond that zero test the
// minimum has no effect.
bool ADBDecodeQueue::halfSizeForWidth(uint32_t fullWidth) const
{
    const uint32_t maximum = maximumWidth();
    if (maximum > 0 && fullWidth > maximum) {
        return true;
    }
    // Widened to 64 bits so that doubling a large preferred width cannot wrap round to a small
    // number.
    return minimumWidth() != 0 && uint64_t(preferredWidth()) * 2 <= fullWidth;
}

std::shared_ptr<AVMImage> ADBDecodeQueue::decodeOne(const std::filesystem::path& url, uint32_t fourCC) const
{
    RawDevelopOptions options;
    // The developer asks back with the real width of this frame, so frames of different sizes in
    // one list can get different answers.
    options.halfSizeForWidth = [this](uint32_t width) { return halfSizeForWidth(width); };
    std::string error;
    auto picture = RawDeveloper::developFile(url, options, &error);
    if (!picture) {
        logf("DNG frame {} not decoded: {}", url.string(), error);
        return nullptr;
    }
    auto converter = AVMPixelConverter::pixelConverterWithInputPixelFormat(kAVMPixelFormat_24RGB,
                                                                           outputFormatForFourCC(fourCC));
    // The extent counts the last row only up to its final pixel, since the rows may lie inside a
    // larger picture and the padding after that row need not be readable.
    return converter->coreVideoCapableImageFromSourceDataPlanes(
            {AVMPixelPlaneRef{picture->data, picture->bytesPerRow, picture->extent()}}, picture->width,
            picture->height);
}

ADBDecodeQueue::Registry
ADBDecodeQueue::decodedFrameRegistryForFrameURLs(const std::vector<std::filesystem::path>& urls,
                                                 const Dictionary* settings)
{
    // Must come before the loop, as decodeOne reads the widths from the decoder and not from the
    // settings.
    applyWidths(settings);
    const uint32_t fourCC = settings ? uint32_t(settings->unsignedIntegerValue(kAVMFormatTypeKey)) : 0;
    Registry registry;
    for (const auto& url : urls) {
        if (!hasDNGExtension(url)) {
            continue;
        }
        // The key is the path exactly as the caller gave it, which lets imageForDNGFrameAtURL find
        // its entry again. A path listed twice is decoded twice and the later image stays.
        if (auto image = decodeOne(url, fourCC)) {
            registry[url] = std::move(image);
        }
    }
    return registry;
}

void ADBDecodeQueue::asynchronuslyDecodeFrameURLs(std::vector<std::filesystem::path> urls,
                                                  std::optional<Dictionary> settings,
                                                  RegistryCompletion completion)
{
    // Without a queue, as on a bare decoder, nothing is scheduled and the completion is not
    // called.
    if (!executionQueue_ || !completion) {
        return;
    }
    // The task holds a strong reference, so the decoder outlives its callers until the completion
    // has returned. The decoder must already be owned by a shared_ptr here.
    auto self = shared_from_this();
    executionQueue_->async([self, urls = std::move(urls), settings = std::move(settings),
                            completion = std::move(completion)] {
        completion(self->decodedFrameRegistryForFrameURLs(urls, settings ? &*settings : nullptr));
    });
}

std::optional<Size> ADBDecodeQueue::frameSizeForDNGFrameAtURL(const std::filesystem::path& url) const
{
    std::string error;
    auto bytes = RawDeveloper::readFile(url, &error);
    auto info = bytes ? RawDeveloper::identify(bytes->data(), bytes->size()) : std::nullopt;
    if (!info) {
        logf("DNG Exception: {} is not a readable DNG frame", url.string());
        return std::nullopt;
    }
    return Size{double(info->width), double(info->height)};
}

// Null settings leave the widths alone, so the image may be half size.
std::shared_ptr<AVMImage> ADBDecodeQueue::imageForDNGFrameAtURL(const std::filesystem::path& url)
{
    auto registry = decodedFrameRegistryForFrameURLs({url}, nullptr);
    auto found = registry.find(url);
    return found == registry.end() ? nullptr : found->second;
}

std::shared_ptr<AVMImage> ADBDecodeQueue::coreVideoPlaybackImageWithEightBit_sRGBData(const void* bytes,
                                                                                      Size dimensions,
                                                                                      uint64_t totalBytes)
{
    auto image = AVMImage::imageWithWidth(uint64_t(dimensions.width), uint64_t(dimensions.height),
                                          kAVMFourCC_24RGB);
    if (!image || !image->copyBytesIntoUnderlyingPixelBuffer(bytes, totalBytes)) {
        return nullptr;
    }
    return image;
}

} // namespace pellix
