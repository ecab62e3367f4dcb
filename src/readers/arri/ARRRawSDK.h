// The project's own stand-in for the ARRIRAW decoding library: the header record, decoder
// settings and pictures the decode queues work with, and the backend that reads headers and
// decodes frames. The default backend decodes uncompressed frames with LibRaw; tests install
// their own. A header field the backend cannot read stays empty (no value, or ""), never 0.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellix {

struct ARRFileHeader {
    struct {
        uint32_t Width = 0;
        uint32_t Height = 0;
        uint32_t ImageDataSize = 0;
    } imageDataInfo;
    struct {
        struct {
            std::optional<uint32_t> TimeCode;
            std::optional<uint32_t> TimeBase; // low 31 bits the base, top bit the drop-frame flag
        } Master_TC;
        std::optional<uint32_t> ProjectFps; // thousandths of a frame per second
        std::optional<uint32_t> SensorFps;
        std::optional<uint32_t> FirmwareVersion;
        std::optional<uint32_t> CameraSerialNumber;
        std::optional<uint32_t> CameraID;
        std::string CameraType, CameraModel, ARRI_UUID, RecorderType;
    } cameraDeviceInfo;
    struct {
        std::optional<float> GreenTintFactor;
        std::optional<int32_t> Sharpness;
        std::optional<float> PixelAspectRatio;
        std::optional<uint32_t> Flip;
        std::string LookFile;
    } imageContentInfo;
    struct {
        std::optional<uint32_t> LensSerialNumber;
        std::string LensModel;
    } lensDataInfo;
    struct {
        std::string ReelName, SceneName, TakeName, Director, DoP, ProductionName, Company, Notes,
                CameraClipName;
    } clipInfo;
};

// Decoder settings made from a header and adjusted by the caller's proxy choices.
struct ARRDecoderSettings {
    uint32_t width = 0;
    uint32_t height = 0;
    bool proxyMode = false;
    int proxyFactor = 1;    // 1: half size, 2: quarter size
    std::optional<int> iso; // set only through setISO
    bool setFromFileHeader(const ARRFileHeader& header);
    void setProxyMode(bool on) { proxyMode = on; }
    bool setProxyFactor(int factor); // false for factors other than 1 and 2
    bool setISO(int value);          // false outside 50..3200
};

// 16-bit planar RGB (planes R, G, B of width x height samples, rows packed).
// Leaves the samples of a resized plane unset: a decoder writes every sample of the planes it
// sizes, and clearing a frame's planes first costs as much again as filling them.
template <class T>
struct ARRPlaneAllocator : std::allocator<T> {
    ARRPlaneAllocator() = default;
    template <class U>
    ARRPlaneAllocator(const ARRPlaneAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* at) noexcept
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
using ARRPlane = std::vector<uint16_t, ARRPlaneAllocator<uint16_t>>;

struct ARRRgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    ARRPlane planes[3];
};

// 16-bit RGBA interleaved, as a texture read back.
struct ARRTexture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint16_t> rgba;
};

class ARRRawBackend {
public:
    virtual ~ARRRawBackend() = default;
    // The header of a frame file; nothing when it is not readable ARRIRAW.
    virtual std::optional<ARRFileHeader> readHeader(const std::filesystem::path& path) = 0;
    // The header of a frame file already read whole into memory (so that a frame is read once);
    // by default read again from the path.
    virtual std::optional<ARRFileHeader> readHeader(const std::filesystem::path& path, const uint8_t* bytes,
                                                    size_t size)
    {
        (void)bytes;
        (void)size;
        return readHeader(path);
    }
    // Checks that frames can be decoded with the settings.
    virtual bool setUp(const ARRDecoderSettings& settings) = 0;
    // Decodes a whole frame file held in memory.
    virtual bool decode(const ARRDecoderSettings& settings, const uint8_t* bytes, size_t size,
                        ARRRgbImage& picture, std::string* error) = 0;
    // Decodes a frame file into a texture (the accelerated path).
    virtual bool decodeToTexture(const ARRDecoderSettings& settings, const std::filesystem::path& path,
                                 ARRTexture& texture, std::string* error) = 0;

    // The process-wide backend (LibRaw unless a test installed another).
    static std::shared_ptr<ARRRawBackend> shared();
    static void setShared(std::shared_ptr<ARRRawBackend> backend);
};

} // namespace pellix
