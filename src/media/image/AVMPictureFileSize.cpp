/*
 * Reads the first 780 bytes of a file and picks the size out of a PNG or DPX header, chosen by its
 * leading bytes. A short read is fine for PNG, which needs 24 bytes.
 */
#include "media/image/AVMPictureFileSize.h"

#include <array>
#include <cstring>
#include <fstream>

namespace pellix {

namespace {

uint32_t bigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

uint32_t word32(const uint8_t* bytes, bool bigEndian)
{
    const uint32_t big = bigEndian32(bytes);
    // The swap gives the little-endian reading on any host: bytes 80 07 00 00 become 0x780, or
    // 1920.
    return bigEndian ? big : __builtin_bswap32(big);
}

} // namespace

std::optional<AVMPictureFileSize> AVMPictureFileSize::ofFile(const std::filesystem::path& path)
{
    // A DPX header's picture size sits at bytes 772 (pixels a line) and 776 (lines).
    std::array<uint8_t, 780> header{};
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(header.data()), std::streamsize(header.size()));
    const auto read = size_t(file.gcount());
    AVMPictureFileSize size;
    if (read >= 24 && std::memcmp(header.data(), "\x89PNG\r\n\x1A\n", 8) == 0 &&
        std::memcmp(header.data() + 12, "IHDR", 4) == 0) {
        size.width = bigEndian32(header.data() + 16);
        size.height = bigEndian32(header.data() + 20);
    } else if (read >= 780 &&
               (std::memcmp(header.data(), "SDPX", 4) == 0 || std::memcmp(header.data(), "XPDS", 4) == 0)) {
        // The magic's own byte order tells that of the header: SDPX is big-endian, XPDS
        // little-endian.
        const bool bigEndian = header[0] == 'S';
        size.width = word32(header.data() + 772, bigEndian);
        size.height = word32(header.data() + 776, bigEndian);
    }
    // Unopened, short and unknown files arrive here with both sizes still 0.
    if (size.width == 0 || size.height == 0) {
        return std::nullopt;
    }
    return size;
}

} // namespace pellix
