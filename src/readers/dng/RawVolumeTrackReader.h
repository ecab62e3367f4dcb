// The base of the frame-folder video readers (CinemaDNG and ARRIRAW), above each family's own
// reader base: a volume of frame files read one frame a segment from a read index that seeks
// move, with the configuration options kept for the decoders. Subclasses make the volume and the
// decoders, and decode one frame on demand. Made for ADBAssetTrackReader and ARRAssetTrackReader.
#pragma once

#include "base/Dictionary.h"
#include "base/Guarded.h"
#include "media/io/AVMAssetTrackReader.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <vector>

namespace pellix {

class AVMImage;

template <class FamilyReader>
class RawVolumeTrackReader : public FamilyReader {
public:
    using FamilyReader::FamilyReader;
    using FrameRef = AVMAssetTrackReader::FrameRef;
    using MoveCompletion = AVMAssetTrackReader::MoveCompletion;
    using FrameList = std::vector<std::filesystem::path>;

    // With a URL, sets the volume and decoders up (configureVolume) and keeps the options; the
    // completion is called once in every case.
    void configureReaderWithVolumeAtURL(const std::filesystem::path& url, const Dictionary* options,
                                        std::function<void()> completion) final;

    // Reading continues from the frame; frames already enqueued stay.
    void repositionReadHeadToFrameAtIndex(uint64_t frameIndex, MoveCompletion completion) override;
    // Relative moves are not supported here: the completion answers false.
    void advanceReadHeadByNumberOfFrames(int64_t frames, MoveCompletion completion) override;
    // The next frame decoded synchronously with the configuration options (its index then
    // advances); empty past the end or when it fails.
    std::vector<FrameRef> nextDecodedAndTransformedFrames() override;

    uint64_t nextIndexToDecode() const { return nextIndexToDecode_.load(); }
    std::optional<Dictionary> configurationOptions() const { return configurationOptions_.get(); }

protected:
    // Makes the volume (from the options or the URL) and the decoders; false when there is no
    // volume, which leaves the reader unconfigured.
    virtual bool configureVolume(const std::filesystem::path& url, const Dictionary& options) = 0;
    // The volume's frame files in playback order; empty before the configuration.
    virtual FrameList frameURLs() const = 0;
    // The frame file decoded on the calling thread; null when it cannot be.
    virtual std::shared_ptr<AVMImage> decodeFrameNow(const std::filesystem::path& url,
                                                     const Dictionary* settings) = 0;

    // The index of the next frame to read, which then advances by one.
    uint64_t takeNextIndexToDecode() { return nextIndexToDecode_.fetch_add(1); }
    void setNextIndexToDecode(uint64_t index) { nextIndexToDecode_.store(index); }
    // Frame `index` of the volume decoded at once, stamped with its index; empty past the end.
    std::vector<FrameRef> decodeFrameAtIndex(uint64_t index, const Dictionary* settings);

private:
    std::atomic<uint64_t> nextIndexToDecode_{0};
    Guarded<std::optional<Dictionary>> configurationOptions_;
};

} // namespace pellix
