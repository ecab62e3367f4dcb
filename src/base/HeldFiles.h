// The files a load keeps open while it recognises its clip and reads its facts: what one look at
// a held file opened is left here and taken by the next, so all of them share one open. An
// opening is lent to one user at a time; one left for a path nobody holds is dropped at once.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace pellix {

class HeldFiles {
public:
    HeldFiles() = delete;

    // While the returned hold (or a copy) lives, openings left for the path are kept.
    using Hold = std::shared_ptr<const void>;
    [[nodiscard]] static Hold hold(const std::filesystem::path& path);
    static bool isHeld(const std::filesystem::path& path);

    // The opening of this kind left for the path, now the caller's alone; null when none is left.
    static std::shared_ptr<void> take(const std::filesystem::path& path, std::string_view kind);
    // Leaves the opening for the next user; dropped (false) when nobody holds the path.
    static bool leave(const std::filesystem::path& path, std::string_view kind,
                      std::shared_ptr<void> opening);
};

} // namespace pellix
