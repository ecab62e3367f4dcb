#include "readers/ffmpeg/FFMResources.h"

#include "base/RegularFile.h"

extern "C" {
#include <libavutil/error.h>
}

namespace pellix {

namespace {

std::string fileURL(const std::filesystem::path& path)
{
    return "file:" + path.string();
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

} // namespace pellix
