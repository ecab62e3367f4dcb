/*
 * Builds a CinemaDNG volume from a folder or from one of its frames. The registry lookup resolves
 * the folder and collects its DNG files, and a volume is made only when at least one frame comes
 * back. The picture size is not stored but asked of the decode queue on request.
 */
#include "readers/dng/ADBCinemaDNGVolume.h"

#include "base/DirectoryListing.h"
#include "readers/dng/ADBDecodeQueue.h"

#include <strings.h>

namespace pellix {

namespace {

bool extensionIs(const std::filesystem::path& path, const char* extension)
{
    const std::string ext = path.extension().string();
    // An extension of "" or "." fails the size test, so skipping the dot stays inside the string.
    return ext.size() > 1 && strcasecmp(ext.c_str() + 1, extension) == 0;
}

} // namespace

std::shared_ptr<ADBCinemaDNGVolume>
ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(const std::filesystem::path& url)
{
    // The largest signed 64-bit value is in practice no limit.
    return volumeFromDNGFrameDirectoryURL(url, uint64_t(std::numeric_limits<int64_t>::max()));
}

std::shared_ptr<ADBCinemaDNGVolume>
ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(const std::filesystem::path& url, uint64_t limit)
{
    auto frames = cinemaDNGFileRegistryForVolumeAtURL(url, limit);
    // A missing path gives no list and an unreadable first frame gives an empty one; both end as a
    // null volume.
    if (!frames || frames->empty()) {
        return nullptr;
    }
    auto volume = std::make_shared<ADBCinemaDNGVolume>();
    volume->volumeURL_.set(url);
    volume->directoryURL_.set(url);
    volume->frameURLs_.set(std::move(*frames));
    return volume;
}

std::optional<ADBCinemaDNGVolume::FrameList>
ADBCinemaDNGVolume::cinemaDNGFileRegistryForVolumeAtURL(const std::filesystem::path& url, uint64_t limit)
{
    std::error_code ec;
    if (url.empty() || !std::filesystem::exists(url, ec)) {
        return std::nullopt;
    }
    std::filesystem::path folder = url;
    if (!std::filesystem::is_directory(url, ec)) {
        if (extensionIs(url, rawImageFileExtension())) {
            folder = url.parent_path();
        }
        if (!std::filesystem::exists(folder, ec)) {
            return std::nullopt;
        }
    }
    FrameList frames;
    const auto entries = sortedDirectoryListing(folder, ec);
    for (const auto& entry : entries) {
        if (extensionIs(entry, rawImageFileExtension())) {
            // Only the first DNG file is tested, while the list is still empty, and it decides for
            // the whole folder. Later frames are added unopened, which keeps long clips quick to
            // list.
            if (frames.empty() && !ADBDecodeQueue::frameURLCanBeRead(entry)) {
                return FrameList{};
            }
            frames.push_back(entry);
        }
        if (frames.size() > limit) {
            break;
        }
    }
    return frames;
}

Size ADBCinemaDNGVolume::nativeDimensions() const
{
    const auto frames = dngFrameURLs();
    if (frames.empty()) {
        return {};
    }
    // The first frame's size stands for the clip. If it cannot be found, the result is an empty
    // Size, the same as for a volume without frames.
    return ADBDecodeQueue::decodeQueue()->frameSizeForDNGFrameAtURL(frames.front()).value_or(Size{});
}

} // namespace pellix
