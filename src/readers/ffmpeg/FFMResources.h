// Owning handles for the FFmpeg objects the readers use: each frees its object with the matching
// FFmpeg call when it goes out of scope, so no path can leak or double-free one.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <filesystem>
#include <memory>
#include <string>

namespace pellix {

struct FFMFormatContextCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct FFMCodecContextFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FFMFrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct FFMPacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FFMScaleContextFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct FFMResampleContextFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

using FFMFormatContextPtr = std::unique_ptr<AVFormatContext, FFMFormatContextCloser>;
using FFMCodecContextPtr = std::unique_ptr<AVCodecContext, FFMCodecContextFreer>;
using FFMFramePtr = std::unique_ptr<AVFrame, FFMFrameFreer>;
using FFMPacketPtr = std::unique_ptr<AVPacket, FFMPacketFreer>;
using FFMScaleContextPtr = std::unique_ptr<SwsContext, FFMScaleContextFreer>;
using FFMResampleContextPtr = std::unique_ptr<SwrContext, FFMResampleContextFreer>;

// FFmpeg's error text for a return code.
std::string FFMErrorString(int code);
// A local file opened for demuxing, always through the file protocol, so that no name is ever
// taken for another protocol ("a:b.mov", "http:..."). Only a regular file is opened (a
// FIFO's open would wait for a writer for good); null on failure, with the reason in why.
FFMFormatContextPtr FFMOpenFile(const std::filesystem::path& path, std::string& why);
// FFmpeg's stream analysis (its result). Where an MXF header states every picture stream's edit
// rate, the average rate is measured over a few frames rather than twenty: the analysis of a
// 50 Mb/s MXF otherwise reads and decodes close to a second of it.
int FFMFindStreamInfo(AVFormatContext* context);

} // namespace pellix
