/*
 * Opens a DNG held in memory through libtiff, finds its full-size raw picture and takes from it
 * what the raw decoder needs to be told. The client callbacks serve libtiff from a borrowed byte
 * range with a read position. Reading first makes the raw directory current, since the crop, the
 * compression and the tiles are all taken from whichever directory is current. Tiles are
 * rearranged into rows only for uncompressed pictures, after their declared sizes have been
 * checked against the file size and the caller's limit.
 */
#include "readers/framefolder/development/DNGRawLayout.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace pellix {

namespace {

constexpr uint16_t kPhotometricCFA = 32803;
constexpr uint16_t kPhotometricLinearRaw = 34892;

// The view libtiff reads through. It does not own the bytes, and both it and the bytes must
// outlive the TIFF handle, which keeps a pointer to it.
struct MemoryFile {
    const uint8_t* bytes;
    size_t size;
    toff_t position = 0;
};

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const auto total = file->size;
    // A seek may leave the position past the end, so this test must come before the subtraction
    // below, which would wrap otherwise.
    if (size <= 0 || file->position >= total) {
        return 0;
    }
    // A read across the end is cut short: with 100 bytes and the position at 96, a request for 8
    // returns 4.
    const tmsize_t n = tmsize_t(std::min<uint64_t>(uint64_t(size), total - file->position));
    std::memcpy(buffer, file->bytes + file->position, size_t(n));
    file->position += toff_t(n);
    return n;
}

tmsize_t writeProc(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    // Any other whence counts from the start. The position is not clamped here; reads check it
    // instead.
    toff_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->size : 0;
    file->position = base + offset;
    return file->position;
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return static_cast<MemoryFile*>(handle)->size;
}

int quietHandler(TIFF*, void*, const char*, const char*, va_list)
{
    return 1; // handled: DNG-private tags are not libtiff's business
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

TiffPtr openMemory(MemoryFile& file)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // Handlers set on the options apply to this handle alone, so libtiff's process-wide handlers
    // stay as they are.
    TIFFOpenOptionsSetErrorHandlerExtR(options, quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quietHandler, nullptr);
    // Caps a single allocation made by libtiff at 1 GiB, so a damaged count cannot ask for more.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(1) << 30);
    // The 'm' turns memory mapping off, which is why the two mapping callbacks can be null.
    TIFF* tif = TIFFClientOpenExt("dng", "rm", &file, readProc, writeProc, seekProc, closeProc, sizeProc,
                                  nullptr, nullptr, options);
    // libtiff copies the options while opening, so they can go whether or not the open succeeded.
    TIFFOpenOptionsFree(options);
    return TiffPtr(tif);
}

bool isFullSizeRaw(TIFF* tif)
{
    uint32_t subfileType = 0;
    uint16_t photometric = 0;
    // A missing subfile type leaves 0, which counts as full size; reduced pictures such as
    // previews carry a non-zero type.
    TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfileType);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
        return false;
    }
    return subfileType == 0 && (photometric == kPhotometricCFA || photometric == kPhotometricLinearRaw);
}

// Makes the full-size raw picture the current directory: IFD 0 or one of its sub-IFDs.
bool selectRawDirectory(TIFF* tif)
{
    if (isFullSizeRaw(tif)) {
        return true;
    }
    uint16_t count = 0;
    uint64_t* offsets = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_SUBIFD, &count, &offsets) || !offsets) {
        return false;
    }
    // Copied first: changing directory frees libtiff's array.
    std::array<uint64_t, 16> subIFDs{};
    // Sub-IFDs after the sixteenth are not looked at.
    const size_t usable = std::min<size_t>(count, subIFDs.size());
    std::copy_n(offsets, usable, subIFDs.begin());
    for (size_t i = 0; i < usable; ++i) {
        const uint64_t offset = subIFDs[i];
        // A successful match stays the current directory, and the caller's later field and tile
        // reads depend on that.
        if (TIFFSetSubDirectory(tif, offset) && isFullSizeRaw(tif)) {
            return true;
        }
    }
    return false;
}

// Whether a crop value lies in [least, 2^24), so that it converts to a whole number exactly
// (NaN does not).
bool cropValueInRange(float value, float least)
{
    return value >= least && value < 16777216.0f;
}

// The crop is taken whole or not at all: one missing tag or one value out of range drops all four
// numbers. The pointers belong to libtiff, so the values are copied out. An origin may be 0, a
// size must be at least 1.
std::optional<std::array<uint32_t, 4>> defaultCropOf(TIFF* tif)
{
    float* origin = nullptr;
    float* size = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_DEFAULTCROPORIGIN, &origin) ||
        !TIFFGetField(tif, TIFFTAG_DEFAULTCROPSIZE, &size) || !origin || !size ||
        !cropValueInRange(origin[0], 0) || !cropValueInRange(origin[1], 0) || !cropValueInRange(size[0], 1) ||
        !cropValueInRange(size[1], 1)) {
        return std::nullopt;
    }
    return std::array<uint32_t, 4>{uint32_t(origin[0]), uint32_t(origin[1]), uint32_t(size[0]),
                                   uint32_t(size[1])};
}

struct TileGeometry {
    uint32_t width = 0, height = 0, tileWidth = 0, tileHeight = 0;
    uint64_t rowBytes = 0;     // one picture row, packed
    uint64_t tileRowBytes = 0; // one tile row, packed
    uint64_t tileBytes = 0;
};

// The tiled picture's sizes, or the reason the file cannot hold what it declares. Every product
// is taken in 64 bits from 32-bit factors, so none wraps.
std::optional<TileGeometry> tileGeometry(TIFF* tif, size_t fileSize, uint64_t maximumBytes,
                                         std::string* refusal)
{
    // The sizes start at 0, so a tag the file lacks is caught by the zero tests below.
    TileGeometry g;
    uint16_t bits = 0, samples = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &g.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &g.height);
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &g.tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &g.tileHeight);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const uint64_t pixelBits = uint64_t(bits) * samples;
    // Each tile row must fill whole bytes, because rows are later joined by byte copies: 256
    // pixels of 12 bits are 3072 bits, exactly 384 bytes.
    if (g.width == 0 || g.height == 0 || g.tileWidth == 0 || g.tileHeight == 0 || bits == 0 || bits > 16 ||
        samples == 0 || samples > 4 || uint64_t(g.tileWidth) * pixelBits % 8 != 0) {
        *refusal = "unsupported tile layout";
        return std::nullopt;
    }
    // Picture rows are rounded up to a byte: 1001 pixels of 12 bits are 12012 bits, stored in 1502
    // bytes.
    g.rowBytes = (uint64_t(g.width) * pixelBits + 7) / 8;
    g.tileRowBytes = uint64_t(g.tileWidth) * pixelBits / 8;
    g.tileBytes = g.tileRowBytes * g.tileHeight;
    // Two bytes a sample once unpacked, whatever the stored depth: 4000 x 3000 with one sample
    // comes to 24,000,000 bytes.
    const uint64_t unpacked = uint64_t(g.width) * g.height * samples * 2;
    // Uncompressed samples are stored whole: a file smaller than one tile or than the picture
    // cannot hold them, whatever its header says.
    if (g.tileBytes > fileSize || g.rowBytes * g.height > fileSize) {
        *refusal = "the file is smaller than the picture it declares";
        return std::nullopt;
    }
    if (unpacked > maximumBytes) {
        *refusal = "the picture is larger than the raw decoder takes";
        return std::nullopt;
    }
    return g;
}

// The tiles' stored bytes in row order, as one strip would hold them: each tile row is copied
// where its pixels lie in the picture row (tile widths are whole bytes of samples).
bool readTilesInRowOrder(TIFF* tif, size_t fileSize, uint64_t maximumBytes, DNGRawLayout& layout,
                         std::string* refusal)
{
    // Must come before the buffers below, whose sizes are taken from the file's header.
    const auto g = tileGeometry(tif, fileSize, maximumBytes, refusal);
    if (!g) {
        return false;
    }
    std::vector<uint8_t> rows(g->rowBytes * g->height);
    std::vector<uint8_t> tile(g->tileBytes);
    for (uint32_t ty = 0; ty < g->height; ty += g->tileHeight) {
        for (uint32_t tx = 0; tx < g->width; tx += g->tileWidth) {
            // The raw read gives the stored bytes undecoded, so samples stay packed at their own
            // bit depth. The buffer size limits how much is read.
            const tmsize_t got = TIFFReadRawTile(tif, TIFFComputeTile(tif, tx, ty, 0, 0), tile.data(),
                                                 tmsize_t(tile.size()));
            if (got < 0) {
                *refusal = "a tile cannot be read";
                return false;
            }
            std::fill(tile.begin() + got, tile.end(), 0); // a short tile is shown black, not stale
            const uint64_t at = g->tileRowBytes * (tx / g->tileWidth);
            // The right-hand column is cut at the picture's edge. With 12-bit samples, a width of
            // 1000 and tiles of 256, the column at 768 starts at byte 1152 of a 1500-byte row and
            // copies 348 of its 384 bytes.
            const uint64_t copy = std::min(g->tileRowBytes, g->rowBytes - at);
            // The bottom tiles stop at the last picture row: at height 1000 with tiles of 256,
            // those starting at 768 give 232 rows.
            for (uint32_t y = 0; y < g->tileHeight && ty + y < g->height; ++y) {
                std::memcpy(rows.data() + uint64_t(ty + y) * g->rowBytes + at,
                            tile.data() + y * g->tileRowBytes, size_t(copy));
            }
        }
    }
    // Set only after every tile was read, so a failure leaves no half-filled samples in the
    // layout.
    layout.rowOrderedSamples = std::move(rows);
    return true;
}

} // namespace

bool DNGRawLayout::tiffDirectoryReadable(const uint8_t* bytes, size_t size)
{
    const bool tiff =
            size >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'));
    if (!tiff) {
        // Files without the byte-order mark are passed without being opened.
        return true;
    }
    MemoryFile memory{bytes, size};
    return openMemory(memory) != nullptr; // opening reads the first directory
}

std::optional<DNGRawLayout> DNGRawLayout::read(const uint8_t* bytes, size_t size, uint64_t maximumBytes,
                                               std::string* refusal)
{
    MemoryFile memory{bytes, size};
    // Declared after the memory view so that it is destroyed first: the handle closes while the
    // view still exists.
    TiffPtr tif = openMemory(memory);
    if (!tif || !selectRawDirectory(tif.get())) {
        // The refusal text is left untouched here, which tells a file with no readable raw picture
        // from one refused for its sizes.
        return std::nullopt;
    }
    DNGRawLayout layout;
    layout.defaultCrop = defaultCropOf(tif.get());
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    // A picture in strips or with compression skips the rearranging and returns a layout holding
    // at most the crop.
    if (TIFFIsTiled(tif.get()) && compression == COMPRESSION_NONE &&
        !readTilesInRowOrder(tif.get(), size, maximumBytes, layout, refusal)) {
        return std::nullopt;
    }
    return layout;
}

} // namespace pellix
