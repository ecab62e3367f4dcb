// The file extensions that name media that plays as a clip: the video and sound containers a
// camera card or a user's folder holds, and the camera files of the raw and picture families.
#pragma once

#include <string_view>

namespace pellix {

class HDFMediaFileExtensions {
public:
    HDFMediaFileExtensions() = delete;

    // Whether a lower-case extension, without its dot, names media that plays as a clip: a video
    // or sound container (".mov", ".qt", ".mxf", ".mts", ".dif", ".mj2", ".wav"), or a camera
    // file (".cine", ".r3d", ".ari", ".dng", ".dpx", ".insv", a camcorder's ".mod" and ".tod").
    // A fixed list, whatever the FFmpeg build can read or write. Never a subtitle, caption or
    // text file, though FFmpeg reads those too, and never the empty extension.
    static bool namesMedia(std::string_view lowerExtension);
};

} // namespace pellix
