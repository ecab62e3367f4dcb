// Clips for the player's end-to-end tests, made with the ffmpeg command once per build tree
// (written under a temporary name, then renamed, so parallel test processes share them).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pellix::test {

enum class AppClip {
    Tones720p,          // 1280x720 moving test picture, 25 fps, 8 s; stereo PCM: 440 Hz left, 660 Hz right
    Uhd4096,            // 4096x2160 moving test picture, 25 fps, 2 s; mono PCM 440 Hz
    Wide8192,           // 8192x400 moving test picture, 25 fps, 2 s; mono PCM 440 Hz
    Ntsc2997,           // 320x180, 30000/1001 fps, 4 s; mono PCM 440 Hz
    StereoTones,        // 320x180, 25 fps, 6 s; stereo PCM: 440 Hz left, 1 kHz right
    MonoTracksMxf,      // MPEG-2 4:2:2 320x180 MXF, 25 fps, 6 s; two mono PCM tracks: 440 Hz, then 1 kHz
    MonoTone,           // 320x180, 25 fps, 6 s; one mono PCM channel of 440 Hz
    MonoToneMkv,        // the same in Matroska: 320x180 H.264, 25 fps, 6 s; one mono PCM channel of 440 Hz
    MonoTone8s,         // 320x180, 25 fps, 8 s; one mono PCM channel of 440 Hz
    TwinNoise,          // 320x180, 25 fps, 6 s; stereo PCM: the same white noise on both channels
    Fifty,              // 320x180, 50 fps, 6 s; mono PCM 440 Hz
    OneTwenty,          // 320x240, 120 fps, 6 s; mono PCM 440 Hz
    StereoWav,          // no picture: 6 s stereo PCM WAV, 440 Hz left, 660 Hz right
    KiloHertzWav,       // no picture: 6 s mono PCM WAV of 1 kHz
    KiloHertzSecondWav, // no picture: 1 s mono PCM WAV of 1 kHz
    KiloHertzM4a,       // no picture: 6 s mono AAC of 1 kHz
    TimecodeMxf,        // 320x180 MPEG-2 4:2:2 MXF, 25 fps, 4 s, start timecode 10:00:00:00; mono PCM 440 Hz
    TimecodeMov, // 320x180 H.264 with B-frames, 25 fps, 4 s, timecode track 01:02:03:04; mono PCM 440 Hz
    RampTracksMxf, // MPEG-2 4:2:2 320x180 MXF, 25 fps, 10 s; two mono PCM tracks: a ramp of t/20, and its negative
    // 25 fps, 2 s, each with a 1 kHz beep of 0.1 s at 0.04 s (frame 1) and at 1.0 s (frame 25):
    BeepsBarcodeMxf,  // MPEG-2 4:2:2 320x180 MXF, each frame's number as a barcode; mono PCM
    BeepsNumberedMxf, // MPEG-2 4:2:2 320x180 MXF, each frame grey at luma 16 + 3n; mono PCM
    BeepsNumberedMov, // H.264 320x180 QuickTime, each frame grey at luma 16 + 3n; stereo AAC
};

// Nothing when ffmpeg cannot make it here.
std::optional<std::filesystem::path> appClip(AppClip clip);

// A file in the temporary folder that no other test process writes or removes meanwhile.
std::filesystem::path ownTempPath(const std::string& name);

} // namespace pellix::test
