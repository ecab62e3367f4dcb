#include "readers/dng/ADBVideoAssetTrackReader.h"

#include "base/SerialQueue.h"
#include "media/io/AVMAssetTrackFrameManagementDelegate.h"
#include "media/io/AVMOptionKeys.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "readers/dng/ADBCinemaDNGVolume.h"
#include "readers/dng/ADBDecodeQueue.h"
#include "readers/dng/RawVolumeTiming.h"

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
                                                               const ADBCinemaDNGVolume& volume)
{
    std::optional<Size> native = nativeSizeOption(options);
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

void ADBVideoAssetTrackReader::configureReaderWithVolumeAtURL(const std::filesystem::path& url,
                                                              const Dictionary* options,
                                                              std::function<void()> completion)
{
    const Dictionary none;
    const Dictionary& given = options ? *options : none;
    auto volume = given.object<ADBCinemaDNGVolume>(kADBCinemaDNGVolumeObjectKey);
    if (!url.empty() && !volume) {
        volume = ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(url);
    }
    if (!url.empty() && volume) {
        const uint64_t count = given.unsignedIntegerValue(kADBMaximumProcessors,
                                                          std::max(1u, std::thread::hardware_concurrency()));
        const Dictionary settings = decoderSettingsForOptions(given, *volume);
        auto transformer = given.object<Object>(kAVMColorTransformerKey);
        std::vector<std::shared_ptr<ADBDecodeQueue>> decoders;
        for (uint64_t i = 0; i < count; ++i) {
            auto decoder = ADBDecodeQueue::decodeQueueWithDecoderSettings(&settings);
            decoder->setColorTransformer(transformer);
            decoders.push_back(std::move(decoder));
        }
        std::lock_guard lock(mutex_);
        rawVolume_ = volume;
        configurationOptions_ = given;
        videoDecoders_ = std::move(decoders);
        decoderToUseIndex_ = 0;
        setConfigured(true);
    }
    if (completion) {
        completion();
    }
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
    auto decoder = nextDecoder();
    if (!decoder) {
        return nullptr;
    }
    auto registry = decoder->decodedFrameRegistryForFrameURLs({url}, nullptr);
    auto found = registry.find(url);
    return found == registry.end() ? nullptr : found->second;
}

void ADBVideoAssetTrackReader::decodeNextDataSegment()
{
    const uint64_t index = nextIndexToDecode_.fetch_add(1);
    const auto volume = rawVolume();
    const auto frames = volume ? volume->dngFrameURLs() : ADBCinemaDNGVolume::FrameList{};
    auto delegate = frameManagementDelegate();
    if (index >= frames.size() || !delegate) {
        return;
    }
    auto decoder = nextDecoder();
    if (!decoder) {
        return;
    }
    auto frame =
            AVMVideoMediaFrame::videoMediaFrameWithImage(nullptr, RawVolumeTiming::frameTimeRange(index));
    delegate->enqueueFrame(frame);
    const auto& url = frames[index];
    decoder->asynchronuslyDecodeFrameURLs({url}, configurationOptions(),
                                          [frame, url](ADBDecodeQueue::Registry registry) {
                                              auto found = registry.find(url);
                                              if (found != registry.end()) {
                                                  frame->setCoreVideoCapableImage(found->second);
                                              }
                                          });
}

void ADBVideoAssetTrackReader::repositionReadHeadToFrameAtIndex(uint64_t frameIndex,
                                                                MoveCompletion completion)
{
    setRepositioningReadHead(true);
    readQueue->async([weak = weak_from_this(), frameIndex, completion = std::move(completion)] {
        auto self = std::static_pointer_cast<ADBVideoAssetTrackReader>(weak.lock());
        if (!self) {
            return;
        }
        self->nextIndexToDecode_.store(frameIndex);
        self->setRepositioningReadHead(false);
        if (completion) {
            completion(true);
        }
    });
}

void ADBVideoAssetTrackReader::advanceReadHeadByNumberOfFrames(int64_t, MoveCompletion completion)
{
    if (completion) {
        completion(false);
    }
}

std::vector<AVMAssetTrackReader::FrameRef>
ADBVideoAssetTrackReader::decodeFrameAtIndex(uint64_t index, const Dictionary* settings)
{
    const auto volume = rawVolume();
    const auto frames = volume ? volume->dngFrameURLs() : ADBCinemaDNGVolume::FrameList{};
    auto decoder = index < frames.size() ? nextDecoder() : nullptr;
    if (!decoder) {
        return {};
    }
    auto registry = decoder->decodedFrameRegistryForFrameURLs({frames[index]}, settings);
    auto found = registry.find(frames[index]);
    if (found == registry.end()) {
        return {};
    }
    return {AVMVideoMediaFrame::videoMediaFrameWithImage(found->second,
                                                         RawVolumeTiming::frameTimeRange(index))};
}

std::vector<AVMAssetTrackReader::FrameRef> ADBVideoAssetTrackReader::nextDecodedAndTransformedFrames()
{
    const auto options = configurationOptions();
    return decodeFrameAtIndex(nextIndexToDecode_.fetch_add(1), options ? &*options : nullptr);
}

std::vector<AVMAssetTrackReader::FrameRef>
ADBVideoAssetTrackReader::nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(uint64_t frames)
{
    const uint64_t index = nextIndexToDecode_.load() + frames;
    nextIndexToDecode_.store(index + 1);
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

std::optional<Dictionary> ADBVideoAssetTrackReader::configurationOptions() const
{
    std::lock_guard lock(mutex_);
    return configurationOptions_;
}

} // namespace pellix
