// The reader of a CinemaDNG clip. Each segment enqueues the next frame at once, without a picture,
// and hands its file to the next decoder of a pool (round robin); the decoder attaches the picture
// to that same frame when it is done. The channel so fills in frame order while one frame per
// decoder develops at a time.
#pragma once

#include "base/Dictionary.h"
#include "readers/dng/ADBAssetTrackReader.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace pellix {

class ADBCinemaDNGVolume;
class ADBDecodeQueue;
class AVMImage;

inline constexpr char kADBCinemaDNGVolumeObjectKey[] = "dngVolumeKey";
inline constexpr char kADBMaximumProcessors[] = "maxProcessors";

class ADBVideoAssetTrackReader : public ADBAssetTrackReader {
public:
    using ADBAssetTrackReader::ADBAssetTrackReader;

    // Volume from "dngVolumeKey" or the URL; a pool of "maxProcessors" decoders (default: the
    // processor count) whose widths follow the frame size and "scaleFactor" or
    // "desiredOutputDimensions". The completion is called once in every case.
    void configureReaderWithVolumeAtURL(const std::filesystem::path& url, const Dictionary* options,
                                        std::function<void()> completion) override;

    // The next decoder of the pool (round robin), or null for an empty pool.
    std::shared_ptr<ADBDecodeQueue> nextDecoder();
    // The frame decoded at once on the calling thread by the next decoder, as 32-bit ARGB.
    std::shared_ptr<AVMImage> imageForDNGFileAtURL(const std::filesystem::path& url);

    // Reading continues from the frame; frames already enqueued stay.
    void repositionReadHeadToFrameAtIndex(uint64_t frameIndex, MoveCompletion completion) override;
    // Relative moves are not supported here: the completion answers false.
    void advanceReadHeadByNumberOfFrames(int64_t frames, MoveCompletion completion) override;
    // The next frame decoded synchronously (its index then advances); empty past the end.
    std::vector<FrameRef> nextDecodedAndTransformedFrames() override;
    std::vector<FrameRef>
    nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(uint64_t frames) override;

    uint64_t nextIndexToDecode() const { return nextIndexToDecode_.load(); }
    std::vector<std::shared_ptr<ADBDecodeQueue>> videoDecoders() const;
    std::shared_ptr<ADBCinemaDNGVolume> rawVolume() const;
    std::optional<Dictionary> configurationOptions() const;

protected:
    void decodeNextDataSegment() override;

private:
    std::vector<FrameRef> decodeFrameAtIndex(uint64_t index, const Dictionary* settings);
    static Dictionary decoderSettingsForOptions(const Dictionary& options, const ADBCinemaDNGVolume& volume);

    std::atomic<uint64_t> nextIndexToDecode_{0};
    mutable std::mutex mutex_; // guards the members below
    std::vector<std::shared_ptr<ADBDecodeQueue>> videoDecoders_;
    size_t decoderToUseIndex_ = 0;
    std::shared_ptr<ADBCinemaDNGVolume> rawVolume_;
    std::optional<Dictionary> configurationOptions_;
};

} // namespace pellix
