/*
 * Finds items on a camera card by path, whatever the case of their names, and drops those whose
 * real path leaves the card. A built path goes through resolve, which matches its case and then
 * asks insideCard; resolveFile and resolveFolder add a type test. The listing helpers start from
 * resolveFolder and check each entry again. Failures come back as an empty path, string or list
 * instead of an error, so callers test for emptiness.
 */
#include "formats/HDFCardPaths.h"

#include "base/DirectoryListing.h"
#include "base/Guarded.h"
#include "base/Log.h"
#include "base/PathResolver.h"
#include "base/RegularFile.h"
#include "util/fs/FileContents.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace pellix::card {

namespace fs = std::filesystem;

// Only ASCII a to z change, so the result has as many bytes as the input and offsets found in it
// also hold in the original text. Bytes of multi-byte characters stay as they are.
std::string upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : char(c); });
    return out;
}

bool containsNoCase(std::string_view text, std::string_view part)
{
    return upper(text).find(upper(part)) != std::string::npos;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && upper(a) == upper(b);
}

// Unlike its neighbours, this test respects case.
bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string folderName(const HDFURL& url)
{
    return url.parent_path().filename().string();
}

std::string stem(const HDFURL& url)
{
    return url.stem().string();
}

namespace {

// The folders a card keeps everything in, directly in the card's root.
bool isCardTopFolder(const std::string& name)
{
    const std::string folder = upper(name);
    return folder == "CONTENTS" || folder == "PRIVATE" || folder == "BPAV" || folder == "XDROOT" ||
           folder == "DCIM";
}

// Whether the real path of inner is root's or lies below it.
bool realPathWithin(const HDFURL& root, const HDFURL& inner)
{
    // Both paths must exist, since canonical fails otherwise, and a failure counts as not within.
    std::error_code ec;
    const HDFURL realRoot = fs::canonical(root, ec);
    if (ec)
        return false;
    const HDFURL realInner = fs::canonical(inner, ec);
    if (ec)
        return false;
    // The comparison goes by whole path components, so /card2 does not count as lying below /card,
    // as it would in a plain text prefix test.
    const auto [rootEnd, innerEnd] =
            std::mismatch(realRoot.begin(), realRoot.end(), realInner.begin(), realInner.end());
    return rootEnd == realRoot.end();
}

} // namespace

HDFURL cardRoot(const HDFURL& path)
{
    // Components are gathered until the first top folder: /media/A/PRIVATE/X/c.mp4 gives /media/A.
    // The item's own name is not tested, and without a top folder /a/b/c.mov gives /a.
    HDFURL root;
    for (const auto& component : path.parent_path()) {
        if (isCardTopFolder(component.string()))
            return root;
        root /= component;
    }
    return path.parent_path().parent_path();
}

bool insideCard(const HDFURL& path)
{
    if (realPathWithin(cardRoot(path), path))
        return true;
    // Recognition asks about the same files many times: each is reported once.
    static Guarded<std::set<HDFURL>> reported;
    // The insert reports true only for a path not yet in the set, and the lock makes test and
    // insert one step when threads ask together.
    if (reported.with([&](std::set<HDFURL>& paths) { return paths.insert(path).second; })) {
        std::error_code ec;
        logf("Card file {} leads out of its card ({}); it is not read", path.string(),
             fs::weakly_canonical(path, ec).string());
    }
    return false;
}

HDFURL resolve(const HDFURL& path)
{
    if (path.empty())
        return {};
    HDFURL found = resolvePathCaseInsensitive(path).value_or(HDFURL{});
    // An item that was not found returns before insideCard, so a missing file is not logged as
    // leading out of the card.
    return found.empty() || insideCard(found) ? found : HDFURL{};
}

HDFURL resolveFile(const HDFURL& path)
{
    HDFURL found = resolve(path);
    return isFile(found) ? found : HDFURL{};
}

HDFURL resolveFolder(const HDFURL& path)
{
    HDFURL found = resolve(path);
    return isFolder(found) ? found : HDFURL{};
}

std::string replaceFolderText(std::string_view path, std::string_view folderText,
                              std::string_view replacement)
{
    // The offset from the upper-case copy is used on the original, which works because upper keeps
    // the length. The last match wins: replacing "clip" by "Sub" in /Clip/a/CLIP/b gives
    // /Clip/a/Sub/b.
    const size_t at = upper(path).rfind(upper(folderText));
    if (at == std::string::npos)
        return {};
    std::string out(path);
    out.replace(at, folderText.size(), replacement);
    return out;
}

std::vector<HDFURL> listing(const HDFURL& folder)
{
    const HDFURL found = resolveFolder(folder);
    if (found.empty())
        return {};
    std::error_code ec;
    std::vector<HDFURL> entries = sortedDirectoryListing(found, ec);
    // The folder passed its own check in resolveFolder, but an entry in it can still be a link
    // leading elsewhere.
    std::erase_if(entries, [](const HDFURL& entry) { return !insideCard(entry); });
    return entries;
}

std::vector<HDFURL> volume(const HDFURL& folder, const std::function<bool(const HDFURL&)>& keep)
{
    std::vector<HDFURL> kept;
    for (const auto& entry : listing(folder)) {
        if (keep(entry))
            kept.push_back(entry);
    }
    return atLeastTwo(std::move(kept));
}

std::vector<HDFURL> clipFolderVolume(const HDFURL& parent, std::string_view extensionText)
{
    std::vector<HDFURL> files;
    for (const auto& clipFolder : listing(parent)) {
        if (!isFolder(clipFolder))
            continue;
        const std::string folder = clipFolder.filename().string();
        for (const auto& entry : listing(clipFolder)) {
            const std::string name = entry.filename().string();
            // The extension text may stand anywhere in the name, not just at its end. The count of
            // two is taken over all clip folders together, not for each one.
            if (containsNoCase(name, extensionText) && containsNoCase(name, folder))
                files.push_back(entry);
        }
    }
    return atLeastTwo(std::move(files));
}

std::vector<HDFURL> atLeastTwo(std::vector<HDFURL> files)
{
    if (files.size() < 2)
        files.clear();
    return files;
}

bool isFolder(const HDFURL& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool isFile(const HDFURL& path)
{
    return !path.empty() && RegularFile::check(path);
}

HDFNodeType clipLevel(HDFNodeType subLevel)
{
    // Level 0x3 gives 137 | 2 = 139; bits of the sub-level other than 0x1 and 0x2 are dropped.
    return ((subLevel & 0x1) ? kHDFNodeTypeCardVideoEssence : kHDFNodeTypeNone) | (subLevel & 0x2);
}

void askLevel(const HDFUtility& probe, const HDFURL& url, HDFNodeTypeHandler handler,
              std::function<HDFNodeType(HDFNodeType)> answer)
{
    // Both callbacks are moved into the closure, so it stays valid if the probe answers after this
    // call has returned. Neither may be empty, because they are called untested.
    probe.determineMediaPlaybackLevelOfItemAtURL(
            url, [handler = std::move(handler), answer = std::move(answer)](HDFNodeType level) {
                handler(answer(level));
            });
}

std::string readText(const HDFURL& path, size_t maxBytes)
{
    if (path.empty())
        return {};
    return FileContents::read(path, maxBytes).value_or(std::string{});
}

std::string readPrefix(const HDFURL& path, size_t count)
{
    // The check comes before the open, so a path that fails it is never opened as a stream.
    if (!RegularFile::check(path))
        return {};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string bytes(count, '\0');
    in.read(bytes.data(), std::streamsize(count));
    // A file shorter than count makes the read fail but still leaves its bytes: with count 16 and
    // a 10-byte file, gcount is 10 and the padding zeros are cut off.
    bytes.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

} // namespace pellix::card
