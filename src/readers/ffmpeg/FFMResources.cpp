#include "readers/ffmpeg/FFMResources.h"

extern "C" {
#include <libavutil/error.h>
}

namespace pellix {

std::string FFMErrorString(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0) {
        return "error " + std::to_string(code);
    }
    return text;
}

std::string FFMFileURL(const std::filesystem::path& path)
{
    return "file:" + path.string();
}

} // namespace pellix
