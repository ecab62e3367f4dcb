// A playback decoder's pictures from its own pool of recycled blocks: on frame threads, the same
// pictures as the decoder's own buffers give (large ones on huge-page boundaries), blocks reused
// picture after picture, a new size served by a new pool, and pictures that stay readable after
// the decoder and the pool are gone.
#include "readers/ffmpeg/FFMPicturePool.h"

#include "base/HugePageBlocks.h"
#include "base/PixelStorageRecycler.h"
#include "readers/ffmpeg/FFMResources.h"
#include "readers/ffmpeg/FixtureClips.h"
#include "readers/ffmpeg/SamePicture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pellix {
namespace {

using test::FixtureClip;

// Every picture of the file's first video stream, decoded on four frame threads; from the pool
// when one is given.
std::vector<FFMFramePtr> decodedPictures(const std::filesystem::path& path, FFMPicturePool* pool)
{
    std::vector<FFMFramePtr> pictures;
    std::string why;
    FFMFormatContextPtr file = FFMOpenFile(path, why);
    const int index = file ? av_find_best_stream(file.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    if (index < 0) {
        return pictures;
    }
    const AVCodecParameters& parameters = *file->streams[index]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
    FFMCodecContextPtr context(avcodec_alloc_context3(decoder));
    context->thread_count = 4;
    context->thread_type = FF_THREAD_FRAME;
    if (pool) {
        pool->useFor(*context, *decoder);
    }
    if (avcodec_parameters_to_context(context.get(), &parameters) < 0 ||
        avcodec_open2(context.get(), decoder, nullptr) < 0) {
        return pictures;
    }
    FFMPacketPtr packet(av_packet_alloc());
    const auto receive = [&] {
        for (FFMFramePtr frame(av_frame_alloc()); avcodec_receive_frame(context.get(), frame.get()) == 0;
             frame.reset(av_frame_alloc())) {
            pictures.push_back(std::move(frame));
        }
    };
    while (av_read_frame(file.get(), packet.get()) == 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(context.get(), packet.get());
            receive();
        }
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(context.get(), nullptr);
    receive();
    return pictures;
}

TEST(FFMPicturePool, FrameThreadsGetTheDecodersPicturesFromReusedHugePageBlocks)
{
    PELLIX_REQUIRE_CLIP(longGop, FixtureClip::H264AacMp4);
    PELLIX_REQUIRE_CLIP(bars, FixtureClip::Bt601BarsHd);
    std::vector<FFMFramePtr> kept;
    {
        FFMPicturePool pool;
        size_t blocksBefore = 0;
        for (const auto& clip : {longGop, bars}) { // one pool, two picture sizes
            SCOPED_TRACE(clip.filename().string());
            std::vector<FFMFramePtr> reference = decodedPictures(clip, nullptr);
            std::vector<FFMFramePtr> pooled = decodedPictures(clip, &pool);
            ASSERT_FALSE(reference.empty());
            ASSERT_EQ(pooled.size(), reference.size());
            for (size_t i = 0; i < pooled.size(); ++i) {
                test::expectSamePicture(*reference[i], *pooled[i]);
                if (pooled[i]->buf[0]->size >= PixelStorageRecycler::kMinimumRecycledBytes) {
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(pooled[i]->buf[0]->data) % kHugePageBytes, 0u);
                }
            }
            // Decoded at once, every picture held: blocks for all of them...
            EXPECT_GE(pool.blocksMade() - blocksBefore, pooled.size());
            pooled.clear();
            // ...and none more once they are released and the clip is decoded again.
            const size_t blocksHeld = pool.blocksMade();
            std::vector<FFMFramePtr> again = decodedPictures(clip, &pool);
            EXPECT_EQ(pool.blocksMade(), blocksHeld);
            ASSERT_EQ(again.size(), reference.size());
            kept.push_back(std::move(again.back()));
            kept.push_back(std::move(reference.back()));
            blocksBefore = pool.blocksMade();
        }
    }
    // The pool and its decoders are gone; the pictures kept from it are whole.
    for (size_t i = 0; i < kept.size(); i += 2) {
        test::expectSamePicture(*kept[i + 1], *kept[i]);
    }
}

} // namespace
} // namespace pellix
