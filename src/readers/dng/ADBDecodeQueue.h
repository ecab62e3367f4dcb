// One DNG decoder: a serial "executionQueue" and the preferred, minimum and maximum widths that
// choose the decode size up front. Develops DNG frame files into 8-bit sRGB and converts them into
// images of the wanted pixel format.
#pragma once

#include "base/Dictionary.h"
#include "base/Guarded.h"
#include "media/io/AVMColorCorrecting.h"
#include "base/Object.h"
#include "base/Size.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <vector>

namespace pellix {

class AVMImage;
class SerialQueue;

inline constexpr char kADBPreferredWidth[] = "preferredWidth";
inline constexpr char kADBMinimumWidth[] = "minimumWidth";
inline constexpr char kADBMaximumWidth[] = "maximumWidth";

class ADBDecodeQueue : public Object, public std::enable_shared_from_this<ADBDecodeQueue> {
public:
    // Decoded frames by the caller's frame path; a file that failed has no entry.
    using Registry = std::map<std::filesystem::path, std::shared_ptr<AVMImage>>;
    using RegistryCompletion = std::function<void(Registry)>;

    // A bare decoder: widths 240, 240, 1920 and no queue.
    ADBDecodeQueue();

    static std::shared_ptr<ADBDecodeQueue> decodeQueue();
    // {"preferredWidth": 480, "minimumWidth": 480, "maximumWidth": 1920}.
    static Dictionary defaultDecoderSettings();
    // A decoder with its own queue; each width key present sets that width.
    static std::shared_ptr<ADBDecodeQueue> decodeQueueWithDecoderSettings(const Dictionary* settings);
    // True when the file parses as a DNG and its raw data unpacks; silent.
    static bool frameURLCanBeRead(const std::filesystem::path& url);

    // Decodes every listed ".dng" file on the calling thread. Width keys in the settings change the
    // decoder's widths for good; "formatType" chooses the output format (ARGB by default).
    Registry decodedFrameRegistryForFrameURLs(const std::vector<std::filesystem::path>& urls,
                                              const Dictionary* settings);
    // The same on executionQueue; the completion is called there with the registry.
    void asynchronuslyDecodeFrameURLs(std::vector<std::filesystem::path> urls,
                                      std::optional<Dictionary> settings, RegistryCompletion completion);
    // The frame's size developed at full resolution, cropped and turned; nothing for a file that is
    // not a readable DNG (logged).
    std::optional<Size> frameSizeForDNGFrameAtURL(const std::filesystem::path& url) const;
    // The frame decoded with no settings (32-bit ARGB at the current widths), or null.
    std::shared_ptr<AVMImage> imageForDNGFrameAtURL(const std::filesystem::path& url);
    // A 24-bit RGB image of the size holding a copy of the bytes.
    static std::shared_ptr<AVMImage>
    coreVideoPlaybackImageWithEightBit_sRGBData(const void* bytes, Size dimensions, uint64_t totalBytes);

    std::shared_ptr<SerialQueue> executionQueue() const { return executionQueue_; }
    uint32_t preferredWidth() const { return preferredWidth_.load(); }
    void setPreferredWidth(uint32_t width) { preferredWidth_.store(width); }
    uint32_t minimumWidth() const { return minimumWidth_.load(); }
    void setMinimumWidth(uint32_t width) { minimumWidth_.store(width); }
    uint32_t maximumWidth() const { return maximumWidth_.load(); }
    void setMaximumWidth(uint32_t width) { maximumWidth_.store(width); }
    std::shared_ptr<const AVMColorCorrecting> colorTransformer() const { return colorTransformer_.get(); }
    void setColorTransformer(std::shared_ptr<const AVMColorCorrecting> transformer)
    {
        colorTransformer_.set(std::move(transformer));
    }

    // Half-size development when a preview is asked for at half the width or less, or when the
    // full width exceeds the maximum.
    bool halfSizeForWidth(uint32_t fullWidth) const;

private:
    void applyWidths(const Dictionary* settings);
    std::shared_ptr<AVMImage> decodeOne(const std::filesystem::path& url, uint32_t fourCC) const;

    std::shared_ptr<SerialQueue> executionQueue_;
    std::atomic<uint32_t> preferredWidth_{240};
    std::atomic<uint32_t> minimumWidth_{240};
    std::atomic<uint32_t> maximumWidth_{1920};
    Guarded<std::shared_ptr<const AVMColorCorrecting>> colorTransformer_;
};

} // namespace pellix
