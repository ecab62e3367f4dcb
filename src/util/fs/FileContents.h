// Whole-file reads with a size bound and atomic whole-file writes (temporary file + rename),
// the only way the utilities read and write file contents.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pellix {

class FileContents {
public:
    // The bytes of a regular file of at most maxBytes; nullopt with one log line otherwise.
    static std::optional<std::string> read(const std::filesystem::path& path, size_t maxBytes);
    // Replaces the file in one step: readers see the old or the new contents, never a mix.
    // An existing file keeps its permission bits. false with one log line on any failure.
    static bool writeAtomically(const std::filesystem::path& path, std::string_view bytes);
};

} // namespace pellix
