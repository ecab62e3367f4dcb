// The icon a desktop shows for a file or folder: the item's MIME type from the shared MIME
// database (by name), that type's icon in the installed icon themes, decoded into a pixel buffer.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellix {

class PixelBuffer;

class KRVItemIcon {
public:
    KRVItemIcon() = delete;

    // The item's icon as 8-bit B, G, R, A; null for a path where nothing exists or when no
    // theme holds a PNG icon for it.
    static std::shared_ptr<PixelBuffer> iconForItemAtPath(const std::string& path);

    // The icon names to try for the item, most specific first ("folder" for a folder).
    static std::vector<std::string> iconNamesForItemAtPath(const std::filesystem::path& path);
    // The MIME type the database gives the file name (the heaviest, then longest, matching
    // pattern); nothing when no pattern matches.
    static std::optional<std::string> mimeTypeForFileName(const std::string& name);
};

} // namespace pellix
