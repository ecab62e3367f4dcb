// A load's first picture decoded into recycled memory: the same picture as the decoder's own
// buffers give, and a second load's decode reuses the first one's memory.
#include "readers/ffmpeg/FFMFirstPictureDecoder.h"

#include "base/PixelStorageRecycler.h"
#include "readers/ffmpeg/FFMResources.h"
#include "readers/ffmpeg/SamePicture.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <cstring>

namespace pellix {
namespace {

// A null packet means that some step of the encoding failed.
struct EncodedPicture {
    FFMFormatContextPtr holder; // owns the stream the decoders are opened for
    FFMPacketPtr packet;
};

// One intra-coded picture with a pattern in every plane, as a stream of a format context.
EncodedPicture encodedPicture(AVCodecID codec, AVPixelFormat format, int width, int height)
{
    EncodedPicture encoded;
    const AVCodec* encoder = avcodec_find_encoder(codec);
    FFMCodecContextPtr context(encoder ? avcodec_alloc_context3(encoder) : nullptr);
    if (!context) {
        return encoded;
    }
    context->width = width;
    context->height = height;
    context->pix_fmt = format;
    context->time_base = {1, 25};
    context->bit_rate = 50'000'000;
    FFMFramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // The frame's format, width and height must be set before this call, which sizes the planes
    // from them.
    if (avcodec_open2(context.get(), encoder, nullptr) < 0 || av_frame_get_buffer(frame.get(), 0) < 0) {
        return encoded;
    }
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma sizes round up, so that odd halves keep their last row and column: 1278x718 in
        // 4:2:0 has chroma planes of 639x359.
        const int rows = plane == 0 ? height : AV_CEIL_RSHIFT(height, descriptor->log2_chroma_h);
        const int columns = plane == 0 ? width : AV_CEIL_RSHIFT(width, descriptor->log2_chroma_w);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                // Values stay within 16 to 215. The 40 added per plane makes the same spot differ
                // between planes, so swapped planes would show. One byte is written per sample,
                // which limits the formats to 8-bit ones.
                frame->data[plane][ptrdiff_t(y) * frame->linesize[plane] + x] =
                        uint8_t(16 + (x / 8 + y / 4 + plane * 40) % 200);
            }
        }
    }
    FFMPacketPtr packet(av_packet_alloc());
    // The null frame starts draining, so the encoder hands over its packet even if it would
    // otherwise hold the picture back for reordering.
    if (avcodec_send_frame(context.get(), frame.get()) < 0 ||
        avcodec_send_frame(context.get(), nullptr) < 0 ||
        avcodec_receive_packet(context.get(), packet.get()) < 0) {
        return encoded;
    }
    packet->flags |= AV_PKT_FLAG_KEY;
    // This context never opens a file; it exists to own the stream, whose codecpar the decoders
    // are set up from.
    encoded.holder.reset(avformat_alloc_context());
    AVStream* stream = avformat_new_stream(encoded.holder.get(), nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, context.get()) < 0) {
        return encoded;
    }
    stream->time_base = {1, 25};
    // Set last, so that every earlier return leaves the packet null for the caller to test.
    encoded.packet = std::move(packet);
    return encoded;
}

// The picture the stream's decoder gives from its own buffers.
FFMFramePtr decodedByDefault(const AVStream& stream, const AVPacket& packet)
{
    const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
    FFMCodecContextPtr context(avcodec_alloc_context3(decoder));
    FFMFramePtr frame(av_frame_alloc());
    // The null packet after the real one drains the decoder, which may otherwise wait for more
    // input before it gives out its single picture.
    if (avcodec_parameters_to_context(context.get(), stream.codecpar) < 0 ||
        avcodec_open2(context.get(), decoder, nullptr) < 0 ||
        avcodec_send_packet(context.get(), &packet) < 0 || avcodec_send_packet(context.get(), nullptr) < 0 ||
        avcodec_receive_frame(context.get(), frame.get()) < 0) {
        return nullptr;
    }
    return frame;
}

// Decodes as a load does. The callback takes its own reference to the frame's buffers, so the
// picture outlives the decoder, which is destroyed on return; the memory can go back for reuse
// only when the returned frame is released.
FFMFramePtr decodedAhead(const AVStream& stream, const AVPacket& packet)
{
    FFMFirstPictureDecoder decoder;
    FFMFramePtr kept(av_frame_alloc());
    if (!decoder.open(stream) ||
        !decoder.decodeKeyFrame(packet, [&](AVFrame* frame) { av_frame_ref(kept.get(), frame); })) {
        return nullptr;
    }
    return kept;
}

TEST(FFMRecycledPictureMemory, FirstPicturesMatchTheDecodersOwnAndReuseTheirMemory)
{
    struct Case {
        AVCodecID codec;
        AVPixelFormat format;
        int width, height;
        bool recycled; // a picture of at least the recycled size
    };
    const Case cases[] = {
            {AV_CODEC_ID_MPEG2VIDEO, AV_PIX_FMT_YUV422P, 1920, 1080, true}, // a 1080 broadcast picture
            {AV_CODEC_ID_MPEG2VIDEO, AV_PIX_FMT_YUV420P, 1278, 718, true},  // lines of no round length
            {AV_CODEC_ID_MPEG2VIDEO, AV_PIX_FMT_YUV420P, 176, 144, false},  // below the recycled size
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.width << "x" << test.height);
        const EncodedPicture encoded = encodedPicture(test.codec, test.format, test.width, test.height);
        ASSERT_TRUE(encoded.packet) << "no encoder";
        const AVStream& stream = *encoded.holder->streams[0];
        const FFMFramePtr reference = decodedByDefault(stream, *encoded.packet);
        ASSERT_TRUE(reference);
        // Kept only to compare addresses; the picture it pointed into has been released by the
        // time of the second load.
        const uint8_t* firstMemory = nullptr;
        for (int load = 0; load < 2; ++load) {
            // Taken before the decode. In the second load it includes the block that the first
            // load's picture gave back.
            const size_t heldBefore = PixelStorageRecycler::shared().heldBytes();
            FFMFramePtr picture = decodedAhead(stream, *encoded.packet);
            ASSERT_TRUE(picture);
            test::expectSamePicture(*reference, *picture);
            const size_t bytes = picture->buf[0]->size;
            if (load == 1 && test.recycled) {
                EXPECT_EQ(picture->data[0], firstMemory); // taken back from the shelf
                // The shelf must shrink by exactly this picture's buffer, which shows that the
                // block was taken from it and not newly allocated.
                EXPECT_EQ(PixelStorageRecycler::shared().heldBytes(), heldBefore - bytes);
            }
            firstMemory = picture->data[0];
            const size_t heldWithPicture = PixelStorageRecycler::shared().heldBytes();
            picture.reset();
            // Releasing the last reference puts a large picture's block on the shelf, ready for
            // the next load; a small one such as 176x144 must leave the held total unchanged.
            EXPECT_EQ(PixelStorageRecycler::shared().heldBytes() - heldWithPicture,
                      test.recycled ? bytes : 0);
        }
    }
}

} // namespace
} // namespace pellix
