#include "formats/HDFFolderClips.h"

#include "base/Log.h"
#include "base/RegularFile.h"
#include "formats/HDFFormatAggregate.h"
#include "formats/HDFormat.h"
#include "util/fs/FileDescriptor.h"
#include "util/fs/DeepListing.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <optional>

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

// Why a file that no utility took cannot be read as a clip; nothing when it can be read (it is
// simply no clip) or when its extension names something else (a sidecar, an icon).
std::optional<std::string> whyUnreadable(const HDFURL& file)
{
    std::string extension = file.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const auto& others = HDFormat::knownFileExtensionsMisconstruedAsVideoFiles();
    if (std::find(others.begin(), others.end(), extension) != others.end())
        return std::nullopt;
    ErrorStatus why;
    FileDescriptor descriptor(RegularFile::openForReading(file, &why));
    if (descriptor.get() < 0)
        return why.details().empty() ? why.description() : why.details();
    std::error_code ec;
    if (fs::file_size(file, ec) == 0 && !ec)
        return "the file is empty";
    return std::nullopt;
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
    enum class Kind { card, playable, unreadable };
    std::vector<std::pair<Kind, Clip>> found;
    bool anyCardClip = false;
    for (const auto& file : candidateFiles(folder)) {
        Clip clip = firstMatch(file);
        if (!clip.utility) {
            if (const auto why = whyUnreadable(file)) {
                logf("{} cannot be read as a clip: {}", file.string(), *why);
                found.emplace_back(Kind::unreadable, Clip{file, nullptr, 0, true});
            }
            continue;
        }
        if (isProxy(clip.nodeType))
            continue;
        const Kind kind = isPlaybackUtility(clip.utility) ? Kind::playable : Kind::card;
        anyCardClip = anyCardClip || kind == Kind::card;
        found.emplace_back(kind, std::move(clip));
    }
    std::vector<Clip> clips;
    for (auto& [kind, clip] : found) {
        if (kind != (anyCardClip ? Kind::playable : Kind::card))
            clips.push_back(std::move(clip));
    }
    return clips;
}

} // namespace pellix
