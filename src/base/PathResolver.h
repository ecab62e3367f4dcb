// Finds a file whose path the code built, when the medium spells names in another case.
#pragma once

#include <filesystem>
#include <optional>

namespace pellix {

// The path itself when it exists; else each component matched case-insensitively (ASCII):
// an exact name first, then the other spellings in byte order, taking the first that leads to
// an existing file. Empty when none does.
std::optional<std::filesystem::path> resolvePathCaseInsensitive(const std::filesystem::path& p);

} // namespace pellix
