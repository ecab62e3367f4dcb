// Small clips made with the ffmpeg command at test time, once, in a fixtures folder of the
// build tree. Every picture of a video clip has its frame number n as its grey
// level (luma 3n, 8-bit terms), so content tells which frame arrived.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pellix::test {

enum class FixtureClip {
    H264AacMp4,   // 160x90, 25 fps, 3 s, B-frames, long GOP; AAC stereo 48 kHz, 440 Hz
    Mpeg2Mxf,     // 320x180 4:2:2 MPEG-2, 25 fps, 2 s, start timecode; two mono 24-bit PCM tracks
    ProResMov,    // 160x90 ProRes 4:2:2 10-bit, 25 fps, 1 s; 16-bit PCM mono
    H264AacTs,    // 160x90 H.264 + AAC in MPEG-TS, 2 s, non-zero start time
    H264AacMkv,   // 160x90 H.264 + 44.1 kHz AAC mono (440 Hz) in Matroska: no stream durations
    Hevc10BitMp4, // 160x90 yuv420p10le HEVC (or H.264 High 10), 25 fps, 1 s
    OneFrameMp4,  // a single H.264 picture
    ManyAudioMov, // one video stream and eight PCM audio streams, 1 s
    CoverArtM4a,  // AAC mono, 1 s, with a PNG cover picture attached
    TruncatedTs,  // the first half of the MPEG-TS clip
    TruncatedMp4, // the first half of the MP4 clip (its index is at the end, so it is lost)
    TruncatedMxf, // the first half of the MPEG-2 MXF clip (its index tables are lost with its footer)
    RandomBytes,  // 64 KiB of noise named .mp4
    StereoWav,    // 16-bit PCM stereo 48 kHz, 3 s, 660 Hz; no video
    // Lossless 4:2:0 colour bars (kFixtureBarColours, left to right), 5 frames, tagged as named.
    Bt709BarsSd,     // 320x240 BT.709 limited range: the size alone would say BT.601
    Bt601BarsHd,     // 1280x720 BT.601 limited range: the size alone would say BT.709
    Bt709FullBarsSd, // 320x240 BT.709 full range
    UntaggedBarsSd,  // 320x240 BT.601 limited range with no colour tags
    RotatedPhoneMp4, // 160x90 H.264 whose display matrix says -90 degrees: shown 90x160
    // The bars as PNG pictures in QuickTime, 1280x720 (RGB, marked full range by the decoder).
    PngBarsMov,      // 8-bit RGB
    PngAlphaBarsMov, // 8-bit RGBA, opaque
    Png16BarsMov,    // 16-bit RGB
};

// The colours of the bars clips, eight bars of equal width.
inline constexpr int kFixtureBarColours[8][3] = {{253, 0, 0},    {0, 200, 0},     {20, 40, 230},
                                                 {240, 230, 30}, {128, 128, 128}, {200, 150, 120},
                                                 {0, 200, 200},  {32, 16, 8}};

// The clip's path, made on first use; nothing when ffmpeg or the needed encoder is missing.
std::optional<std::filesystem::path> fixtureClip(FixtureClip clip);
// Frames per second of every video fixture.
inline constexpr int kFixtureFrameRate = 25;
// The frame number a picture's grey level stands for.
int frameNumberForLuma(int luma);

} // namespace pellix::test

// Skips the running test when the clip cannot be made here.
#define PELLIX_REQUIRE_CLIP(var, kind)                                                                       \
    const auto var##Optional = ::pellix::test::fixtureClip(kind);                                            \
    if (!var##Optional) {                                                                                    \
        GTEST_SKIP() << "ffmpeg cannot make this fixture clip here";                                         \
    }                                                                                                        \
    const std::filesystem::path& var = *var##Optional
