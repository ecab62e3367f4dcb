// The real player beside mpv in the same run (under scripts/with-services for the session bus and
// the PulseAudio sink both play to; both draw with the software rasteriser on a private 1600x900
// Xvfb screen). Each clip plays in a new player at the size its window opens at (a 1600x794 view
// on that screen); mpv then plays it with its window at that size. Counters: painted frames per second over the middle of the clip, CPU % and
// peak resident size of the player, mpv's figures beside them, and the load average of the run.
#include "../BenchClips.h"
#include "MpvPlayback.h"
#include "PrivateScreen.h"
#include "ViewBenchmark.h"
#include "RealPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

namespace pellix {
namespace {

using bench::Clip;

void addMpvFigures(benchmark::State& state, const std::filesystem::path& clip, bench::MpvWindow window)
{
    const bench::MpvRun run = bench::playWithMpv(clip, window);
    const bench::MpvPlayFigures mpv = bench::playFigures(run);
    state.counters["mpv_played"] = run.ran ? 1 : 0;
    if (!run.ran || mpv.seconds <= 0) {
        return;
    }
    state.counters["mpv_painted_per_s"] = mpv.shownFrames / mpv.seconds;
    state.counters["mpv_cpu_pct"] = 100.0 * run.cpuSeconds / run.wallSeconds;
    state.counters["mpv_peak_rss_mib"] = run.peakResidentMiB;
}

void BM_PlayBesideMpv(benchmark::State& state)
{
    const auto clip = bench::clipForBenchmark(state);
    if (!clip) {
        return;
    }
    const bench::ClipRecipe recipe = bench::recipeFor(Clip(state.range(0)));
    const bench::PrivateScreen screen(bench::kScreenWidth, bench::kScreenHeight);
    if (!screen.ready()) {
        state.SkipWithError("no Xvfb screen");
        return;
    }
    for (auto _ : state) {
        const double loadBefore = bench::loadAverage();
        int width = bench::kViewWidth;
        int height = bench::kViewHeight;
        {
            bench::RealPlayer player;
            if (!player.ready() || !player.load(*clip)) {
                state.SkipWithError("the player did not show the clip");
                return;
            }
            // The middle of the clip: a second after the first picture until three before the end.
            QThread::msleep(1000);
            const QVariantMap before = player.state();
            const bench::ProcessFigures cpuBefore = player.figures();
            QElapsedTimer timer;
            timer.start();
            QThread::msleep(static_cast<unsigned long>((recipe.seconds - 4) * 1000));
            const QVariantMap after = player.state();
            const bench::ProcessFigures cpuAfter = player.figures();
            const double seconds = double(timer.elapsed()) / 1000.0;
            const auto location = [](const QVariantMap& s) {
                return s.value(QStringLiteral("frameLocation")).toDouble();
            };
            width = bench::viewWidth(after) > 0 ? bench::viewWidth(after) : width;
            height = bench::viewHeight(after) > 0 ? bench::viewHeight(after) : height;
            state.SetIterationTime(seconds);
            state.counters["view_w"] = width;
            state.counters["view_h"] = height;
            state.counters["clip_fps"] = recipe.frameRate;
            state.counters["painted_per_s"] =
                    double(bench::paintedFrames(after) - bench::paintedFrames(before)) / seconds;
            state.counters["speed"] = (location(after) - location(before)) / seconds;
            const auto skipped = [](const QVariantMap& s) {
                return s.value(QStringLiteral("framesSkippedPlaying")).toDouble();
            };
            state.counters["skipped_per_s"] = (skipped(after) - skipped(before)) / seconds;
            state.counters["cpu_pct"] = 100.0 * (cpuAfter.cpuSeconds - cpuBefore.cpuSeconds) / seconds;
            state.counters["peak_rss_mib"] = cpuAfter.peakResidentMiB;
        }
        addMpvFigures(state, *clip, {width, height});
        state.counters["load1"] = (loadBefore + bench::loadAverage()) / 2;
    }
}

BENCHMARK(BM_PlayBesideMpv)
        ->Arg(int(Clip::Uhd5994Hevc10))
        ->Arg(int(Clip::Hd50H264))
        ->Arg(int(Clip::Hd50iMpeg2Mxf8Pcm))
        ->Arg(int(Clip::ProResHqUhd25))
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(1);

} // namespace
} // namespace pellix

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
