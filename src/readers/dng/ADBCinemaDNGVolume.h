// Names a CinemaDNG clip: its folder (or the frame file it was made from), the frame files in
// playback order and the clip's frame-rate code. Travels in reader options as an object value.
#pragma once

#include "base/Dictionary.h"
#include "base/Object.h"
#include "base/Size.h"
#include "media/model/AVMAtomicProperty.h"
#include "media/time/AVMVideoFrameRate.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace pellix {

inline constexpr char kADBCinemaDNGFileRegistryURLsKey[] = "dngURLs";
// 25 frames per second, PAL, SECAM and progressive bits.
inline constexpr AVMVideoFrameRate kADBDefaultVolumeFrameRate = 0x70019;

class ADBCinemaDNGVolume : public Object {
public:
    using FrameList = std::vector<std::filesystem::path>;

    ADBCinemaDNGVolume() = default;

    static std::shared_ptr<ADBCinemaDNGVolume>
    volumeFromDNGFrameDirectoryURL(const std::filesystem::path& url);
    // At most limit + 1 frames (the listing stops once it holds more than the limit).
    static std::shared_ptr<ADBCinemaDNGVolume>
    volumeFromDNGFrameDirectoryURL(const std::filesystem::path& url, uint64_t limit);
    // The frame files of the folder (or of a frame file's folder) in natural name order; nothing
    // when the path does not exist; an empty list when the first DNG cannot be read.
    static std::optional<FrameList> cinemaDNGFileRegistryForVolumeAtURL(const std::filesystem::path& url,
                                                                        uint64_t limit);
    static const char* rawImageFileExtension() { return "DNG"; }
    std::vector<std::string> validImageFilesExtensions() const { return {"DNG"}; }
    // The first frame's developed size at full resolution; {0, 0} when there is none.
    Size nativeDimensions() const;

    std::filesystem::path volumeURL() const { return volumeURL_.get(); }
    std::filesystem::path dngFrameDirectoryURL() const { return directoryURL_.get(); }
    FrameList dngFrameURLs() const { return frameURLs_.get(); }
    AVMVideoFrameRate videoFrameRate() const { return videoFrameRate_.load(); }
    void setVideoFrameRate(AVMVideoFrameRate rate) { videoFrameRate_.store(rate); }

private:
    AVMAtomicProperty<std::filesystem::path> volumeURL_;
    AVMAtomicProperty<std::filesystem::path> directoryURL_;
    AVMAtomicProperty<FrameList> frameURLs_;
    std::atomic<AVMVideoFrameRate> videoFrameRate_{kADBDefaultVolumeFrameRate};
};

} // namespace pellix
