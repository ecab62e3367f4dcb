// The base of a frame-folder family's video reader, above the family's own
// reader base: a volume of frame files read from a read index that seeks move, with the
// configuration options kept for the decoders. Frames decode on several workers at once (one
// decoder per worker) and reach the channel in frame order, each with its picture; a frame that
// cannot be decoded is passed over. Subclasses make the volume and the decoders, and decode one
// frame on a worker or on demand. Each family instantiates it over its own reader base, with the
// members of RawVolumeTrackReader.tpp, in one source of its folder.
#pragma once

#include "base/Dictionary.h"
#include "base/Guarded.h"
#include "media/io/AVMAssetTrackReader.h"
#include "media/io/AVMOrderedFrameDecoder.h"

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
    void configureReaderWithVolumeAtURL(const std::filesystem::path& url, const AVMReaderOptions& options,
                                        std::function<void()> completion) final;

    // Reading continues from the frame; frames already enqueued stay.
    void repositionReadHeadToFrameAtIndex(uint64_t frameIndex, MoveCompletion completion) override;
    // Relative moves are not supported here: advanceReadHeadByNumberOfFrames is the base's refusal.
    // The next frame decoded synchronously with the configuration options (its index then
    // advances); empty past the end or when it fails.
    std::vector<FrameRef> nextDecodedAndTransformedFrames() override;

    // What the frames on their way hold at most: one decode's working set per worker allowed.
    uint64_t decoderWorkingSetBytes() const override;
    uint64_t bytesToDecodeOneFrame() const override { return bytesPerDecode_.load(); }
    // A frame of this volume whose picture is narrower than the full picture, developed again at
    // full size with the configuration options.
    FrameRef fullSizeFrameFor(const AVMMediaFrame& frame) override;
    // While the pictures are shown at most half as wide as the full picture, frames decode at
    // half size (and more of them at once, as the byte budget allows).
    void setPresentationWidth(uint64_t pixels) override;

    uint64_t nextIndexToDecode() const { return nextIndexToDecode_.load(); }
    std::optional<Dictionary> configurationOptions() const { return configurationOptions_.get(); }
    // Workers decoding at most at once; 0 before the configuration.
    size_t decodingWorkers() const override;

protected:
    // Makes the volume (from the options or the URL) and the decoders, which hold the colour
    // correction; false when there is no volume, which leaves the reader unconfigured.
    virtual bool configureVolume(const std::filesystem::path& url, const Dictionary& options,
                                 const AVMReaderOptions::ColorCorrection& colorCorrection) = 0;
    // The volume's frame files in playback order; empty before the configuration.
    virtual FrameList frameURLs() const = 0;
    // The frame file decoded on the calling thread; null when it cannot be.
    virtual std::shared_ptr<AVMImage> decodeFrameNow(const std::filesystem::path& url,
                                                     const Dictionary* settings) = 0;
    // The frame file developed at full size on the calling thread, whatever size the options ask
    // for while playing; null when it cannot be.
    virtual std::shared_ptr<AVMImage> decodeFullSizeNow(const std::filesystem::path& url,
                                                        const Dictionary* settings) = 0;
    // The width of a frame's full picture (0: not known, frames are never decoded again).
    void setFullPictureWidth(uint64_t width) { fullPictureWidth_.store(width); }
    uint64_t fullPictureWidth() const { return fullPictureWidth_.load(); }

    // The index of the next frame to read, which then advances by one.
    uint64_t takeNextIndexToDecode() { return nextIndexToDecode_.fetch_add(1); }
    void setNextIndexToDecode(uint64_t index) { nextIndexToDecode_.store(index); }
    // Frame `index` of the volume decoded at once, stamped with its index; empty past the end.
    std::vector<FrameRef> decodeFrameAtIndex(uint64_t index, const Dictionary* settings);

    // Sets up `workers` workers, as many of them decoding at once as the track's byte budget
    // allows when one decode holds `bytesPerDecode` bytes, or `bytesPerHalfDecode` while the
    // view allows half size (one at least).
    void makeFrameDecoder(size_t workers, uint64_t bytesPerDecode, uint64_t bytesPerHalfDecode);
    // True while the pictures are shown at most half as wide as the full picture.
    bool viewAllowsHalfSize() const;
    // The frame file decoded on worker `worker`, with that worker's own decoder; null when it
    // cannot be.
    virtual std::shared_ptr<AVMImage> decodeFrameOnWorker(const std::filesystem::path& url, size_t worker,
                                                          const Dictionary* settings) = 0;
    // Starts the next frame on an idle worker, and asks for one more segment while workers are
    // idle; each finished frame asks for the next.
    void decodeNextDataSegment() override;

private:
    std::shared_ptr<AVMOrderedFrameDecoder> frameDecoder() const { return frameDecoder_.get(); }
    // What one decode holds at the size frames decode at now.
    uint64_t bytesPerDecodeNow() const;

    std::atomic<uint64_t> nextIndexToDecode_{0};
    Guarded<std::optional<Dictionary>> configurationOptions_;
    Guarded<std::shared_ptr<AVMOrderedFrameDecoder>> frameDecoder_;
    std::atomic<uint64_t> bytesPerDecode_{0};
    std::atomic<uint64_t> fullPictureWidth_{0};
    std::atomic<uint64_t> bytesPerHalfDecode_{0};
    std::atomic<uint64_t> presentationWidth_{0};
};

} // namespace pellix
