// The aggregate's synchronous track probes and the registry of decodable files.
#include "formats/HDFFormatAggregate.h"

#include "formats/HDFDecoderUtility.h"
#include "util/fs/DeepListing.h"
#include "util/fs/PathStatus.h"

#include <algorithm>
#include <cctype>

namespace pellix {
namespace {

// Finds which decoders see a track in an item, and maps paths to those decoders. The probes end in
// decodersFindingTrack and differ in the decoder list and in asking for video or audio. The
// registry is built in two passes over one RegistryWalk: the first settles the paths as given, the
// second goes through the contents of folders that no decoder claimed. A claimed folder stands for
// its contents, and reaching the threshold ends the work early.
std::string lowered(std::string text)
{
    // tolower is undefined for negative values other than EOF, so bytes above 127 must arrive as
    // unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The path is one of the folders or lies inside one (whole components; "/a/clip2" is not under "/a/clip").
bool liesUnder(const std::string& path, const std::vector<std::string>& folders)
{
    return std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
        if (folder.empty() || path.compare(0, folder.size(), folder) != 0)
            return false;
        // Testing for equal size first keeps the index in range. With folder "/a/clip", the path
        // "/a/clip/x" has '/' at index 7 and matches, while "/a/clip2" has '2' there and does not.
        // A folder ending in '/', such as the root, has its separator already.
        return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
    });
}

// False when the path's extension contains any ignored extension (case-insensitive, "." removed).
bool extensionIsAccepted(const std::string& path, const std::vector<std::string>& ignored)
{
    const std::string extension = lowered(std::filesystem::path(path).extension().string());
    const std::string bare = extension.empty() ? extension : extension.substr(1);
    return std::none_of(ignored.begin(), ignored.end(), [&](const std::string& entry) {
        std::string needle = lowered(entry);
        std::erase(needle, '.');
        // An empty entry would be found in every extension and reject each file, so it is ignored.
        // An entry ".MX" becomes "mx" and rejects "clip.mxf".
        return !needle.empty() && bare.find(needle) != std::string::npos;
    });
}

HDFUtilityList decodersFindingTrack(const HDFURL& url, const HDFUtilityList& decoders, bool video)
{
    HDFUtilityList found;
    for (const auto& utility : decoders) {
        const auto* decoder = dynamic_cast<const HDFDecoderUtility*>(utility.get());
        // A null entry, or a utility that is not a decoder, gives a null cast and is passed over.
        // The loop goes on after a hit, so the result holds the finders in the order given.
        if (decoder && (video ? decoder->fileAtURLHasVideoTrack(url) : decoder->fileAtURLHasAudioTrack(url)))
            found.push_back(utility);
    }
    return found;
}

struct RegistryWalk {
    const HDFFormatAggregate& aggregate;
    uint64_t threshold;
    const std::vector<std::string>& ignored;
    HDFDecodableFileRegistry registry;
    std::vector<std::string> claimedFolders;

    bool full() const { return registry.size() >= threshold; }
    bool accepted(const std::string& path) const
    {
        return ignored.empty() || extensionIsAccepted(path, ignored);
    }
    HDFUtilityList decodersOf(const std::string& path, bool folder) const
    {
        return decodersFindingTrack(
                path, folder ? aggregate.directoryVolumeDecoders() : aggregate.videoFileDecoders(), true);
    }
    void add(const std::string& path, bool folder, HDFUtilityList decoders)
    {
        // Assigning by key means a path given twice counts once towards the threshold.
        registry[path] = std::move(decoders);
        if (folder)
            claimedFolders.push_back(path);
    }
};

} // namespace

HDFUtilityList HDFFormatAggregate::videoDecodersIdentifyingAVideoTrackInFileAtURLDecoderUtilitiesToCheck(
        const HDFURL& url, const HDFUtilityList& decoders) const
{
    return decodersFindingTrack(url, decoders, true);
}

HDFUtilityList
HDFFormatAggregate::audioDecodersIdentifyingAnAudioTrackInFileAtURL(const HDFURL& url,
                                                                    const HDFUtilityList& decoders) const
{
    return decodersFindingTrack(url, decoders, false);
}

HDFUtilityList HDFFormatAggregate::videoFileDecodersIdentifyingAVideoTrackInFileAtURL(const HDFURL& url) const
{
    return decodersFindingTrack(url, videoFileDecoders(), true);
}

HDFUtilityList
HDFFormatAggregate::videoDirectoryDecodersIdentifyingAVideoTrackInFileAtURL(const HDFURL& url) const
{
    return decodersFindingTrack(url, directoryVolumeDecoders(), true);
}

HDFUtilityList HDFFormatAggregate::videoDecodersIdentifyingAVideoTrackInFileAtURL(const HDFURL& url) const
{
    return decodersFindingTrack(url, videoDecoderUtilities(), true);
}

HDFDecodableFileRegistry
HDFFormatAggregate::decodableFileRegistryForFileSystemPaths(const std::vector<std::string>& paths) const
{
    return decodableFileRegistryForFileSystemPathsQuitThreshold(paths, uint64_t(INT64_MAX), {});
}

HDFDecodableFileRegistry HDFFormatAggregate::decodableFileRegistryForFileSystemPathsQuitThreshold(
        const std::vector<std::string>& paths, uint64_t threshold,
        const std::vector<std::string>& extensionsToIgnore) const
{
    RegistryWalk walk{*this, threshold, extensionsToIgnore, {}, {}};
    std::vector<std::pair<std::string, std::vector<std::string>>> pending;

    for (const auto& path : paths) {
        if (path.empty() || path.front() == '.' || !PathStatus::exists(path))
            continue;
        const bool folder = PathStatus::isDirectory(path);
        if (!folder && !walk.accepted(path))
            continue;
        HDFUtilityList decoders = walk.decodersOf(path, folder);
        // A file named by the caller is entered even when no decoder claims it; an unclaimed
        // folder waits for the second pass.
        if (!folder || !decoders.empty()) {
            walk.add(path, folder, std::move(decoders));
            // The registry is a member of a local object, so returning it without std::move would
            // copy the map.
            if (walk.full())
                return std::move(walk.registry);
            continue;
        }
        std::error_code ec;
        auto subpaths = DeepListing::relativePaths(path, ec);
        // A folder whose listing fails is left out, and the remaining paths are still handled.
        if (!ec)
            pending.emplace_back(path, std::move(subpaths));
    }
    if (pending.empty() || walk.full())
        return std::move(walk.registry);

    // A folder's path is shorter than that of anything inside it, so sorting by length puts
    // parents first. Given "/a/b" and "/a", "/a" is walked first and "/a/b" is then skipped as
    // already visited.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const auto& a, const auto& b) { return a.first.size() < b.first.size(); });
    std::vector<std::string> visited = walk.claimedFolders;
    for (const auto& [folder, subpaths] : pending) {
        if (folder.front() == '.' || liesUnder(folder, visited))
            continue;
        for (const auto& subpath : subpaths) {
            if (subpath.empty() || subpath.front() == '.')
                continue;
            const std::string path = (std::filesystem::path(folder) / subpath).string();
            // claimedFolders grows during the walk, so subpaths inside a folder just entered are
            // skipped. This relies on the listing naming a folder before its contents.
            if (!PathStatus::exists(path) || liesUnder(path, walk.claimedFolders))
                continue;
            const bool isFolder = PathStatus::isDirectory(path);
            HDFUtilityList decoders = walk.decodersOf(path, isFolder);
            // Unlike a file named by the caller, one found in the walk needs a decoder to be
            // entered.
            if (decoders.empty() || !walk.accepted(path))
                continue;
            walk.add(path, isFolder, std::move(decoders));
            if (walk.full())
                break;
        }
        visited.push_back(folder);
        if (walk.full())
            break;
    }
    return std::move(walk.registry);
}

} // namespace pellix
