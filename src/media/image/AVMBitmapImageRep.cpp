/*
 * Reads picture files and turns their bytes into bitmaps. A file is size-checked and read whole
 * into recycled storage, then its first bytes choose one decoder, which allocates its result
 * through makeForOverwrite and its limits. Reading and decoding are separate steps, so contents
 * loaded earlier can be decoded later; each step logs its own failure, and decodeData itself stays
 * silent.
 */
#include "media/image/AVMBitmapImageRep.h"

#include "base/Log.h"
#include "base/PixelStorageRecycler.h"
#include "base/RegularFile.h"
#include "media/image/AVMDPXDecoder.h"
#include "media/image/AVMJPEGDecoder.h"
#include "media/image/AVMPNGDecoder.h"
#include "media/image/AVMTIFFDecoder.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace pellix {
namespace {

constexpr uint64_t kMaxFileBytes = uint64_t(1) << 31;

bool startsWith(const uint8_t* data, size_t size, const char* magic, size_t length)
{
    // The length is passed in because two of the signatures contain a zero byte, which would end a
    // C string early. The size test comes first so that memcmp stays inside short data.
    return size >= length && std::memcmp(data, magic, length) == 0;
}

} // namespace

// Allocation uses bytesPerRow_, so that member must stay declared before data_. The arguments must
// already have passed makeForOverwrite, since nothing is checked here.
AVMBitmapImageRep::AVMBitmapImageRep(uint64_t width, uint64_t height, uint32_t bitsPerSample,
                                     uint32_t samplesPerPixel)
    : width_(width), height_(height), bitsPerSample_(bitsPerSample), samplesPerPixel_(samplesPerPixel),
      bytesPerRow_(width * samplesPerPixel * (bitsPerSample / 8)),
      data_(std::make_unique_for_overwrite<uint8_t[]>(size_t(bytesPerRow_ * height)))
{
}

bool AVMBitmapImageRep::canHold(uint64_t width, uint64_t height)
{
    // The sides are tested before the product, which therefore cannot overflow 64 bits. 16384x8192
    // is exactly 2^27 pixels and passes; 16384x8193 does not.
    return width != 0 && height != 0 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= kMaxPixels;
}

std::optional<AVMBitmapImageRep> AVMBitmapImageRep::make(uint64_t width, uint64_t height,
                                                         uint32_t bitsPerSample, uint32_t samplesPerPixel)
{
    auto rep = makeForOverwrite(width, height, bitsPerSample, samplesPerPixel);
    if (rep) {
        std::memset(rep->bitmapData(), 0, rep->dataSize());
    }
    return rep;
}

std::optional<AVMBitmapImageRep> AVMBitmapImageRep::makeForOverwrite(uint64_t width, uint64_t height,
                                                                     uint32_t bitsPerSample,
                                                                     uint32_t samplesPerPixel)
{
    if ((bitsPerSample != 8 && bitsPerSample != 16) || (samplesPerPixel != 3 && samplesPerPixel != 4)) {
        return std::nullopt;
    }
    if (!canHold(width, height)) {
        return std::nullopt;
    }
    return AVMBitmapImageRep(width, height, bitsPerSample, samplesPerPixel);
}

std::optional<AVMBitmapImageRep> AVMBitmapImageRep::decodeData(const uint8_t* data, size_t size)
{
    // The signature decides alone: when the chosen decoder refuses the data, no other decoder is
    // tried.
    if (data && startsWith(data, size, "\xFF\xD8\xFF", 3)) {
        return AVMJPEGDecoder::decode(data, size);
    }
    if (data && startsWith(data, size, "\x89PNG\r\n\x1A\n", 8)) {
        return AVMPNGDecoder::decode(data, size);
    }
    if (data && (startsWith(data, size, "II*\0", 4) || startsWith(data, size, "MM\0*", 4))) {
        return AVMTIFFDecoder::decode(data, size);
    }
    if (data && (startsWith(data, size, "SDPX", 4) || startsWith(data, size, "XPDS", 4))) {
        return AVMDPXDecoder::decode(data, size);
    }
    return std::nullopt;
}

std::optional<AVMBitmapImageRep> AVMBitmapImageRep::imageRepWithData(const uint8_t* data, size_t size)
{
    auto rep = decodeData(data, size);
    if (!rep) {
        logLine("AVMBitmapImageRep: the data is not a readable picture");
    }
    return rep;
}

std::optional<AVMBitmapImageRep::FileContents>
AVMBitmapImageRep::contentsOfFile(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // The file_size overload with an error code does not throw, so a missing file ends here with a
    // log line and an empty result.
    if (!RegularFile::check(path) || error || size > kMaxFileBytes) {
        logf("AVMBitmapImageRep: cannot read {}", path.string());
        return std::nullopt;
    }
    // Recycled like picture storage: the files of a sequence are mostly of one size. The read
    // fills it, so it is not cleared first.
    FileContents contents{PixelStorageRecycler::shared().allocate(std::max<size_t>(size, 1), 64),
                          static_cast<size_t>(size)};
    std::ifstream file(path, std::ios::binary);
    // An empty file gets one byte of storage and a successful read of nothing, so it is refused
    // later as a picture, not here. A file that became shorter after its size was taken fails the
    // read.
    if (!contents.storage || !file ||
        !file.read(static_cast<char*>(contents.storage.get()), std::streamsize(size))) {
        logf("AVMBitmapImageRep: cannot read {}", path.string());
        return std::nullopt;
    }
    return contents;
}

std::optional<AVMBitmapImageRep>
AVMBitmapImageRep::imageRepWithFileContents(const FileContents& contents, const std::filesystem::path& path)
{
    auto rep = decodeData(contents.bytes(), contents.size);
    if (!rep) {
        logf("AVMBitmapImageRep: {} is not a readable picture", path.string());
    }
    return rep;
}

std::optional<AVMBitmapImageRep>
AVMBitmapImageRep::imageRepWithContentsOfFile(const std::filesystem::path& path)
{
    const auto contents = contentsOfFile(path);
    // contentsOfFile has already logged a failed read, so nothing is added here and a failure
    // gives one line.
    return contents ? imageRepWithFileContents(*contents, path) : std::nullopt;
}

} // namespace pellix
