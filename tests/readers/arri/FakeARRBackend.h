// An ARRIRAW backend for tests: headers come from a table by file name, pictures are flat fields
// of the frame's size, and the settings each decode was given are recorded. Installed for the
// lifetime of the object.
#pragma once

#include "readers/arri/ARRRawSDK.h"

#include <map>
#include <mutex>

namespace pellix::test {

class FakeARRBackend : public ARRRawBackend {
public:
    std::map<std::string, ARRFileHeader> headers; // by file name

    std::optional<ARRFileHeader> readHeader(const std::filesystem::path& path) override
    {
        std::lock_guard lock(mutex_);
        ++headersReadFromPath_;
        return headerNamed(path);
    }
    std::optional<ARRFileHeader> readHeader(const std::filesystem::path& path, const uint8_t*,
                                            size_t) override
    {
        std::lock_guard lock(mutex_);
        return headerNamed(path);
    }
    // How many headers were read from a path rather than from a frame already in memory.
    int headersReadFromPath() const
    {
        std::lock_guard lock(mutex_);
        return headersReadFromPath_;
    }
    bool setUp(const ARRDecoderSettings& settings) override
    {
        std::lock_guard lock(mutex_);
        lastSettings_ = settings;
        return true;
    }
    bool decode(const ARRDecoderSettings& settings, const uint8_t*, size_t, ARRRgbImage& picture,
                std::string*) override
    {
        picture.width = settings.width;
        picture.height = settings.height;
        for (auto& plane : picture.planes) {
            plane.assign(size_t(picture.width) * picture.height, 0x8000);
        }
        return true;
    }
    bool decodeToTexture(const ARRDecoderSettings&, const std::filesystem::path&, ARRTexture&,
                         std::string*) override
    {
        return false;
    }
    ARRDecoderSettings lastSettings() const
    {
        std::lock_guard lock(mutex_);
        return lastSettings_;
    }

private:
    std::optional<ARRFileHeader> headerNamed(const std::filesystem::path& path) const
    {
        auto found = headers.find(path.filename().string());
        if (found == headers.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    mutable std::mutex mutex_;
    ARRDecoderSettings lastSettings_;
    int headersReadFromPath_ = 0;
};

// Installs a backend while alive and puts the default back afterwards.
struct InstalledARRBackend {
    explicit InstalledARRBackend(std::shared_ptr<ARRRawBackend> backend)
    {
        ARRRawBackend::setShared(std::move(backend));
    }
    ~InstalledARRBackend() { ARRRawBackend::setShared(nullptr); }
};

inline ARRFileHeader fakeHeader(uint32_t projectFps, uint32_t width = 64, uint32_t height = 32)
{
    ARRFileHeader header;
    header.imageDataInfo.Width = width;
    header.imageDataInfo.Height = height;
    header.cameraDeviceInfo.ProjectFps = projectFps;
    return header;
}

} // namespace pellix::test
