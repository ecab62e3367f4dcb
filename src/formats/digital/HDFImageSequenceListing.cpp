/*
 * Lists the frames and sound files of clips stored as one file per frame. The public lookups
 * filter what the local listing helper returns and keep its order, so a limit takes the first
 * matches in that order. Folders that are missing or unreadable as directories produce empty
 * results instead of exceptions from the directory test.
 */
#include "formats/digital/HDFImageSequenceListing.h"

#include "base/DirectoryListing.h"

#include <algorithm>
#include <cctype>

namespace pellix {
namespace {

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    // std::tolower is undefined for negative values other than EOF, hence the casts for bytes
    // above 0x7F.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::vector<HDFURL> listing(const HDFURL& folder)
{
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
        return {};
    }
    return sortedDirectoryListing(folder, error);
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

std::string HDFImageSequenceListing::folderName(const HDFURL& folder)
{
    // A path ending in a separator has no filename of its own: "CLIP/" goes through its parent
    // path "CLIP" and still gives CLIP.
    return (folder.has_filename() ? folder : folder.parent_path()).filename().string();
}

HDFURL HDFImageSequenceListing::clipFolderForURL(const HDFURL& url)
{
    std::error_code error;
    if (url.empty() || !std::filesystem::exists(url, error)) {
        return {};
    }
    if (!std::filesystem::is_directory(url, error)) {
        return url.parent_path();
    }
    return url.has_filename() ? url : url.parent_path(); // "CLIP/" names CLIP
}

bool HDFImageSequenceListing::extensionIs(const HDFURL& path, const std::string& extension)
{
    const std::string own = path.extension().string();
    // The check for an empty extension must come first, because substr(1) throws on an empty
    // string.
    return !own.empty() && equalIgnoringCase(own.substr(1), extension);
}

std::vector<HDFURL> HDFImageSequenceListing::framesWithExtension(const HDFURL& folder,
                                                                 const std::string& extension, uint64_t limit)
{
    std::vector<HDFURL> frames;
    for (const auto& entry : listing(folder)) {
        // Testing before adding makes a limit of 0 return no frames.
        if (frames.size() >= limit) {
            break;
        }
        if (extensionIs(entry, extension)) {
            frames.push_back(entry);
        }
    }
    return frames;
}

std::vector<HDFURL> HDFImageSequenceListing::dpxFrames(const HDFURL& folder, uint64_t limit)
{
    const std::string prefix = folderName(folder) + "_";
    // For a folder A001 the length is 5 + 11 = 16, which A001_0000001.dpx meets. The seven
    // characters between prefix and extension are not checked for being digits.
    const size_t length = (prefix + "0000000.dpx").size();
    std::vector<HDFURL> frames;
    for (const auto& entry : listing(folder)) {
        if (frames.size() >= limit) {
            break;
        }
        const std::string name = entry.filename().string();
        if (name.size() == length && name.find(prefix) != std::string::npos &&
            lowered(name).find(".dpx") != std::string::npos) {
            frames.push_back(entry);
        }
    }
    return frames;
}

std::vector<HDFURL> HDFImageSequenceListing::wavFiles(const HDFURL& folder)
{
    std::vector<HDFURL> files;
    for (const auto& entry : listing(folder)) {
        if (entry.filename().string().find(".wav") != std::string::npos) {
            files.push_back(entry);
        }
    }
    return files;
}

std::vector<HDFURL> HDFImageSequenceListing::externalWavURLs(const HDFURL& url, bool includeSiblingWavFolder)
{
    const HDFURL folder = clipFolderForURL(url);
    if (folder.empty()) {
        return {};
    }
    auto files = wavFiles(folder);
    if (includeSiblingWavFolder) {
        // clipFolderForURL has removed a trailing separator, so parent_path really goes up one
        // level; on "CLIP/" it would only give CLIP. A missing "wav" folder adds nothing.
        const auto sibling = wavFiles(folder.parent_path() / "wav");
        files.insert(files.end(), sibling.begin(), sibling.end());
    }
    return files;
}

} // namespace pellix
