// Small DNG frames and frame folders written with libtiff at test time. Every frame is a flat
// field whose level tells its index, with a bright block in the top-left quarter of the stored
// picture so that orientation can be checked after decoding.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace pellix::test {

enum class DNGLayout { CFA, LinearRaw, Monochrome };

struct DNGFrameRecipe {
    uint32_t width = 48;
    uint32_t height = 32;
    DNGLayout layout = DNGLayout::CFA;
    bool tiled = false;
    uint16_t orientation = 1; // TIFF orientation, 1..8
    uint32_t cropMargin = 0;  // DefaultCrop inset on every side, 0 for none
    int frameIndex = 0;       // sets the flat level
    int bitsPerSample = 16;   // 16, or 12 (packed, white level 4095)
    uint32_t tileSize = 16;   // tile width and height when tiled, a multiple of 16
    bool barcode = false;     // the frame index drawn as a barcode (support/FrameBarcode.h)
};

// Writes one DNG file; false when libtiff refused.
bool writeDNGFrame(const std::filesystem::path& path, const DNGFrameRecipe& recipe);

// A fresh folder below the test temporary folder holding `count` frames named
// <name>_000000.dng ...; the recipe's frameIndex is set per frame.
std::filesystem::path makeDNGFolder(const std::string& name, int count, DNGFrameRecipe recipe = {});

// Writes a tiled DNG that declares a picture of side x side pixels in one tile of that size,
// yet holds only a few bytes of it.
bool writeOversizedTiledDNG(const std::filesystem::path& path, uint32_t side);

// The stored level of frame i's flat field (rising with i, for up to 30 frames) and of the block.
uint16_t dngFlatLevel(int frameIndex);
inline constexpr uint16_t kDNGBlockLevel = 62000;

// A scratch folder for one test, emptied first.
std::filesystem::path rawScratchFolder(const std::string& name);

} // namespace pellix::test
