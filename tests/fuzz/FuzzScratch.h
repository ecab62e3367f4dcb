// A private folder for harnesses whose parsers read files: made once per fuzzing process, the
// input written into a named file of it for each run.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace pellix::fuzz {

inline const std::filesystem::path& scratchFolder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "pellix-fuzz-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        if (!made)
            std::abort();
        return std::filesystem::path(made);
    }();
    return folder;
}

// Writes the input to relative (folders made as needed) inside the scratch folder; its path.
inline std::filesystem::path writeInput(const std::string& relative, const uint8_t* data, size_t size)
{
    const auto path = scratchFolder() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path;
}

} // namespace pellix::fuzz
