// One ARRIRAW clip's decoder: reads a sample frame's header, turns it and the caller's decoder
// settings into backend settings, and converts the backend's 16-bit planar RGB pictures into
// images of the wanted format. Class operations read clip metadata and the project rate.
// Subclasses decode on the processor (ARRCpuDecodeQueue) or through textures (ARRGpuDecodeQueue).
#pragma once

#include "base/Dictionary.h"
#include "base/Guarded.h"
#include "media/io/AVMColorCorrecting.h"
#include "base/Object.h"
#include "media/time/AVMTimeRange.h"
#include "readers/arri/ARRRawSDK.h"
#include "readers/framefolder/RawDeveloper.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pellix {

class AVMImage;
class AVMPixelConverter;
class ARRDecodeQueueDelegate;
class SerialQueue;

inline constexpr char kARRProxyModeKey[] = "proxyMode";
inline constexpr char kARRProxyFactorKey[] = "proxyFactor";
inline constexpr char kARRISOFactorKey[] = "isoFactor";
inline constexpr uint64_t kARRUnknownProjectFPS = uint64_t(std::numeric_limits<int64_t>::max());
inline constexpr uint64_t kARRDefaultFrameBufferBytes = 10485760;

class ARRDecodeQueue : public Object, public std::enable_shared_from_this<ARRDecodeQueue> {
public:
    using Registry = std::map<std::filesystem::path, std::shared_ptr<AVMImage>>;

    ARRDecodeQueue();
    ~ARRDecodeQueue() override;

    // {"proxyMode": true, "proxyFactor": 2, "isoFactor": 800}.
    static Dictionary defaultProxySettings();
    // A new queue configured from the file, then the file decoded; null when either fails.
    static std::shared_ptr<AVMImage> imageForSequenceFileAtURL(const std::filesystem::path& url,
                                                               const Dictionary* settings);
    // The header's project rate in thousandths; kARRUnknownProjectFPS when unreadable or empty.
    static uint64_t projectFPSForRawVolumeWithSampleFileURL(const std::filesystem::path& url);
    // The clip metadata of the header; empty when the header cannot be read.
    static Dictionary metadataForRawVolumeWithSampleFileURL(const std::filesystem::path& url);

    // Reads the sample header, applies the settings and sets the backend up; false (silent) on failure.
    virtual bool configureSettingsBasedOnRawFile(const std::filesystem::path& url,
                                                 const Dictionary* settings);
    // Proxy choices, output format and colour transformer (no settings: the defaults); the error
    // text, if any.
    std::optional<std::string> configureArriSettingsFromDecoderSettings(const Dictionary* settings);
    // Reads and decodes one file synchronously; needs a configured queue.
    std::shared_ptr<AVMImage> imageForRawFileAtURL(const std::filesystem::path& url);
    std::shared_ptr<AVMImage>
    coreVideoPlaybackImageWithDataConvertedFromRGBImageData(const ARRRgbImage& picture) const;

    // Nothing in the base.
    virtual std::optional<Registry>
    decodedFrameRegistryForFrameURLs(const std::vector<std::filesystem::path>& urls,
                                     const Dictionary* settings);
    // Nothing in the base.
    virtual void scheduleFrameAtURLForDecoding(const std::filesystem::path& url, AVMTimeRange range,
                                               std::optional<Dictionary> settings);

    std::shared_ptr<SerialQueue> decodeQueue() const { return decodeQueue_; }
    uint64_t bytesPerFrame() const;
    std::shared_ptr<const AVMColorCorrecting> colorTransformer() const { return colorTransformer_.get(); }
    void setColorTransformer(std::shared_ptr<const AVMColorCorrecting> transformer)
    {
        colorTransformer_.set(std::move(transformer));
    }
    std::shared_ptr<ARRDecodeQueueDelegate> delegate() const { return delegate_.get().lock(); }
    void setDelegate(const std::shared_ptr<ARRDecodeQueueDelegate>& delegate) { delegate_.set(delegate); }
    ARRDecoderSettings settings() const;

protected:
    // Configures from a sample frame already read whole into memory, as configureSettingsBasedOnRawFile.
    bool configureFromFrame(const std::filesystem::path& url, const RawFileBytes& bytes,
                            const Dictionary* settings);
    // Decodes every listed file with the current configuration, on the caller's thread; the first
    // file is not read again when its bytes are given.
    Registry decodeFiles(const std::vector<std::filesystem::path>& urls,
                         std::optional<RawFileBytes> firstBytes = std::nullopt);
    std::shared_ptr<ARRRawBackend> backend() const { return backend_; }

    mutable std::mutex mutex_; // guards the configuration below
    ARRDecoderSettings settings_;
    std::optional<ARRFileHeader> metaData_;

private:
    bool configureFromHeader(const std::optional<ARRFileHeader>& header, uint64_t fileBytes,
                             const Dictionary* settings);
    std::shared_ptr<AVMImage> decodeOne(const std::filesystem::path& url, std::optional<RawFileBytes> bytes);

    std::shared_ptr<ARRRawBackend> backend_;
    std::shared_ptr<SerialQueue> decodeQueue_;
    std::shared_ptr<AVMPixelConverter> pixelConverter_;
    uint64_t bytesPerFrame_ = kARRUnknownProjectFPS;
    Guarded<std::shared_ptr<const AVMColorCorrecting>> colorTransformer_;
    Guarded<std::weak_ptr<ARRDecodeQueueDelegate>> delegate_;
};

} // namespace pellix
