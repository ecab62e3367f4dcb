#include "MpvPlayback.h"

#include "ProcessFigures.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace pellix::bench {

namespace {

// Writes "shown dropped seconds" once the clip's end is reached, then quits. Frames shown are the
// frames up to the last one less those mpv dropped (at the output or in the decoder).
constexpr char kScript[] = R"(
local out = mp.get_opt("pellix-out")
local started = nil
mp.register_event("playback-restart", function()
    if not started then started = mp.get_time() end
end)
mp.observe_property("eof-reached", "bool", function(_, eof)
    if not eof or not started then return end
    local frames = mp.get_property_number("estimated-frame-number", 0) + 1
    local dropped = mp.get_property_number("frame-drop-count", 0) +
                    mp.get_property_number("decoder-frame-drop-count", 0)
    local file = io.open(out, "w")
    file:write(string.format("%d %d %.3f\n", frames, dropped, mp.get_time() - started))
    file:close()
    mp.command("quit")
end)
)";

double secondsOf(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

} // namespace

MpvFigures playWithMpv(const std::filesystem::path& clip, int width, int height)
{
    MpvFigures figures;
    const auto folder = std::filesystem::temp_directory_path();
    const std::string stem = "pellix-mpv-" + std::to_string(getpid());
    const auto script = folder / (stem + ".lua");
    const auto result = folder / (stem + ".txt");
    std::ofstream(script) << kScript;
    std::filesystem::remove(result);
    const std::vector<std::string> arguments{"mpv",
                                             "--no-config",
                                             "--vo=gpu",
                                             "--gpu-sw=yes",
                                             "--ao=pulse",
                                             "--keep-open=yes",
                                             "--really-quiet",
                                             "--geometry=" + std::to_string(width) + "x" +
                                                     std::to_string(height),
                                             "--script=" + script.string(),
                                             "--script-opts=pellix-out=" + result.string(),
                                             clip.string()};
    const pid_t pid = spawnQuietly(arguments);
    if (pid < 0) {
        return figures;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::minutes(3);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    figures.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.cpuSeconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    figures.peakResidentMiB = double(usage.ru_maxrss) / 1024.0;
    double frames = 0;
    double dropped = 0;
    std::ifstream read(result);
    if (read >> frames >> dropped >> figures.seconds) {
        figures.played = true;
        figures.shownFrames = frames - dropped;
    }
    std::filesystem::remove(script);
    std::filesystem::remove(result);
    return figures;
}

} // namespace pellix::bench
