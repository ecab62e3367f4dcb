/*
 * Small uncompressed DNG files are written through libtiff, with pictures simple enough for a test
 * to recognise after decoding. A recipe is turned into tags, then into 16-bit samples cut down to
 * the asked depth, and these are packed row by row into strips or tiles. The tags must be set
 * before any pixels, since libtiff works out strip and tile sizes from them, and the directory is
 * written last. The folder helpers give each test its own place and fill it with numbered frames.
 */
#include "readers/dng/DNGFixtures.h"

#include "support/FrameBarcode.h"
#include "util/TempDir.h"

#include <tiffio.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace pellix::test {

namespace {

constexpr int kDNGDimLevel = 5000; // a clear barcode block

// Lets a unique_ptr own the handle, so the file is closed on every return path. The deleter isn't
// called for a null handle, so a failed open needs no special care.
struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

uint32_t samplesPerPixel(DNGLayout layout)
{
    return layout == DNGLayout::LinearRaw ? 3 : 1;
}

// The stored picture: flat level, bright top-left quarter block, the barcode when asked for;
// 16-bit levels (a 12-bit picture keeps their top 12 bits).
std::vector<uint16_t> pictureSamples(const DNGFrameRecipe& recipe)
{
    const uint32_t spp = samplesPerPixel(recipe.layout);
    std::vector<uint16_t> samples(size_t(recipe.width) * recipe.height * spp,
                                  dngFlatLevel(recipe.frameIndex));
    for (uint32_t y = 0; y < recipe.height; ++y) {
        for (uint32_t x = 0; x < recipe.width; ++x) {
            // A level of -1 leaves the flat level in place. Where the barcode is drawn it
            // overrides the bright quarter: a negative bit means the pixel lies outside the
            // barcode and keeps the level chosen here.
            int level = x < recipe.width / 2 && y < recipe.height / 2 ? kDNGBlockLevel : -1;
            if (recipe.barcode) {
                const int bit = frameBarcodeBit(recipe.width, recipe.height, recipe.frameIndex, x, y);
                level = bit < 0 ? level : bit ? kDNGBlockLevel : kDNGDimLevel;
            }
            for (uint32_t s = 0; level >= 0 && s < spp; ++s) {
                samples[(size_t(y) * recipe.width + x) * spp + s] = uint16_t(level);
            }
        }
    }
    if (recipe.bitsPerSample != 16) {
        for (auto& sample : samples) {
            // The shift keeps the top bits, so a level of 1000 becomes 62 in a 12-bit picture.
            sample = uint16_t(sample >> (16 - recipe.bitsPerSample));
        }
    }
    return samples;
}

// One row of samples as TIFF stores it: 16-bit samples in host order (libtiff writes the byte
// order), narrower ones packed most significant bit first, the row ending on a whole byte.
std::vector<uint8_t> packedRow(const uint16_t* samples, size_t count, int bits)
{
    if (bits == 16) {
        std::vector<uint8_t> bytes(count * 2);
        std::memcpy(bytes.data(), samples, bytes.size());
        return bytes;
    }
    // The length is rounded up to whole bytes: five 12-bit samples are 60 bits and take 8 bytes.
    // Starting from zeros matters, since the loop only sets bits and the padding at the end must
    // stay clear.
    std::vector<uint8_t> bytes((count * size_t(bits) + 7) / 8, 0);
    size_t bit = 0;
    for (size_t i = 0; i < count; ++i) {
        // Two 12-bit samples 0xABC and 0x123 come out as the bytes AB C1 23.
        for (int b = bits - 1; b >= 0; --b, ++bit) {
            if ((samples[i] >> b) & 1) {
                bytes[bit / 8] |= uint8_t(0x80 >> (bit % 8));
            }
        }
    }
    return bytes;
}

// Sets what strips and tiles have in common; their own size tags are left to the writers.
// Orientation is only a tag here: the samples are stored unturned, and the decoder has to turn
// them.
void setDNGTags(TIFF* tif, const DNGFrameRecipe& recipe)
{
    static const uint8_t version[4] = {1, 4, 0, 0};
    static const uint8_t backward[4] = {1, 1, 0, 0};
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static const float neutral[3] = {1, 1, 1};
    const uint32_t spp = samplesPerPixel(recipe.layout);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, recipe.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, recipe.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, recipe.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, recipe.orientation);
    TIFFSetField(tif, TIFFTAG_MAKE, "Pellix");
    TIFFSetField(tif, TIFFTAG_MODEL, "Test Camera");
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Pellix Test Camera");
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, backward);
    if (recipe.layout == DNGLayout::CFA) {
        static const uint16_t dims[2] = {2, 2};
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 32803);
        TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, dims);
        // The count of 4 matches the 2 by 2 repeat above. It has to be passed explicitly because
        // the pattern begins with a zero byte, which would end a C string at once.
        TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, "\0\1\1\2");
    } else {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 34892);
    }
    // Monochrome shares its photometric value with LinearRaw, and differs from it in having one
    // sample per pixel and none of these colour tags.
    if (recipe.layout != DNGLayout::Monochrome) {
        TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, identity);
        TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
        TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    }
    // The highest value the depth can hold: 4095 for 12 bits, 65535 for 16.
    const uint32_t white = (1u << recipe.bitsPerSample) - 1;
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
    if (recipe.cropMargin > 0) {
        const float origin[2] = {float(recipe.cropMargin), float(recipe.cropMargin)};
        // The margin comes off both sides, so it counts twice: 48 by 32 with a margin of 4 leaves
        // 40 by 24, starting at 4, 4. A margin of half a side or more would leave no picture.
        const float size[2] = {float(recipe.width - 2 * recipe.cropMargin),
                               float(recipe.height - 2 * recipe.cropMargin)};
        TIFFSetField(tif, TIFFTAG_DEFAULTCROPORIGIN, origin);
        TIFFSetField(tif, TIFFTAG_DEFAULTCROPSIZE, size);
    }
}

bool writeStrips(TIFF* tif, const DNGFrameRecipe& recipe, std::vector<uint16_t>& samples)
{
    const uint32_t rowSamples = recipe.width * samplesPerPixel(recipe.layout);
    const uint32_t rowsPerStrip = 8;
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    for (uint32_t y = 0; y < recipe.height; y += rowsPerStrip) {
        std::vector<uint8_t> strip;
        // The last strip may be shorter: a height of 30 gives three strips of 8 rows and one of 6.
        // Rows are packed one at a time because each must end on a whole byte.
        for (uint32_t row = y; row < std::min(y + rowsPerStrip, recipe.height); ++row) {
            const auto bytes =
                    packedRow(samples.data() + size_t(row) * rowSamples, rowSamples, recipe.bitsPerSample);
            strip.insert(strip.end(), bytes.begin(), bytes.end());
        }
        if (TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, y, 0), strip.data(), tmsize_t(strip.size())) <
            0) {
            return false;
        }
    }
    return true;
}

// Every tile is written at its full size, even where it reaches past the picture. With tiles of
// 32, a picture 48 wide needs two across, and the second holds 16 columns of picture and 16 of
// zeros.
bool writeTiles(TIFF* tif, const DNGFrameRecipe& recipe, const std::vector<uint16_t>& samples)
{
    const uint32_t tile = recipe.tileSize;
    const uint32_t spp = samplesPerPixel(recipe.layout);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
    std::vector<uint16_t> row(size_t(tile) * spp);
    for (uint32_t ty = 0; ty < recipe.height; ty += tile) {
        for (uint32_t tx = 0; tx < recipe.width; tx += tile) {
            std::vector<uint8_t> buffer;
            for (uint32_t y = 0; y < tile; ++y) {
                // The row buffer is used again for each row, so without this an edge tile would
                // carry samples of an earlier row in its padding.
                std::fill(row.begin(), row.end(), 0);
                for (uint32_t x = 0; x < tile && tx + x < recipe.width && ty + y < recipe.height; ++x) {
                    for (uint32_t s = 0; s < spp; ++s) {
                        row[size_t(x) * spp + s] =
                                samples[(size_t(ty + y) * recipe.width + tx + x) * spp + s];
                    }
                }
                const auto bytes = packedRow(row.data(), row.size(), recipe.bitsPerSample);
                buffer.insert(buffer.end(), bytes.begin(), bytes.end());
            }
            if (TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, tx, ty, 0, 0), buffer.data(),
                                     tmsize_t(buffer.size())) < 0) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Each frame gets its own brightness, so a test can tell which frame it was given: 1000 for frame
// 0, 8500 for frame 5. The levels repeat after 30 frames, which keeps the highest at 44500, within
// 16 bits.
uint16_t dngFlatLevel(int frameIndex)
{
    return uint16_t(1000 + 1500 * (frameIndex % 30));
}

bool writeDNGFrame(const std::filesystem::path& path, const DNGFrameRecipe& recipe)
{
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "w"));
    if (!tif) {
        return false;
    }
    setDNGTags(tif.get(), recipe);
    auto samples = pictureSamples(recipe);
    const bool written =
            recipe.tiled ? writeTiles(tif.get(), recipe, samples) : writeStrips(tif.get(), recipe, samples);
    // The directory is written here and not left to the close, so that a failure can be returned
    // to the caller.
    return written && TIFFWriteDirectory(tif.get()) != 0;
}

// Writes a tiny file that claims a huge picture: one tile of side by side pixels with only 64
// bytes behind it. A side of 20000 claims 400 million pixels. The raw write stores the bytes as
// they are, without needing a full tile.
bool writeOversizedTiledDNG(const std::filesystem::path& path, uint32_t side)
{
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "w"));
    if (!tif) {
        return false;
    }
    DNGFrameRecipe recipe;
    recipe.width = side;
    recipe.height = side;
    setDNGTags(tif.get(), recipe);
    TIFFSetField(tif.get(), TIFFTAG_TILEWIDTH, side);
    TIFFSetField(tif.get(), TIFFTAG_TILELENGTH, side);
    const std::vector<uint8_t> few(64, 0x55);
    return TIFFWriteRawTile(tif.get(), 0, const_cast<uint8_t*>(few.data()), tmsize_t(few.size())) > 0 &&
           TIFFWriteDirectory(tif.get()) != 0;
}

std::filesystem::path rawScratchFolder(const std::string& name)
{
    static const TempDir root; // removed with everything in it when the process ends
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name is part of the path, so two tests can use the same folder name.
    // Parameterised tests have slashes in their names, which become nested folders, so
    // create_directories is needed.
    const std::string test = info ? fmt::format("{}.{}", info->test_suite_name(), info->name()) : "none";
    auto folder = root.path() / test / name;
    // Asking twice for the same name within one test empties the folder, and frames written there
    // before are gone.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path makeDNGFolder(const std::string& name, int count, DNGFrameRecipe recipe)
{
    auto folder = rawScratchFolder(name);
    for (int i = 0; i < count; ++i) {
        recipe.frameIndex = i;
        // Six padded digits make name order the same as frame order. The index also sets the flat
        // level, so each picture matches its place in the folder.
        writeDNGFrame(folder / fmt::format("{}_{:06}.dng", name, i), recipe);
    }
    return folder;
}

} // namespace pellix::test
