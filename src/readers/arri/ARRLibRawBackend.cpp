/*
 * Implements the ARRIRAW backend in ordinary memory on top of RawDeveloper. readHeader checks the
 * file's signature and identifies the picture; decode develops the bytes, splits the interleaved
 * rows into three planes and shrinks them for the smaller proxy size. decodeToTexture runs that
 * same decode and interleaves the planes again with an alpha sample. No state is kept between
 * calls, so the settings come in with each one.
 */
#include "readers/arri/ARRLibRawBackend.h"

#include "readers/framefolder/RawDeveloper.h"

#include <cstring>
#include <fstream>

namespace pellix {

namespace {

// Counted as lying ahead of the image data: a file must be longer than this, and the remainder is
// reported as ImageDataSize. A file of 5000000 bytes gives 4995904.
constexpr size_t kHeaderBytes = 4096;

// The picture at half width and height, each sample the mean of a 2 x 2 block.
void halve(ARRRgbImage& picture)
{
    // Halving drops an odd last column or row: 5 x 3 becomes 2 x 1. A picture less than two
    // samples wide or high has no full block and is returned unchanged.
    const uint32_t w = std::max(1u, picture.width / 2);
    const uint32_t h = std::max(1u, picture.height / 2);
    if (picture.width < 2 || picture.height < 2) {
        return;
    }
    for (auto& plane : picture.planes) {
        ARRPlane half(size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y) {
            const uint16_t* a = plane.data() + size_t(2 * y) * picture.width;
            const uint16_t* b = a + picture.width;
            for (uint32_t x = 0; x < w; ++x) {
                // The added 2 rounds to nearest: 1, 2, 2 and 2 give 9 / 4 = 2, where plain
                // division would give 1. The sum is computed as int, so four samples of 65535 do
                // not overflow.
                half[size_t(y) * w + x] =
                        uint16_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) / 4);
            }
        }
        plane = std::move(half);
    }
    // The size changes only after the last plane, because the loop uses the old width to step
    // through the source rows.
    picture.width = w;
    picture.height = h;
}

} // namespace

std::optional<ARRFileHeader> ARRLibRawBackend::readHeader(const std::filesystem::path& path)
{
    std::string error;
    auto bytes = RawDeveloper::readFile(path, &error);
    if (!bytes) {
        return std::nullopt;
    }
    return readHeader(path, bytes->data(), bytes->size());
}

std::optional<ARRFileHeader> ARRLibRawBackend::readHeader(const std::filesystem::path&, const uint8_t* bytes,
                                                          size_t size)
{
    // The size test comes before memcmp, so the four signature bytes are known to exist when they
    // are compared.
    if (!bytes || size <= kHeaderBytes || std::memcmp(bytes, "ARRI", 4) != 0) {
        return std::nullopt;
    }
    auto info = RawDeveloper::identify(bytes, size);
    if (!info || info->width == 0 || info->height == 0) {
        return std::nullopt;
    }
    // Only the dimensions, the data size and the camera model are filled in; the other fields keep
    // the defaults of ARRFileHeader.
    ARRFileHeader header;
    header.imageDataInfo.Width = info->width;
    header.imageDataInfo.Height = info->height;
    header.imageDataInfo.ImageDataSize = uint32_t(size - kHeaderBytes);
    header.cameraDeviceInfo.CameraModel = info->model;
    return header;
}

// Prepares nothing and only checks that the settings carry a picture size, so settings never
// filled from a header are refused.
bool ARRLibRawBackend::setUp(const ARRDecoderSettings& settings)
{
    return settings.width > 0 && settings.height > 0;
}

// Both bytes and error must be non-null: the signature is read straight from bytes, and a mismatch
// writes its text through error.
bool ARRLibRawBackend::decode(const ARRDecoderSettings& settings, const uint8_t* bytes, size_t size,
                              ARRRgbImage& picture, std::string* error)
{
    if (size <= kHeaderBytes || std::memcmp(bytes, "ARRI", 4) != 0) {
        *error = "not an ARRIRAW frame";
        return false;
    }
    RawDevelopOptions options;
    // Proxy mode develops at half size whatever the factor, and a factor of 2 or more halves the
    // result again below. A picture developed at 1440 x 810 thus leaves at 720 x 405.
    options.halfSize = settings.proxyMode;
    // The row loop reads the developed rows as uint16_t, so it depends on this depth.
    options.bitsPerSample = 16;
    auto developed = RawDeveloper::develop(bytes, size, options, error);
    if (!developed) {
        return false;
    }
    picture.width = developed->width;
    picture.height = developed->height;
    const size_t count = size_t(picture.width) * picture.height;
    // The planes need their full size before the loop, which writes through raw pointers.
    for (auto& plane : picture.planes) {
        plane.resize(count);
    }
    // Interleaved R, G, B rows into three planes, in one pass.
    for (uint32_t y = 0; y < picture.height; ++y) {
        const auto* in = reinterpret_cast<const uint16_t*>(developed->row(y));
        const size_t start = size_t(y) * picture.width;
        uint16_t* r = picture.planes[0].data() + start;
        uint16_t* g = picture.planes[1].data() + start;
        uint16_t* b = picture.planes[2].data() + start;
        for (uint32_t x = 0; x < picture.width; ++x, in += 3) {
            r[x] = in[0];
            g[x] = in[1];
            b[x] = in[2];
        }
    }
    if (settings.proxyMode && settings.proxyFactor >= 2) {
        halve(picture);
    }
    return true;
}

// The whole file is read and decoded into planes first, so the texture has the decoded size, proxy
// reduction included. On failure the texture is left untouched.
bool ARRLibRawBackend::decodeToTexture(const ARRDecoderSettings& settings, const std::filesystem::path& path,
                                       ARRTexture& texture, std::string* error)
{
    auto bytes = RawDeveloper::readFile(path, error);
    ARRRgbImage picture;
    if (!bytes || !decode(settings, bytes->data(), bytes->size(), picture, error)) {
        return false;
    }
    texture.width = picture.width;
    texture.height = picture.height;
    const size_t count = size_t(picture.width) * picture.height;
    texture.rgba.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
        texture.rgba[i * 4 + 0] = picture.planes[0][i];
        texture.rgba[i * 4 + 1] = picture.planes[1][i];
        texture.rgba[i * 4 + 2] = picture.planes[2][i];
        // The picture has no alpha of its own, so each pixel is made fully opaque.
        texture.rgba[i * 4 + 3] = 0xFFFF;
    }
    return true;
}

} // namespace pellix
