#include "readers/ffmpeg/FFMBandedScaler.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace pellix {
namespace {

// A 10-bit 4:2:0 picture with smooth gradients: luma across, chroma down and across.
FFMFramePtr gradientPicture(int width, int height)
{
    FFMFramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P10LE;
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
    for (int y = 0; y < height / 2; ++y) {
        auto* cb = reinterpret_cast<uint16_t*>(frame->data[1] + y * frame->linesize[1]);
        auto* cr = reinterpret_cast<uint16_t*>(frame->data[2] + y * frame->linesize[2]);
        for (int x = 0; x < width / 2; ++x) {
            cb[x] = uint16_t(64 + (y * 1792) / height);
            cr[x] = uint16_t(64 + (x * 1792) / width);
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
            FFMBandedScaler::make(AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_UYVY422, kWidth, kHeight, SWS_BICUBIC);
    ASSERT_NE(banded, nullptr);
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_GT(banded->bandCount(), 1u);
    }
    FFMScaleContextPtr whole(sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P10LE, kWidth, kHeight,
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

// Formats libswscale cannot write give no scaler rather than a broken one.
TEST(FFMBandedScaler, UnconvertibleFormatsGiveNone)
{
    EXPECT_EQ(FFMBandedScaler::make(AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE, 64, 64, SWS_BICUBIC), nullptr);
    EXPECT_EQ(FFMBandedScaler::make(AV_PIX_FMT_YUV420P, AV_PIX_FMT_UYVY422, 0, 64, SWS_BICUBIC), nullptr);
}

} // namespace
} // namespace pellix
