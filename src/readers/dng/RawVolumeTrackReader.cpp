/*
 * Supplies the read-head and decode steps that the frame-folder readers share, leaving the volume,
 * the frame list and the decoding to the family's overrides. Configuration stores the options,
 * sequential reads take an index and pass those options on, and decodeFrameAtIndex turns the index
 * into a timed frame. Repositioning runs on the read queue, so it takes its turn with the other
 * work there.
 */
#include "readers/dng/RawVolumeTrackReader.h"

#include "base/SerialQueue.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "readers/arri/ARRAssetTrackReader.h"
#include "readers/dng/ADBAssetTrackReader.h"
#include "readers/dng/RawVolumeTiming.h"

namespace pellix {

template <class FamilyReader>
void RawVolumeTrackReader<FamilyReader>::configureReaderWithVolumeAtURL(const std::filesystem::path& url,
                                                                        const Dictionary* options,
                                                                        std::function<void()> completion)
{
    const Dictionary none;
    const Dictionary& given = options ? *options : none;
    // The options are stored before the reader is marked configured, and neither happens on
    // failure. The completion runs in both cases, so it does not by itself mean success.
    if (!url.empty() && configureVolume(url, given)) {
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
    // Raised at once on the calling thread, so the move shows as pending while it still waits in
    // the queue.
    this->setRepositioningReadHead(true);
    // The weak reference lets a reader go away with a move still queued; the completion is then
    // not called.
    this->readQueue->async([weak = this->weak_from_this(), frameIndex, completion = std::move(completion)] {
        auto self = std::static_pointer_cast<RawVolumeTrackReader>(weak.lock());
        if (!self) {
            return;
        }
        // The index is set before the flag drops. It is not checked against the frame count, so an
        // index past the end shows up later as an empty result.
        self->setNextIndexToDecode(frameIndex);
        self->setRepositioningReadHead(false);
        if (completion) {
            completion(true);
        }
    });
}

// Relative moves are refused: the head stays put and the completion gets false on the calling
// thread.
template <class FamilyReader>
void RawVolumeTrackReader<FamilyReader>::advanceReadHeadByNumberOfFrames(int64_t, MoveCompletion completion)
{
    if (completion) {
        completion(false);
    }
}

template <class FamilyReader>
std::vector<AVMAssetTrackReader::FrameRef>
RawVolumeTrackReader<FamilyReader>::nextDecodedAndTransformedFrames()
{
    // The local copy keeps the options alive for the decode, which gets only a pointer.
    const auto options = configurationOptions();
    return decodeFrameAtIndex(takeNextIndexToDecode(), options ? &*options : nullptr);
}

// An index past the end and a failed decode both give an empty list. The time range comes from the
// index alone, so a frame that fails does not shift those after it.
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

template class RawVolumeTrackReader<ADBAssetTrackReader>;
template class RawVolumeTrackReader<ARRAssetTrackReader>;

} // namespace pellix
