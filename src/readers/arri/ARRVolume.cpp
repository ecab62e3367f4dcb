/*
 * Finds the files of an ARRIRAW clip by listing one folder. Both public lookups first turn the
 * given path into a clip folder. volumeForURL then copies a full registry of frames and side files
 * into a new volume, while orderedArriRawFilesForVolumeAtURL returns only frame names and filters
 * them more strictly.
 */
#include "readers/arri/ARRVolume.h"

#include "base/DirectoryListing.h"

#include <strings.h>

namespace pellix {

namespace {

bool extensionIs(const std::filesystem::path& path, const char* extension)
{
    // The extension includes its dot, so ".ari" is compared from the "a" on, ignoring case. The
    // size test comes first because a name without an extension has nothing to skip.
    const std::string ext = path.extension().string();
    return ext.size() > 1 && strcasecmp(ext.c_str() + 1, extension) == 0;
}

// The clip folder for a path: the folder itself, or a frame file's folder; nothing when missing.
std::optional<std::filesystem::path> clipFolder(const std::filesystem::path& url)
{
    std::error_code ec;
    if (url.empty() || !std::filesystem::exists(url, ec)) {
        return std::nullopt;
    }
    std::filesystem::path folder = url;
    // The directory test comes first, so a folder whose own name ends in ".ari" is still taken as
    // the clip folder.
    if (!std::filesystem::is_directory(url, ec) && extensionIs(url, ARRVolume::rawImageFileExtension())) {
        folder = url.parent_path();
    }
    if (!std::filesystem::exists(folder, ec)) {
        return std::nullopt;
    }
    return folder;
}

} // namespace

std::shared_ptr<ARRVolume> ARRVolume::volumeForURL(const std::filesystem::path& url)
{
    auto registry = arriFileRegistryForVolumeAtURL(url);
    // Only a path that cannot be resolved or listed ends here; a folder without frames goes on and
    // gives an empty frame list.
    if (!registry) {
        return nullptr;
    }
    auto volume = std::make_shared<ARRVolume>();
    volume->volumeURL_ = registry->volumeDirectory;
    volume->volumeId_ = registry->id;
    volume->rawFrameURLs_ = std::move(registry->rawFiles);
    volume->audioFileURL_ = registry->audioFile;
    volume->xmlFileURL_ = registry->xmlFile;
    return volume;
}

std::optional<ARRVolume::Registry> ARRVolume::arriFileRegistryForVolumeAtURL(const std::filesystem::path& url)
{
    auto folder = clipFolder(url);
    if (!folder) {
        return std::nullopt;
    }
    std::error_code ec;
    const auto entries = sortedDirectoryListing(*folder, ec);
    if (ec) {
        return std::nullopt;
    }
    Registry registry;
    registry.volumeDirectory = *folder;
    registry.id = folder->filename().string();
    for (const auto& entry : entries) {
        // Frames keep the listing's order, which becomes the playback order. For XML and WAV the
        // first match wins, and later ones are skipped.
        if (extensionIs(entry, rawImageFileExtension())) {
            registry.rawFiles.push_back(entry);
        } else if (!registry.xmlFile && extensionIs(entry, "xml")) {
            registry.xmlFile = entry;
        } else if (!registry.audioFile && extensionIs(entry, "wav")) {
            registry.audioFile = entry;
        }
    }
    return registry;
}

std::optional<std::vector<std::string>>
ARRVolume::orderedArriRawFilesForVolumeAtURL(const std::filesystem::path& url, uint64_t limit)
{
    auto folder = clipFolder(url);
    std::error_code ec;
    // Without a folder the listing is skipped, and the check below then returns nothing.
    const auto entries = folder ? sortedDirectoryListing(*folder, ec) : std::vector<std::filesystem::path>{};
    if (!folder || ec) {
        return std::nullopt;
    }
    // For a folder "A003C012" the prefix is "A003C012_": "A003C012_0001.ari" is kept and
    // "test_0001.ari" is not, though the registry above would list both. The prefix may stand
    // anywhere in the name.
    const std::string prefix = folder->filename().string() + "_";
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        const std::string name = entry.filename().string();
        if (name.find(prefix) != std::string::npos && extensionIs(entry, rawImageFileExtension())) {
            names.push_back(name);
            // The count is checked after adding, and a limit of 0 is raised to 1, so both 0 and 1
            // stop at the first match.
            if (names.size() >= std::max<uint64_t>(limit, 1)) {
                break;
            }
        }
    }
    return names;
}

} // namespace pellix
