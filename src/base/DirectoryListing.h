// Directory listings in natural name order: digit runs compare by their value.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace pellix {

// Digit runs compare by value, other bytes case-insensitively (ASCII); names that still tie
// ("clip01", "clip1") are ordered by their bytes, so the order is total.
bool naturalLess(std::string_view a, std::string_view b);

// The entries of dir (full paths), sorted by naturalLess on their names. Empty with ec set on
// failure.
std::vector<std::filesystem::path> sortedDirectoryListing(const std::filesystem::path& dir,
                                                          std::error_code& ec);

} // namespace pellix
