#include "readers/ffmpeg/FFMResources.h"

#include "base/RegularFile.h"

#include <string_view>

extern "C" {
#include <libavutil/error.h>
}

namespace pellix {

namespace {

// Frames over which a stated picture rate is checked by the analysis.
constexpr int kFramesToMeasureStatedRate = 5;

std::string fileURL(const std::filesystem::path& path)
{
    return "file:" + path.string();
}

// An MXF track's time base is its edit rate, one tick a frame, stated in the header.
bool headerStatesEveryPictureRate(const AVFormatContext& context)
{
    if (!context.iformat || std::string_view(context.iformat->name) != "mxf")
        return false;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream* stream = context.streams[i];
        if (stream && stream->codecpar && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (stream->time_base.num <= 0 || stream->time_base.den <= 0))
            return false;
    }
    return true;
}

} // namespace

std::string FFMErrorString(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0) {
        return "error " + std::to_string(code);
    }
    return text;
}

FFMFormatContextPtr FFMOpenFile(const std::filesystem::path& path, std::string& why)
{
    if (ErrorStatus status = RegularFile::check(path); !status) {
        why = status.details();
        return nullptr;
    }
    AVFormatContext* raw = nullptr;
    const int opened = avformat_open_input(&raw, fileURL(path).c_str(), nullptr, nullptr);
    if (opened < 0) {
        why = FFMErrorString(opened); // FFmpeg frees the context of a failed open
        return nullptr;
    }
    RegularFile::noteOpened(path);
    return FFMFormatContextPtr(raw);
}

int FFMFindStreamInfo(AVFormatContext* context)
{
    if (context && context->fps_probe_size < 0 && headerStatesEveryPictureRate(*context))
        context->fps_probe_size = kFramesToMeasureStatedRate;
    return avformat_find_stream_info(context, nullptr);
}

} // namespace pellix
