// Names an ARRIRAW clip: its folder and name, the frame files (".ari") in playback order, and the
// first WAV and XML files beside them. Travels in reader options as an object value.
#pragma once

#include "base/Object.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellix {

class ARRVolume : public Object {
public:
    using FrameList = std::vector<std::filesystem::path>;

    struct Registry {
        FrameList rawFiles;
        std::filesystem::path volumeDirectory;
        std::string id;
        std::optional<std::filesystem::path> xmlFile;
        std::optional<std::filesystem::path> audioFile;
    };

    // The volume of the folder, or of a frame file's folder; null when the path does not exist or
    // cannot be listed. A folder without frames gives a volume without frames.
    static std::shared_ptr<ARRVolume> volumeForURL(const std::filesystem::path& url);
    // The folder listed in natural name order.
    static std::optional<Registry> arriFileRegistryForVolumeAtURL(const std::filesystem::path& url);
    // Names of the folder's frame files that carry "<folder name>_", at most limit (at least one).
    static std::optional<std::vector<std::string>>
    orderedArriRawFilesForVolumeAtURL(const std::filesystem::path& url, uint64_t limit);
    static const char* rawImageFileExtension() { return "ARI"; }
    std::vector<std::string> validImageFilesExtensions() const { return {"ARI"}; }

    const std::filesystem::path& volumeURL() const { return volumeURL_; }
    const std::string& volumeId() const { return volumeId_; }
    const FrameList& rawFrameURLs() const { return rawFrameURLs_; }
    const std::optional<std::filesystem::path>& audioFileURL() const { return audioFileURL_; }
    const std::optional<std::filesystem::path>& xmlFileURL() const { return xmlFileURL_; }

private:
    std::filesystem::path volumeURL_;
    std::string volumeId_;
    FrameList rawFrameURLs_;
    std::optional<std::filesystem::path> audioFileURL_;
    std::optional<std::filesystem::path> xmlFileURL_;
};

} // namespace pellix
