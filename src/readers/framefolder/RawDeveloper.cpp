#include "readers/framefolder/RawDeveloper.h"

#include "readers/framefolder/DNGRawLayout.h"
#include "readers/framefolder/RawMemoryStream.h"
#include "readers/framefolder/TIFFDirectoryCheck.h"

#include <libraw/libraw.h>
#if __has_include(<omp.h>)
#include <omp.h>
#endif

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>

namespace pellix {

namespace {

struct ProcessedImageDeleter {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
using ProcessedImage = std::unique_ptr<libraw_processed_image_t, ProcessedImageDeleter>;

// The thread's own LibRaw processor: a decoding worker develops every frame with the same one,
// recycled after each. A session opened while another is open on the thread gets one of its own.
struct ThreadProcessor {
    std::unique_ptr<LibRaw> processor;
    bool inUse = false;
};
thread_local ThreadProcessor threadProcessor;

// One LibRaw parse of a frame in memory; the stream outlives the parse.
struct RawSession {
    RawSession()
    {
        if (threadProcessor.inUse) {
            own = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
            processor = own.get();
            return;
        }
        if (!threadProcessor.processor) {
            threadProcessor.processor = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
        }
        threadProcessor.inUse = true;
        processor = threadProcessor.processor.get();
    }
    RawSession(const RawSession&) = delete;
    RawSession& operator=(const RawSession&) = delete;
    ~RawSession()
    {
        processor->recycle();
        if (!own) {
            threadProcessor.inUse = false;
        }
    }

    std::unique_ptr<LibRaw> own;
    LibRaw* processor = nullptr;
    std::unique_ptr<RawMemoryStream> stream;
    std::optional<DNGRawLayout> layout;
    int flip = 0;
};

std::string libRawError(int code)
{
    return libraw_strerror(code);
}

bool openSession(const uint8_t* bytes, size_t size, RawSession& session, std::string* error)
{
    if (!DNGRawLayout::tiffDirectoryReadable(bytes, size)) {
        // LibRaw's parse of a directory that runs past the file can read far outside its tables.
        *error = "the file's TIFF directory is damaged";
        return false;
    }
    if (!TIFFDirectoryCheck::safeForLibRaw(bytes, size)) {
        // LibRaw's parse of such a directory crashes.
        *error = "the file's TIFF directories are damaged";
        return false;
    }
    session.stream = std::make_unique<RawMemoryStream>(bytes, size);
    const int rc = session.processor->open_datastream(session.stream.get());
    if (rc != LIBRAW_SUCCESS) {
        *error = libRawError(rc);
        return false;
    }
    auto& data = session.processor->imgdata;
    if (data.sizes.width < 1 || data.sizes.height < 1) {
        *error = "no picture";
        return false;
    }
    session.flip = data.sizes.flip;
    if (data.idata.dng_version != 0) {
        std::string refusal;
        const uint64_t maximumBytes = uint64_t(data.params.max_raw_memory_mb) << 20;
        session.layout = DNGRawLayout::read(bytes, size, maximumBytes, &refusal);
        if (!refusal.empty()) {
            *error = refusal;
            return false;
        }
        if (session.layout && session.layout->rowOrderedSamples) {
            const auto offset = session.processor->get_internal_data_pointer()->unpacker_data.data_offset;
            session.stream->setOverlay(uint64_t(std::max<INT64>(offset, 0)),
                                       std::move(*session.layout->rowOrderedSamples));
        }
    }
    return true;
}

bool unpackSession(RawSession& session, std::string* error)
{
    const int rc = session.processor->unpack();
    if (rc != LIBRAW_SUCCESS) {
        *error = libRawError(rc);
        return false;
    }
    if (session.processor->error_count() > 0) {
        *error = "damaged or truncated raw data";
        return false;
    }
    return true;
}

struct CropRect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

CropRect cropFor(const RawSession& session, uint32_t width, uint32_t height, bool halfSize)
{
    CropRect crop{0, 0, width, height};
    if (!session.layout || !session.layout->defaultCrop) {
        return crop;
    }
    const uint32_t shrink = halfSize ? 2 : 1;
    const auto& c = *session.layout->defaultCrop;
    crop.x = std::min(c[0] / shrink, width - 1);
    crop.y = std::min(c[1] / shrink, height - 1);
    crop.width = std::clamp<uint32_t>(c[2] / shrink, 1, width - crop.x);
    crop.height = std::clamp<uint32_t>(c[3] / shrink, 1, height - crop.y);
    return crop;
}

// The developed picture's full-size width and height once cropped and turned.
std::pair<uint32_t, uint32_t> shownSize(const RawSession& session)
{
    const auto& sizes = session.processor->imgdata.sizes;
    const CropRect crop = cropFor(session, sizes.width, sizes.height, false);
    const bool swap = (session.flip & 4) != 0;
    return swap ? std::pair{crop.height, crop.width} : std::pair{crop.width, crop.height};
}

// Crops to the rectangle, expands one-colour pictures to RGB, and turns by LibRaw's flip code.
RawPicture orientedRGB(ProcessedImage image, const CropRect& crop, int flip)
{
    const uint32_t sampleBytes = image->bits == 16 ? 2 : 1;
    const uint32_t colors = image->colors;
    const bool swap = (flip & 4) != 0;
    RawPicture picture;
    picture.bitsPerSample = image->bits == 16 ? 16 : 8;
    picture.width = swap ? crop.height : crop.width;
    picture.height = swap ? crop.width : crop.height;
    const size_t pixelBytes = size_t(3) * sampleBytes;
    if (flip == 0 && colors == 3) {
        // Upright RGB (most frames): the crop's rows where LibRaw developed them, not copied.
        picture.bytesPerRow = size_t(image->width) * pixelBytes;
        picture.data = image->data + size_t(crop.y) * picture.bytesPerRow + size_t(crop.x) * pixelBytes;
        picture.storage = std::shared_ptr<const void>(std::move(image));
        return picture;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>(size_t(picture.width) * picture.height * pixelBytes);
    for (uint32_t row = 0; row < picture.height; ++row) {
        for (uint32_t col = 0; col < picture.width; ++col) {
            uint32_t sr = swap ? col : row;
            uint32_t sc = swap ? row : col;
            if (flip & 2) {
                sr = crop.height - 1 - sr;
            }
            if (flip & 1) {
                sc = crop.width - 1 - sc;
            }
            const uint8_t* source =
                    image->data + ((size_t(crop.y + sr) * image->width) + crop.x + sc) * colors * sampleBytes;
            uint8_t* out = bytes->data() + (size_t(row) * picture.width + col) * pixelBytes;
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t from = colors >= 3 ? c : 0;
                std::copy_n(source + from * sampleBytes, sampleBytes, out + c * sampleBytes);
            }
        }
    }
    picture.bytesPerRow = size_t(picture.width) * pixelBytes;
    picture.data = bytes->data();
    picture.storage = std::move(bytes);
    return picture;
}

} // namespace

std::optional<RawFileBytes> RawDeveloper::readFile(const std::filesystem::path& path, std::string* error)
{
    return RawFileBytes::read(path, error);
}

std::optional<RawPicture> RawDeveloper::develop(const uint8_t* bytes, size_t size,
                                                const RawDevelopOptions& options, std::string* error)
{
    std::string ignored;
    std::string& reason = error ? *error : ignored;
    RawSession session;
    if (!openSession(bytes, size, session, &reason) || !unpackSession(session, &reason)) {
        return std::nullopt;
    }
    auto& params = session.processor->imgdata.params;
    // Widths are asked as the picture is seen: cropped and turned.
    const uint32_t fullWidth = shownSize(session).first;
    const bool halfSize =
            options.halfSize || (options.halfSizeForWidth && options.halfSizeForWidth(fullWidth));
    params.no_auto_bright = 1;
    params.output_bps = options.bitsPerSample == 16 ? 16 : 8;
    params.half_size = halfSize ? 1 : 0;
    params.user_flip = 0; // turned here, after the crop
    params.output_color = 1;
    params.use_camera_wb = 1;
    int rc = session.processor->dcraw_process();
    if (rc != LIBRAW_SUCCESS) {
        reason = libRawError(rc);
        return std::nullopt;
    }
    ProcessedImage image(session.processor->dcraw_make_mem_image(&rc));
    if (!image || image->type != LIBRAW_IMAGE_BITMAP || image->width < 1 || image->height < 1 ||
        (image->colors != 1 && image->colors != 3)) {
        reason = image ? "unexpected developed picture" : libRawError(rc);
        return std::nullopt;
    }
    const CropRect crop = cropFor(session, image->width, image->height, halfSize);
    return orientedRGB(std::move(image), crop, options.applyOrientation ? session.flip : 0);
}

std::optional<RawPicture> RawDeveloper::developFile(const std::filesystem::path& path,
                                                    const RawDevelopOptions& options, std::string* error)
{
    auto bytes = readFile(path, error);
    if (!bytes) {
        return std::nullopt;
    }
    return develop(bytes->data(), bytes->size(), options, error);
}

void RawDeveloper::developOnCallingThreadOnly()
{
#if __has_include(<omp.h>)
    // The thread's own setting: LibRaw's parallel loops started from it run on this thread alone.
    omp_set_num_threads(1);
#endif
    RawFileBytes::keepBlockOnThisThread();
}

bool RawDeveloper::canUnpack(const uint8_t* bytes, size_t size)
{
    RawSession session;
    std::string error;
    return openSession(bytes, size, session, &error) && unpackSession(session, &error);
}

uint64_t RawDeveloper::workingSetBytes(uint32_t width, uint32_t height, uint64_t fileBytes, bool halfSize,
                                       bool sixteenBit)
{
    const uint64_t pixels = uint64_t(width) * height;
    const uint64_t developed = halfSize ? pixels / 4 : pixels;
    // Two bytes a raw sample; a developed pixel: LibRaw's four 16-bit samples, its made picture
    // (three or six bytes), the 16-bit planes when asked for, and the 32-bit picture shown.
    return fileBytes + pixels * 2 + developed * (sixteenBit ? 8 + 6 + 6 + 4 : 8 + 3 + 4);
}

std::optional<RawFrameInfo> RawDeveloper::identify(const uint8_t* bytes, size_t size)
{
    RawSession session;
    std::string error;
    if (!openSession(bytes, size, session, &error)) {
        return std::nullopt;
    }
    const auto& data = session.processor->imgdata;
    RawFrameInfo info;
    info.rawWidth = data.sizes.raw_width;
    info.rawHeight = data.sizes.raw_height;
    std::tie(info.width, info.height) = shownSize(session);
    info.make = data.idata.make;
    info.model = data.idata.model;
    return info;
}

} // namespace pellix
