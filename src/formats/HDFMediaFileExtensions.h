// The file extensions that name media that plays as a clip: those of FFmpeg's muxers of this
// build that write pictures or sound, and the camera files no muxer writes.
#pragma once

#include <string_view>

namespace pellix {

class HDFMediaFileExtensions {
public:
    HDFMediaFileExtensions() = delete;

    // Whether a lower-case extension, without its dot, names media that plays as a clip: one of
    // the extensions of a muxer that writes video or audio into a file (".mov", ".mts", ".mpg",
    // ".wav"), or a camera file no muxer writes (".cine", ".r3d", ".ari", ".dng", ".insv", a
    // camcorder's ".mod" and ".tod"). Never a subtitle, caption or text file, though FFmpeg
    // reads those too, and never the empty extension.
    static bool namesMedia(std::string_view lowerExtension);
};

} // namespace pellix
