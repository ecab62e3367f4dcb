// The real player beside mpv in the same run (under scripts/with-services for the session bus and
// the PulseAudio sink both play to; both draw with the software rasteriser on a private 1600x900
// Xvfb screen). Each clip plays in a new player at the size its window opens at (a 1600x794 view
// on that screen); mpv then plays it with its window at that size. Counters: painted frames per second over the middle of the clip, CPU % and
// peak resident size of the player, mpv's figures beside them, and the load average of the run.
// mpv counts from its own start of play; the player's painted frames per second from a second
// after its clock started are given beside (painted_per_s_in_play), with the seconds from the
// first picture to that start (play_start_s).
#include "../BenchClips.h"
#include "MpvPlayback.h"
#include "PrivateScreen.h"
#include "ViewBenchmark.h"
#include "RealPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>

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
            const auto location = [](const QVariantMap& s) {
                return s.value(QStringLiteral("frameLocation")).toDouble();
            };
            QElapsedTimer sinceFirstPicture;
            sinceFirstPicture.start();
            const auto sleepUntil = [&](double seconds) {
                const qint64 left = qint64(seconds * 1000) - sinceFirstPicture.elapsed();
                QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, left)));
            };
            const double endSeconds = recipe.seconds - 3;
            const double playMs = bench::millisecondsUntil(
                    player, [&](const QVariantMap& s) { return location(s) > 0; }, int(endSeconds * 1000),
                    20);
            const double playStart = playMs < 0 ? -1 : double(sinceFirstPicture.elapsed()) / 1000.0;
            // The middle of the clip: a second after the first picture until three before the end.
            sleepUntil(1);
            const QVariantMap before = player.state();
            const bench::ProcessFigures cpuBefore = player.figures();
            QElapsedTimer timer;
            timer.start();
            QVariantMap inPlay;
            QElapsedTimer inPlayTimer;
            if (playStart >= 0 && playStart + 1 < endSeconds) {
                sleepUntil(std::max(1.0, playStart + 1));
                inPlay = player.state();
                inPlayTimer.start();
            }
            sleepUntil(endSeconds);
            const QVariantMap after = player.state();
            const bench::ProcessFigures cpuAfter = player.figures();
            const double seconds = double(timer.elapsed()) / 1000.0;
            if (inPlayTimer.isValid()) {
                state.counters["play_start_s"] = playStart;
                state.counters["painted_per_s_in_play"] =
                        double(bench::paintedFrames(after) - bench::paintedFrames(inPlay)) /
                        (double(inPlayTimer.elapsed()) / 1000.0);
            }
            width = bench::viewWidth(after) > 0 ? bench::viewWidth(after) : width;
            height = bench::viewHeight(after) > 0 ? bench::viewHeight(after) : height;
            state.SetIterationTime(seconds);
            state.counters["view_w"] = width;
            state.counters["view_h"] = height;
            state.counters["clip_fps"] = recipe.frameRate;
            state.counters["painted_per_s"] =
                    double(bench::paintedFrames(after) - bench::paintedFrames(before)) / seconds;
            state.counters["speed"] = (location(after) - location(before)) / seconds;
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
