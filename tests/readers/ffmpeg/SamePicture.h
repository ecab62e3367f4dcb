// Whether two decoded pictures hold the same pixels, wherever their planes lie.
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <cstring>

namespace pellix::test {

// Expects three planes with one byte per sample, as the column count is also the byte count
// compared. A failed ASSERT leaves only this function, so the caller runs on.
inline void expectSamePicture(const AVFrame& expected, const AVFrame& actual)
{
    ASSERT_EQ(actual.format, expected.format);
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(expected.format));
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma sizes round up, so a 4:2:0 picture 45 rows high has 23 chroma rows.
        const int rows =
                plane == 0 ? expected.height : AV_CEIL_RSHIFT(expected.height, descriptor->log2_chroma_h);
        const int columns =
                plane == 0 ? expected.width : AV_CEIL_RSHIFT(expected.width, descriptor->log2_chroma_w);
        for (int y = 0; y < rows; ++y) {
            // Rows are compared one by one because each frame has its own linesize, and the
            // padding after a row is not part of the picture.
            ASSERT_EQ(0, std::memcmp(expected.data[plane] + ptrdiff_t(y) * expected.linesize[plane],
                                     actual.data[plane] + ptrdiff_t(y) * actual.linesize[plane],
                                     size_t(columns)))
                    << "plane " << plane << " row " << y;
        }
    }
}

} // namespace pellix::test
