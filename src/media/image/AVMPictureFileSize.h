// A picture file's width and height read from its header alone (PNG and DPX), so that a sequence
// of very large pictures can be measured without decoding one. Other kinds answer nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace pellix {

struct AVMPictureFileSize {
    uint64_t width = 0;
    uint64_t height = 0;

    // Nothing when the file is not a PNG or DPX picture or its header cannot be read.
    static std::optional<AVMPictureFileSize> ofFile(const std::filesystem::path& path);
};

} // namespace pellix
