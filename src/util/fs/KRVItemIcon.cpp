/*
 * Turns a path into icon pixels in two stages: the item's name is matched against the shared MIME
 * database to build a list of icon names, then the icon themes are searched for a PNG of each name
 * in turn until one decodes. Both stages walk the same ordered list of data folders, so the user's
 * own files are looked at before the system's. The functions share no state and cache nothing; the
 * text databases are read afresh for each lookup. A missing or undecodable file counts as no
 * match, and the search goes on.
 */
#include "util/fs/KRVItemIcon.h"

#include "base/PixelBuffer.h"
#include "base/PixelFormatDescription.h"
#include "util/fs/FileContents.h"

#include <fnmatch.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace pellix {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxDatabaseBytes = 16u << 20;
constexpr size_t kMaxIconBytes = 4u << 20;
constexpr uint32_t kMaxIconSide = 1024;

// The data folders of the desktop, most important first ($XDG_DATA_HOME, then $XDG_DATA_DIRS).
std::vector<fs::path> dataFolders()
{
    std::vector<fs::path> folders;
    if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home)
        folders.emplace_back(home);
    else if (const char* user = std::getenv("HOME"); user && *user)
        folders.push_back(fs::path(user) / ".local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    // An empty item, as in "/a::/b", is skipped; joined with "mime" it would become a path
    // relative to the working directory.
    for (std::string folder; std::getline(list, folder, ':');)
        if (!folder.empty())
            folders.emplace_back(folder);
    return folders;
}

// The lines of a database file in every data folder, each split at ":".
std::vector<std::vector<std::string>> databaseLines(const char* name)
{
    std::vector<std::vector<std::string>> lines;
    for (const fs::path& folder : dataFolders()) {
        std::error_code ec;
        if (!fs::is_regular_file(folder / "mime" / name, ec))
            continue;
        const auto text = FileContents::read(folder / "mime" / name, kMaxDatabaseBytes);
        std::istringstream in(text.value_or(""));
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line.front() == '#')
                continue;
            std::vector<std::string> fields;
            std::istringstream parts(line);
            // std::getline yields no field after a trailing ":", so "text/plain:" gives one field,
            // while "a::b" gives three with the middle one empty. Callers check the count before
            // they index.
            for (std::string field; std::getline(parts, field, ':');)
                fields.push_back(field);
            lines.push_back(std::move(fields));
        }
    }
    return lines;
}

// The icon a database file ("icons", "generic-icons") names for the type.
std::optional<std::string> iconListedFor(const char* database, const std::string& type)
{
    for (const auto& fields : databaseLines(database))
        if (fields.size() == 2 && fields[0] == type && !fields[1].empty())
            return fields[1];
    return std::nullopt;
}

std::shared_ptr<PixelBuffer> decodePNG(const fs::path& file)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return nullptr;
    const auto bytes = FileContents::read(file, kMaxIconBytes);
    if (!bytes)
        return nullptr;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes->data(), bytes->size()))
        return nullptr;
    // Reading the header filled in the image's size and its own format; setting the format here
    // makes libpng convert the pixels to 8-bit B, G, R, A.
    image.format = PNG_FORMAT_BGRA;
    std::shared_ptr<PixelBuffer> buffer;
    // The size is checked before memory is taken, since a small file can declare huge dimensions.
    // At the limit the pixels need 1024 * 1024 * 4 bytes, or 4 MiB.
    if (image.width > 0 && image.height > 0 && image.width <= kMaxIconSide && image.height <= kMaxIconSide)
        buffer = PixelBuffer::create(fourCharCode("BGRA"), image.width, image.height);
    // For 8-bit components libpng's row stride is the same number as the bytes per row. Without a
    // buffer the finishing call is skipped, and png_image_free is then what releases the reader's
    // memory.
    if (!buffer || !png_image_finish_read(&image, nullptr, buffer->baseAddress(),
                                          png_int_32(buffer->bytesPerRow()), nullptr)) {
        png_image_free(&image);
        return nullptr;
    }
    return buffer;
}

// The first PNG of the name in the themes, at the usual desktop sizes.
std::shared_ptr<PixelBuffer> themeIcon(const std::string& name)
{
    // The data folder is the outermost loop, so a hicolor icon in the user's folder beats an
    // Adwaita one in a system folder.
    for (const fs::path& folder : dataFolders())
        for (const char* theme : {"Adwaita", "hicolor"})
            for (const char* size : {"48x48", "64x64", "32x32", "128x128", "256x256"})
                for (const char* context : {"mimetypes", "places"})
                    if (auto icon = decodePNG(folder / "icons" / theme / size / context / (name + ".png")))
                        return icon;
    return nullptr;
}

} // namespace

// A line holds weight, type, pattern and optional flags. For "a.tar.gz", "*.gz" (4 characters) and
// "*.tar.gz" (8) both match; at equal weight the longer one wins. On a full tie the line read
// first stays, so the earlier data folder prevails.
std::optional<std::string> KRVItemIcon::mimeTypeForFileName(const std::string& name)
{
    std::optional<std::string> found;
    long bestWeight = -1;
    size_t bestLength = 0;
    for (const auto& fields : databaseLines("globs2")) {
        if (fields.size() < 3)
            continue;
        const bool caseSensitive = fields.size() > 3 && fields[3].find("cs") != std::string::npos;
        if (fnmatch(fields[2].c_str(), name.c_str(), caseSensitive ? 0 : FNM_CASEFOLD) != 0)
            continue;
        const long weight = std::strtol(fields[0].c_str(), nullptr, 10);
        if (weight > bestWeight || (weight == bestWeight && fields[2].size() > bestLength)) {
            bestWeight = weight;
            bestLength = fields[2].size();
            found = fields[1];
        }
    }
    return found;
}

std::vector<std::string> KRVItemIcon::iconNamesForItemAtPath(const fs::path& path)
{
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return {"folder"};
    std::vector<std::string> names;
    if (const auto type = mimeTypeForFileName(path.filename().string())) {
        std::string own = *type;
        std::replace(own.begin(), own.end(), '/', '-');
        // Without database entries "text/x-csrc" gives "text-x-csrc" here and "text-x-generic"
        // next.
        names.push_back(iconListedFor("icons", *type).value_or(own));
        names.push_back(iconListedFor("generic-icons", *type)
                                .value_or(type->substr(0, type->find('/')) + "-x-generic"));
    }
    names.emplace_back("application-x-generic");
    return names;
}

std::shared_ptr<PixelBuffer> KRVItemIcon::iconForItemAtPath(const std::string& path)
{
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec))
        return nullptr;
    // Names are the outer search: a specific icon in the last data folder still beats a generic
    // one in the first.
    for (const std::string& name : iconNamesForItemAtPath(path))
        if (auto icon = themeIcon(name))
            return icon;
    return nullptr;
}

} // namespace pellix
