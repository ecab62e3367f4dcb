// The members of the frame-folder reader base, included by the one source of each family that
// instantiates it over its own reader base.
#pragma once

#include "readers/framefolder/RawVolumeTrackReader.h"

#include "base/SerialQueue.h"
#include "media/image/AVMImage.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "readers/framefolder/RawDeveloper.h"
#include "readers/framefolder/RawVolumeTiming.h"

namespace pellix {

template <class FamilyReader>
void RawVolumeTrackReader<FamilyReader>::configureReaderWithVolumeAtURL(const std::filesystem::path& url,
                                                                        const AVMReaderOptions& options,
                                                                        std::function<void()> completion)
{
    const Dictionary none;
    const Dictionary& given = options.settings ? *options.settings : none;
    if (!url.empty() && configureVolume(url, given, options.colorCorrection)) {
        configurationOptions_.set(given);
        this->setConfigured(true);
    }
    if (completion) {
        completion();
    }
}

template <class FamilyReader>
void RawVolumeTrackReader<FamilyReader>::repositionReadHeadToFrameAtIndex(uint64_t frameIndex,
                                                                          MoveCompletion completion)
{
    this->moveReadHeadOnReadQueue(
            [frameIndex](AVMAssetTrackReader& reader) {
                auto& self = static_cast<RawVolumeTrackReader&>(reader);
                self.setNextIndexToDecode(frameIndex);
                if (auto decoder = self.frameDecoder()) {
                    decoder->restartAt(frameIndex, self.readHeadEpoch());
                }
                return ErrorStatus::success();
            },
            std::move(completion));
}

template <class FamilyReader>
std::vector<AVMAssetTrackReader::FrameRef>
RawVolumeTrackReader<FamilyReader>::nextDecodedAndTransformedFrames()
{
    const auto options = configurationOptions();
    return decodeFrameAtIndex(takeNextIndexToDecode(), options ? &*options : nullptr);
}

template <class FamilyReader>
std::vector<AVMAssetTrackReader::FrameRef>
RawVolumeTrackReader<FamilyReader>::decodeFrameAtIndex(uint64_t index, const Dictionary* settings)
{
    const FrameList frames = frameURLs();
    if (index >= frames.size()) {
        return {};
    }
    auto image = decodeFrameNow(frames[index], settings);
    if (!image) {
        return {};
    }
    return {AVMVideoMediaFrame::videoMediaFrameWithImage(image, RawVolumeTiming::frameTimeRange(index))};
}

template <class FamilyReader>
AVMAssetTrackReader::FrameRef RawVolumeTrackReader<FamilyReader>::fullSizeFrameFor(const AVMMediaFrame& frame)
{
    const auto* video = dynamic_cast<const AVMVideoMediaFrame*>(&frame);
    const auto image = video ? video->coreVideoCapableImage() : nullptr;
    const uint64_t fullWidth = fullPictureWidth_.load();
    const AVMTimeRange range = frame.naturalTimeRange();
    const uint64_t index = range.start;
    const FrameList frames = frameURLs();
    if (!image || fullWidth == 0 || image->dimensions().width >= double(fullWidth) ||
        !(range == RawVolumeTiming::frameTimeRange(index)) || index >= frames.size()) {
        return nullptr;
    }
    const auto options = configurationOptions();
    auto full = decodeFullSizeNow(frames[index], options ? &*options : nullptr);
    return full ? AVMVideoMediaFrame::videoMediaFrameWithImage(std::move(full), range) : nullptr;
}

template <class FamilyReader>
void RawVolumeTrackReader<FamilyReader>::makeFrameDecoder(size_t workers, uint64_t bytesPerDecode,
                                                          uint64_t bytesPerHalfDecode)
{
    bytesPerDecode_.store(bytesPerDecode);
    bytesPerHalfDecode_.store(bytesPerHalfDecode);
    frameDecoder_.set(AVMOrderedFrameDecoder::forReader(this->weak_from_this(), workers, bytesPerDecodeNow(),
                                                        "raw frame decoder"));
}

template <class FamilyReader>
bool RawVolumeTrackReader<FamilyReader>::viewAllowsHalfSize() const
{
    const uint64_t shown = presentationWidth_.load();
    return shown > 0 && shown * 2 <= fullPictureWidth_.load();
}

template <class FamilyReader>
uint64_t RawVolumeTrackReader<FamilyReader>::bytesPerDecodeNow() const
{
    const uint64_t half = bytesPerHalfDecode_.load();
    return viewAllowsHalfSize() && half > 0 ? std::min(half, bytesPerDecode_.load()) : bytesPerDecode_.load();
}

template <class FamilyReader>
void RawVolumeTrackReader<FamilyReader>::setPresentationWidth(uint64_t pixels)
{
    presentationWidth_.store(pixels);
    if (const auto decoder = frameDecoder()) {
        decoder->setWorkerLimit(
                AVMOrderedFrameDecoder::workersWithinBudget(decoder->workerCount(), bytesPerDecodeNow()));
    }
}

template <class FamilyReader>
size_t RawVolumeTrackReader<FamilyReader>::decodingWorkers() const
{
    const auto decoder = frameDecoder();
    return decoder ? decoder->workerLimit() : 0;
}

template <class FamilyReader>
uint64_t RawVolumeTrackReader<FamilyReader>::decoderWorkingSetBytes() const
{
    return uint64_t(decodingWorkers()) * bytesPerDecodeNow();
}

template <class FamilyReader>
void RawVolumeTrackReader<FamilyReader>::decodeNextDataSegment()
{
    const auto decoder = frameDecoder();
    const FrameList frames = frameURLs();
    const uint64_t index = nextIndexToDecode();
    if (decoder && index >= frames.size()) {
        setNextIndexToDecode(index + 1); // past the end: nothing to read, the index counts on
        return;
    }
    if (!decoder || !decoder->hasIdleWorker()) {
        return; // a worker that finishes asks again
    }
    using Self = RawVolumeTrackReader<FamilyReader>;
    const auto weak = std::weak_ptr<Self>(std::static_pointer_cast<Self>(this->shared_from_this()));
    const auto url = frames[index];
    auto decode = [weak, url](uint64_t frameIndex, size_t worker) -> FrameRef {
        RawDeveloper::developOnCallingThreadOnly();
        auto self = weak.lock();
        const auto options = self ? self->configurationOptions() : std::nullopt;
        auto image = self ? self->decodeFrameOnWorker(url, worker, options ? &*options : nullptr) : nullptr;
        if (!image) {
            return nullptr;
        }
        return AVMVideoMediaFrame::videoMediaFrameWithImage(std::move(image),
                                                            RawVolumeTiming::frameTimeRange(frameIndex));
    };
    if (this->startDecodingInOrder(*decoder, index, std::move(decode))) {
        setNextIndexToDecode(index + 1);
        if (decoder->hasIdleWorker() && index + 1 < frames.size()) {
            this->readNextDataSegment();
        }
    }
}

} // namespace pellix
