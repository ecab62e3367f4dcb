/*
 * Gathers path, name and text helpers together with a small runner for external programs. The
 * methods shown keep no state in the object, so the shared instance and separately made ones
 * behave alike. Name cleaning rests on one character filter, program runs on one function that
 * accepts only UTF-8 output, and the free-name searches on PathStatus::occupied. Those searches
 * only report a name that was free when tested, so a caller should use it promptly and be ready
 * for it to be taken.
 */
#include "util/fs/KRVFileSystemUtility.h"

#include "base/Log.h"
#include "base/Process.h"
#include "util/format/KRVConversionUtility.h"
#include "util/fs/KRVItemIcon.h"
#include "util/fs/PathStatus.h"
#include "util/fs/PosixPathText.h"

#include <fmt/format.h>

#include <array>
#include <filesystem>
#include <random>
#include <sstream>
#include <unistd.h>

namespace pellix {

namespace fs = std::filesystem;

namespace {

// Decodes one sequence at a time and rejects stray or missing continuation bytes, overlong forms,
// surrogates and values above 0x10FFFF. Empty input is valid.
bool isValidUtf8(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t length = lead < 0x80           ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xE  ? 3
                        : (lead >> 3) == 0x1E ? 4
                                              : 0;
        // Length 0 marks a byte that cannot begin a sequence. The second test catches text cut off
        // inside a character, before the loop below could read past the end.
        if (length == 0 || i + length > bytes.size())
            return false;
        // The shift leaves just the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2 to
        // 4. For C3 A9 that is 3, and adding the next byte's six bits gives 0xE9.
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Each length has a smallest value that needs it; C0 80 would decode to 0, which belongs
        // in one byte.
        const bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800) ||
                              (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Works byte by byte. The sets passed in are ASCII, and no byte of a multi-byte UTF-8 character
// is, so such characters are kept whole.
std::string withoutCharacters(std::string_view text, std::string_view removed)
{
    std::string out;
    for (char c : text) {
        if (removed.find(c) == std::string_view::npos)
            out += c;
    }
    return out;
}

// Returns standard output whatever the exit status was; nullopt means the program did not start or
// printed something other than UTF-8.
std::optional<std::string> runForOutput(const std::string& path, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessResult result = runProcess(argv);
    if (!result.started)
        return std::nullopt; // logged by the runner
    if (!isValidUtf8(result.standardOutput)) {
        logf("Output of {} is not UTF-8 text", path);
        return std::nullopt;
    }
    return std::move(result.standardOutput);
}

bool isExecutableFile(const std::string& path)
{
    std::error_code ec;
    // The regular-file test is needed because a folder also passes X_OK, where it means permission
    // to enter.
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

KRVFileSystemUtility& KRVFileSystemUtility::sharedInstance()
{
    // Built on the first call, and the language makes that construction happen once even when
    // threads race to it.
    static KRVFileSystemUtility instance;
    return instance;
}

std::unique_ptr<KRVFileSystemUtility> KRVFileSystemUtility::fileSystemUtility()
{
    // Each call makes a separate object that the caller owns.
    return std::make_unique<KRVFileSystemUtility>();
}

std::string_view KRVFileSystemUtility::invalidFilePathCharacters()
{
    // The slash is absent because it separates folders in a path; the file name set below adds it.
    return ":'*?[]^{}~$&|<>\\;()";
}

std::string_view KRVFileSystemUtility::invalidFileNameCharacters()
{
    return ":'*?[]^{}~$&|<>\\;()/";
}

std::string_view KRVFileSystemUtility::terminalEscapeCharacters()
{
    return " !#$%&*()=[]|;'\"<>?";
}

std::string_view KRVFileSystemUtility::illegalLTFSFileCharacterSet()
{
    return "<>:\"\\|?*%";
}

std::string_view KRVFileSystemUtility::illegalMacFileCharacterSet()
{
    return ":";
}

bool KRVFileSystemUtility::terminalCommandPathIsAvailable(const std::string& path) const
{
    return PathStatus::exists(path);
}

std::optional<std::string>
KRVFileSystemUtility::executeTerminalCommand(const std::string& path,
                                             const std::vector<std::string>& arguments,
                                             bool ensureTerminalCommandIsValid) const
{
    std::optional<std::string> output =
            executeTerminalCommandWithDelimitedArguments(path, arguments, ensureTerminalCommandIsValid);
    // Every newline goes, not just the last, so "a\nb\n" becomes "ab". Callers that need separate
    // lines use the delimited variant.
    if (output)
        output = withoutCharacters(*output, "\n");
    return output;
}

std::optional<std::string>
KRVFileSystemUtility::executeTerminalCommandWithDelimitedArguments(const std::string& path,
                                                                   const std::vector<std::string>& arguments,
                                                                   bool ensureTerminalCommandIsValid) const
{
    // This tests only that the path exists, and turns a missing program into a plain log line
    // before any process is started.
    if (ensureTerminalCommandIsValid && !terminalCommandPathIsAvailable(path)) {
        logf("No program at {}", path);
        return std::nullopt;
    }
    return runForOutput(path, arguments);
}

std::optional<std::string> KRVFileSystemUtility::pathForTerminalCommand(const std::string& name) const
{
    // whereis is called by its full path, since a lookup by name would need this very method.
    std::optional<std::string> output = runForOutput("/usr/bin/whereis", {name});
    if (!output)
        return std::nullopt;
    // "name: /usr/bin/name /usr/share/man/man1/name.1.gz", or the bare path on other systems.
    std::string_view listed = *output;
    const std::string label = name + ":";
    // Without the label removed, "name:" would be the first word tested. When whereis finds
    // nothing the label stands alone, the loop has no words, and nullopt follows.
    if (listed.substr(0, label.size()) == label)
        listed.remove_prefix(label.size());
    std::istringstream words{std::string(listed)};
    for (std::string word; words >> word;) {
        // The list also holds manual pages, configuration files and folders; the first word that
        // is an executable regular file wins.
        if (isExecutableFile(word))
            return word;
    }
    return std::nullopt;
}

std::string KRVFileSystemUtility::uniqueFileSystemPathForPath(const std::string& path) const
{
    if (!PathStatus::occupied(path))
        return path;
    const std::string folder = PosixPathText::deletingLastPathComponent(path);
    const std::string base = PosixPathText::lastPathComponent(PosixPathText::deletingPathExtension(path));
    const std::string extension =
            PathStatus::isDirectory(path) ? "" : "." + PosixPathText::pathExtension(path);
    const auto inFolder = [&](const std::string& name) {
        // A bare name has no folder part and must stay relative to the working folder.
        return folder.empty() ? name : PosixPathText::join(folder, name);
    };
    std::string candidate = inFolder(base + extension);
    // Numbering starts at 2, the existing item being the first: with /a/clip.mov taken,
    // /a/clip-2.mov is tried, then /a/clip-3.mov.
    for (uint64_t n = 2; PathStatus::occupied(candidate); ++n)
        candidate = inFolder(fmt::format("{}-{}{}", base, n, extension));
    return candidate;
}

std::string KRVFileSystemUtility::createUniqueDirectoryPathForPath(const std::string& path) const
{
    const std::string unique = uniqueFileSystemPathForPath(path);
    std::error_code ec;
    fs::create_directories(unique, ec);
    // A failure is only logged and the path is returned all the same, so a caller that depends on
    // the folder has to check for it.
    if (ec)
        logf("Cannot create the folder {}: {}", unique, ec.message());
    return unique;
}

std::string KRVFileSystemUtility::directoryPathThatDoesNotYetExistsForPath(const std::string& path) const
{
    std::string candidate = path;
    // The number goes after the whole path, extension included: "/x/A.B" becomes "/x/A.B-2".
    // Nothing is created here.
    for (uint64_t n = 2; PathStatus::occupied(candidate); ++n)
        candidate = fmt::format("{}-{}", path, n);
    return candidate;
}

std::string KRVFileSystemUtility::removeInvalidPathCharactersFromPath(std::string_view text) const
{
    return withoutCharacters(text, invalidFilePathCharacters());
}

bool KRVFileSystemUtility::directoryNameIsValid(std::string_view name) const
{
    // A name is valid when cleaning would change nothing, which keeps this test and the removal in
    // step. An empty name passes.
    return removeInvalidPathCharactersFromPath(name) == name;
}

std::string KRVFileSystemUtility::removeInvalidFileNameCharactersFromFile(std::string_view name) const
{
    // This list is separate from invalidFileNameCharacters: it also drops spaces, and it keeps
    // both slash and backslash. "my clip(1).mov" becomes "myclip1.mov".
    return withoutCharacters(name, " '*?[]^{}:~$&|<>;()");
}

std::string KRVFileSystemUtility::escapeFilePathCharacters(std::string_view path) const
{
    const std::string_view escaped = terminalEscapeCharacters();
    std::string out;
    for (char c : path) {
        if (escaped.find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

std::string KRVFileSystemUtility::escapeFilePathCharachters(std::string_view path) const
{
    const std::string folder = PosixPathText::deletingLastPathComponent(path);
    const std::string name = PosixPathText::lastPathComponent(path);
    // A bare name and the root have no folder to join, so they are escaped alone.
    if (folder.empty() || name == "/")
        return escapeFilePathCharacters(name);
    return PosixPathText::join(escapeFilePathCharacters(folder), escapeFilePathCharacters(name));
}

std::string KRVFileSystemUtility::removeNonNumericsFromString(std::string_view text, bool keepDecimal) const
{
    // "12.5 GB" gives "12.5" with keepDecimal and "125" without. Signs are dropped and every point
    // is kept, so the result need not be a number.
    const std::string_view allowed = keepDecimal ? "0123456789." : "0123456789";
    std::string out;
    for (char c : text) {
        if (allowed.find(c) != std::string_view::npos)
            out += c;
    }
    return out;
}

bool KRVFileSystemUtility::filePathIsHidden(std::string_view path) const
{
    // Looks at the last component and at the start of the path. "/a/.b" and ".b/c" are hidden,
    // "/a/.b/c" is not, and a path written as "./c" counts as hidden.
    return PosixPathText::hasPrefix(PosixPathText::lastPathComponent(path), ".") ||
           PosixPathText::hasPrefix(path, ".");
}

// No volume catalogue on Linux: the mount roots of removable media are recognised by their place.
bool KRVFileSystemUtility::directoryIsRootOfAMountedVolume(std::string_view path) const
{
    const std::vector<std::string> parts = PosixPathText::components(path);
    // The leading slash is a component of its own, so the counts below are one higher than the
    // number of names. Relative paths are never mount roots.
    if (parts.empty() || parts[0] != "/")
        return false;
    // Matches /mnt/CARD, while /mnt itself and folders inside the card have other counts.
    if (parts.size() == 3)
        return parts[1] == "Volumes" || parts[1] == "mnt";
    // /media holds a folder for each user, so the root is one level deeper, as in
    // /media/user/CARD.
    if (parts.size() == 4)
        return parts[1] == "media";
    // The same layout one level further down: /run/media/user/CARD.
    return parts.size() == 5 && parts[1] == "run" && parts[2] == "media";
}

// No indexer folders on Linux; cards written on other systems still carry their bookkeeping folders.
bool KRVFileSystemUtility::pathIsPartOfSpotlightFolder(std::string_view path) const
{
    static constexpr std::array<std::string_view, 4> kBookkeeping{".Trashes", "._.Trashes", ".fseventsd",
                                                                  ".Spotlight-V100"};
    for (std::string_view prefix : kBookkeeping) {
        // The comparison starts at the first character, so the path must be relative to the
        // volume's root; an absolute path never matches.
        if (PosixPathText::hasPrefix(path, prefix))
            return true;
    }
    return false;
}

// Linux has no Finder aliases; symbolic links are what a path can stand in for.
std::string KRVFileSystemUtility::resolvePath(const std::string& path) const
{
    std::error_code ec;
    // Only the last component is examined: a plain file reached through a linked folder keeps its
    // path as given. A missing path is no link and also comes back unchanged.
    if (!fs::is_symlink(fs::symlink_status(path, ec)))
        return path;
    // canonical follows the whole chain and fails when the end of it does not exist, so a dangling
    // link is logged and returned as it was.
    fs::path target = fs::canonical(path, ec);
    if (ec) {
        logf("Cannot resolve the link {}: {}", path, ec.message());
        return path;
    }
    return target.string();
}

std::string KRVFileSystemUtility::generateUUID() const
{
    std::random_device device;
    std::array<uint8_t, 16> bytes{};
    // Each draw fills four bytes, lowest first, so the array size must remain a multiple of four.
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const uint32_t word = device();
        for (size_t k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
    // The low four bits stay random: 0xAB becomes 0x4B.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    // The low six bits stay random, and the byte ends up between 0x80 and 0xBF.
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before these bytes give the 8-4-4-4-12 digit grouping.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += fmt::format("{:02X}", bytes[i]);
    }
    return out;
}

std::string KRVFileSystemUtility::fileSizeDescriptionFromRawSize(int64_t bytes)
{
    return KRVConversionUtility::fileSizeDescriptionFromRawSize(bytes);
}

std::string KRVFileSystemUtility::fileCopySpeedDescriptionFromPerSecondSpeed(double bytesPerSecond)
{
    static constexpr struct {
        double scale;
        const char* unit;
    } kUnits[] = {{1e12, "TB"}, {1e9, "GB"}, {1e6, "MB"}};
    // The order matters, since the first scale reached is used: 250000000 is below 1e9 and prints
    // "250.00 MB/s".
    for (const auto& unit : kUnits) {
        // The unit is chosen before rounding, so 999999999 prints as "1000.00 MB/s".
        if (bytesPerSecond >= unit.scale)
            return fmt::format("{:.2f} {}/s", bytesPerSecond / unit.scale, unit.unit);
    }
    // Everything under 1e6 ends here, zero included: 1500 gives "1.50 KB/s" and 0 gives "0.00
    // KB/s".
    return fmt::format("{:.2f} KB/s", bytesPerSecond / 1e3);
}

std::shared_ptr<PixelBuffer> KRVFileSystemUtility::imageForItemAtPath(const std::string& path) const
{
    return KRVItemIcon::iconForItemAtPath(path);
}

} // namespace pellix
