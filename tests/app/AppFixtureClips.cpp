#include "AppFixtureClips.h"

#include "base/Process.h"

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace pellix::test {

std::optional<std::filesystem::path> appClip(AppClip clip)
{
    const auto folder = std::filesystem::path(PELLIX_BINARY_DIR) / "test-fixtures" / "app-clips-v1";
    const bool tones = clip == AppClip::Tones720p;
    const auto output = folder / (tones ? "tones720p.mov" : "ntsc2997.mov");
    std::error_code error;
    if (std::filesystem::exists(output, error))
        return output;
    std::filesystem::create_directories(folder, error);
    const auto temporary = folder / (".tmp-" + std::to_string(::getpid()) + "-" + output.filename().string());
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    if (tones) {
        argv.insert(argv.end(), {"-f",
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
                                 "pcm_s16le"});
    } else {
        argv.insert(argv.end(),
                    {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30000/1001:duration=4", "-f", "lavfi",
                     "-i", "sine=frequency=440:sample_rate=48000:duration=4", "-c:v", "libx264", "-preset",
                     "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"});
    }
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
