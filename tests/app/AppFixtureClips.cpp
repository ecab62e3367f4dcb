#include "AppFixtureClips.h"

#include "base/Process.h"

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace pellix::test {

namespace {

struct Recipe {
    const char* file;
    std::vector<std::string> arguments; // between the common start and the output file
};

Recipe recipe(AppClip clip)
{
    switch (clip) {
    case AppClip::Tones720p:
        return {"tones720p.mov",
                {"-f",
                 "lavfi",
                 "-i",
                 "testsrc2=size=1280x720:rate=25:duration=8",
                 "-f",
                 "lavfi",
                 "-i",
                 "sine=frequency=440:sample_rate=48000:duration=8",
                 "-f",
                 "lavfi",
                 "-i",
                 "sine=frequency=660:sample_rate=48000:duration=8",
                 "-filter_complex",
                 "[1:a][2:a]amerge=inputs=2[a]",
                 "-map",
                 "0:v",
                 "-map",
                 "[a]",
                 "-c:v",
                 "libx264",
                 "-preset",
                 "ultrafast",
                 "-pix_fmt",
                 "yuv420p",
                 "-c:a",
                 "pcm_s16le"}};
    case AppClip::Ntsc2997:
        return {"ntsc2997.mov",
                {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30000/1001:duration=4", "-f", "lavfi", "-i",
                 "sine=frequency=440:sample_rate=48000:duration=4", "-c:v", "libx264", "-preset", "ultrafast",
                 "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"}};
    case AppClip::StereoWav:
        return {"stereo.wav",
                {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=6", "-f", "lavfi", "-i",
                 "sine=frequency=660:sample_rate=48000:duration=6", "-filter_complex",
                 "[0:a][1:a]amerge=inputs=2[a]", "-map", "[a]", "-c:a", "pcm_s16le"}};
    case AppClip::TimecodeMxf:
        return {"timecode.mxf",
                {"-f",        "lavfi",       "-i",       "testsrc2=size=320x180:rate=25:duration=4",
                 "-f",        "lavfi",       "-i",       "sine=frequency=440:sample_rate=48000:duration=4",
                 "-c:v",      "mpeg2video",  "-pix_fmt", "yuv422p",
                 "-b:v",      "8M",          "-c:a",     "pcm_s16le",
                 "-timecode", "10:00:00:00", "-f",       "mxf"}};
    }
    return {};
}

} // namespace

std::optional<std::filesystem::path> appClip(AppClip clip)
{
    const auto folder = std::filesystem::path(PELLIX_BINARY_DIR) / "test-fixtures" / "app-clips-v1";
    const Recipe made = recipe(clip);
    const auto output = folder / made.file;
    std::error_code error;
    if (std::filesystem::exists(output, error))
        return output;
    std::filesystem::create_directories(folder, error);
    const auto temporary = folder / (".tmp-" + std::to_string(::getpid()) + "-" + output.filename().string());
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), made.arguments.begin(), made.arguments.end());
    argv.push_back(temporary.string());
    ProcessOptions options;
    options.timeout = std::chrono::seconds(120);
    const ProcessResult result = runProcess(argv, options);
    if (!result.started || result.exitStatus != 0) {
        std::filesystem::remove(temporary, error);
        return std::nullopt;
    }
    std::filesystem::rename(temporary, output, error);
    if (error && !std::filesystem::exists(output)) {
        std::filesystem::remove(temporary, error);
        return std::nullopt;
    }
    return output;
}

} // namespace pellix::test
