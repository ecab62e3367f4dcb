// Where and under which name a snapshot is saved: the user's Desktop folder (as the XDG user
// directories name it, else ~/Desktop; made when missing), a name of the product, the clip's
// title, the displayed time and the wall-clock date and time, and a write that is atomic and
// never replaces an existing file (a taken name gets " 2", " 3", ... before its extension).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pellix {

class PXPSnapshotFile {
public:
    // $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config) XDG_DESKTOP_DIR, else $HOME/Desktop.
    static std::filesystem::path desktopFolder();

    // "Pellix  Snap Shot-TITLE-TIME-%Y-%m-%d at %I.%M.%S %p.png": the title without its
    // extension, every ":" of the time text as "-", the date and time local.
    static std::string fileName(const std::string& windowTitle, const std::string& timeText,
                                std::chrono::system_clock::time_point now);

    // Writes the bytes under the name (or the first free variant of it) in the folder, which is
    // made when missing; the path written, or nothing (with a log line).
    static std::optional<std::filesystem::path> writeNewFile(const std::filesystem::path& folder,
                                                             const std::string& name,
                                                             const std::vector<uint8_t>& bytes);
};

} // namespace pellix
