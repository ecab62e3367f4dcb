/*
 * Builds the test clips on demand and hands out their paths. A request goes from fixtureClip() to
 * one folder object per process, which looks in its map of answers and, on a miss, picks the
 * recipe for that clip. Most recipes run the ffmpeg command on generated pictures and tones, while
 * the truncated and noise clips are written byte by byte. Both ways skip a file that already
 * exists, write under a temporary name and rename at the end. The map and the recipes are used
 * under one mutex.
 */
#include "readers/ffmpeg/FixtureClips.h"

#include "base/Process.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <vector>

namespace pellix::test {

namespace {

using Args = std::vector<std::string>;

// A lavfi graph whose luma is computed per frame from N, the frame number counted from 0.
// lumaScale is 1 for 8-bit formats and 4 for 10-bit ones, so frame 20 has luma 60 in 8 bits and
// 240 in 10 bits, the same level. The longest use, 3 s at 25 fps, ends at frame 74 with luma 222,
// still inside 8 bits.
std::string numberedVideo(const char* size, double seconds, const char* pixelFormat, int lumaScale)
{
    // Chroma at mid-scale keeps the picture grey: 128 of 256 levels or 512 of 1024.
    const int neutral = lumaScale == 1 ? 128 : 512;
    return "color=black:size=" + std::string(size) + ":rate=25:duration=" + std::to_string(seconds) +
           ",format=" + pixelFormat + ",geq=lum='N*" + std::to_string(3 * lumaScale) +
           "':cb=" + std::to_string(neutral) + ":cr=" + std::to_string(neutral);
}

std::string sine(int frequency, int sampleRate, double seconds)
{
    return "sine=frequency=" + std::to_string(frequency) + ":sample_rate=" + std::to_string(sampleRate) +
           ":duration=" + std::to_string(seconds);
}

// Eight colour bars side by side at the size (its width a multiple of 8), 5 frames.
std::string colourBars(int width, int height)
{
    std::string graph;
    std::string stack;
    for (int i = 0; i < 8; ++i) {
        // Six hex digits and the terminator need 7 bytes, which holds as long as each colour
        // component stays within 0 to 255.
        char colour[8];
        std::snprintf(colour, sizeof colour, "%02X%02X%02X", kFixtureBarColours[i][0],
                      kFixtureBarColours[i][1], kFixtureBarColours[i][2]);
        // Each bar is a source with its own label, and the labels are then listed in order as the
        // inputs of hstack. At 320x240 the first bar reads
        // color=c=0xFD0000:size=40x240:rate=25:duration=0.2[b0]; and 0.2 s at 25 fps gives the 5
        // frames.
        graph += "color=c=0x" + std::string(colour) + ":size=" + std::to_string(width / 8) + "x" +
                 std::to_string(height) + ":rate=25:duration=0.2[b" + std::to_string(i) + "];";
        stack += "[b" + std::to_string(i) + "]";
    }
    return graph + stack + "hstack=inputs=8";
}

// The bars in 4:2:0 Y'CbCr by the matrix and range, losslessly coded, with these tag options.
Args barsClip(int width, int height, const char* matrix, const char* range, const Args& tags)
{
    // The scale filter does the actual conversion to the matrix and range; the tags only label the
    // stream. They are separate parameters so that a clip can be converted one way and carry no
    // label.
    Args args = {"-f",
                 "lavfi",
                 "-i",
                 colourBars(width, height),
                 "-vf",
                 std::string("scale=out_color_matrix=") + matrix + ":out_range=" + range +
                         ":flags=accurate_rnd+full_chroma_int,format=yuv420p",
                 "-c:v",
                 "ffv1"};
    // The tags go after the input, since ffmpeg applies options to the next file named, here the
    // output that ffmpeg() appends.
    args.insert(args.end(), tags.begin(), tags.end());
    return args;
}

// The bars as PNG pictures of the pixel format in a QuickTime movie.
Args pngBarsClip(const char* pixelFormat)
{
    return {"-f", "lavfi", "-i", colourBars(1280, 720), "-pix_fmt", pixelFormat, "-c:v", "png", "-f", "mov"};
}

// The clips live in the build tree, made once and shared by every test process (CTest runs each
// test in a process of its own, several at once): each is written under a temporary name and
// renamed into place, so no process ever sees half a clip. Raise the version when a clip changes.
class FixtureFolder {
public:
    FixtureFolder() : folder_(std::filesystem::path(PELLIX_BINARY_DIR) / "test-fixtures" / "ffmpeg-clips-v1")
    {
        // A failure here is not reported at once: it shows when a clip cannot be written, and that
        // clip then comes back as nothing.
        std::error_code ignored;
        std::filesystem::create_directories(folder_, ignored);
    }
    FixtureFolder(const FixtureFolder&) = delete;
    FixtureFolder& operator=(const FixtureFolder&) = delete;

    std::optional<std::filesystem::path> clip(FixtureClip kind)
    {
        std::lock_guard lock(mutex_);
        auto found = made_.find(kind);
        if (found == made_.end()) {
            // A failed make is stored too, as an empty optional, so one process does not run
            // ffmpeg again for a clip it could not make. Another process starts with an empty map
            // and tries for itself.
            found = made_.emplace(kind, make(kind)).first;
        }
        return found->second;
    }

private:
    std::filesystem::path temporaryNameFor(const std::filesystem::path& output) const
    {
        // The process id keeps processes that make the same clip apart. The original name stays at
        // the end, as in .tmp-1234-h264.mp4, because ffmpeg picks the container from the
        // extension. Staying in the output's folder keeps the rename within one file system.
        return output.parent_path() /
               (".tmp-" + std::to_string(::getpid()) + "-" + output.filename().string());
    }

    // Moves the finished temporary file into place; false (and nothing left behind) on failure.
    static bool publish(const std::filesystem::path& temporary, const std::filesystem::path& output)
    {
        std::error_code error;
        std::filesystem::rename(temporary, output, error);
        if (error) {
            std::filesystem::remove(temporary, error);
            return false;
        }
        return true;
    }

    // Runs ffmpeg with these arguments unless the output is already there. Two processes may both
    // find it absent and both make it; each then renames its own finished file over the same name,
    // so either result is whole.
    bool ffmpeg(Args args, const std::filesystem::path& output)
    {
        if (std::filesystem::exists(output)) {
            return true;
        }
        const auto temporary = temporaryNameFor(output);
        // The -y lets ffmpeg overwrite a temporary file left by an earlier process that had the
        // same id, and -nostdin stops it from reading the test's input.
        args.insert(args.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
        args.push_back(temporary.string());
        ProcessOptions options;
        options.timeout = std::chrono::seconds(60);
        const ProcessResult result = runProcess(args, options);
        const bool made = result.started && !result.timedOut && result.exitStatus == 0;
        if (!made) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
        return publish(temporary, output);
    }

    bool writeFile(const std::filesystem::path& output, const char* bytes, size_t size)
    {
        if (std::filesystem::exists(output)) {
            return true;
        }
        const auto temporary = temporaryNameFor(output);
        std::ofstream(temporary, std::ios::binary).write(bytes, std::streamsize(size));
        return publish(temporary, output);
    }

    // Makes the source clip first if needed, then keeps its first size / 2 bytes, rounded down:
    // 1001 bytes give 500. Nothing comes back when the source cannot be made or reads as empty.
    std::optional<std::filesystem::path> firstHalfOf(FixtureClip source, const char* name)
    {
        const auto whole = makeUnlocked(source);
        if (!whole) {
            return std::nullopt;
        }
        std::ifstream in(*whole, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto path = folder_ / name;
        if (bytes.empty() || !writeFile(path, bytes.data(), bytes.size() / 2)) {
            return std::nullopt;
        }
        return path;
    }

    // The lookup of clip() without taking the lock, for recipes that need another clip while
    // clip() already holds it. The nested call adds its own entry to made_ before the outer one is
    // added, which a std::map allows.
    std::optional<std::filesystem::path> makeUnlocked(FixtureClip kind)
    {
        auto found = made_.find(kind);
        if (found == made_.end()) {
            found = made_.emplace(kind, make(kind)).first;
        }
        return found->second;
    }

    // Call with mutex_ held. The file names must differ between recipes, because an existing file
    // is taken as the finished clip whatever made it.
    std::optional<std::filesystem::path> make(FixtureClip kind)
    {
        // Up to two B-frames in a row and a keyframe at least every 12 frames, so decode order
        // differs from display order.
        const Args x264 = {"-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-g", "12"};
        auto run = [&](const char* name, Args args) -> std::optional<std::filesystem::path> {
            const auto path = folder_ / name;
            if (!ffmpeg(std::move(args), path)) {
                return std::nullopt;
            }
            return path;
        };
        auto with = [](Args a, const Args& b) {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        switch (kind) {
        case FixtureClip::H264AacMp4:
            return run("h264.mp4", with({"-f", "lavfi", "-i", numberedVideo("160x90", 3, "yuv420p", 1), "-f",
                                         "lavfi", "-i", sine(440, 48000, 3), "-ac", "2"},
                                        with(x264, {"-c:a", "aac", "-b:a", "96k"})));
        case FixtureClip::Mpeg2Mxf:
            // The single sine input is mapped twice, which gives two separate mono tracks with the
            // same sound.
            return run("clip.mxf",
                       {"-f",       "lavfi",     "-i",        numberedVideo("320x180", 2, "yuv422p", 1),
                        "-f",       "lavfi",     "-i",        sine(1000, 48000, 2),
                        "-map",     "0:v",       "-map",      "1:a",
                        "-map",     "1:a",       "-c:v",      "mpeg2video",
                        "-pix_fmt", "yuv422p",   "-b:v",      "5M",
                        "-g",       "12",        "-bf",       "2",
                        "-c:a",     "pcm_s24le", "-timecode", "10:00:00:00",
                        "-f",       "mxf"});
        case FixtureClip::ProResMov:
            return run("prores.mov", {"-f", "lavfi", "-i", numberedVideo("160x90", 1, "yuv422p10le", 4), "-f",
                                      "lavfi", "-i", sine(440, 48000, 1), "-c:v", "prores_ks", "-profile:v",
                                      "2", "-c:a", "pcm_s16le"});
        case FixtureClip::H264AacTs:
            return run("clip.ts", with({"-f", "lavfi", "-i", numberedVideo("160x90", 2, "yuv420p", 1), "-f",
                                        "lavfi", "-i", sine(440, 48000, 2)},
                                       with(x264, {"-c:a", "aac", "-f", "mpegts"})));
        case FixtureClip::H264AacMkv:
            return run("clip.mkv", with({"-f", "lavfi", "-i", numberedVideo("160x90", 2, "yuv420p", 1), "-f",
                                         "lavfi", "-i", sine(440, 44100, 2)},
                                        with(x264, {"-c:a", "aac"})));
        case FixtureClip::Hevc10BitMp4: {
            const Args input = {"-f", "lavfi", "-i", numberedVideo("160x90", 1, "yuv420p10le", 4)};
            // Without a working libx265 the clip falls back to 10-bit H.264. It has its own file
            // name, so it is never mistaken for the HEVC clip.
            if (auto hevc = run("hevc10.mp4", with(input, {"-c:v", "libx265", "-x265-params",
                                                           "log-level=error", "-pix_fmt", "yuv420p10le"}))) {
                return hevc;
            }
            return run("h264-10.mp4", with(input, {"-c:v", "libx264", "-pix_fmt", "yuv420p10le"}));
        }
        case FixtureClip::OneFrameMp4:
            return run("one.mp4",
                       with({"-f", "lavfi", "-i", numberedVideo("160x90", 1, "yuv420p", 1), "-frames:v", "1"},
                            {"-c:v", "libx264"}));
        case FixtureClip::ManyAudioMov: {
            Args args = {"-f",   "lavfi", "-i", numberedVideo("160x90", 1, "yuv420p", 1),
                         "-f",   "lavfi", "-i", sine(440, 48000, 1),
                         "-map", "0:v"};
            // Explicit maps turn off ffmpeg's automatic stream choice, so the one tone becomes
            // eight streams and the video has to be mapped by hand as well.
            for (int i = 0; i < 8; ++i) {
                args.insert(args.end(), {"-map", "1:a"});
            }
            return run("many.mov", with(args, {"-c:v", "libx264", "-c:a", "pcm_s16le"}));
        }
        case FixtureClip::CoverArtM4a: {
            // The picture is a file of its own because it goes in as the second input, where its
            // stream is marked as an attached picture.
            const auto cover =
                    run("cover.png", {"-f", "lavfi", "-i", "color=red:size=16x16", "-frames:v", "1"});
            if (!cover) {
                return std::nullopt;
            }
            return run("cover.m4a",
                       {"-f", "lavfi", "-i", sine(440, 48000, 1), "-i", cover->string(), "-map", "0", "-map",
                        "1", "-c:a", "aac", "-c:v", "png", "-disposition:v", "attached_pic"});
        }
        case FixtureClip::TruncatedTs:
            return firstHalfOf(FixtureClip::H264AacTs, "truncated.ts");
        case FixtureClip::TruncatedMp4:
            return firstHalfOf(FixtureClip::H264AacMp4, "truncated.mp4");
        case FixtureClip::TruncatedMxf:
            return firstHalfOf(FixtureClip::Mpeg2Mxf, "truncated.mxf");
        case FixtureClip::StereoWav:
            return run("stereo.wav",
                       {"-f", "lavfi", "-i", sine(660, 48000, 3), "-ac", "2", "-c:a", "pcm_s16le"});
        case FixtureClip::Bt709BarsSd:
            return run("bars709.mkv",
                       barsClip(320, 240, "bt709", "tv", {"-colorspace", "bt709", "-color_range", "tv"}));
        case FixtureClip::Bt601BarsHd:
            // The filter calls the matrix bt601 and the tag calls it smpte170m; the coefficients
            // are the same.
            return run("bars601.mkv", barsClip(1280, 720, "bt601", "tv",
                                               {"-colorspace", "smpte170m", "-color_range", "tv"}));
        case FixtureClip::Bt709FullBarsSd:
            return run("bars709full.mkv",
                       barsClip(320, 240, "bt709", "pc", {"-colorspace", "bt709", "-color_range", "pc"}));
        case FixtureClip::UntaggedBarsSd:
            return run("barsuntagged.mkv", barsClip(320, 240, "bt601", "tv", {}));
        case FixtureClip::PngBarsMov:
            return run("barspng.mov", pngBarsClip("rgb24"));
        case FixtureClip::PngAlphaBarsMov:
            return run("barspngalpha.mov", pngBarsClip("rgba"));
        case FixtureClip::Png16BarsMov:
            return run("barspng16.mov", pngBarsClip("rgb48be"));
        case FixtureClip::RotatedPhoneMp4: {
            // Coded left half white, right half black; the display matrix says -90 degrees (a
            // quarter turn clockwise), as phones write it: upright, white is on top.
            const std::string halves = "color=black:size=160x90:rate=25:duration=0.4,format=yuv420p,"
                                       "geq=lum='if(lt(X,80),235,16)':cb=128:cr=128";
            const auto coded = run("rotated-coded.mp4", {"-f", "lavfi", "-i", halves, "-c:v", "libx264"});
            if (!coded) {
                return std::nullopt;
            }
            // The stream is copied, not coded again, so the coded picture stays 160x90 with white
            // on the left.
            return run("rotated.mp4", {"-i", coded->string(), "-c", "copy", "-metadata:s:v:0", "rotate=270"});
        }
        case FixtureClip::RandomBytes: {
            const auto path = folder_ / "noise.mp4";
            // The seed is fixed and the standard defines this generator's sequence, so the noise
            // is the same in every run.
            std::mt19937 generator(20240613);
            std::vector<char> bytes(64 * 1024);
            for (char& byte : bytes) {
                byte = char(generator() & 0xFF);
            }
            if (!writeFile(path, bytes.data(), bytes.size())) {
                return std::nullopt;
            }
            return path;
        }
        }
        // Reached only by a value that is none of the enumerators, since each case above returns.
        return std::nullopt;
    }

    std::filesystem::path folder_;
    // Held for a whole make, the ffmpeg run included, so other threads asking for a clip wait
    // until it is done.
    std::recursive_mutex mutex_;
    std::map<FixtureClip, std::optional<std::filesystem::path>> made_;
};

FixtureFolder& fixtureFolder()
{
    // Built at the first request, and the language makes sure that threads arriving together build
    // it once.
    static FixtureFolder folder;
    return folder;
}

} // namespace

std::optional<std::filesystem::path> fixtureClip(FixtureClip clip)
{
    return fixtureFolder().clip(clip);
}

int frameNumberForLuma(int luma)
{
    // Undoes the 3n of the 8-bit clips and forgives an error of one level: 59, 60 and 61 all give
    // frame 20. A 10-bit luma must be divided by 4 first.
    return int(std::lround(luma / 3.0));
}

} // namespace pellix::test
