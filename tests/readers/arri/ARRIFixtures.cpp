/*
 * Builds each frame in memory, header fields first and then the packed samples, and writes it out
 * in one go. The value of every sample comes from its position and the frame index, so tests can
 * recognise a frame after decoding.
 */
#include "readers/arri/ARRIFixtures.h"

#include "readers/dng/DNGFixtures.h"
#include "support/FrameBarcode.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace pellix::test {

namespace {

constexpr size_t kHeaderBytes = 4096;

// Stores the lowest byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
    }
}

uint16_t sampleAt(const ARRIFrameRecipe& recipe, uint32_t x, uint32_t y)
{
    // A negative bit means that the pixel lies outside the barcode and falls through to the
    // ordinary picture.
    if (const int bit =
                recipe.barcode ? frameBarcodeBit(recipe.width, recipe.height, recipe.frameIndex, x, y) : -1;
        bit >= 0) {
        return bit ? 3800 : 700;
    }
    if (x < recipe.width / 2 && y < recipe.height / 2) {
        return 3800;
    }
    // Levels run from 200 to 3100, below the bright block's 3800, and repeat after 30 frames:
    // index 30 looks like index 0.
    return uint16_t(200 + 100 * (recipe.frameIndex % 30));
}

} // namespace

bool writeARRIFrame(const std::filesystem::path& path, const ARRIFrameRecipe& recipe)
{
    std::vector<uint8_t> bytes(kHeaderBytes + size_t(recipe.width) * recipe.height * 3 / 2, 0);
    std::copy_n("ARRI", 4, bytes.begin());
    put32(bytes, 4, 0x12345678);
    put32(bytes, 20, recipe.width);
    put32(bytes, 24, recipe.height);
    const std::string model = "Pellix Test Camera";
    std::copy(model.begin(), model.end(), bytes.begin() + 668);
    // 12-bit samples, most significant bit first, in 32-bit little-endian words; the two
    // samples of each column pair are stored swapped.
    size_t out = kHeaderBytes;
    uint64_t bits = 0;
    int count = 0;
    for (uint32_t y = 0; y < recipe.height; ++y) {
        for (uint32_t x = 0; x < recipe.width; ++x) {
            // Flipping the lowest bit of x emits column 1 before column 0, then 3 before 2.
            bits = (bits << 12) | sampleAt(recipe, x ^ 1u, y);
            count += 12;
            // At most 28 bits wait here before 12 more arrive, so one word at most is written per
            // sample. Eight samples fill exactly three words, which is why a width that is a
            // multiple of 8 leaves no bits behind.
            while (count >= 32) {
                put32(bytes, out, uint32_t(bits >> (count - 32)));
                out += 4;
                count -= 32;
            }
        }
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

std::filesystem::path makeARRIFolder(const std::string& name, int count, ARRIFrameRecipe recipe)
{
    auto folder = rawScratchFolder(name);
    for (int i = 0; i < count; ++i) {
        recipe.frameIndex = i;
        writeARRIFrame(folder / fmt::format("{}_{:07}.ari", name, i), recipe);
    }
    return folder;
}

} // namespace pellix::test
