#include "formats/HDFMediaFileExtensions.h"

#include <set>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace pellix {
namespace {

// Adds each name of a comma-separated FFmpeg list ("mov,mp4,m4a").
void addList(std::set<std::string, std::less<>>& names, const char* list)
{
    if (!list)
        return;
    std::string_view rest(list);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view name = rest.substr(0, comma);
        if (!name.empty())
            names.emplace(name);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
}

std::set<std::string, std::less<>> mediaExtensions()
{
    // A demuxer's names say nothing of what it reads: FFmpeg reads subtitles (".srt", ".vtt")
    // and text (".nfo") as well as clips. A muxer says what it writes: its extensions count when
    // it writes pictures or sound into a file of its own (not numbered pictures), which names
    // the containers whose demuxers list no extension (MPEG transport and program streams).
    std::set<std::string, std::less<>> names;
    void* muxers = nullptr;
    while (const AVOutputFormat* format = av_muxer_iterate(&muxers)) {
        const bool picturesOrSound =
                format->video_codec != AV_CODEC_ID_NONE || format->audio_codec != AV_CODEC_ID_NONE;
        if (picturesOrSound && !(format->flags & AVFMT_NOFILE))
            addList(names, format->extensions);
    }
    // Camera files no muxer writes: Phantom's, RED's and ARRI's raw files, CinemaDNG frames, a
    // 360-degree camera's MP4 files and camcorders' MPEG program streams.
    for (const char* camera : {"cine", "r3d", "ari", "dng", "insv", "mod", "tod"})
        names.emplace(camera);
    return names;
}

} // namespace

bool HDFMediaFileExtensions::namesMedia(std::string_view lowerExtension)
{
    static const std::set<std::string, std::less<>> extensions = mediaExtensions();
    return !lowerExtension.empty() && extensions.contains(lowerExtension);
}

} // namespace pellix
