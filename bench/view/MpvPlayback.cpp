/*
 * Each benchmark run here writes a Lua script to the temporary folder, starts mpv with it and
 * blocks until mpv exits. The script takes its times inside mpv and leaves one line of numbers in
 * a result file, which is read back into the figures of the run. The shared prologue goes in front
 * of each script; its finish() writes that file before it quits mpv, so the figures are complete
 * once the process has ended. CPU time and peak memory come from the kernel as the process is
 * reaped.
 */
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

namespace pellix::bench {

namespace {

// What every script shares: where to write, and writing the figures then quitting.
constexpr char kPrologue[] = R"lua(
local out = mp.get_opt("pellix-out")
local function finish(figures)
    local file = io.open(out, "w")
    file:write(table.concat(figures, " "), "\n")
    file:close()
    mp.command("quit")
end
local function peakMiB()
    for line in io.lines("/proc/self/status") do
        local kib = line:match("^VmHWM:%s*(%d+)")
        if kib then return tonumber(kib) / 1024 end
    end
    return 0
end
)lua";

// Frames shown are the frames up to the last one less those mpv dropped (at the output or in
// the decoder).
constexpr char kPlayScript[] = R"lua(
local started = nil
mp.register_event("playback-restart", function()
    if not started then started = mp.get_time() end
end)
mp.observe_property("eof-reached", "bool", function(_, eof)
    if not eof or not started then return end
    finish({mp.get_property_number("estimated-frame-number", 0) + 1,
            mp.get_property_number("frame-drop-count", 0) +
            mp.get_property_number("decoder-frame-drop-count", 0),
            mp.get_time() - started})
end)
)lua";

// The figures alternate: the milliseconds to a load's first picture, then the peak MiB read one
// gap after that picture, so 5 loads end the script at 10 figures. The first load is the one from
// mpv's command line, timed from the start of the script. `waiting` lets only the first restart
// after a load count. Writing 5 to clear_refs resets VmHWM, so that the next peak leaves out the
// loads before.
constexpr char kReloadScript[] = R"lua(
local loads = tonumber(mp.get_opt("pellix-loads"))
local gap = tonumber(mp.get_opt("pellix-gap"))
local path = nil
local figures = {}
local asked = mp.get_time()
local waiting = true
mp.register_event("playback-restart", function()
    if not waiting then return end
    waiting = false
    path = path or mp.get_property("path")
    table.insert(figures, (mp.get_time() - asked) * 1000)
    mp.add_timeout(gap, function()
        table.insert(figures, peakMiB())
        if #figures >= 2 * loads then finish(figures) return end
        local clear = io.open("/proc/self/clear_refs", "w")
        if clear then clear:write("5") clear:close() end
        asked = mp.get_time()
        waiting = true
        mp.commandv("loadfile", path, "replace")
    end)
end)
)lua";

// Each playback-restart moves the script on: the first pauses and seeks, the second asks for the
// first step, and each later one records a step and asks for the next. A step is thus asked for
// only after the one before has finished.
constexpr char kStepBackScript[] = R"lua(
local start = tonumber(mp.get_opt("pellix-start"))
local steps = tonumber(mp.get_opt("pellix-steps"))
local figures = {}
local phase = "load"
local asked = 0
local function step()
    asked = mp.get_time()
    mp.command("frame-back-step")
end
mp.register_event("playback-restart", function()
    if phase == "load" then
        phase = "seek"
        mp.set_property_bool("pause", true)
        mp.commandv("seek", tostring(start), "absolute+exact")
    elseif phase == "seek" then
        phase = "steps"
        step()
    elseif phase == "steps" then
        table.insert(figures, (mp.get_time() - asked) * 1000)
        if #figures >= steps then finish(figures) else step() end
    end
end)
)lua";

// From the first picture (the first frame number mpv reports) to the next, and the frames dropped
// by the time the given frame shows. The frame number is looked at every 2 ms: mpv tells its
// observers of this property only now and then, not at every frame.
constexpr char kStartScript[] = R"lua(
local frames = tonumber(mp.get_opt("pellix-frames"))
local first = nil
local moving = nil
local timer = nil
timer = mp.add_periodic_timer(0.002, function()
    local frame = mp.get_property_number("estimated-frame-number")
    if frame == nil then return end
    if not first then first = mp.get_time() end
    if frame >= 1 and not moving then moving = (mp.get_time() - first) * 1000 end
    if moving and frame >= frames then
        timer:kill()
        finish({moving, mp.get_property_number("frame-drop-count", 0) +
                        mp.get_property_number("decoder-frame-drop-count", 0)})
    end
end)
)lua";

double secondsOf(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// The options are key=value pairs joined by commas into one mpv argument, so a value must not hold
// a comma itself.
MpvRun runMpv(const std::filesystem::path& clip, MpvWindow window, const std::string& script,
              const std::vector<std::string>& options)
{
    MpvRun run;
    const auto folder = std::filesystem::temp_directory_path();
    // The process id keeps benchmark processes running at the same time apart; calls within one
    // process share the names and must not overlap.
    const std::string stem = "pellix-mpv-" + std::to_string(getpid());
    const auto scriptPath = folder / (stem + ".lua");
    const auto result = folder / (stem + ".txt");
    // The unnamed stream closes at the end of this statement, so the script is on disk before mpv
    // opens it.
    std::ofstream(scriptPath) << kPrologue << script;
    // A result left under this name would otherwise pass for this run's if mpv wrote none.
    std::filesystem::remove(result);
    std::string scriptOptions = "pellix-out=" + result.string();
    for (const auto& option : options) {
        scriptOptions += "," + option;
    }
    // keep-open holds mpv at the end of the clip instead of letting it exit, which gives the play
    // script its chance to see eof-reached and write.
    const pid_t pid = spawnQuietly(
            {"mpv", "--no-config", "--vo=gpu", "--gpu-sw=yes", "--ao=pulse", "--keep-open=yes",
             "--really-quiet",
             "--geometry=" + std::to_string(window.width) + "x" + std::to_string(window.height),
             "--script=" + scriptPath.string(), "--script-opts=" + scriptOptions, clip.string()});
    if (pid < 0) {
        return run;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::minutes(3);
    int status = 0;
    rusage usage{};
    // wait4 returns 0 while mpv runs; once it has ended, the call reaps it and fills in the usage
    // of this child rather than of all children.
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The polls so far left the usage unfilled, so this blocking wait collects it from the
            // killed process.
            wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    // Linux gives ru_maxrss in KiB: 204800 becomes 200 MiB.
    run.peakResidentMiB = double(usage.ru_maxrss) / 1024.0;
    std::ifstream read(result);
    for (double figure = 0; read >> figure;) {
        run.figures.push_back(figure);
    }
    run.ran = !run.figures.empty();
    std::filesystem::remove(scriptPath);
    std::filesystem::remove(result);
    return run;
}

} // namespace

MpvRun playWithMpv(const std::filesystem::path& clip, MpvWindow window)
{
    return runMpv(clip, window, kPlayScript, {});
}

// Figures of 250, 3 and 5.0 give 247 shown frames in 5 seconds; a run with fewer than three
// figures gives zeros.
MpvPlayFigures playFigures(const MpvRun& run)
{
    if (run.figures.size() < 3) {
        return {};
    }
    return {run.figures[0] - run.figures[1], run.figures[2]};
}

MpvRun reloadWithMpv(const std::filesystem::path& clip, MpvWindow window, int loads, double gapSeconds)
{
    return runMpv(clip, window, kReloadScript,
                  {"pellix-loads=" + std::to_string(loads), "pellix-gap=" + std::to_string(gapSeconds)});
}

MpvRun startWithMpv(const std::filesystem::path& clip, MpvWindow window, int frames)
{
    return runMpv(clip, window, kStartScript, {"pellix-frames=" + std::to_string(frames)});
}

// The script writes only after the last step, so a run killed at the deadline before that has no
// figures rather than a shorter list.
MpvRun stepBackWithMpv(const std::filesystem::path& clip, MpvWindow window, double startSeconds, int steps)
{
    return runMpv(clip, window, kStepBackScript,
                  {"pellix-start=" + std::to_string(startSeconds), "pellix-steps=" + std::to_string(steps)});
}

} // namespace pellix::bench
