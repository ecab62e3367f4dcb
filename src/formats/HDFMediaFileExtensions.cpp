#include "formats/HDFMediaFileExtensions.h"

#include <algorithm>

namespace pellix {
namespace {

// Still pictures (".jpg", ".tif", ".png") and AIFF sound are left to the extensions known to
// name something else beside clips (HDFormat).
constexpr std::string_view kMediaExtensions[] = {
        // QuickTime and MPEG-4 movies, MXF, and MPEG transport and program streams.
        "mov", "qt", "mp4", "m4v", "3gp", "3g2", "mxf", "mts", "m2ts", "m2t", "ts", "mpg", "mpeg", "m2p",
        "vob",
        // Other video containers: Matroska and WebM, AVI, DV, Motion JPEG 2000, Windows Media,
        // Flash, Ogg, GXF, NUT and YUV4MPEG.
        "mkv", "webm", "avi", "dv", "dif", "mj2", "mjp2", "wmv", "asf", "flv", "f4v", "ogv", "gxf", "nut",
        "y4m",
        // Video elementary streams.
        "m1v", "m2v", "h264", "264", "hevc", "h265", "265", "dnxhd", "dnxhr", "mjpg", "mjpeg",
        // Sound: WAV and its 64-bit forms, MPEG audio, AAC, Dolby, DTS, FLAC, Ogg, Opus, Windows
        // Media, Matroska, Core Audio, Sun and AMR.
        "wav", "bwf", "rf64", "w64", "mp3", "mp2", "mpa", "m4a", "aac", "ac3", "eac3", "dts", "flac", "ogg",
        "oga", "opus", "wma", "mka", "caf", "au", "amr",
        // Camera files: Phantom's, RED's and ARRI's raw files, CinemaDNG and DPX frames, a
        // 360-degree camera's MP4 files and camcorders' MPEG program streams.
        "cine", "r3d", "ari", "dng", "dpx", "insv", "mod", "tod"};

} // namespace

bool HDFMediaFileExtensions::namesMedia(std::string_view lowerExtension)
{
    return !lowerExtension.empty() &&
           std::ranges::find(kMediaExtensions, lowerExtension) != std::end(kMediaExtensions);
}

} // namespace pellix
