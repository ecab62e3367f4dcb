// Directory walks of KRVFileSystemUtility: search, listings, counts, ordering, removal, copy checks.
#include "util/fs/KRVFileSystemUtility.h"

#include "base/Log.h"
#include "base/PathResolver.h"
#include "util/fs/DeepListing.h"
#include "util/fs/PathStatus.h"
#include "util/fs/PosixPathText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>

namespace pellix {

namespace fs = std::filesystem;
using Text = PosixPathText;

namespace {

// Walks folders through DeepListing, either one level deep (names) or to the bottom
// (relativePaths), joins each entry to the folder and filters it by visibility, kind or text. The
// counting form of sourceFilesAtDirectory also serves the recursive listing and
// numberOfBytesAtDirectory, and it uses relativeIsHidden, which tests the start of the relative
// path and of its last component. Ordering computes a key per path before it sorts. Removal ends
// in removeContentsAtPath and borrows unlockFile for locked items, while the copy checks compare
// names through takenIgnoringCase. No state is kept between calls.
bool relativeIsHidden(const std::string& relative)
{
    return Text::hasPrefix(relative, ".") || Text::hasPrefix(Text::lastPathComponent(relative), ".");
}

uint64_t fileSize(const std::string& path)
{
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    // On failure file_size returns the largest uintmax_t, which would wreck a running sum, so an
    // item that cannot be measured adds 0.
    return ec ? 0 : size;
}

// The folder as given, or as the medium spells it when only the case differs.
std::string existingFolder(const std::string& folder)
{
    if (PathStatus::exists(folder))
        return folder;
    std::optional<fs::path> resolved = resolvePathCaseInsensitive(folder);
    // With no match in any case the name comes back unchanged, and the caller's listing deals with
    // the missing folder.
    return resolved ? resolved->string() : folder;
}

// Tries the exact spelling first, then any other case: with CLIP.MOV in the folder, Clip.mov is
// taken.
bool takenIgnoringCase(const std::string& folder, const std::string& name)
{
    return PathStatus::occupied(Text::join(folder, name)) ||
           resolvePathCaseInsensitive(Text::join(folder, name));
}

// The integer a name starts with once the non-digits around it are trimmed (A001_C003.MOV -> 1).
int64_t leadingNumber(const std::string& name)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto first = std::find_if(name.begin(), name.end(), isDigit);
    int64_t value = 0;
    // The value sticks at INT64_MAX instead of overflowing: up to (INT64_MAX - 9) / 10 another
    // digit still fits, and beyond that the limit is set again for each further digit. A name
    // without digits gives 0.
    for (auto it = first; it != name.end() && isDigit(*it); ++it)
        value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (*it - '0');
    return value;
}

// Birth time where the file system records it, else the last modification.
std::optional<int64_t> creationTimeNs(const std::string& path)
{
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0)
        return std::nullopt;
    // The kernel sets STATX_BTIME in stx_mask only when it filled in the birth time, so the mask
    // has to be asked before the field is used.
    const struct statx_timestamp& stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    return static_cast<int64_t>(stamp.tv_sec) * 1'000'000'000 + stamp.tv_nsec;
}

} // namespace

// Looks for the pattern as plain text in the names directly inside the folder; wildcards have no
// meaning, and a subfolder's name can match as well. The result carries the folder's spelling as
// found on the medium.
std::optional<std::string> KRVFileSystemUtility::firstFileMatchingPattern(std::string_view pattern,
                                                                          const std::string& folder) const
{
    const std::string listed = existingFolder(folder);
    std::error_code ec;
    for (const std::string& name : DeepListing::names(listed, ec)) {
        if (Text::contains(name, pattern))
            return Text::join(listed, name);
    }
    return std::nullopt;
}

bool KRVFileSystemUtility::fileSystemPathContainingSubPathSequence(
        std::string_view sequence, const std::optional<std::string>& extension, const std::string& folder,
        bool sequenceRepresentsAnIntermediateDirectory, bool ignoreHiddenPaths) const
{
    // The sequence as a whole path component: "DCIM", "/DCIM" and "DCIM/" all become "/DCIM/".
    std::string folderForm(sequence);
    if (!Text::hasPrefix(folderForm, "/"))
        folderForm.insert(0, "/");
    if (!Text::hasSuffix(folderForm, "/"))
        folderForm += '/';
    std::optional<std::string> wantedExtension = extension;
    // ".mov" and "mov" ask for the same extension; a lone "." is left as it is.
    if (wantedExtension && wantedExtension->size() > 1 && (*wantedExtension)[0] == '.')
        wantedExtension->erase(0, 1);
    std::error_code ec;
    for (const std::string& relative : DeepListing::relativePaths(folder, ec)) {
        if (ignoreHiddenPaths && Text::hasPrefix(relative, "."))
            continue;
        const std::string full = Text::join(folder, relative);
        // The full path is searched, so a sequence that occurs in the folder's own path counts for
        // its entries too.
        if (!Text::containsIgnoringCase(full, sequence))
            continue;
        if (wantedExtension && !Text::equalIgnoringCase(Text::pathExtension(relative), *wantedExtension))
            continue;
        // As an intermediate directory the sequence needs something beneath it: /x/DCIM does not
        // contain "/DCIM/", but /x/DCIM/a.mov does.
        if (!sequenceRepresentsAnIntermediateDirectory || Text::containsIgnoringCase(full, folderForm))
            return true;
    }
    return false;
}

// Here the sub-path is compared with regard to case, unlike in
// fileSystemPathContainingSubPathSequence. Without an extension, one matching entry is enough.
// With one, the match must be a folder that directly holds a name with that ending.
bool KRVFileSystemUtility::directoryPathHasFilesContainingSubPath(
        const std::string& folder, std::string_view subPath, bool subPathIsSuffix,
        const std::optional<std::string>& extension) const
{
    const std::optional<std::string> wantedExtension =
            extension ? std::optional<std::string>(Text::upper(*extension)) : std::nullopt;
    std::error_code ec;
    for (const std::string& relative : DeepListing::relativePaths(folder, ec)) {
        if (Text::hasPrefix(relative, "."))
            continue;
        std::string full = Text::join(folder, relative);
        const bool isFolder = PathStatus::isDirectory(full);
        // Listed paths have no trailing slash, so a folder gets one when the sub-path ends in "/";
        // otherwise "x/PRIVATE" could not match the suffix "PRIVATE/".
        if (isFolder && Text::hasSuffix(subPath, "/"))
            full += '/';
        if (!(subPathIsSuffix ? Text::hasSuffix(full, subPath) : Text::contains(full, subPath)))
            continue;
        if (!wantedExtension)
            return true;
        if (!isFolder)
            continue;
        std::error_code inner;
        for (const std::string& name : DeepListing::names(full, inner)) {
            // This tests the end of the name, not a parsed extension, so "mov" and ".mov" both
            // find clip.MOV.
            if (Text::hasSuffix(Text::upper(name), *wantedExtension))
                return true;
        }
    }
    return false;
}

// The two ignore flags steer the flat listing only, and that listing contains folders as well as
// files. The recursive form returns what the counting walk finds: visible items without folders.
std::vector<std::string> KRVFileSystemUtility::sourceFilesAtDirectory(const std::string& folder,
                                                                      bool recursiveSearch,
                                                                      bool ignoreHiddenFiles,
                                                                      bool ignoreSpotlightFiles) const
{
    if (recursiveSearch) {
        // Both variables must stay uint64_t to bind to the reference overload. Another integer
        // type would convert to bool and select this flat-or-recursive overload again, with the
        // zeros read as false flags.
        uint64_t count = 0;
        uint64_t size = 0;
        return sourceFilesAtDirectory(folder, count, size);
    }
    std::vector<std::string> out;
    std::error_code ec;
    for (const std::string& name : DeepListing::names(folder, ec)) {
        if ((ignoreHiddenFiles && Text::hasPrefix(name, ".")) ||
            (ignoreSpotlightFiles && pathIsPartOfSpotlightFolder(name)))
            continue;
        const std::string full = Text::join(folder, name);
        if (PathStatus::exists(full))
            out.push_back(full);
    }
    return out;
}

std::vector<std::string> KRVFileSystemUtility::sourceFilesAtDirectory(const std::string& folder,
                                                                      uint64_t& numberOfFiles,
                                                                      uint64_t& sizeOfFiles) const
{
    return sourceFilesAtDirectory(folder, false, numberOfFiles, sizeOfFiles);
}

// Resets both totals first, so callers need not clear them. With countDirectories set, folders
// join the returned list but neither total: one folder holding two files gives three paths and a
// count of 2.
std::vector<std::string> KRVFileSystemUtility::sourceFilesAtDirectory(const std::string& folder,
                                                                      bool countDirectories,
                                                                      uint64_t& numberOfFiles,
                                                                      uint64_t& sizeOfFiles) const
{
    numberOfFiles = 0;
    sizeOfFiles = 0;
    std::vector<std::string> out;
    std::error_code ec;
    for (const std::string& relative : DeepListing::relativePaths(folder, ec)) {
        const std::string full = Text::join(folder, relative);
        if (relativeIsHidden(relative) || !PathStatus::exists(full))
            continue;
        const bool isFolder = PathStatus::isDirectory(full);
        if (isFolder && !countDirectories)
            continue;
        out.push_back(full);
        if (!isFolder) {
            ++numberOfFiles;
            sizeOfFiles += fileSize(full);
        }
    }
    return out;
}

// Files come first, then folders, whatever the order in which the listing gave them.
std::vector<std::string>
KRVFileSystemUtility::fullFileSystemPathsForContentsOfDirectoryAtPath(const std::string& folder,
                                                                      bool ignoreHiddenFiles) const
{
    std::vector<std::string> files;
    std::vector<std::string> directories;
    uncoverFileSystemPathsForContentsOfDirectoryAtPath(folder, ignoreHiddenFiles, &files, &directories);
    files.insert(files.end(), directories.begin(), directories.end());
    return files;
}

// Appends to the lists without clearing them. Either pointer may be null, which drops that kind of
// item; a path that is no folder leaves both lists untouched.
void KRVFileSystemUtility::uncoverFileSystemPathsForContentsOfDirectoryAtPath(
        const std::string& folder, bool ignoreHiddenFiles, std::vector<std::string>* files,
        std::vector<std::string>* directories) const
{
    if (!PathStatus::isDirectory(folder)) {
        logf("Not a folder: {}", folder);
        return;
    }
    std::error_code ec;
    for (const std::string& name : DeepListing::names(folder, ec)) {
        if (ignoreHiddenFiles && Text::hasPrefix(name, "."))
            continue;
        const std::string full = Text::join(folder, name);
        if (!PathStatus::exists(full))
            continue;
        std::vector<std::string>* list = PathStatus::isDirectory(full) ? directories : files;
        if (list)
            list->push_back(full);
    }
}

// Collects folders at every depth, not just the direct children.
std::vector<std::string> KRVFileSystemUtility::subDirectoriesAtDirectory(const std::string& folder) const
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const std::string& relative : DeepListing::relativePaths(folder, ec)) {
        const std::string full = Text::join(folder, relative);
        if (!relativeIsHidden(relative) && PathStatus::isDirectory(full))
            out.push_back(full);
    }
    return out;
}

// Hidden files count here, unlike in the counting form of sourceFilesAtDirectory, so the two
// numbers can differ for one folder.
int32_t KRVFileSystemUtility::numberOfFilesAtDirectory(const std::string& folder) const
{
    if (!PathStatus::isDirectory(folder)) {
        logf("Not a folder: {}", folder);
        return 0;
    }
    int32_t count = 0;
    std::error_code ec;
    for (const std::string& relative : DeepListing::relativePaths(folder, ec)) {
        const std::string full = Text::join(folder, relative);
        // The count stops at INT32_MAX, since going past it would overflow a signed integer.
        if (count < INT32_MAX && PathStatus::exists(full) && !PathStatus::isDirectory(full))
            ++count;
    }
    return count;
}

// Adds up visible files only; fastFolderSizeAtFSRef is the sum that includes hidden ones.
uint64_t KRVFileSystemUtility::numberOfBytesAtDirectory(const std::string& folder) const
{
    uint64_t count = 0;
    uint64_t size = 0;
    sourceFilesAtDirectory(folder, false, count, size);
    return size;
}

// No bulk catalogue reads on Linux: one lstat per entry of the walk.
uint64_t KRVFileSystemUtility::fastFolderSizeAtFSRef(const std::string& folder) const
{
    uint64_t total = 0;
    std::error_code ec;
    for (const std::string& relative : DeepListing::relativePaths(folder, ec)) {
        struct stat info {};
        // lstat looks at a link itself, so S_ISREG drops links and their targets' sizes stay out
        // of the sum. A file with several hard links beneath the folder is added once per name.
        if (::lstat(Text::join(folder, relative).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            total += static_cast<uint64_t>(info.st_size);
    }
    return total;
}

// Only the last component supplies the number, so digits in folder names have no influence:
// clip2.mov comes before clip10.mov, which a plain text sort would reverse.
std::vector<std::string>
KRVFileSystemUtility::orderFilePathsByAscendingNumericValue(const std::vector<std::string>& paths) const
{
    std::vector<std::pair<int64_t, std::string>> keyed;
    for (const std::string& path : paths)
        keyed.emplace_back(leadingNumber(Text::lastPathComponent(path)), path);
    // Comparing the first member alone is what keeps ties in input order; comparing whole pairs
    // would sort them by path.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& entry : keyed)
        out.push_back(std::move(entry.second));
    return out;
}

std::vector<std::string>
KRVFileSystemUtility::orderFilePathsByCreationDate(const std::vector<std::string>& paths) const
{
    std::vector<std::pair<int64_t, std::string>> keyed;
    for (const std::string& path : paths) {
        std::optional<int64_t> created = creationTimeNs(path);
        if (!created)
            logf("No creation date for {}", path);
        // A path without a date stays in the result and sorts ahead of the dated ones.
        keyed.emplace_back(created.value_or(INT64_MIN), path);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& entry : keyed)
        out.push_back(std::move(entry.second));
    return out;
}

// Removes the item itself along with what it holds; a symbolic link goes without its target. An
// item that is already gone counts as a failure.
bool KRVFileSystemUtility::removeContentsAtPath(const std::string& path) const
{
    std::error_code ec;
    // remove_all reports 0 when there was nothing to remove, but a huge non-zero value on an
    // error, so ec has to be tested as well.
    if (!PathStatus::occupied(path) || fs::remove_all(path, ec) == 0 || ec) {
        logf("Cannot remove {}{}", path, ec ? ": " + ec.message() : "");
        return false;
    }
    return true;
}

// Empties the folder but keeps it, and its subfolders stay behind as empty folders because the
// recursion only clears them. The first failure stops the work, with earlier removals already
// done.
bool KRVFileSystemUtility::clearDirectoryContents(const std::string& folder) const
{
    std::error_code ec;
    const std::vector<std::string> names = DeepListing::names(folder, ec);
    if (ec)
        return false;
    for (const std::string& name : names) {
        const std::string full = Text::join(folder, name);
        if (!PathStatus::occupied(full))
            return false;
        // Only real folders are entered; a link to a folder is removed as a link, and its target
        // keeps its contents.
        if (PathStatus::isRealDirectory(full)) {
            if (!clearDirectoryContents(full))
                return false;
            continue;
        }
        // An immutable folder refuses to give up its entries, so the unlock covers the parent and
        // everything beneath it, not just this item. Its result is not needed: the removal below
        // decides.
        if (::access(full.c_str(), W_OK) != 0)
            unlockFile(folder);
        if (!removeContentsAtPath(full))
            return false;
    }
    return true;
}

// Leaves files, links and folders with CONTENTS in their name, in that case, standing at this
// level. Each other folder is worked through first and then removed with whatever it still holds.
// A failure ends the current level without telling the caller.
void KRVFileSystemUtility::removeDirectoriesAtPath(const std::string& folder) const
{
    std::error_code ec;
    for (const std::string& name : DeepListing::names(folder, ec)) {
        const std::string full = Text::join(folder, name);
        if (!PathStatus::occupied(full))
            return;
        if (!PathStatus::isRealDirectory(full) || Text::contains(name, "CONTENTS"))
            continue;
        removeDirectoriesAtPath(full);
        if (!removeContentsAtPath(full))
            return;
    }
}

bool KRVFileSystemUtility::pathToReplicateIsClearOfNoneConventionNamingConfilictsForSource(
        const std::string& source, const std::string& destination) const
{
    // An ordinary source is judged by its own name, a mount root by its visible top-level items:
    // /x/CARD needs CARD to be free in the destination, while /Volumes/CARD holding DCIM needs
    // DCIM to be free.
    if (!directoryIsRootOfAMountedVolume(source))
        return !takenIgnoringCase(destination, Text::lastPathComponent(source));
    std::error_code ec;
    const std::vector<std::string> names = DeepListing::names(source, ec);
    // A source that cannot be listed is not reported as clear, since its names are unknown; an
    // empty volume is.
    if (ec)
        return false;
    for (const std::string& name : names) {
        if (!filePathIsHidden(name) && takenIgnoringCase(destination, name))
            return false;
    }
    return true;
}

bool KRVFileSystemUtility::pathToReplicateIsClearOfNoneConventionNamingConfilictsForSources(
        const std::optional<std::vector<std::string>>& sources, const std::string& destination) const
{
    if (!sources || sources->empty())
        return false;
    // Only a single source gets the mount-root treatment; among several, each is judged by its
    // last component.
    if (sources->size() == 1)
        return pathToReplicateIsClearOfNoneConventionNamingConfilictsForSource(sources->front(), destination);
    std::set<std::string> names;
    for (const std::string& source : *sources) {
        const std::string name = Text::lastPathComponent(source);
        if (takenIgnoringCase(destination, name))
            return false;
        // Upper-casing makes clashes among the sources themselves visible: /a/Clip.mov and
        // /b/CLIP.MOV leave one entry for two sources, so the size comparison below fails. The
        // same path given twice fails likewise.
        names.insert(Text::upper(name));
    }
    return names.size() == sources->size();
}

} // namespace pellix
