// Finds a file whose path the code built, when the medium spells names in another case.
#pragma once

#include <filesystem>
#include <optional>

namespace pellix {

// The path itself when it exists; else each component matched case-insensitively (ASCII),
// the first match in byte order when several do. Empty when no such file exists.
std::optional<std::filesystem::path> resolvePathCaseInsensitive(const std::filesystem::path& p);

} // namespace pellix
