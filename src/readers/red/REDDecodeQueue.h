// One open R3D clip and its serial "red frame decode queue": decodes frames into ARGB images at
// the queue's scale, and answers one-off questions about a clip file (each opens the clip briefly).
// Without RED's decoder library every clip is "not loadable" and no decoder entry is ever called.
#pragma once

#include "base/Dictionary.h"
#include "base/Guarded.h"
#include "media/io/AVMColorCorrecting.h"
#include "base/Size.h"
#include "media/io/AVMDecodeActivity.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pellix {

class AVMImage;
class AVMPixelConverter;
class SerialQueue;

namespace R3DSDK {
class Clip;
}

inline constexpr char kREDDecodeModeConfigurationKey[] = "redDecodeModeKey";
// The folder RED's decoder library is installed in (an absolute path); the default otherwise.
inline constexpr char kREDDecoderFolderEnvironment[] = "PELLIX_R3D_DECODER_DIR";
inline constexpr char kREDDefaultDecoderFolder[] = "/usr/local/lib/pellix2/red";
// The status of a queue made without a clip file.
inline constexpr int kREDClipNotGiven = 7;
// The status of a clip whose picture is larger than any picture this player holds.
inline constexpr int kREDClipPictureTooLarge = 8;

class REDDecodeQueue : public AVMDecodeActivity, public std::enable_shared_from_this<REDDecodeQueue> {
public:
    using DecodedFrames = std::map<uint64_t, std::shared_ptr<AVMImage>>;
    using DecodeCompletion = std::function<void(DecodedFrames)>;

    // Loads RED's decoder library once per process; true while it is usable.
    static bool decoderAvailable();
    static std::filesystem::path decoderFolder();

    static bool canLoadClipFileAtURL(const std::filesystem::path& url);
    static bool clipFileAtURLHasAudio(const std::filesystem::path& url);
    // Empty for a clip whose picture size does not fit (pictureSizeFits).
    static Size nativeDimensionsForR3DFile(const std::filesystem::path& url);
    // Whether a picture of width x height is one this player holds (neither side 0).
    static bool pictureSizeFits(uint64_t width, uint64_t height);
    static double videoFrameRateForR3DFile(const std::filesystem::path& url);
    static double timecodeFrameRateForR3DFile(const std::filesystem::path& url);
    // The largest signed 64-bit value when the clip does not open.
    static uint64_t videoFramesInR3DFileAtURL(const std::filesystem::path& url);
    static std::optional<std::string> textualTimecodeForR3DFileAtURL(const std::filesystem::path& url);
    static std::optional<std::string> uuidForR3DFileAtURL(const std::filesystem::path& url);
    // Writes the clip's audio as a Sun audio (.snd) file of 32-bit PCM.
    static bool extractAudioFromR3DFileAtURL(const std::filesystem::path& url,
                                             const std::filesystem::path& output);
    // A queue over the clip; null when the clip does not load.
    static std::shared_ptr<REDDecodeQueue> decodeQueueForRedFileAtURL(const std::filesystem::path& url,
                                                                      const Dictionary* options = nullptr);
    // Path forms: the extension must be exactly "R3D".
    static bool clipFileCanBeLoadedFromFilePath(const std::filesystem::path& path);
    static std::optional<std::string> extractStartTimecodeFromR3DFile(const std::filesystem::path& path);
    static double numericVideoFrameRateForR3DFile(const std::filesystem::path& path);

    // At quit: cancels the queue's decoding and polls until no decode runs (a queue that has gone
    // counts as idle), at most `limit`; false when the decoder was still busy then.
    static bool cancelDecodingAndWaitUntilIdle(const std::weak_ptr<REDDecodeQueue>& queue,
                                               std::chrono::milliseconds poll,
                                               std::chrono::milliseconds limit);

    REDDecodeQueue();
    REDDecodeQueue(const std::filesystem::path& url, const Dictionary* options);
    ~REDDecodeQueue();
    REDDecodeQueue(const REDDecodeQueue&) = delete;
    REDDecodeQueue& operator=(const REDDecodeQueue&) = delete;

    // 32, '2vuy', 'b64a' and 'y416' get a converter; any other format keeps the current one.
    void setDecodedPixelFormat(uint32_t format);
    // 16+ → 16 'DSRG', 8-15 → 8 'DERG', 4-7 → 4 'DQRG', 2-3 → 2 'DHRP', 0-1 → 1 'DFRP'.
    void updateDecodeQueueScaleFactor(uint64_t request);
    Size decodedVideoDimensions() const;
    uint64_t totalClipFrames() const;

    // On the decode queue, in the given order; the completion (on the decode queue) gets every
    // frame that decoded. Cancelled frames are not decoded.
    void asynchronuslyDecodeFramesAtIndexes(std::vector<uint64_t> indexes, DecodeCompletion completion);
    // On the caller's thread, through the pixel converter; null without a converter or on failure.
    std::shared_ptr<AVMImage> decodedFrameAtIndex(uint64_t index);

    bool cancelDecoding() const { return cancelDecoding_.load(); }
    void setCancelDecoding(bool cancel) override { cancelDecoding_.store(cancel); }
    bool activelyDecoding() const override { return activelyDecoding_.load(); }
    uint32_t decodedPixelFormat() const;
    int clipLoadStatus() const { return clipLoadStatus_; }
    uint32_t decodeMode() const;
    uint64_t scaleFactor() const;
    std::shared_ptr<const AVMColorCorrecting> colorTransformer() const { return colorTransformer_.get(); }
    void setColorTransformer(std::shared_ptr<const AVMColorCorrecting> transformer)
    {
        colorTransformer_.set(std::move(transformer));
    }
    std::shared_ptr<AVMPixelConverter> pixelConverter() const { return pixelConverter_.get(); }
    void setPixelConverter(std::shared_ptr<AVMPixelConverter> converter)
    {
        pixelConverter_.set(std::move(converter));
    }
    const std::shared_ptr<SerialQueue>& redFrameDecodeQueue() const { return redFrameDecodeQueue_; }

private:
    void chooseScale(const Dictionary* options);
    std::shared_ptr<AVMImage> decodeARGBFrame(uint64_t index, uint64_t width, uint64_t height);
    // The decoder call with the flags kept; status 6 when cancelled.
    int decodeFrame(uint64_t index, uint32_t pixelType, void* buffer, size_t bytesPerRow, size_t size);

    std::unique_ptr<R3DSDK::Clip> clip_;
    std::atomic<bool> cancelDecoding_{false};
    std::atomic<bool> activelyDecoding_{false};
    int clipLoadStatus_ = kREDClipNotGiven;
    std::shared_ptr<SerialQueue> redFrameDecodeQueue_;
    Guarded<std::shared_ptr<const AVMColorCorrecting>> colorTransformer_;
    Guarded<std::shared_ptr<AVMPixelConverter>> pixelConverter_;
    mutable std::mutex mutex_; // guards the members below
    uint32_t decodedPixelFormat_ = 32;
    uint32_t decodeMode_ = 0;
    uint64_t scaleFactor_ = 1;
};

} // namespace pellix
