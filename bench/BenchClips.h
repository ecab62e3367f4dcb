// The professional-size clips the real-time benchmarks play, made once with the ffmpeg command
// in the temporary folder (never in the source tree), plus the process measures they report:
// peak resident memory since a reset, CPU seconds, and ffmpeg's own decode-only rate.
#pragma once

#include "base/Process.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pellix::bench {

enum class Clip {
    Uhd5994Hevc10,     // 3840x2160 HEVC Main10 59.94, 20 s, GOP 120
    Hd50H264,          // 1920x1080 H.264 50p, 20 s, GOP 250
    Hd50iMpeg2Mxf,     // 1920x1080 MPEG-2 4:2:2 interlaced 25 frames (50 fields), MXF, 20 s
    AvcIntraMxf,       // 1920x1080 H.264 AVC-Intra 100 class, 4:2:2 10-bit, MXF with four PCM tracks, 10 s
    Hd50iMpeg2Mxf8Pcm, // the MPEG-2 4:2:2 MXF above with eight 24-bit PCM tracks, 20 s
    Hd50iMpeg2Mxf8PcmMinute, // the same, 60 s (about 440 MB)
    ProResHqUhd25,           // 3840x2160 ProRes 422 HQ 25p, 20 s
};

struct ClipRecipe {
    const char* fileName;
    double seconds;
    double frameRate;
    std::vector<std::string> arguments; // between the output options and the file name
};

inline ClipRecipe recipeFor(Clip clip)
{
    switch (clip) {
    case Clip::Uhd5994Hevc10:
        return {"uhd-hevc10-5994.mp4",
                20,
                60000.0 / 1001,
                {"-f", "lavfi", "-i", "testsrc2=size=3840x2160:duration=20:rate=60000/1001", "-c:v",
                 "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-pix_fmt",
                 "yuv420p10le", "-g", "120"}};
    case Clip::Hd50H264:
        return {"h264-1080p50-gop250.mp4",
                20,
                50,
                {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:duration=20:rate=50", "-c:v", "libx264",
                 "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "250"}};
    case Clip::Hd50iMpeg2Mxf:
        return {"mpeg2-1080i50-422.mxf",
                20,
                25,
                {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:duration=20:rate=50", "-vf",
                 "tinterlace=interleave_top,setfield=tff", "-c:v", "mpeg2video", "-pix_fmt", "yuv422p",
                 "-b:v", "50M", "-flags", "+ildct+ilme", "-g", "12", "-f", "mxf"}};
    case Clip::AvcIntraMxf:
        return {"avc-intra-1080.mxf",
                10,
                25,
                {"-f",
                 "lavfi",
                 "-i",
                 "testsrc2=size=1920x1080:rate=25:duration=10",
                 "-f",
                 "lavfi",
                 "-i",
                 "sine=frequency=440:sample_rate=48000:duration=10",
                 "-map",
                 "0:v",
                 "-map",
                 "1:a",
                 "-map",
                 "1:a",
                 "-map",
                 "1:a",
                 "-map",
                 "1:a",
                 "-c:v",
                 "libx264",
                 "-avcintra-class",
                 "100",
                 "-pix_fmt",
                 "yuv422p10le",
                 "-c:a",
                 "pcm_s24le",
                 "-f",
                 "mxf"}};
    case Clip::Hd50iMpeg2Mxf8Pcm:
    case Clip::Hd50iMpeg2Mxf8PcmMinute: {
        const std::string seconds = clip == Clip::Hd50iMpeg2Mxf8Pcm ? "20" : "60";
        std::vector<std::string> arguments{
                "-f",   "lavfi", "-i", "testsrc2=size=1920x1080:duration=" + seconds + ":rate=50",
                "-f",   "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + seconds,
                "-map", "0:v"};
        for (int track = 0; track < 8; ++track) {
            arguments.insert(arguments.end(), {"-map", "1:a"});
        }
        arguments.insert(arguments.end(), {"-vf", "tinterlace=interleave_top,setfield=tff", "-c:v",
                                           "mpeg2video", "-pix_fmt", "yuv422p", "-b:v", "50M", "-flags",
                                           "+ildct+ilme", "-g", "12", "-c:a", "pcm_s24le", "-f", "mxf"});
        if (clip == Clip::Hd50iMpeg2Mxf8PcmMinute) {
            return {"mpeg2-1080i50-422-8pcm-60s.mxf", 60, 25, arguments};
        }
        return {"mpeg2-1080i50-422-8pcm.mxf", 20, 25, arguments};
    }
    case Clip::ProResHqUhd25:
        return {"prores-hq-uhd-25p.mov",
                20,
                25,
                {"-f", "lavfi", "-i", "testsrc2=size=3840x2160:duration=20:rate=25", "-c:v", "prores_ks",
                 "-profile:v", "3", "-pix_fmt", "yuv422p10le"}};
    }
    return {};
}

inline const char* clipLabel(Clip clip)
{
    switch (clip) {
    case Clip::Uhd5994Hevc10:
        return "uhd_hevc10_59.94";
    case Clip::Hd50H264:
        return "1080p50_h264";
    case Clip::Hd50iMpeg2Mxf:
        return "1080i50_mpeg2_mxf";
    case Clip::AvcIntraMxf:
        return "1080_avc_intra_mxf";
    case Clip::Hd50iMpeg2Mxf8Pcm:
        return "1080i50_mpeg2_mxf_8pcm";
    case Clip::Hd50iMpeg2Mxf8PcmMinute:
        return "1080i50_mpeg2_mxf_8pcm_60s";
    case Clip::ProResHqUhd25:
        return "prores_hq_uhd_25p";
    }
    return "";
}

// The clip's path (made on first use, which takes minutes for UHD); nothing when ffmpeg cannot.
inline std::optional<std::filesystem::path> benchClip(Clip clip)
{
    const ClipRecipe recipe = recipeFor(clip);
    const auto folder = std::filesystem::temp_directory_path() / "pellix-bench-clips";
    const auto path = folder / recipe.fileName;
    if (std::filesystem::exists(path)) {
        return path;
    }
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const auto temporary = folder / (".tmp-" + path.filename().string());
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), recipe.arguments.begin(), recipe.arguments.end());
    argv.push_back(temporary.string());
    ProcessOptions options;
    options.timeout = std::chrono::minutes(30);
    const auto result = runProcess(argv, options);
    if (!result.started || result.timedOut || result.exitStatus != 0) {
        std::fprintf(stderr, "could not make %s: %s\n", recipe.fileName, result.standardError.c_str());
        std::filesystem::remove(temporary, ignored);
        return std::nullopt;
    }
    std::filesystem::rename(temporary, path, ignored);
    return ignored ? std::nullopt : std::optional(path);
}

// The clip named by the benchmark's first argument, with the benchmark labelled after it; nothing
// (and the benchmark skipped) when ffmpeg cannot make it here.
inline std::optional<std::filesystem::path> clipForBenchmark(benchmark::State& state)
{
    const auto kind = Clip(state.range(0));
    state.SetLabel(clipLabel(kind));
    auto clip = benchClip(kind);
    if (!clip) {
        state.SkipWithError("ffmpeg cannot make the clip here");
    }
    return clip;
}

// Resets the peak resident size the kernel reports for this process (VmHWM), after handing the
// heap's free pages back, so that what earlier benchmarks freed is not counted again.
inline void resetPeakResidentMemory()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Peak resident size in MiB since the last reset.
inline double peakResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atof(line.c_str() + 6) / 1024.0;
        }
    }
    return 0;
}

// User plus system CPU seconds of this process so far.
inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// User plus system CPU seconds of the children this process waited for.
inline double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// `ffmpeg -threads N -i clip -f null -`: the video frames it decodes per second of wall time
// (its -benchmark rtime, which leaves out opening the file); 0 when it fails.
inline double ffmpegDecodeFramesPerSecond(const std::filesystem::path& clip, double frames)
{
    const std::string threads = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
    ProcessOptions options;
    options.timeout = std::chrono::minutes(5);
    const auto result =
            runProcess({"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-benchmark", "-threads", threads,
                        "-i", clip.string(), "-map", "0:v", "-f", "null", "-"},
                       options);
    const auto at = result.standardError.find("rtime=");
    if (result.exitStatus != 0 || at == std::string::npos) {
        return 0;
    }
    const double seconds = std::atof(result.standardError.c_str() + at + 6);
    return seconds > 0 ? frames / seconds : 0;
}

} // namespace pellix::bench
