// The playback roads ('y420', 'p442', 'P210', 'P410', 'p411' to '2vuy' and to 32-bit ARGB) checked
// pixel by pixel against a reference computed from the sample layout and the real-valued
// BT.601 studio-range matrix, through converters with and without GPU use.
#include "media/pixels/AVMPixelConverter.h"

#include "PixelTestPlanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace pellix {
namespace {

using test::TestPlane;

// Describes how chroma is shared in a planar format. The reference needs only these numbers to
// find the samples of a pixel, so it stays independent of the conversion code.
struct Source {
    AVMPixelFormat format;
    int chromaWidthDivisor;  // pixels per chroma sample
    int chromaHeightDivisor; // rows per chroma row
    // Ten-bit samples sit in the low bits of 16-bit words, which changes both the addressing and
    // the scaling in sample().
    bool tenBit;
};

const Source kSources[] = {
        {kAVMPixelFormat_y420, 2, 2, false}, {kAVMPixelFormat_p442, 2, 1, false},
        {kAVMPixelFormat_P210, 2, 1, true},  {kAVMPixelFormat_P410, 1, 1, true},
        {kAVMPixelFormat_p411, 4, 1, false},
};

// Holds a random source picture and answers what 8-bit luma and chroma belong to a pixel, which is
// all the expected values are built from.
class Picture {
public:
    Picture(const Source& s, uint64_t w, uint64_t h, uint64_t padding) : s_(s)
    {
        // The fixed seed makes failures repeatable, and raising it per plane keeps the planes
        // different, so mixed-up planes are noticed.
        uint32_t seed = 11;
        for (auto shape : test::sourceShapes(s.format, w, h)) {
            planes_.emplace_back(shape, padding, 1);
            planes_.back().randomise(seed++);
            if (s.tenBit) {
                // Masking must follow randomise(), which would otherwise put random bits back
                // above the ten that carry the sample.
                planes_.back().maskTo10Bits();
            }
        }
    }

    // 8-bit value of plane p at sample (x, row) as the conversions see it.
    int sample(size_t p, uint64_t x, uint64_t row) const
    {
        const uint8_t* at = planes_[p].base() + row * planes_[p].lineSize();
        if (!s_.tenBit) {
            return at[x];
        }
        // The planes start at an odd address, so the word is copied out and not read through a
        // uint16_t pointer.
        uint16_t v;
        std::memcpy(&v, at + 2 * x, 2);
        // Dropping the two lowest bits scales 10 bits to 8 without rounding: 403 gives 100, not
        // 101.
        return (v & 0x3FF) >> 2;
    }
    int luma(uint64_t x, uint64_t y) const { return sample(0, x, y); }
    // Takes pixel coordinates, not sample coordinates. Pixel (5, 3) reads sample (2, 1) in 'y420'
    // and sample (5, 3) in 'P410'.
    int chroma(size_t p, uint64_t x, uint64_t y) const
    {
        return sample(p, x / uint64_t(s_.chromaWidthDivisor), y / uint64_t(s_.chromaHeightDivisor));
    }
    const std::vector<TestPlane>& planes() const { return planes_; }

private:
    Source s_;
    std::vector<TestPlane> planes_;
};

std::vector<uint8_t> convert(const Picture& pic, AVMPixelFormat in, AVMPixelFormat out, uint64_t w,
                             uint64_t h, bool gpu)
{
    const auto converter = AVMPixelConverter::pixelConverterWithInputPixelFormat(in, out, gpu);
    TestPlane dst(test::destinationShapes(out, w, h)[0]);
    // Clearing the destination gives bytes that are not written, such as the 4:1:1 rest, a fixed
    // value.
    dst.fill(0);
    const auto& p = pic.planes();
    // Three planes are passed without a check, which holds because the formats in kSources all
    // keep luma, Cb and Cr apart.
    EXPECT_TRUE(converter->convert({p[0].ref(), p[1].ref(), p[2].ref()}, {dst.mutableRef()}, w, h));
    return dst.storage();
}

int clamp8(double v)
{
    // Out-of-range values are clamped before rounding, so lround only sees values from 0 to 255.
    return v < 0 ? 0 : (v > 255 ? 255 : int(std::lround(v)));
}

TEST(AVMPixelConversionReference, PlanarYCbCrTo2vuy)
{
    for (const Source& s : kSources) {
        // The sizes cover packed and padded rows, and the odd heights leave 'y420' with a last
        // chroma row that serves a single picture row.
        for (auto [w, h, padding] :
             {std::tuple<uint64_t, uint64_t, uint64_t>{6, 3, 0}, {16, 4, 5}, {40, 5, 32}}) {
            const Picture pic(s, w, h, padding);
            for (bool gpu : {false, true}) {
                const auto out = convert(pic, s.format, kAVMPixelFormat_2vuy, w, h, gpu);
                // Whole chroma groups only: 4:1:1 leaves a rest of 1-3 pixels unwritten.
                const uint64_t pairs = s.chromaWidthDivisor == 4 ? (w / 4) * 2 : w / 2;
                for (uint64_t y = 0; y < h; ++y) {
                    for (uint64_t k = 0; k < pairs; ++k) {
                        int cb = pic.chroma(1, 2 * k, y), cr = pic.chroma(2, 2 * k, y);
                        if (s.format == kAVMPixelFormat_P410) { // the pair's two chroma samples averaged
                            // Both samples are already 8-bit when averaged, and the shift rounds
                            // down: 0 and 1 give 0.
                            cb = (cb + pic.chroma(1, 2 * k + 1, y)) >> 1;
                            cr = (cr + pic.chroma(2, 2 * k + 1, y)) >> 1;
                        }
                        const uint8_t* o = out.data() + y * 2 * w + 4 * k;
                        // The expected order in memory is Cb, first luma, Cr, second luma.
                        const int expected[4] = {cb, pic.luma(2 * k, y), cr, pic.luma(2 * k + 1, y)};
                        for (int i = 0; i < 4; ++i) {
                            ASSERT_EQ(o[i], expected[i]) << std::hex << s.format << std::dec << " pair " << k
                                                         << " row " << y << " byte " << i;
                        }
                    }
                }
            }
        }
    }
}

TEST(AVMPixelConversionReference, PlanarYCbCrToARGBWithinOneOfTheExactMatrix)
{
    for (const Source& s : kSources) {
        // These widths are multiples of 4, so even 4:1:1 has chroma for each pixel and the full
        // picture can be compared.
        for (auto [w, h, padding] :
             {std::tuple<uint64_t, uint64_t, uint64_t>{8, 3, 0}, {16, 4, 7}, {44, 6, 32}}) {
            const Picture pic(s, w, h, padding);
            for (bool gpu : {false, true}) {
                const auto out = convert(pic, s.format, kAVMPixelFormat_32ARGB, w, h, gpu);
                for (uint64_t y = 0; y < h; ++y) {
                    for (uint64_t x = 0; x < w; ++x) {
                        // Studio-range luma is stretched so that 16 maps to 0 and 235 to 255.
                        const double l = 255.0 / 219.0 * (pic.luma(x, y) - 16);
                        const double u = pic.chroma(1, x, y) - 128.0, v = pic.chroma(2, x, y) - 128.0;
                        // For luma 100, Cb 90 and Cr 200, l is about 97.8, u is -38 and v is 72.
                        // Red becomes 97.8 + 114.9 = 212.7, which rounds to 213.
                        const int expected[4] = {255, clamp8(l + 1.596 * v),
                                                 clamp8(l - 0.392 * u - 0.813 * v), clamp8(l + 2.017 * u)};
                        const uint8_t* o = out.data() + (y * w + x) * 4;
                        for (int i = 0; i < 4; ++i) {
                            // A difference of 1 is allowed because the reference uses real-valued
                            // coefficients, while a conversion may round its own. The subtraction
                            // is done in int, so it can go negative.
                            ASSERT_LE(std::abs(o[i] - expected[i]), 1)
                                    << std::hex << s.format << std::dec << " pixel " << x << "," << y
                                    << " byte " << i;
                        }
                    }
                }
            }
        }
    }
}

TEST(AVMPixelConversionReference, KnownPixels)
{
    // '2vuy' black and white pair into ARGB.
    TestPlane pair({4, 1});
    const uint8_t bytes[4] = {128, 16, 128, 235};
    std::memcpy(pair.base(), bytes, 4);
    TestPlane argb({8, 1});
    const auto toARGB = AVMPixelConverter::pixelConverterWithInputPixelFormat(kAVMPixelFormat_2vuy,
                                                                              kAVMPixelFormat_32ARGB);
    ASSERT_TRUE(toARGB->convert({pair.ref()}, {argb.mutableRef()}, 2, 1));
    // With neutral chroma the two ends of the studio range must hit 0 and 255 exactly, without the
    // tolerance used above.
    EXPECT_EQ(argb.storage(), (std::vector<uint8_t>{255, 0, 0, 0, 255, 255, 255, 255}));
}

} // namespace
} // namespace pellix
