/*
 * Exercises the video transformer at three depths: hand-made frames go straight into its
 * conversion and interlace calls, demuxed packets go through its decoding call, and resize options
 * reach it through a whole reader. Expected results rest on luma, since a flat or known brightness
 * survives conversion within a code or two and shows which picture came out. Tests that build a
 * transformer themselves take it from an opened clip's stream, so the format context is kept in
 * scope for as long as the transformer is used.
 */
#include "readers/ffmpeg/FFMVideoMediaTransformer.h"

#include "readers/ffmpeg/FFMBase.h"

#include "media/image/AVMImage.h"
#include "media/io/AVMOptionKeys.h"
#include "readers/ffmpeg/FixtureClips.h"
#include "readers/ffmpeg/ReaderHarness.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

namespace pellix {
namespace {

using test::FixtureClip;

// A decoded-looking picture: flat luma, neutral chroma, in any planar YUV format.
FFMFramePtr flatFrame(AVPixelFormat format, int width, int height, int luma8)
{
    // Format, width and height must be set before av_frame_get_buffer, which sizes the planes from
    // them; an alignment of 0 lets FFmpeg choose the padding. The result is null when the buffers
    // can't be allocated, so callers check it.
    FFMFramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        return nullptr;
    }
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    const bool wide = descriptor->comp[0].depth > 8;
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma sizes round up, so an odd picture keeps a sample for its last row and column:
        // 33x17 in 4:2:0 has chroma planes of 17x9, where a plain shift would leave the edge
        // unfilled.
        const int rows = plane == 0 ? height : AV_CEIL_RSHIFT(height, descriptor->log2_chroma_h);
        const int columns = plane == 0 ? width : AV_CEIL_RSHIFT(width, descriptor->log2_chroma_w);
        const int value = plane == 0 ? luma8 : 128;
        for (int y = 0; y < rows; ++y) {
            // Rows are stepped by linesize, which may exceed the visible width because of padding.
            uint8_t* row = frame->data[plane] + ptrdiff_t(y) * frame->linesize[plane];
            for (int x = 0; x < columns; ++x) {
                if (wide) {
                    // Deeper samples take two bytes with the value in the low bits, so the 8-bit
                    // code is scaled up: at 10 bits luma 150 becomes 600 and neutral chroma 128
                    // becomes 512.
                    reinterpret_cast<uint16_t*>(row)[x] = uint16_t(value << (descriptor->comp[0].depth - 8));
                } else {
                    row[x] = uint8_t(value);
                }
            }
        }
    }
    return frame;
}

// The clip opened and analysed, or null.
FFMFormatContextPtr openedFile(const std::filesystem::path& clip)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, clip.c_str(), nullptr, nullptr) < 0) {
        return nullptr;
    }
    // Ownership is taken only once opening has succeeded; from here the context is also closed
    // when the stream analysis fails.
    FFMFormatContextPtr context(raw);
    if (avformat_find_stream_info(context.get(), nullptr) < 0) {
        return nullptr;
    }
    return context;
}

// One transformer meets pictures whose size and format change: each is converted by what fits
// it (the table converter or libswscale), at its own size, nothing read past a plane.
TEST(FFMVideoMediaTransformer, ConversionFollowsEachPicturesFormatAndSize)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::OneFrameMp4);
    const FFMFormatContextPtr context = openedFile(clip);
    ASSERT_NE(context, nullptr);
    auto transformer = FFMVideoMediaTransformer::transformerForStream(context->streams[0]);
    ASSERT_NE(transformer, nullptr);
    EXPECT_EQ(transformer->cvCompliantOutputFormat(), kAVMFourCC_2vuy);

    struct Case {
        AVPixelFormat format;
        int width;
        int height;
        int luma;
    };
    // The order matters, as one transformer serves all the cases. The last returns to the first
    // one's format and size with luma 60 instead of 40, so a leftover picture would be noticed.
    // Odd sizes such as 161x91 and 33x17 test the edges.
    for (const Case& c : {Case{AV_PIX_FMT_YUV420P, 160, 90, 40}, Case{AV_PIX_FMT_YUV420P, 642, 361, 90},
                          Case{AV_PIX_FMT_YUV420P, 161, 91, 70}, Case{AV_PIX_FMT_YUV422P, 1920, 1080, 80},
                          Case{AV_PIX_FMT_YUV444P, 64, 32, 120}, Case{AV_PIX_FMT_YUV422P10LE, 96, 54, 150},
                          Case{AV_PIX_FMT_YUV420P10LE, 33, 17, 200}, Case{AV_PIX_FMT_YUV420P, 160, 90, 60}}) {
        SCOPED_TRACE(av_get_pix_fmt_name(c.format));
        FFMFramePtr frame = flatFrame(c.format, c.width, c.height, c.luma);
        ASSERT_NE(frame, nullptr);
        auto image = transformer->convertedAVMImageFromAVFrame(frame.get());
        ASSERT_NE(image, nullptr);
        const PixelBuffer& buffer = *image->pixelBuffer();
        EXPECT_EQ(buffer.width(), size_t(c.width));
        EXPECT_EQ(buffer.height(), size_t(c.height));
        for (size_t y : {size_t(0), buffer.height() / 2, buffer.height() - 1}) {
            // '2vuy' packs two pixels into four bytes, Cb Y Cr Y, so byte 0 is Cb and byte 1 the
            // first luma.
            const auto* row = static_cast<const uint8_t*>(buffer.baseAddress()) + y * buffer.bytesPerRow();
            EXPECT_NEAR(row[1], c.luma, 1) << "row " << y;                       // first Y
            EXPECT_NEAR(row[0], 128, 1) << "row " << y;                          // Cb
            // An odd last column is left out of this check: width 161 rounds down to 160, giving
            // byte 319, the second luma of the last whole pair.
            EXPECT_NEAR(row[(size_t(c.width) & ~size_t(1)) * 2 - 1], c.luma, 1); // last whole pair's Y
        }
    }
}

// A picture counts as interlaced only when its packet lasts about half a frame period or less.
TEST(FFMVideoMediaTransformer, InterlaceTestByPacketDuration)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::OneFrameMp4);
    const FFMFormatContextPtr context = openedFile(clip);
    ASSERT_NE(context, nullptr);
    const AVStream* stream = context->streams[0];
    auto transformer = FFMVideoMediaTransformer::transformerForStream(context->streams[0]);
    ASSERT_NE(transformer, nullptr);
    // One frame period in the stream's own ticks: at 25 frames a second and a time base of 1/12800
    // it would be 512, making the durations below 0, 512, 256 and 384.
    const int64_t period = av_rescale_q(1, av_inv_q(stream->r_frame_rate), stream->time_base);
    FFMFramePtr frame(av_frame_alloc());
    // A duration of 0 says nothing about the picture's length, so it must not count as a short
    // one.
    for (const auto& [duration, interlaced] :
         {std::pair<int64_t, bool>{0, false}, {period, false}, {period / 2, true}, {period * 3 / 4, false}}) {
        frame->pkt_duration = duration;
        EXPECT_EQ(transformer->frameIsTrulyInterlaced(frame.get()), interlaced)
                << duration << " of " << period;
    }
}

// Resize details with a fitting type letterbox the picture into a black one of the output size;
// a crop takes the bounding box out of the full picture.
TEST(FFMVideoMediaTransformer, ResizeDetailsShapeThePictures)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4);
    struct Case {
        int64_t type;
        Size output;
    };
    for (const Case& c :
         {Case{AVMImageResizeTypeFitCentered, {80, 80}}, Case{AVMImageResizeTypeCrop, {64, 36}}}) {
        SCOPED_TRACE(c.type);
        auto details =
                AVMImageResizeDetails::resizeDetailsWithOriginalDimensions({160, 90}, c.output, c.type);
        Dictionary options;
        options.set("resizeDetails", std::shared_ptr<Object>(details));
        auto setup = test::makeReader(clip, AVMMediaTypeVideo, &options);
        auto transformer =
                std::dynamic_pointer_cast<FFMVideoMediaTransformer>(setup.reader->mediaTransformer());
        ASSERT_NE(transformer, nullptr);
        EXPECT_TRUE(transformer->mustScale());
        std::vector<AVMAssetTrackReader::FrameRef> frames;
        // One call may return several frames, so they are gathered until index 20 exists. The
        // assertion ends the test if the clip runs out, which would otherwise loop forever.
        while (frames.size() <= 20) {
            const auto more = setup.reader->nextDecodedAndTransformedFrames();
            ASSERT_FALSE(more.empty());
            frames.insert(frames.end(), more.begin(), more.end());
        }
        const auto image = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frames[20])->coreVideoCapableImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pixelBuffer()->width(), size_t(c.output.width));
        EXPECT_EQ(image->pixelBuffer()->height(), size_t(c.output.height));
        // Frame 20 (luma 60) in the middle; a 160x90 picture fits 80x45, so the top row is black.
        EXPECT_NEAR(test::centreLuma(*frames[20]), 60, 2);
        // Only the fitted picture has borders: 45 rows centred in 80 leave about 17 above and
        // below. The crop fills its output, so its top row shows the clip.
        if (c.type == AVMImageResizeTypeFitCentered) {
            const auto black = AVMImage::blackImageWithDimensions({2, 2}, kAVMFourCC_2vuy);
            const auto* top = static_cast<const uint8_t*>(image->pixelBuffer()->baseAddress());
            EXPECT_EQ(top[1], static_cast<const uint8_t*>(black->pixelBuffer()->baseAddress())[1]);
        }
    }
}

// A cold start with the first picture allowed ahead gives the key frame's picture for the key
// frame's own packet, though the MXF's MPEG-2 reorders its pictures; every later picture comes
// once, as without it.
TEST(FFMVideoMediaTransformer, AColdStartGivesTheKeyFramesPictureForItsOwnPacket)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::Mpeg2Mxf);
    // Indexed by the flag: 0 holds the plain run, 1 the run with the first picture ahead.
    std::vector<int> lumas[2];
    for (const bool ahead : {false, true}) {
        // Each run opens the clip afresh, since the previous one has read its context to the end
        // and its decoder has already started.
        const FFMFormatContextPtr context = openedFile(clip);
        ASSERT_NE(context, nullptr);
        AVStream* stream = context->streams[0];
        ASSERT_EQ(stream->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
        auto transformer = FFMVideoMediaTransformer::transformerForStream(stream);
        ASSERT_NE(transformer, nullptr);
        transformer->setFirstPictureAhead(ahead);
        FFMPacketPtr packet(av_packet_alloc());
        bool first = true;
        const auto take = [&](const AVPacket* next) {
            const auto frames = transformer->transformedMediaFramesFromAVPacket(
                    next, stream, FFMBase::timeBaseOfStream(stream));
            if (first && ahead) {
                EXPECT_EQ(frames.size(), 1u);
            }
            // Cleared whatever came back, so the one-picture rule applies to the very first packet
            // alone.
            first = false;
            for (const auto& frame : frames)
                lumas[ahead].push_back(test::centreLuma(*frame));
        };
        while (av_read_frame(context.get(), packet.get()) >= 0) {
            if (packet->stream_index == stream->index)
                take(packet.get());
            // Runs for other streams' packets too, as each av_read_frame hands over a new
            // reference that must be released.
            av_packet_unref(packet.get());
        }
        // A null packet marks the end of the stream, bringing out pictures still held back for
        // reordering.
        take(nullptr);
    }
    ASSERT_FALSE(lumas[1].empty());
    EXPECT_NEAR(lumas[1].front(), 0, 2);
    // Equal counts show that the early picture isn't delivered a second time in its usual place,
    // and keep the indexing below within both lists.
    ASSERT_EQ(lumas[1].size(), lumas[0].size());
    for (size_t k = 0; k < lumas[0].size(); ++k)
        EXPECT_NEAR(lumas[1][k], lumas[0][k], 2) << k;
}

} // namespace
} // namespace pellix
