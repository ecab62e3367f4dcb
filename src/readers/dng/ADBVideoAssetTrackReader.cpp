#include "readers/dng/ADBVideoAssetTrackReader.h"

#include "media/io/AVMOptionKeys.h"
#include "readers/dng/ADBCinemaDNGVolume.h"
#include "readers/dng/ADBDecodeQueue.h"
#include "readers/dng/RawDeveloper.h"

#include <thread>

namespace pellix {

namespace {

std::optional<Size> nativeSizeOption(const Dictionary& options)
{
    if (auto size = options.size("Dimensions")) {
        return size;
    }
    return options.size("dimensions");
}

} // namespace

Dictionary ADBVideoAssetTrackReader::decoderSettingsForOptions(const Dictionary& options,
                                                               const ADBCinemaDNGVolume& volume,
                                                               std::optional<Size>& native)
{
    native = nativeSizeOption(options);
    if (!native) {
        const auto frames = volume.dngFrameURLs();
        if (!frames.empty()) {
            native = ADBDecodeQueue::decodeQueue()->frameSizeForDNGFrameAtURL(frames.front());
        }
    }
    Dictionary settings;
    if (!native) {
        return settings;
    }
    if (auto desired = options.size(kAVMDesiredOutputDimensionsValue)) {
        settings.set(kADBMaximumWidth, int64_t(2.0 * desired->width));
        settings.set(kADBPreferredWidth, float(desired->width));
        settings.set(kADBMinimumWidth, float(desired->width * 0.5));
    } else {
        const float scale = float(options.doubleValue(kAVMScaleFactorKey, 1.0));
        settings.set(kADBMaximumWidth, int64_t(native->width));
        settings.set(kADBPreferredWidth, float(scale * native->width));
        settings.set(kADBMinimumWidth, float(scale * 0.5 * native->width));
    }
    return settings;
}

bool ADBVideoAssetTrackReader::configureVolume(const std::filesystem::path& url, const Dictionary& options)
{
    auto volume = options.object<ADBCinemaDNGVolume>(kADBCinemaDNGVolumeObjectKey);
    if (!volume) {
        volume = ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(url);
    }
    if (!volume) {
        return false;
    }
    const uint64_t count = options.unsignedIntegerValue(kADBMaximumProcessors,
                                                        std::max(1u, std::thread::hardware_concurrency()));
    std::optional<Size> native;
    const Dictionary settings = decoderSettingsForOptions(options, *volume, native);
    auto transformer = options.object<Object>(kAVMColorTransformerKey);
    std::vector<std::shared_ptr<ADBDecodeQueue>> decoders;
    for (uint64_t i = 0; i < count; ++i) {
        auto decoder = ADBDecodeQueue::decodeQueueWithDecoderSettings(&settings);
        decoder->setColorTransformer(transformer);
        decoders.push_back(std::move(decoder));
    }
    uint64_t bytesPerDecode = 0;
    if (native && !decoders.empty()) {
        const auto frames = volume->dngFrameURLs();
        std::error_code error;
        const auto fileBytes = frames.empty() ? 0 : std::filesystem::file_size(frames.front(), error);
        bytesPerDecode = RawDeveloper::workingSetBytes(
                uint32_t(native->width), uint32_t(native->height), error ? 0 : fileBytes,
                decoders.front()->halfSizeForWidth(uint32_t(native->width)), false);
    }
    makeFrameDecoder(decoders.size(), bytesPerDecode);
    std::lock_guard lock(mutex_);
    rawVolume_ = volume;
    videoDecoders_ = std::move(decoders);
    decoderToUseIndex_ = 0;
    return true;
}

std::shared_ptr<ADBDecodeQueue> ADBVideoAssetTrackReader::nextDecoder()
{
    std::lock_guard lock(mutex_);
    if (videoDecoders_.empty()) {
        return nullptr;
    }
    auto decoder = videoDecoders_[decoderToUseIndex_];
    decoderToUseIndex_ = (decoderToUseIndex_ + 1) % videoDecoders_.size();
    return decoder;
}

std::shared_ptr<AVMImage> ADBVideoAssetTrackReader::imageForDNGFileAtURL(const std::filesystem::path& url)
{
    return decodeFrameNow(url, nullptr);
}

std::shared_ptr<AVMImage> ADBVideoAssetTrackReader::decodeFrameNow(const std::filesystem::path& url,
                                                                   const Dictionary* settings)
{
    return imageOf(nextDecoder(), url, settings);
}

std::shared_ptr<AVMImage> ADBVideoAssetTrackReader::decodeFrameOnWorker(const std::filesystem::path& url,
                                                                        size_t worker,
                                                                        const Dictionary* settings)
{
    std::unique_lock lock(mutex_);
    auto decoder = worker < videoDecoders_.size() ? videoDecoders_[worker] : nullptr;
    lock.unlock();
    return imageOf(decoder, url, settings);
}

std::shared_ptr<AVMImage> ADBVideoAssetTrackReader::imageOf(const std::shared_ptr<ADBDecodeQueue>& decoder,
                                                            const std::filesystem::path& url,
                                                            const Dictionary* settings)
{
    if (!decoder) {
        return nullptr;
    }
    auto registry = decoder->decodedFrameRegistryForFrameURLs({url}, settings);
    auto found = registry.find(url);
    return found == registry.end() ? nullptr : found->second;
}

std::vector<AVMAssetTrackReader::FrameRef>
ADBVideoAssetTrackReader::nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(uint64_t frames)
{
    const uint64_t index = nextIndexToDecode() + frames;
    setNextIndexToDecode(index + 1);
    return decodeFrameAtIndex(index, nullptr);
}

std::vector<std::shared_ptr<ADBDecodeQueue>> ADBVideoAssetTrackReader::videoDecoders() const
{
    std::lock_guard lock(mutex_);
    return videoDecoders_;
}

std::shared_ptr<ADBCinemaDNGVolume> ADBVideoAssetTrackReader::rawVolume() const
{
    std::lock_guard lock(mutex_);
    return rawVolume_;
}

ADBVideoAssetTrackReader::FrameList ADBVideoAssetTrackReader::frameURLs() const
{
    const auto volume = rawVolume();
    return volume ? volume->dngFrameURLs() : FrameList{};
}

} // namespace pellix
