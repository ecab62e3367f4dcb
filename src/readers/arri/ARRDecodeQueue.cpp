/*
 * Turns an ARRIRAW header and a caller's dictionary into decoder settings, then turns files into
 * images with them. Both ways of configuring end in configureFromHeader, which fills settings_
 * from the header, lays the proxy and output choices over it and sets the backend up. Decoding
 * runs through decodeFiles: the file's bytes go to the backend, its planar picture goes to the
 * pixel converter, and the image lands in a registry keyed by path. Configuration has to come
 * first, since without a converter no picture becomes an image. mutex_ guards the configuration
 * and is not held while files are read or decoded.
 */
#include "readers/arri/ARRDecodeQueue.h"

#include "base/Log.h"
#include "base/SerialQueue.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMOptionKeys.h"
#include "media/pixels/AVMPixelConverter.h"
#include "media/pixels/AVMPixelFormat.h"
#include "readers/arri/ARRDecodeQueueDelegate.h"
#include "readers/framefolder/RawDeveloper.h"

#include <algorithm>
#include <thread>

namespace pellix {

namespace {

// A field with no NUL is taken whole, because find then gives npos and substr runs to the end. "A"
// followed by NULs is stored as "A"; a field that starts with a NUL adds no key.
void setText(Dictionary& metadata, const char* key, const std::string& field)
{
    // Up to the first NUL, and only when something is left.
    const std::string text = field.substr(0, field.find('\0'));
    if (!text.empty()) {
        metadata.set(key, text);
    }
}

// A number the header holds; a field the backend could not read is left out, not set to 0.
template <class Stored, class Field>
void setNumber(Dictionary& metadata, const char* key, const std::optional<Field>& field)
{
    // Tests whether the field is present, not its value, so a field that holds 0 is stored as 0.
    if (field) {
        metadata.set(key, Stored(*field));
    }
}

} // namespace

ARRDecodeQueue::ARRDecodeQueue()
    : backend_(ARRRawBackend::shared()), decodeQueue_(SerialQueue::make("decodeQueue"))
{
}

ARRDecodeQueue::~ARRDecodeQueue() = default;

// The bottom layer of ARRFrameFolderFamily::decoderSettings. Reader options may replace these
// values, and its proxy rule then sets the mode and the factor again, so isoFactor is the one that
// rule leaves alone.
Dictionary ARRDecodeQueue::defaultProxySettings()
{
    return Dictionary{{kARRProxyModeKey, true}, {kARRProxyFactorKey, 2}, {kARRISOFactorKey, 800}};
}

// Works on a temporary queue of the base class, so the decode runs on the caller's thread and the
// settings of other queues stay as they are.
std::shared_ptr<AVMImage> ARRDecodeQueue::imageForSequenceFileAtURL(const std::filesystem::path& url,
                                                                    const Dictionary* settings)
{
    // Read once: the header configures the queue and the same bytes are decoded.
    std::string error;
    auto bytes = RawDeveloper::readFile(url, &error);
    auto queue = std::make_shared<ARRDecodeQueue>();
    // The test for missing bytes has to come first, because configureFromFrame is given the
    // dereferenced buffer.
    if (!bytes || !queue->configureFromFrame(url, *bytes, settings)) {
        return nullptr;
    }
    return queue->decodeOne(url, std::move(bytes));
}

uint64_t ARRDecodeQueue::projectFPSForRawVolumeWithSampleFileURL(const std::filesystem::path& url)
{
    auto header = ARRRawBackend::shared()->readHeader(url);
    // A missing rate and a rate of 0 both count as unknown. Past this test the optional holds a
    // non-zero value, so it can be dereferenced below.
    if (!header || header->cameraDeviceInfo.ProjectFps.value_or(0) == 0) {
        return kARRUnknownProjectFPS;
    }
    return *header->cameraDeviceInfo.ProjectFps;
}

Dictionary ARRDecodeQueue::metadataForRawVolumeWithSampleFileURL(const std::filesystem::path& url)
{
    Dictionary metadata;
    auto header = ARRRawBackend::shared()->readHeader(url);
    if (!header) {
        return metadata;
    }
    const auto& h = *header;
    metadata.set("Height", uint64_t(h.imageDataInfo.Height));
    metadata.set("Width", uint64_t(h.imageDataInfo.Width));
    metadata.set("ImageDataSize", uint64_t(h.imageDataInfo.ImageDataSize));
    const auto& tc = h.cameraDeviceInfo.Master_TC;
    setNumber<uint64_t>(metadata, "TimeCode", tc.TimeCode);
    // The top bit of the time base is the drop-frame flag and the lower 31 bits are the base
    // itself: 0x80000018 gives a tcTimebase of 24 and a DropFrameFlag of 1.
    if (tc.TimeBase) {
        metadata.set("tcTimebase", uint64_t(*tc.TimeBase & 0x7FFFFFFFu));
        metadata.set("DropFrameFlag", uint64_t(*tc.TimeBase >> 31));
    }
    const auto& content = h.imageContentInfo;
    setNumber<double>(metadata, "Tint", content.GreenTintFactor);
    setNumber<int64_t>(metadata, "Sharpness", content.Sharpness);
    setNumber<double>(metadata, "Pixel Aspect Ratio", content.PixelAspectRatio);
    if (content.Flip) {
        metadata.set("Flipped", *content.Flip != 0 ? "Yes" : "No");
    }
    setText(metadata, "Look File", content.LookFile);
    const auto& camera = h.cameraDeviceInfo;
    setNumber<int64_t>(metadata, "Camera Firmware Version", camera.FirmwareVersion);
    setNumber<int64_t>(metadata, "Camera Serial Number", camera.CameraSerialNumber);
    setNumber<int64_t>(metadata, "Camera ID", camera.CameraID);
    setNumber<int64_t>(metadata, "Camera Sensor FPS", camera.SensorFps);
    setText(metadata, "Camera Type", h.cameraDeviceInfo.CameraType);
    setText(metadata, "Camera Model", h.cameraDeviceInfo.CameraModel);
    setText(metadata, "Camera ARRI UUID", h.cameraDeviceInfo.ARRI_UUID);
    setText(metadata, "Camera Recoder Type", h.cameraDeviceInfo.RecorderType);
    setNumber<int64_t>(metadata, "Lens Serial Number", h.lensDataInfo.LensSerialNumber);
    setText(metadata, "Lens Model", h.lensDataInfo.LensModel);
    const auto& clip = h.clipInfo;
    setText(metadata, "Reel", clip.ReelName);
    setText(metadata, "Scene", clip.SceneName);
    setText(metadata, "Take", clip.TakeName);
    setText(metadata, "Director", clip.Director);
    setText(metadata, "DoP", clip.DoP);
    setText(metadata, "Production", clip.ProductionName);
    setText(metadata, "Company", clip.Company);
    setText(metadata, "Notes", clip.Notes);
    setText(metadata, "Camera Clip Name", clip.CameraClipName);
    return metadata;
}

bool ARRDecodeQueue::configureSettingsBasedOnRawFile(const std::filesystem::path& url,
                                                     const Dictionary* settings)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(url, ec);
    // A size that cannot be read is passed on as 0, which configureFromHeader replaces with the
    // default buffer size instead of failing.
    return configureFromHeader(backend_->readHeader(url), ec ? 0 : size, settings);
}

bool ARRDecodeQueue::configureFromFrame(const std::filesystem::path& url, const RawFileBytes& bytes,
                                        const Dictionary* settings)
{
    return configureFromHeader(backend_->readHeader(url, bytes.data(), bytes.size()), bytes.size(), settings);
}

// The order matters: the header's values go in first, the caller's choices change them, and the
// backend is set up from the result. Without a usable header nothing changes. When setUp fails,
// settings_ and the converter have already been replaced, so false does not mean that the earlier
// configuration is still in force.
bool ARRDecodeQueue::configureFromHeader(const std::optional<ARRFileHeader>& header, uint64_t fileBytes,
                                         const Dictionary* settings)
{
    ARRDecoderSettings fresh;
    if (!header || !fresh.setFromFileHeader(*header)) {
        return false;
    }
    {
        // The lock ends with this block because configureArriSettingsFromDecoderSettings and
        // settings() take mutex_ themselves, and a std::mutex locked twice by one thread
        // deadlocks.
        std::lock_guard lock(mutex_);
        settings_ = fresh;
        metaData_ = header;
    }
    configureArriSettingsFromDecoderSettings(settings);
    // The this-> is needed: the parameter named settings hides the method, which returns a copy
    // taken under the lock.
    if (!backend_->setUp(this->settings())) {
        return false;
    }
    std::lock_guard lock(mutex_);
    bytesPerFrame_ = fileBytes == 0 ? kARRDefaultFrameBufferBytes : fileBytes;
    return true;
}

// Changes settings_ in place and installs a new converter. An error does not stop it: after "Proxy
// Error" the converter is still built and stored, and a converter without a conversion method
// replaces that text with its own.
std::optional<std::string>
ARRDecodeQueue::configureArriSettingsFromDecoderSettings(const Dictionary* settings)
{
    // No settings still get the default output converter, so that pictures can be made.
    const Dictionary none;
    const Dictionary& given = settings ? *settings : none;
    std::optional<std::string> error;
    const bool gpu = given.boolValue(kAVMUseGPUAccelerationKey);
    {
        std::lock_guard lock(mutex_);
        // Factor and ISO count only in proxy mode; with the mode off or absent, both keys are
        // ignored and settings_ keeps the values it has. A missing factor or ISO likewise leaves
        // the current one.
        if (given.boolValue(kARRProxyModeKey)) {
            settings_.setProxyMode(true);
            if (given.contains(kARRProxyFactorKey) &&
                !settings_.setProxyFactor(given.intValue(kARRProxyFactorKey))) {
                error = "Proxy Error";
            }
            if (given.contains(kARRISOFactorKey)) {
                settings_.setISO(given.intValue(kARRISOFactorKey));
            }
        }
    }
    // The input side is fixed to the planar 16-bit pictures the backend makes; only the output
    // format can be chosen, with 32ARGB when the key is absent.
    const uint32_t fourCC = uint32_t(given.unsignedIntegerValue(kAVMFormatTypeKey, kAVMFourCC_32ARGB));
    auto converter = AVMPixelConverter::pixelConverterWithInputPixelFormat(
            kAVMPixelFormat_r48p, AVMPixelConverter::pixelFormatFromFourCharCodeDefinition(fourCC), gpu);
    if (!converter->conversionMethod()) {
        error = "No configuration method found";
    }
    std::lock_guard lock(mutex_);
    pixelConverter_ = std::move(converter);
    return error;
}

std::shared_ptr<AVMImage>
ARRDecodeQueue::coreVideoPlaybackImageWithDataConvertedFromRGBImageData(const ARRRgbImage& picture) const
{
    std::shared_ptr<AVMPixelConverter> converter;
    {
        // Copies the pointer under the lock and converts outside it, so the converter stays alive
        // even if a new configuration replaces it meanwhile.
        std::lock_guard lock(mutex_);
        converter = pixelConverter_;
    }
    const size_t count = size_t(picture.width) * picture.height;
    // A plane shorter than width x height would be read past its end by the converter, so such a
    // picture gives null, as does an empty one.
    if (!converter || count == 0 || picture.planes[0].size() < count || picture.planes[1].size() < count ||
        picture.planes[2].size() < count) {
        return nullptr;
    }
    // Line and plane lengths are in bytes, at two bytes a sample: 1920 x 1080 gives lines of 3840
    // bytes and planes of 4147200. The plane references point into the picture, which must outlive
    // the conversion.
    const uint64_t line = uint64_t(picture.width) * 2;
    std::vector<AVMPixelPlaneRef> planes;
    for (const auto& plane : picture.planes) {
        planes.push_back({reinterpret_cast<const uint8_t*>(plane.data()), line, count * 2});
    }
    return converter->coreVideoCapableImageFromSourceDataPlanes(planes, picture.width, picture.height);
}

// A file that cannot be read, decoded or converted is left out and the loop goes on, so the
// registry can hold fewer entries than urls. A path listed twice is decoded twice and the later
// image stays.
ARRDecodeQueue::Registry ARRDecodeQueue::decodeFiles(const std::vector<std::filesystem::path>& urls,
                                                     std::optional<RawFileBytes> firstBytes)
{
    Registry registry;
    // One copy serves the whole batch, so a configuration change midway cannot mix decoder
    // settings between its frames.
    const ARRDecoderSettings current = settings();
    for (size_t i = 0; i < urls.size(); ++i) {
        const auto& url = urls[i];
        std::string error;
        // Sized from this file, never below the sample: a larger frame is read whole. The first
        // file's bytes are reused when the configuration already read them.
        std::optional<RawFileBytes> bytes;
        if (i == 0 && firstBytes) {
            // The swap leaves firstBytes empty and hands the buffer to this turn's local, so it is
            // freed before the next file is read.
            bytes.swap(firstBytes);
        } else {
            bytes = RawDeveloper::readFile(url, &error);
        }
        ARRRgbImage picture;
        if (!bytes || !backend_->decode(current, bytes->data(), bytes->size(), picture, &error)) {
            logf("Read error: ARRIRAW frame {} not decoded: {}", url.string(), error);
            continue;
        }
        if (auto image = coreVideoPlaybackImageWithDataConvertedFromRGBImageData(picture)) {
            registry[url] = std::move(image);
        }
    }
    return registry;
}

std::shared_ptr<AVMImage> ARRDecodeQueue::imageForRawFileAtURL(const std::filesystem::path& url)
{
    return decodeOne(url, std::nullopt);
}

// Decodes a list of one; a failure shows as a path absent from the registry and becomes null.
std::shared_ptr<AVMImage> ARRDecodeQueue::decodeOne(const std::filesystem::path& url,
                                                    std::optional<RawFileBytes> bytes)
{
    auto registry = decodeFiles({url}, std::move(bytes));
    auto found = registry.find(url);
    return found == registry.end() ? nullptr : found->second;
}

std::optional<ARRDecodeQueue::Registry>
ARRDecodeQueue::decodedFrameRegistryForFrameURLs(const std::vector<std::filesystem::path>&, const Dictionary*)
{
    return std::nullopt;
}

void ARRDecodeQueue::scheduleFrameAtURLForDecoding(const std::filesystem::path&, AVMTimeRange,
                                                   std::optional<Dictionary>)
{
}

// Until a configuration succeeds this gives the member's initial value, kARRUnknownProjectFPS, and
// not a usable size.
uint64_t ARRDecodeQueue::bytesPerFrame() const
{
    std::lock_guard lock(mutex_);
    return bytesPerFrame_;
}

ARRDecoderSettings ARRDecodeQueue::settings() const
{
    std::lock_guard lock(mutex_);
    return settings_;
}

} // namespace pellix
