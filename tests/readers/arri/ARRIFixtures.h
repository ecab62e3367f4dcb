// Small uncompressed ARRIRAW frames and clip folders written at test time: a 4096-byte header
// ("ARRI", size, camera model) followed by 12-bit packed sensor samples. Every frame is a flat
// field whose level tells its index, with a bright block in its top-left quarter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace pellix::test {

struct ARRIFrameRecipe {
    uint32_t width = 64; // a multiple of 8
    uint32_t height = 32;
    int frameIndex = 0;
    bool barcode = false; // the frame index drawn as a barcode (support/FrameBarcode.h)
};

bool writeARRIFrame(const std::filesystem::path& path, const ARRIFrameRecipe& recipe);
// A fresh folder <name> holding count frames <name>_0000000.ari ... (and nothing else).
std::filesystem::path makeARRIFolder(const std::string& name, int count, ARRIFrameRecipe recipe = {});

} // namespace pellix::test
