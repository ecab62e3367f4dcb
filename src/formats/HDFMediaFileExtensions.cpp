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
    std::set<std::string, std::less<>> names;
    void* demuxers = nullptr;
    while (const AVInputFormat* format = av_demuxer_iterate(&demuxers)) {
        addList(names, format->extensions);
        addList(names, format->name);
    }
    // Some demuxers find their files by content alone and list no extension (MPEG transport and
    // program streams among them): their muxers name the files. A muxer that writes files of its
    // own (numbered pictures) names picture files, no media.
    void* muxers = nullptr;
    while (const AVOutputFormat* format = av_muxer_iterate(&muxers)) {
        if (!(format->flags & AVFMT_NOFILE))
            addList(names, format->extensions);
    }
    // 360-degree cameras write MP4 files under this extension, which FFmpeg reads by content.
    names.emplace("insv");
    return names;
}

} // namespace

bool HDFMediaFileExtensions::namesMedia(std::string_view lowerExtension)
{
    static const std::set<std::string, std::less<>> extensions = mediaExtensions();
    return !lowerExtension.empty() && extensions.contains(lowerExtension);
}

} // namespace pellix
