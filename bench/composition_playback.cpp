// The composition player on real time, with a 60 Hz clock display link and a render delegate
// that only counts: (a) the load request to the first frame handed to the view, (b) 20 s of
// UHD HEVC Main10 59.94, 1080p50 H.264 and 1080i50 MPEG-2 4:2:2 MXF played through: frames shown,
// dropped, buffering pauses after the first second, peak resident memory, CPU seconds per shown
// frame, and beside it, in the same run, ffmpeg's decode-only rate for the clip. The clips are
// made once with the ffmpeg command in the temporary folder (see BenchClips.h).
#include "BenchClips.h"
#include "PresentationHarness.h"

#include "media/io/AVMFrameByteBudget.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>

namespace pellix {
namespace {

using bench::Clip;
using bench::Clock;

void BM_LoadToFirstFrame(benchmark::State& state)
{
    const auto clip = bench::clipForBenchmark(state);
    if (!clip) {
        return;
    }
    for (auto _ : state) {
        bench::Presentation presentation;
        if (!presentation.configure(*clip)) {
            state.SkipWithError("no first frame");
            return;
        }
        const auto firstFrameAt = *presentation.view->firstFrameAt;
        state.SetIterationTime(
                std::chrono::duration<double>(firstFrameAt - presentation.configuredAt).count());
    }
}

// Plays the whole clip once from its first frame.
void BM_Play20s(benchmark::State& state)
{
    const auto kind = Clip(state.range(0));
    const auto clip = bench::clipForBenchmark(state);
    if (!clip) {
        return;
    }
    const bench::ClipRecipe recipe = bench::recipeFor(kind);
    const double expected = std::floor(recipe.seconds * recipe.frameRate + 0.5);
    for (auto _ : state) {
        bench::resetPeakResidentMemory();
        const double cpuBefore = bench::cpuSeconds();
        bench::Presentation presentation;
        if (!presentation.configure(*clip)) {
            state.SkipWithError("no first frame");
            return;
        }
        const auto player = presentation.composition->videoFramePlayer();
        const auto start = Clock::now();
        presentation.view->notePlayStarted();
        presentation.composition->playMediaAtNormalForwardRate();
        while (player->playbackLocation() < player->playbackDuration() &&
               Clock::now() - start < bench::kWaitLimit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        const auto& view = *presentation.view;
        const double shown = double(view.frames.load()) + 1; // the first frame was shown before playing
        state.counters["frames_shown"] = shown;
        state.counters["frames_expected"] = expected;
        state.counters["shown_percent"] = 100.0 * shown / expected;
        state.counters["dropped"] = double(view.skipped.load());
        state.counters["late_buffering_pauses"] = double(view.latePauses.load());
        state.counters["peak_rss_mib"] = bench::peakResidentMiB();
        state.counters["budget_mib"] = double(AVMClipFrameByteBudget() >> 20);
        state.counters["cpu_s_per_shown_frame"] = (bench::cpuSeconds() - cpuBefore) / shown;
    }
    state.counters["ffmpeg_decode_fps"] = bench::ffmpegDecodeFramesPerSecond(*clip, expected);
    state.counters["decode_threads"] = double(std::thread::hardware_concurrency());
}

BENCHMARK(BM_LoadToFirstFrame)
        ->Arg(int(Clip::Uhd5994Hevc10))
        ->Arg(int(Clip::Hd50H264))
        ->Arg(int(Clip::Hd50iMpeg2Mxf))
        ->Arg(int(Clip::AvcIntraMxf))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
BENCHMARK(BM_Play20s)
        ->Arg(int(Clip::Uhd5994Hevc10))
        ->Arg(int(Clip::Hd50H264))
        ->Arg(int(Clip::Hd50iMpeg2Mxf))
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(1);

} // namespace
} // namespace pellix
