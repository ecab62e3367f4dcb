// The user's Desktop folder (as the XDG user directories name it, else ~/Desktop) and new files
// written into a folder atomically, never replacing an existing file: a taken name gets " 2",
// " 3", ... before its extension.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pellix {

class DesktopFiles {
public:
    // $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config) XDG_DESKTOP_DIR, else $HOME/Desktop.
    static std::filesystem::path desktopFolder();

    // Writes the bytes under the name (or the first free variant of it) in the folder, which is
    // made when missing; the path written, or nothing (with a log line).
    static std::optional<std::filesystem::path> writeNewFile(const std::filesystem::path& folder,
                                                             const std::string& name,
                                                             const std::vector<uint8_t>& bytes);
};

} // namespace pellix
