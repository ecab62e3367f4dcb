// Small media files made once per test run with the ffmpeg command in a temporary folder that
// is removed at exit. A fixture the installed ffmpeg cannot make comes back empty; its tests skip.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace pellix::test {

enum class Fixture {
    MP4,          // mpeg4 64x48 25 fps + AAC
    MOVTimecode,  // mpeg4 + a timecode track (10:00:00:00)
    MOVDropFrame, // mpeg4 29.97 fps, AAC + PCM tracks, drop-frame timecode 01:00:00;02
    MXF25,        // OP1a mpeg2video 25 fps + PCM, timecode 01:00:00:00
    MXFDropFrame, // OP1a mpeg2video 29.97 fps, timecode 01:00:00;00
    MXFAudioOnly, // PCM only
    WAV,
    MKV,           // mpeg4 + PCM; Matroska keeps no stream durations
    ProgramStream, // MPEG-2 program stream
    M4ACoverArt,   // AAC with an attached PNG picture
    MXFTruncated,  // the first 3000 bytes of MXF25
    RandomBytes,
};

std::filesystem::path fixture(Fixture which);
const char* fixtureName(Fixture which);
// A fresh empty folder inside the run's temporary folder.
std::filesystem::path scratchFolder(const std::string& name);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);
std::string readFileBytes(const std::filesystem::path& path);

} // namespace pellix::test
