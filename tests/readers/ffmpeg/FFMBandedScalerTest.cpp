#include "readers/ffmpeg/FFMBandedScaler.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace pellix {
namespace {

// A 4:2:0 picture of 16-bit words (10 or 12 bits used) with smooth gradients: luma across,
// chroma down and across.
FFMFramePtr gradientPicture(int width, int height, AVPixelFormat format = AV_PIX_FMT_YUV420P12LE)
{
    FFMFramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 64) < 0) {
        return nullptr;
    }
    for (int y = 0; y < height; ++y) {
        auto* luma = reinterpret_cast<uint16_t*>(frame->data[0] + y * frame->linesize[0]);
        for (int x = 0; x < width; ++x) {
            luma[x] = uint16_t(64 + (x * 876) / width);
        }
    }
    for (int y = 0; y < (height + 1) / 2; ++y) {
        auto* cb = reinterpret_cast<uint16_t*>(frame->data[1] + y * frame->linesize[1]);
        auto* cr = reinterpret_cast<uint16_t*>(frame->data[2] + y * frame->linesize[2]);
        for (int x = 0; x < width / 2; ++x) {
            cb[x] = uint16_t(64 + (y * 896) / height);
            cr[x] = uint16_t(64 + (x * 896) / width);
        }
    }
    return frame;
}

// Banded conversion gives what one libswscale call over the whole picture gives: every band
// lands at its own rows and reads its own chroma rows (luma exactly; chroma within rounding
// where the bands meet).
TEST(FFMBandedScaler, BandsMatchOneWholePictureConversion)
{
    constexpr int kWidth = 640;
    constexpr int kHeight = 360;
    const auto picture = gradientPicture(kWidth, kHeight);
    ASSERT_NE(picture, nullptr);
    const auto banded =
            FFMBandedScaler::make(AV_PIX_FMT_YUV420P12LE, AV_PIX_FMT_UYVY422, kWidth, kHeight, SWS_BICUBIC);
    ASSERT_NE(banded, nullptr);
    EXPECT_FALSE(banded->convertsDirectly());
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_GT(banded->bandCount(), 1u);
    }
    FFMScaleContextPtr whole(sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P12LE, kWidth, kHeight,
                                            AV_PIX_FMT_UYVY422, SWS_BICUBIC, nullptr, nullptr, nullptr));
    ASSERT_NE(whole, nullptr);
    const int stride = kWidth * 2;
    std::vector<uint8_t> expected(size_t(stride) * kHeight);
    std::vector<uint8_t> actual(size_t(stride) * kHeight, 0xEE);
    uint8_t* expectedPlanes[4] = {expected.data()};
    uint8_t* actualPlanes[4] = {actual.data()};
    const int strides[4] = {stride};
    ASSERT_GT(sws_scale(whole.get(), picture->data, picture->linesize, 0, kHeight, expectedPlanes, strides),
              0);
    ASSERT_TRUE(banded->scale(picture->data, picture->linesize, actualPlanes, strides));
    int worstChroma = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const int difference = std::abs(int(expected[i]) - int(actual[i]));
        if (i % 2 == 1) {
            ASSERT_EQ(difference, 0) << "luma at byte " << i;
        } else {
            worstChroma = std::max(worstChroma, difference);
        }
    }
    EXPECT_LE(worstChroma, 3);
}

// 10-bit 4:2:0 goes to '2vuy' through the row conversion: every row of every band holds its own
// luma and the chroma row it shares with its neighbour, an odd last row included, and nothing is
// written past the picture.
TEST(FFMBandedScaler, TenBitFourTwoZeroConvertsDirectlyRowByRow)
{
    constexpr int kWidth = 640;
    constexpr int kHeight = 361;
    const auto picture = gradientPicture(kWidth, kHeight, AV_PIX_FMT_YUV420P10LE);
    ASSERT_NE(picture, nullptr);
    const auto banded =
            FFMBandedScaler::make(AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_UYVY422, kWidth, kHeight, SWS_BICUBIC);
    ASSERT_NE(banded, nullptr);
    ASSERT_TRUE(banded->convertsDirectly());
    const int stride = kWidth * 2 + 32;
    std::vector<uint8_t> actual(size_t(stride) * (kHeight + 1), 0xEE);
    uint8_t* actualPlanes[4] = {actual.data()};
    const int strides[4] = {stride};
    ASSERT_TRUE(banded->scale(picture->data, picture->linesize, actualPlanes, strides));
    auto word = [&](int plane, int row, int column) {
        return reinterpret_cast<const uint16_t*>(picture->data[plane] +
                                                 row * picture->linesize[plane])[column];
    };
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* line = actual.data() + size_t(y) * stride;
        for (int pair = 0; pair < kWidth / 2; ++pair) {
            const uint8_t expected[4] = {
                    uint8_t(word(1, y / 2, pair) >> 2), uint8_t(word(0, y, 2 * pair) >> 2),
                    uint8_t(word(2, y / 2, pair) >> 2), uint8_t(word(0, y, 2 * pair + 1) >> 2)};
            ASSERT_EQ(std::memcmp(line + 4 * pair, expected, 4), 0) << "row " << y << " pair " << pair;
        }
        ASSERT_EQ(line[kWidth * 2], 0xEE) << "row " << y;
    }
    EXPECT_TRUE(std::all_of(actual.end() - stride, actual.end(), [](uint8_t b) { return b == 0xEE; }));
    // An odd width would leave its last pixel unwritten: libswscale converts those.
    EXPECT_FALSE(FFMBandedScaler::make(AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_UYVY422, 639, 360, SWS_BICUBIC)
                         ->convertsDirectly());
}

// Formats libswscale cannot write give no scaler rather than a broken one.
TEST(FFMBandedScaler, UnconvertibleFormatsGiveNone)
{
    EXPECT_EQ(FFMBandedScaler::make(AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE, 64, 64, SWS_BICUBIC), nullptr);
    EXPECT_EQ(FFMBandedScaler::make(AV_PIX_FMT_YUV420P, AV_PIX_FMT_UYVY422, 0, 64, SWS_BICUBIC), nullptr);
}

} // namespace
} // namespace pellix
