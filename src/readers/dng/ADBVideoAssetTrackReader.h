// The reader of a CinemaDNG clip. A pool of decoders, one per worker, develops frames at the same
// time; the frames reach the channel in frame order, each with its picture. One more decoder
// develops a frame again at full size when it was developed smaller.
#pragma once

#include "base/Dictionary.h"
#include "media/io/AVMWorkerDecoders.h"
#include "readers/dng/ADBAssetTrackReader.h"
#include "readers/framefolder/RawVolumeTrackReader.h"

#include <mutex>
#include <optional>
#include <vector>

namespace pellix {

class ADBCinemaDNGVolume;
class ADBDecodeQueue;
class AVMImage;

inline constexpr char kADBCinemaDNGVolumeObjectKey[] = "dngVolumeKey";
inline constexpr char kADBMaximumProcessors[] = "maxProcessors";

class ADBVideoAssetTrackReader : public RawVolumeTrackReader<ADBAssetTrackReader> {
public:
    using RawVolumeTrackReader::RawVolumeTrackReader;

    // The next decoder of the pool (round robin), or null for an empty pool.
    std::shared_ptr<ADBDecodeQueue> nextDecoder();
    // The frame decoded at once on the calling thread by the next decoder, as 32-bit ARGB.
    std::shared_ptr<AVMImage> imageForDNGFileAtURL(const std::filesystem::path& url);

    std::vector<FrameRef>
    nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(uint64_t frames) override;

    std::vector<std::shared_ptr<ADBDecodeQueue>> videoDecoders() const;
    std::shared_ptr<ADBCinemaDNGVolume> rawVolume() const;

protected:
    // Volume from "dngVolumeKey" or the URL; a pool of "maxProcessors" decoders (default: the
    // processor count) whose widths follow the frame size and "scaleFactor" or
    // "desiredOutputDimensions".
    bool configureVolume(const std::filesystem::path& url, const Dictionary& options,
                         const AVMReaderOptions::ColorCorrection& colorCorrection) override;
    FrameList frameURLs() const override;
    std::shared_ptr<AVMImage> decodeFrameNow(const std::filesystem::path& url,
                                             const Dictionary* settings) override;
    std::shared_ptr<AVMImage> decodeFrameOnWorker(const std::filesystem::path& url, size_t worker,
                                                  const Dictionary* settings) override;
    std::shared_ptr<AVMImage> decodeFullSizeNow(const std::filesystem::path& url,
                                                const Dictionary* settings) override;

private:
    // The decoders' widths; the frame's full size in `native` when it is known.
    static Dictionary decoderSettingsForOptions(const Dictionary& options, const ADBCinemaDNGVolume& volume,
                                                std::optional<Size>& native);

    AVMWorkerDecoders<ADBDecodeQueue> decoders_;
    mutable std::mutex mutex_; // guards the members below
    size_t decoderToUseIndex_ = 0;
    Dictionary playingWidths_; // the decoders' widths as the options set them
    std::shared_ptr<ADBCinemaDNGVolume> rawVolume_;
};

} // namespace pellix
