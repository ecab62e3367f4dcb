/*
 * Writes small pictures with ffmpeg into a scratch folder, loads them through the AVMImage and
 * AVMImageImport entry points, and checks size, pixel format and pixel values against known
 * numbers. argbAt and expectNear carry the colour comparisons for 32ARGB and b64a results, while
 * Y'CbCr results are checked by format, size or raw bytes. The damage test depends on its order:
 * its loop writes the intact files that the later header patches start from. The decoder
 * comparison calls the JPEG and DPX decoders directly, and the last test builds its pictures in
 * memory and needs no files.
 */
#include "media/image/AVMBitmapImageRep.h"
#include "media/image/AVMDPXDecoder.h"
#include "media/image/AVMImage.h"
#include "media/image/AVMImageImport.h"
#include "media/image/AVMJPEGDecoder.h"
#include "media/pixels/AVMPixelFormat.h"
#include "support/ImageSequenceFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pellix {
namespace {

using test::ScratchFolder;

// Returns the four components in memory order, alpha first. Rows are reached through bytesPerRow,
// since a row may be longer than its pixels. b64a is read as host-order 16-bit words, giving 0 to
// 65535. Other formats are read as four bytes per pixel, so a 2vuy image, which has two bytes per
// pixel, must not be passed in.
std::vector<int> argbAt(const AVMImage& image, size_t x, size_t y)
{
    const auto& b = image.pixelBuffer();
    const auto* row = static_cast<const uint8_t*>(b->baseAddress()) + y * b->bytesPerRow();
    if (image.pixelFormat() == kAVMFourCC_b64a) {
        const auto* p = reinterpret_cast<const uint16_t*>(row) + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    const uint8_t* p = row + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A size mismatch stops the helper before want[i] can run past its end. The fatal assertion
// returns only from this function, so the calling test carries on afterwards.
void expectNear(const std::vector<int>& got, const std::vector<int>& want, int tolerance)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

struct FileCase {
    const char* name;
    const char* pixelFormat;
    uint32_t output;
    std::vector<int> argb; // expected for colour 0x336699 (the colour source passes through Y'CbCr)
    // Counted in codes of the output format: 4 for eight-bit results and 1024, which is 4 * 256,
    // for sixteen-bit ones.
    int tolerance;
};

TEST(AVMImageImportTest, ReadsEachKindOfImageFile)
{
    ScratchFolder folder("import");
    // Eight-bit codes widen to sixteen bits by a factor of 257: 0x33 is 51, and 51 * 257 = 13107 =
    // 0x3333. The table mixes source and output depths: c.tif and c.dpx have to be narrowed to
    // eight bits, b.tif stays at sixteen, and a.dpx goes from ten up to sixteen.
    const FileCase cases[] = {
            {"a.jpg", "", kAVMFourCC_32ARGB, {255, 0x33, 0x66, 0x99}, 4},
            {"a.png", "rgb24", kAVMFourCC_32ARGB, {255, 0x33, 0x66, 0x99}, 4},
            {"b.png", "rgba64be", kAVMFourCC_b64a, {65535, 0x3333, 0x6666, 0x9999}, 1024},
            {"a.tif", "rgb24", kAVMFourCC_32ARGB, {255, 0x33, 0x66, 0x99}, 4},
            {"b.tif", "rgb48le", kAVMFourCC_b64a, {65535, 0x3333, 0x6666, 0x9999}, 1024},
            {"c.tif", "rgb48le", kAVMFourCC_32ARGB, {255, 0x33, 0x66, 0x99}, 4},
            {"a.dpx", "gbrp10le", kAVMFourCC_b64a, {65535, 0x3333, 0x6666, 0x9999}, 1024},
            {"c.dpx", "gbrp10le", kAVMFourCC_32ARGB, {255, 0x33, 0x66, 0x99}, 4},
            {"b.dpx", "rgb24", kAVMFourCC_32ARGB, {255, 0x33, 0x66, 0x99}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PELLIX_REQUIRE_FFMPEG(
                test::makeColourPicture(folder.path() / c.name, "0x336699", 40, 30, c.pixelFormat));
        const auto image = AVMImage::imageFromFileAtURL(folder.path() / c.name, 1.0, c.output);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelFormat(), c.output);
        EXPECT_EQ(image->dimensions(), (Size{40, 30}));
        // (39, 29) is the last pixel of the 40 x 30 picture, where a wrong row stride or an
        // incomplete copy is most likely to show.
        expectNear(argbAt(*image, 39, 29), c.argb, c.tolerance);
    }
    // Y'CbCr outputs and the encoded-data path.
    const auto yuv = AVMImage::imageFromFileAtURL(folder.path() / "a.png", 1.0, kAVMFourCC_2vuy);
    ASSERT_TRUE(yuv && yuv->pixelBuffer());
    EXPECT_EQ(yuv->pixelFormat(), kAVMFourCC_2vuy);
    // This call names no output format, so the test pins what a 48-bit TIFF gives by default:
    // b64a, which keeps sixteen bits per component.
    const auto fromData = AVMImageImport::imageFromData(test::readBytes(folder.path() / "b.tif"));
    ASSERT_TRUE(fromData);
    EXPECT_EQ(fromData->pixelFormat(), kAVMFourCC_b64a);
}

TEST(AVMImageImportTest, DamagedTruncatedAndOversizedFilesFailCleanly)
{
    ScratchFolder folder("damaged");
    const std::pair<const char*, const char*> kinds[] = {{"a.jpg", "rgb24"},
                                                         {"a.png", "rgb24"},
                                                         {"a.tif", "rgb24"},
                                                         {"a.dpx", "rgb24"},
                                                         {"b.dpx", "gbrp10le"}};
    for (const auto& [name, pixelFormat] : kinds) {
        SCOPED_TRACE(name);
        PELLIX_REQUIRE_FFMPEG(test::makeColourPicture(folder.path() / name, "0x336699", 64, 48, pixelFormat));
        auto bytes = test::readBytes(folder.path() / name);
        auto half = bytes;
        // Half a file still has its header, so the dimensions can be read but the pixel data runs
        // out. The loader must then return nothing and not a partly filled picture.
        half.resize(bytes.size() / 2);
        test::writeBytes(folder.path() / "half", half);
        EXPECT_FALSE(AVMImage::imageFromFileAtURL(folder.path() / "half", 1.0, kAVMFourCC_32ARGB));
        auto noisy = bytes;
        // The first 16 bytes stay intact so that the file is still recognised by its signature and
        // the damage reaches the decoder itself. Whether such a file decodes depends on which
        // bytes are hit, so the result is discarded.
        for (size_t i = 16; i < noisy.size(); i += 7)
            noisy[i] ^= 0x5A;
        test::writeBytes(folder.path() / "noisy", noisy);
        (void)AVMImage::imageFromFileAtURL(folder.path() / "noisy", 1.0, kAVMFourCC_32ARGB); // no crash
    }
    // A JPEG whose frame header claims 65000 x 65000.
    auto jpeg = test::readBytes(folder.path() / "a.jpg");
    // Finds the first baseline (C0) or progressive (C2) frame header. The bound i + 8 < size keeps
    // the four writes below inside the buffer.
    for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            // After the two marker bytes come two of segment length and one of precision, so
            // height sits at i + 5 and width at i + 7, both big-endian. 0xFDE8 is 253 * 256 + 232
            // = 65000.
            jpeg[i + 5] = 0xFD, jpeg[i + 6] = 0xE8, jpeg[i + 7] = 0xFD, jpeg[i + 8] = 0xE8;
            break;
        }
    }
    test::writeBytes(folder.path() / "huge.jpg", jpeg);
    EXPECT_FALSE(AVMImage::imageFromFileAtURL(folder.path() / "huge.jpg", 1.0, kAVMFourCC_32ARGB));
    // DPX headers claiming more lines than the files hold.
    for (const char* name : {"a.dpx", "b.dpx"}) {
        SCOPED_TRACE(name);
        auto dpx = test::readBytes(folder.path() / name);
        // The magic number tells the byte order: "SDPX" is big-endian, and the reversed spelling
        // is little-endian.
        const bool big = std::memcmp(dpx.data(), "SDPX", 4) == 0;
        // The line count is a 32-bit field at offset 776, so its top byte is at 776 in a
        // big-endian file and at 779 in a little-endian one. The real count of 48 becomes
        // 0x7F000030, about 2.1 billion, which is still positive as a signed 32-bit number.
        dpx[big ? 776 : 779] = 0x7F;
        test::writeBytes(folder.path() / "long.dpx", dpx);
        EXPECT_FALSE(AVMImage::imageFromFileAtURL(folder.path() / "long.dpx", 1.0, kAVMFourCC_32ARGB));
    }
    EXPECT_FALSE(AVMImage::imageFromFileAtURL(folder.path() / "missing.png", 1.0, kAVMFourCC_32ARGB));
    EXPECT_FALSE(AVMImageImport::imageFromData({'n', 'o', 't'}));
}

// JPEG and 10-bit DPX pictures are decoded straight into ARGB; the result is the bitmap path's, byte
// for byte, on a detailed picture whose width is no multiple of the block size.
TEST(AVMImageImportTest, StraightToARGBDecodingMatchesTheBitmapPath)
{
    ScratchFolder folder("straight");
    using Decode = std::optional<AVMBitmapImageRep> (*)(const uint8_t*, size_t);
    using DecodeARGB = std::shared_ptr<AVMImage> (*)(const uint8_t*, size_t);
    // Pairs the two entry points of one decoder, which share their parameter lists, so a single
    // loop can feed both the same bytes. The rows cover colour and grey JPEG, and 10-bit DPX
    // written from both byte orders of the pixel format.
    const struct {
        const char* name;
        const char* pixelFormat;
        Decode decode;
        DecodeARGB decodeARGB;
    } kinds[] = {{"a.jpg", "yuvj420p", AVMJPEGDecoder::decode, AVMJPEGDecoder::decodeARGB},
                 {"b.jpg", "gray", AVMJPEGDecoder::decode, AVMJPEGDecoder::decodeARGB},
                 {"a.dpx", "gbrp10le", AVMDPXDecoder::decode, AVMDPXDecoder::decodeARGB},
                 {"b.dpx", "gbrp10be", AVMDPXDecoder::decode, AVMDPXDecoder::decodeARGB}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const auto file = folder.path() / kind.name;
        // 70 x 38 leaves six pixels over after whole 8-pixel blocks in both directions (8 * 8 + 6
        // and 4 * 8 + 6), so the partial blocks at the right and bottom edges are compared too.
        PELLIX_REQUIRE_FFMPEG(test::runFFmpeg({"-f", "lavfi", "-i", "testsrc2=size=70x38", "-frames:v", "1",
                                               "-update", "1", "-pix_fmt", kind.pixelFormat, file.string()}));
        const auto bytes = test::readBytes(file);
        const auto bitmap = kind.decode(bytes.data(), bytes.size());
        ASSERT_TRUE(bitmap);
        const auto expected = AVMImageImport::imageFromBitmap(*bitmap, kAVMFourCC_32ARGB);
        const auto straight = kind.decodeARGB(bytes.data(), bytes.size());
        ASSERT_TRUE(expected && straight);
        ASSERT_EQ(straight->pixelFormat(), kAVMFourCC_32ARGB);
        ASSERT_EQ(straight->dimensions(), (Size{70, 38}));
        const auto& a = expected->pixelBuffer();
        const auto& b = straight->pixelBuffer();
        // Compares only the 280 visible bytes of a row. The two buffers may have different
        // strides, and the contents of any padding are not part of the result.
        for (size_t y = 0; y < 38; ++y) {
            ASSERT_EQ(std::memcmp(static_cast<const uint8_t*>(a->baseAddress()) + y * a->bytesPerRow(),
                                  static_cast<const uint8_t*>(b->baseAddress()) + y * b->bytesPerRow(),
                                  70 * 4),
                      0)
                    << "row " << y;
        }
    }
}

TEST(AVMImageImportTest, ScalingUsesPowersOfTwo)
{
    ScratchFolder folder("scaling");
    PELLIX_REQUIRE_FFMPEG(test::makeColourPicture(folder.path() / "w.png", "0x336699", 1000, 8, "rgb24"));
    const struct {
        double scaling;
        // Expected width of the 1000-pixel source: 0.3 acts as 1/4 and 3.0 as 4, while 0.5 and 1.0
        // are already powers of two and stay as they are.
        double width;
    } cases[] = {{0.3, 250}, {0.5, 500}, {1.0, 1000}, {3.0, 4000}};
    for (const auto& c : cases) {
        const auto image =
                AVMImage::imageFromFileAtURL(folder.path() / "w.png", c.scaling, kAVMFourCC_32ARGB);
        ASSERT_TRUE(image) << c.scaling;
        EXPECT_EQ(image->dimensions().width, c.width) << c.scaling;
        expectNear(argbAt(*image, 5, 0), {255, 0x33, 0x66, 0x99}, 4);
    }
    // A scale of zero has no usable power of two, and the result is no image.
    EXPECT_FALSE(AVMImage::imageFromFileAtURL(folder.path() / "w.png", 0.0, kAVMFourCC_32ARGB));
    const auto scaled = AVMImage::scaledCIImage(
            AVMImage::imageFromFileAtURL(folder.path() / "w.png", 1.0, kAVMFourCC_2vuy), 1000, 300);
    ASSERT_TRUE(scaled);
    // 1000 / 4 = 250 and 8 / 4 = 2, the same quarter size that the scale 0.3 gives above; 300 /
    // 1000 is also 0.3.
    EXPECT_EQ(scaled->dimensions(), (Size{250, 2}));
}

TEST(AVMImageImportTest, ColourPicturesBlendMapsAndNeighbourMeans)
{
    // The fractions of the rectangle are dropped, so 4.7 x 2.2 gives 4 x 2, and the origin (5, 5)
    // has no effect on the size. Pure red needs no rounding, hence the tolerance of 0 below.
    const auto red = AVMImageImport::imageFromBackgroundColor(AVMRGBAColor{1, 0, 0, 1}, Rect{5, 5, 4.7, 2.2},
                                                              kAVMFourCC_32ARGB);
    ASSERT_TRUE(red);
    EXPECT_EQ(red->dimensions(), (Size{4, 2}));
    expectNear(argbAt(*red, 3, 1), {255, 255, 0, 0}, 0);
    // A missing colour is valid input and still yields a picture.
    EXPECT_TRUE(AVMImageImport::imageFromBackgroundColor(std::nullopt, Rect{0, 0, 8, 8}, kAVMFourCC_y416));

    auto image = AVMImage::imageWithWidth(4, 2, kAVMFourCC_32ARGB);
    const auto& b = image->pixelBuffer();
    // Writes only byte 0 of each pixel, the alpha, as a checkerboard: 0, 255, 0, 255 in the first
    // row and the inverse in the second. The blend map is that alpha divided by 255, row after
    // row.
    for (size_t y = 0; y < 2; ++y)
        for (size_t x = 0; x < 4; ++x)
            static_cast<uint8_t*>(b->baseAddress())[y * b->bytesPerRow() + x * 4] = (x + y) % 2 ? 255 : 0;
    AVMImageImport::buildBlendMap(*image);
    EXPECT_EQ(image->pixelAlphaBlendMap(), (std::vector<float>{0, 1, 0, 1, 1, 0, 1, 0}));
    // 2vuy has no alpha to build a map from, so it takes over the map of an ARGB picture of the
    // same size.
    auto other = AVMImage::imageWithWidth(4, 2, kAVMFourCC_2vuy);
    AVMImageImport::copyBlendMapFromImage(*other, *image);
    EXPECT_EQ(other->pixelAlphaBlendMap(), image->pixelAlphaBlendMap());
    AVMImageImport::buildBlendMap(*other); // not 32: left alone
    EXPECT_EQ(other->pixelAlphaBlendMap().size(), 8u);
    EXPECT_EQ(AVMImageImport::argbBlendMapPixelTypeNeededForFinalOutputPixelFormatType(kAVMFourCC_2vuy),
              kAVMFourCC_32ARGB);
    EXPECT_EQ(AVMImageImport::argbBlendMapPixelTypeNeededForFinalOutputPixelFormatType(kAVMFourCC_y416),
              kAVMFourCC_b64a);

    // One 2vuy unit is four bytes covering two pixels, so a 2 x 1 picture has no neighbouring
    // units to average and must come back unchanged.
    const uint8_t unit[4] = {10, 20, 30, 40};
    auto single = AVMImage::imageWithWidth(2, 1, kAVMFourCC_2vuy, unit);
    const auto same = AVMImageImport::interpolatedYUV422TextImageFromInputYUV422TextImage(*single);
    EXPECT_EQ(std::memcmp(same->pixelBuffer()->baseAddress(), unit, 4), 0);
    std::vector<uint8_t> checker(4 * 4 * 3);
    // Four units fill a row, an even number, so the odd units line up as columns: columns 1 and 3
    // hold 100, and columns 0 and 2 hold 0.
    for (size_t i = 0; i < checker.size(); ++i)
        checker[i] = (i / 4) % 2 ? 100 : 0;
    auto pattern = AVMImage::imageWithWidth(8, 3, kAVMFourCC_2vuy, checker.data());
    const auto mean = AVMImageImport::interpolatedYUV422TextImageFromInputYUV422TextImage(*pattern);
    const auto* out = static_cast<const uint8_t*>(mean->pixelBuffer()->baseAddress());
    // The mean leaves out the unit itself and drops the fraction: (100 + 0 + 100) / 3 = 66.7 gives
    // 66. In the middle row only the units above and below hold 100, so 200 / 8 = 25.
    EXPECT_EQ(out[0], 66);                                      // corner: right 100, below 0, diagonal 100
    EXPECT_EQ(out[mean->pixelBuffer()->bytesPerRow() + 4], 25); // middle of column 1: two of eight at 100
}

} // namespace
} // namespace pellix
