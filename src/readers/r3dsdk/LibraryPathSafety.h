// Whether a shared library may be loaded from where it lies: like ssh with its keys, a library
// file, or any folder on its real path, that someone other than its owner and root could change
// (or that belongs to someone other than this user or root) is refused.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pellix::R3DSDK {

class LibraryPathSafety {
public:
    LibraryPathSafety() = delete;

    // The library's real path (links followed) when it and each folder above it are owned by this
    // user or root and writable by no one else; a folder anyone may write counts as safe only when
    // root owns it and its sticky bit lets no one replace another's entries (/tmp). Otherwise
    // none, with the reason in *why ("<folder> is writable by others than its owner").
    static std::optional<std::filesystem::path> safeRealPath(const std::filesystem::path& library,
                                                             std::string* why = nullptr);
};

} // namespace pellix::R3DSDK
