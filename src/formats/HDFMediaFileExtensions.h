// The file extensions that name media files: those FFmpeg's demuxers and muxers of this build
// name, and the few camera files FFmpeg reads by their content alone under a name it never lists.
#pragma once

#include <string_view>

namespace pellix {

class HDFMediaFileExtensions {
public:
    HDFMediaFileExtensions() = delete;

    // Whether a lower-case extension, without its dot, names a media file: one of a demuxer's
    // extensions or short names (some list no extension: "cine", "mxf", "r3d"), one of a muxer's
    // extensions (".mts", ".mpg": their demuxers list none), or "insv" (a 360-degree camera's
    // MP4 file, which FFmpeg reads by content). Never the empty extension.
    static bool namesMedia(std::string_view lowerExtension);
};

} // namespace pellix
