/*
 * Filters sorted directory listings for raw clips: frames by extension, sounds by name. Both
 * methods report an unusable folder as an empty list, not as an error, and keep the order of the
 * listing.
 */
#include "formats/makers/HDFRawFrameFolder.h"

#include "base/DirectoryListing.h"

#include <strings.h>

namespace pellix {

namespace {

void appendSoundFiles(const HDFURL& folder, std::vector<HDFURL>& sounds)
{
    std::error_code ec;
    for (const auto& entry : sortedDirectoryListing(folder, ec)) {
        if (entry.filename().string().find(".wav") != std::string::npos) {
            sounds.push_back(entry);
        }
    }
}

} // namespace

std::vector<HDFURL> HDFRawFrameFolder::framesWithExtension(const HDFURL& folder, const std::string& extension,
                                                           uint64_t limit)
{
    std::vector<HDFURL> frames;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        return frames;
    }
    for (const auto& entry : sortedDirectoryListing(folder, ec)) {
        // Checked before adding, so a limit of 0 gives no frames and a limit of 1 stops after the
        // first match.
        if (frames.size() >= limit) {
            break;
        }
        const std::string ext = entry.extension().string();
        // extension() includes the dot, so the comparison starts one character later: ".dng"
        // matches "DNG". The size test drops names that end in a bare dot.
        if (ext.size() > 1 && strcasecmp(ext.c_str() + 1, extension.c_str()) == 0) {
            frames.push_back(entry);
        }
    }
    return frames;
}

std::vector<HDFURL> HDFRawFrameFolder::soundFiles(const HDFURL& url, bool includeSiblingWavFolder)
{
    std::vector<HDFURL> sounds;
    std::error_code ec;
    if (url.empty() || !std::filesystem::exists(url, ec)) {
        return sounds;
    }
    HDFURL folder = std::filesystem::is_directory(url, ec) ? url : url.parent_path();
    // With a trailing slash, parent_path() of "/card/CLIP/" is "/card/CLIP", and the lookup below
    // would search for "wav" inside the clip instead of beside it.
    if (!folder.has_filename()) {
        folder = folder.parent_path(); // "CLIP/" names CLIP
    }
    appendSoundFiles(folder, sounds);
    const HDFURL wavFolder = folder.parent_path() / "wav";
    if (includeSiblingWavFolder && std::filesystem::is_directory(wavFolder, ec)) {
        appendSoundFiles(wavFolder, sounds);
    }
    return sounds;
}

} // namespace pellix
