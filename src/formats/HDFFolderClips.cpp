#include "formats/HDFFolderClips.h"

#include "base/Log.h"
#include "base/RegularFile.h"
#include "formats/HDFCardPaths.h"
#include "formats/HDFFormatAggregate.h"
#include "formats/HDFMediaFileExtensions.h"
#include "formats/HDFormat.h"
#include "util/fs/FileDescriptor.h"
#include "util/fs/DeepListing.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <optional>
#include <set>
#include <utility>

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

std::string lowerExtension(const HDFURL& file)
{
    std::string extension = file.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

bool namesMedia(const HDFURL& file)
{
    return HDFMediaFileExtensions::namesMedia(lowerExtension(file));
}

// A card's index files: AVCHD's AVF_INFO folder, and the BDMV folder's index, movie object,
// clip information, play lists and their backups (its STREAM folder holds the clips).
bool isCardIndexFile(const HDFURL& file)
{
    const HDFURL folder = file.parent_path();
    if (card::equalsNoCase(folder.filename().string(), "AVF_INFO") || lowerExtension(file) == "bdmv")
        return true;
    for (const char* index : {"CLIPINF", "PLAYLIST", "BACKUP"}) {
        if (card::equalsNoCase(folder.filename().string(), index) &&
            card::equalsNoCase(folder.parent_path().filename().string(), "BDMV"))
            return true;
    }
    return false;
}

// Why a file can be read by nobody: it cannot be opened, or it is empty. Nothing when it can.
std::optional<std::string> whyUnreadable(const HDFURL& file)
{
    ErrorStatus why;
    FileDescriptor descriptor(RegularFile::openForReading(file, &why));
    if (descriptor.get() < 0)
        return why.details().empty() ? why.description() : why.details();
    std::error_code ec;
    if (fs::file_size(file, ec) == 0 && !ec)
        return "the file is empty";
    return std::nullopt;
}

// What the walk found of a file: a clip of the card, a clip a playback utility plays, media
// beside the clips that is no clip of its own, or a file no utility takes.
enum class Kind { card, playable, otherMedia, untaken };

struct Found {
    Kind kind;
    HDFFolderClips::Clip clip;
    // Why a file no utility takes cannot be read; nothing when it can.
    std::optional<std::string> unreadable;
};

// Where clips are kept: a file no utility takes is a clip only in a folder of the listed clips
// with their extension, or with an extension of media that plays as a clip
// (HDFMediaFileExtensions) outside the folders where a card keeps media that is no clip of its
// own (proxies, audio files); never with an extension known to name something else (a sidecar,
// an icon). The card's index and sidecar files are no clips, empty or not.
class ClipPlaces {
public:
    void addClip(const HDFURL& file) { clips_.insert({file.parent_path(), lowerExtension(file)}); }
    void addOtherMedia(const HDFURL& file) { otherMedia_.insert(file.parent_path()); }

    bool holdsClip(const HDFURL& file) const
    {
        const std::string extension = lowerExtension(file);
        const auto& others = HDFormat::knownFileExtensionsMisconstruedAsVideoFiles();
        if (isCardIndexFile(file) || std::find(others.begin(), others.end(), extension) != others.end())
            return false;
        if (clips_.contains({file.parent_path(), extension}))
            return true;
        return namesMedia(file) && !otherMedia_.contains(file.parent_path());
    }

private:
    std::set<std::pair<HDFURL, std::string>> clips_;
    std::set<HDFURL> otherMedia_;
};

Found look(const HDFURL& file)
{
    HDFFolderClips::Clip clip = firstMatch(file);
    if (!clip.utility)
        return {Kind::untaken, {file, nullptr, 0}, whyUnreadable(file)};
    if (isProxy(clip.nodeType))
        return {Kind::otherMedia, std::move(clip), std::nullopt};
    const Kind kind = isPlaybackUtility(clip.utility) ? Kind::playable : Kind::card;
    return {kind, std::move(clip), std::nullopt};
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
    std::vector<Found> found;
    bool anyCardClip = false;
    for (const auto& file : candidateFiles(folder)) {
        found.push_back(look(file));
        anyCardClip = anyCardClip || found.back().kind == Kind::card;
    }
    // Beside a card's clips, the movies a playback utility plays and the readable video files no
    // utility takes (proxies, audio channel files) are the card's other media.
    const Kind listed = anyCardClip ? Kind::card : Kind::playable;
    ClipPlaces places;
    for (auto& [kind, clip, unreadable] : found) {
        if (anyCardClip &&
            (kind == Kind::playable || (kind == Kind::untaken && !unreadable && namesMedia(clip.url))))
            kind = Kind::otherMedia;
        if (kind == listed)
            places.addClip(clip.url);
        else if (kind == Kind::otherMedia)
            places.addOtherMedia(clip.url);
    }
    std::vector<Clip> clips;
    for (auto& [kind, clip, unreadable] : found) {
        if (kind == Kind::untaken && unreadable && places.holdsClip(clip.url)) {
            logf("{} cannot be read as a clip: {}", clip.url.string(), *unreadable);
            clip.unreadable = true;
        }
        if (kind == listed || clip.unreadable)
            clips.push_back(std::move(clip));
    }
    return clips;
}

} // namespace pellix
