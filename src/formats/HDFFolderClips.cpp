#include "formats/HDFFolderClips.h"

#include "base/Log.h"
#include "formats/HDFFormatAggregate.h"
#include "util/fs/DeepListing.h"

#include <algorithm>
#include <chrono>
#include <future>

namespace pellix {

namespace {

namespace fs = std::filesystem;

std::vector<HDFURL> candidateFiles(const HDFURL& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return fs::is_regular_file(folder, ec) ? std::vector<HDFURL>{folder} : std::vector<HDFURL>{};
    std::vector<HDFURL> files;
    for (const auto& relative : DeepListing::relativePaths(folder.string(), ec)) {
        const HDFURL path = folder / relative;
        if (path.filename().string().starts_with('.') || fs::is_symlink(path, ec) ||
            !fs::is_regular_file(path, ec))
            continue;
        if (files.size() == HDFFolderClips::kMaxFiles) {
            logf("Only the first {} files of {} are looked at", files.size(), folder.string());
            break;
        }
        files.push_back(path);
    }
    return files;
}

HDFFolderClips::Clip firstMatch(const HDFURL& url)
{
    auto promise = std::make_shared<std::promise<HDFFolderClips::Clip>>();
    auto future = promise->get_future();
    auto& aggregate = *HDFFormatAggregate::sharedInstance();
    aggregate.discoverFormatUtilityForItemAtURLLimitSearchToFormatUtilities(
            url, aggregate.orderedUtilitiesByFormatDiscoverySpeed(),
            [promise](HDFUtilityRef utility, const HDFURL& found, HDFNodeType type) {
                promise->set_value({found, std::move(utility), type});
            });
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        logf("Recognising {} took too long", url.string());
        return {url, nullptr, 0};
    }
    return future.get();
}

bool isPlaybackUtility(const HDFUtilityRef& utility)
{
    for (const auto& playback : HDFFormatAggregate::sharedInstance()->playbackUtilities()) {
        if (playback->isEqualToUtility(utility.get()))
            return true;
    }
    return false;
}

// Proxy movies and sub clips stand beside a card's clips; they are not clips of their own.
bool isProxy(HDFNodeType type)
{
    return (type & 0x100) != 0 || (type & 0x200) != 0;
}

} // namespace

std::vector<HDFFolderClips::Clip> HDFFolderClips::clipsInFolder(const HDFURL& folder)
{
    // A folder of frames (a picture sequence, DNG or ARRIRAW frames) is one clip: the folder.
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        Clip whole = firstMatch(folder);
        if (whole.utility && whole.nodeType == kHDFNodeTypeImageSequence)
            return {std::move(whole)};
    }
    std::vector<Clip> cardClips, playable;
    for (const auto& file : candidateFiles(folder)) {
        Clip clip = firstMatch(file);
        if (!clip.utility || isProxy(clip.nodeType))
            continue;
        (isPlaybackUtility(clip.utility) ? playable : cardClips).push_back(std::move(clip));
    }
    return cardClips.empty() ? playable : cardClips;
}

} // namespace pellix
