// The LibRaw session behind a raw frame's development.
#include "readers/framefolder/development/RawDevelopment.h"

#include "readers/framefolder/development/DNGRawLayout.h"
#include "readers/framefolder/development/RawMemoryStream.h"
#include "readers/framefolder/development/TIFFDirectoryCheck.h"

#include <libraw/libraw.h>
#if __has_include(<omp.h>)
#include <omp.h>
#endif

#include <algorithm>
#include <memory>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

namespace pellix {

namespace {

// The thread's own LibRaw processor: a decoding worker develops every frame with the same one,
// recycled after each. A session opened while another is open on the thread gets one of its own.
struct ThreadProcessor {
    // Made at the first session on the thread and kept until the thread ends.
    std::unique_ptr<LibRaw> processor;
    bool inUse = false;
};
thread_local ThreadProcessor threadProcessor;

// One LibRaw parse of a frame in memory; the stream outlives the parse.
struct RawSession {
    RawSession()
    {
        // Sharing the processor with the open session would let the inner one's recycle wipe the
        // outer one's parse.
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
        // Runs while the stream still exists, as members are destroyed after this body. The
        // thread's processor is marked free only once it has been recycled.
        processor->recycle();
        if (!own) {
            threadProcessor.inUse = false;
        }
    }

    std::unique_ptr<LibRaw> own;
    LibRaw* processor = nullptr;
    std::unique_ptr<RawMemoryStream> stream;
    std::optional<DNGRawLayout> layout;
    // LibRaw's turn code: bit 4 swaps rows and columns, bit 2 reverses the source rows and bit 1
    // the source columns.
    int flip = 0;
};

std::string libRawError(int code)
{
    return libraw_strerror(code);
}

// Checks the bytes, parses the header, then reads the DNG layout, so a refused frame never reaches
// unpacking. `error` must not be null, since each failure writes through it.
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
    // The session owns the stream because LibRaw reads from it again while unpacking.
    session.stream = std::make_unique<RawMemoryStream>(bytes, size);
    const int rc = session.processor->open_datastream(session.stream.get());
    if (rc != LIBRAW_SUCCESS) {
        *error = libRawError(rc);
        return false;
    }
    auto& data = session.processor->imgdata;
    // The crop arithmetic subtracts 1 from both sizes, so a 0 would wrap round there.
    if (data.sizes.width < 1 || data.sizes.height < 1) {
        *error = "no picture";
        return false;
    }
    // Taken from the parse, because the development itself runs with user_flip at 0 and the turn
    // is made afterwards by this code.
    session.flip = data.sizes.flip;
    if (data.idata.dng_version != 0) {
        std::string refusal;
        // Megabytes to bytes, widened before the shift: 4096 becomes 4294967296, which does not
        // fit in 32 bits.
        const uint64_t maximumBytes = uint64_t(data.params.max_raw_memory_mb) << 20;
        session.layout = DNGRawLayout::read(bytes, size, maximumBytes, &refusal);
        // A missing layout without a refusal is no failure: the frame goes on, uncropped and
        // without an overlay.
        if (!refusal.empty()) {
            *error = refusal;
            return false;
        }
        if (session.layout && session.layout->rowOrderedSamples) {
            // Comes after the parse, which finds data_offset and has to see the file's own bytes,
            // and before unpacking, which reads the samples through the overlay. The samples are
            // moved out of the layout.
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
    // LibRaw can return success while merely counting damaged data, so the count is checked as
    // well.
    if (session.processor->error_count() > 0) {
        *error = "damaged or truncated raw data";
        return false;
    }
    return true;
}

// In pixels of the picture being cropped, so already halved for a half-size one.
struct CropRect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

// Scales the DNG crop to the picture and keeps it inside. At half size a crop of 6000 x 4000 at
// 12, 8 becomes 3000 x 2000 at 6, 4. Without a layout or a default crop the whole picture is used.
// Width and height must be at least 1.
CropRect cropFor(const RawSession& session, uint32_t width, uint32_t height, bool halfSize)
{
    CropRect crop{0, 0, width, height};
    if (!session.layout || !session.layout->defaultCrop) {
        return crop;
    }
    const uint32_t shrink = halfSize ? 2 : 1;
    const auto& c = *session.layout->defaultCrop;
    // Held to the last column, which leaves the clamp below a limit of at least 1: an x of 5000 in
    // a width of 4000 gives x 3999 and width 1.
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
    // With flip 6 (4 + 2) a crop of 6000 x 4000 is shown as 4000 x 6000.
    const bool swap = (session.flip & 4) != 0;
    return swap ? std::pair{crop.height, crop.width} : std::pair{crop.width, crop.height};
}

// LibRaw's developed picture as it made it: rows of `colors` samples of `bits` bits, no gaps.
struct MadePicture {
    const uint8_t* data = nullptr;
    uint32_t width = 0, height = 0, colors = 0, bits = 0;
    std::shared_ptr<uint8_t> storage;
};

// Crops to the rectangle, expands one-colour pictures to RGB, and turns by LibRaw's flip code.
std::optional<RawPicture> orientedRGB(MadePicture image, const CropRect& crop, int flip,
                                      const RawDevelopment::PictureRoom& room)
{
    const uint32_t sampleBytes = image.bits == 16 ? 2 : 1;
    const uint32_t colors = image.colors;
    const bool swap = (flip & 4) != 0;
    RawPicture picture;
    picture.bitsPerSample = image.bits == 16 ? 16 : 8;
    picture.width = swap ? crop.height : crop.width;
    picture.height = swap ? crop.width : crop.height;
    const size_t pixelBytes = size_t(3) * sampleBytes;
    if (flip == 0 && colors == 3) {
        // Upright RGB (most frames): the crop's rows where LibRaw developed them, not copied.
        picture.bytesPerRow = size_t(image.width) * pixelBytes;
        // Rows keep the pitch of the uncropped picture: in 8-bit RGB 100 pixels wide, a crop at x
        // 4, y 2 starts at 2 * 300 + 12 = 612, and its rows stay 300 bytes apart.
        picture.data = image.data + size_t(crop.y) * picture.bytesPerRow + size_t(crop.x) * pixelBytes;
        picture.storage = std::move(image.storage);
        return picture;
    }
    // Upright RGB already had its room in madePicture, so a development asks for room once at
    // most, and the caller can take the last room given as the picture's.
    auto bytes = room(size_t(picture.width) * picture.height * pixelBytes);
    if (!bytes) {
        return std::nullopt;
    }
    for (uint32_t row = 0; row < picture.height; ++row) {
        for (uint32_t col = 0; col < picture.width; ++col) {
            // Walks the output and looks up the source pixel for each place. With flip 6 and a
            // crop 3 wide and 2 high, output row 0, column 0 comes from source row 2 - 1 - 0 = 1,
            // column 0: the bottom left corner moves to the top left, a quarter turn clockwise.
            uint32_t sr = swap ? col : row;
            uint32_t sc = swap ? row : col;
            if (flip & 2) {
                sr = crop.height - 1 - sr;
            }
            if (flip & 1) {
                sc = crop.width - 1 - sc;
            }
            const uint8_t* source =
                    image.data + ((size_t(crop.y + sr) * image.width) + crop.x + sc) * colors * sampleBytes;
            uint8_t* out = bytes.get() + (size_t(row) * picture.width + col) * pixelBytes;
            for (uint32_t c = 0; c < 3; ++c) {
                // A one-colour picture has just sample 0, which is repeated for red, green and
                // blue.
                const uint32_t from = colors >= 3 ? c : 0;
                std::copy_n(source + from * sampleBytes, sampleBytes, out + c * sampleBytes);
            }
        }
    }
    picture.bytesPerRow = size_t(picture.width) * pixelBytes;
    picture.data = bytes.get();
    picture.storage = std::move(bytes);
    return picture;
}

// LibRaw's developed picture copied into room of the caller's (upright RGB, handed over as it is)
// or into memory of its own (a picture turned or expanded here).
std::optional<MadePicture> madePicture(RawSession& session, int flip, const RawDevelopment::PictureRoom& room,
                                       std::string* error)
{
    MadePicture made;
    int width = 0, height = 0, colors = 0, bits = 0;
    session.processor->get_mem_image_format(&width, &height, &colors, &bits);
    // Lets through just the layouts that the copying in orientedRGB can handle.
    if (width < 1 || height < 1 || (colors != 1 && colors != 3) || (bits != 8 && bits != 16)) {
        *error = "unexpected developed picture";
        return std::nullopt;
    }
    made.width = uint32_t(width);
    made.height = uint32_t(height);
    made.colors = uint32_t(colors);
    made.bits = uint32_t(bits);
    const size_t stride = size_t(width) * size_t(colors) * size_t(bits / 8);
    const size_t bytes = stride * size_t(height);
    // Must stay the same test as orientedRGB's shortcut. If only this one held, the picture would
    // fill one room and be copied into a second; if only the other held, it would be handed over
    // from private memory, outside the caller's room.
    const bool intoRoom = flip == 0 && colors == 3;
    // The private buffer comes from a non-throwing new, so a lack of memory ends in the error
    // below and not in an exception.
    made.storage = intoRoom ? room(bytes)
                            : std::shared_ptr<uint8_t>(new (std::nothrow) uint8_t[bytes],
                                                       std::default_delete<uint8_t[]>());
    if (!made.storage) {
        *error = "cannot hold the developed picture";
        return std::nullopt;
    }
    // The stride has no padding, as orientedRGB's source offsets assume, and the final 0 asks for
    // RGB order, not BGR.
    const int rc = session.processor->copy_mem_image(made.storage.get(), int(stride), 0);
    if (rc != LIBRAW_SUCCESS) {
        *error = libRawError(rc);
        return std::nullopt;
    }
    made.data = made.storage.get();
    return made;
}

} // namespace

std::optional<RawPicture> RawDevelopment::develop(const uint8_t* bytes, size_t size,
                                                  const RawDevelopOptions& options, const PictureRoom& room,
                                                  std::string* error)
{
    // Lets the steps below write a reason even when the caller passed no place for one.
    std::string ignored;
    std::string& reason = error ? *error : ignored;
    RawSession session;
    if (!openSession(bytes, size, session, &reason) || !unpackSession(session, &reason)) {
        return std::nullopt;
    }
    auto& params = session.processor->imgdata.params;
    // Widths are asked as the picture is seen: cropped and turned.
    const uint32_t fullWidth = shownSize(session).first;
    // Asked just when halfSize has not settled it, and before dcraw_process, which needs the
    // answer in its parameters. The raw data is unpacked by then, so a frame that fails earlier
    // asks nothing.
    const bool halfSize =
            options.halfSize || (options.halfSizeForWidth && options.halfSizeForWidth(fullWidth));
    params.no_auto_bright = 1;
    // A depth other than 16 falls back to 8.
    params.output_bps = options.bitsPerSample == 16 ? 16 : 8;
    params.half_size = halfSize ? 1 : 0;
    params.user_flip = 0; // turned here, after the crop
    params.output_color = 1;
    params.use_camera_wb = 1;
    const int rc = session.processor->dcraw_process();
    if (rc != LIBRAW_SUCCESS) {
        reason = libRawError(rc);
        return std::nullopt;
    }
    const int flip = options.applyOrientation ? session.flip : 0;
    auto image = madePicture(session, flip, room, &reason);
    if (!image) {
        return std::nullopt;
    }
    // Cropped against the size LibRaw really made, not the header's, so the rectangle stays inside
    // the buffer at half size too.
    const CropRect crop = cropFor(session, image->width, image->height, halfSize);
    auto picture = orientedRGB(std::move(*image), crop, flip, room);
    if (!picture) {
        reason = "cannot hold the developed picture";
    }
    return picture;
}

bool RawDevelopment::canUnpack(const uint8_t* bytes, size_t size)
{
    RawSession session;
    std::string error;
    // Unpacking also finds damaged or truncated samples, which identify does not look for. The
    // reason is dropped.
    return openSession(bytes, size, session, &error) && unpackSession(session, &error);
}

std::optional<RawFrameInfo> RawDevelopment::identify(const uint8_t* bytes, size_t size)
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
    // Worked out from the header alone, with the same crop and turn as a full-size development.
    std::tie(info.width, info.height) = shownSize(session);
    // Copied into strings here, before the session's end recycles LibRaw's own buffers.
    info.make = data.idata.make;
    info.model = data.idata.model;
    return info;
}

void RawDevelopment::useThreadsOfItsOwn(bool use)
{
#if __has_include(<omp.h>)
    // The thread's own setting: LibRaw's parallel loops started from it run on this thread alone,
    // or on as many threads as the machine has cores.
    static const int standard = omp_get_max_threads();
    // `standard` is read once, before this function first lowers the setting; read afresh after a
    // call with false, it would be 1 and the threads could not be had back.
    omp_set_num_threads(use ? standard : 1);
#else
    (void)use;
#endif
}

} // namespace pellix
