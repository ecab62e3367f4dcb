// The real player beside mpv in the same run, as view_playback.cpp sets them up: five loads of one
// clip 3.7 s apart (milliseconds from the load call to its first picture on the screen and to the
// state answer that shows it, peak resident MiB after each), and forty steps back one after
// another from five seconds into a clip (milliseconds until the step's picture shows: median and
// maximum of the first ten, mostly frames the player kept, and of the last ten, beyond them).
#include "../BenchClips.h"
#include "MpvPlayback.h"
#include "RealPlayer.h"
#include "ViewBenchmark.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <functional>

namespace pellix {
namespace {

using bench::Clip;

constexpr int kLoads = 5;
constexpr double kLoadGapSeconds = 3.7;
constexpr int kSteps = 40;
constexpr double kStepStartSeconds = 5;

// Polls the player's state as fast as it answers until the test holds: the milliseconds taken,
// or -1 at the deadline.
double millisecondsUntil(bench::RealPlayer& player, const std::function<bool(const QVariantMap&)>& test,
                         int deadlineMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!test(player.state())) {
        if (timer.elapsed() > deadlineMs) {
            return -1;
        }
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

double number(const QVariantMap& state, const char* key)
{
    return state.value(QString::fromLatin1(key)).toDouble();
}

std::string indexed(const char* name, int index)
{
    return std::string(name) + "_" + std::to_string(index);
}

void BM_ReloadBesideMpv(benchmark::State& state)
{
    const auto playerPart = [&](bench::RealPlayer& player, const std::filesystem::path& clip) {
        for (int load = 1; load <= kLoads; ++load) {
            player.resetPeakResidentMemory();
            QElapsedTimer timer;
            timer.start();
            const auto sent = std::chrono::steady_clock::now();
            player.send(clip);
            // The clip before goes on painting until the load replaces it: only a picture painted
            // from the view's new data source is this clip's. The answer that shows this load's
            // video player handed to the view (or, for a player that does not tell, the load
            // configured) is made on the thread that hands it over and paints, so the count of
            // the source's pictures it gives is the new clip's.
            double shownAtNs = 0;
            const double seenMs = millisecondsUntil(player, [&](const QVariantMap& s) {
                const double shown = std::max(number(s, "loads"), number(s, "videoReadyLoads"));
                shownAtNs = number(s, "sourceFirstShownHostNs");
                return shown >= load && number(s, "sourcePaintedFrames") >= 1 && shownAtNs > 0;
            });
            // The figure ends when the picture reached the screen (its buffers swapped), as the
            // player's own clock (the steady clock, as here) tells: the answer that shows it comes
            // one poll round trip or more later, where mpv's figure is taken inside mpv.
            const double sentAtNs = double(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(sent.time_since_epoch()).count());
            state.counters[indexed("first_picture_ms", load)] =
                    seenMs < 0 ? -1 : (shownAtNs - sentAtNs) / 1e6;
            state.counters[indexed("first_picture_seen_ms", load)] = seenMs;
            QThread::msleep(static_cast<unsigned long>(
                    std::max<qint64>(0, qint64(kLoadGapSeconds * 1000) - timer.elapsed())));
            state.counters[indexed("peak_rss_mib", load)] = player.figures().peakResidentMiB;
        }
        return true;
    };
    const auto mpvPart = [&](const std::filesystem::path& clip) {
        const bench::MpvRun mpv =
                bench::reloadWithMpv(clip, {bench::kViewWidth, bench::kViewHeight}, kLoads, kLoadGapSeconds);
        for (size_t index = 0; index + 1 < mpv.figures.size(); index += 2) {
            const int load = int(index / 2) + 1;
            state.counters[indexed("mpv_first_picture_ms", load)] = mpv.figures[index];
            state.counters[indexed("mpv_peak_rss_mib", load)] = mpv.figures[index + 1];
        }
    };
    bench::runBesideMpv(state, bench::clipForBenchmark(state), playerPart, mpvPart);
}

// The player's steps back, in milliseconds each; fewer when a step did not show its frame.
std::vector<double> playerStepsBack(bench::RealPlayer& player)
{
    std::vector<double> steps;
    // Five seconds of play from the start, then a pause.
    if (millisecondsUntil(player, [](const QVariantMap& s) {
            return number(s, "frameLocation") >= kStepStartSeconds;
        }) < 0) {
        return steps;
    }
    player.perform(QStringLiteral("playPause"));
    millisecondsUntil(player,
                      [](const QVariantMap& s) { return s.value(QStringLiteral("paused")).toBool(); });
    QThread::msleep(500); // what was under way settles
    for (int step = 0; step < kSteps; ++step) {
        const double before = number(player.state(), "frameLocation");
        QElapsedTimer timer;
        timer.start();
        player.perform(QStringLiteral("stepBack"));
        if (millisecondsUntil(
                    player, [&](const QVariantMap& s) { return number(s, "frameLocation") < before; }) < 0) {
            break;
        }
        steps.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return steps;
}

void BM_StepBackBesideMpv(benchmark::State& state)
{
    const auto playerPart = [&](bench::RealPlayer& player, const std::filesystem::path& clip) {
        if (!player.load(clip)) {
            return false;
        }
        const std::vector<double> steps = playerStepsBack(player);
        state.counters["steps"] = double(steps.size());
        bench::addMedianAndMaximum(state, "first10_ms", steps, 0, 10);
        bench::addMedianAndMaximum(state, "last10_ms", steps, kSteps - 10, 10);
        return true;
    };
    const auto mpvPart = [&](const std::filesystem::path& clip) {
        const bench::MpvRun mpv = bench::stepBackWithMpv(clip, {bench::kViewWidth, bench::kViewHeight},
                                                         kStepStartSeconds, kSteps);
        state.counters["mpv_steps"] = double(mpv.figures.size());
        bench::addMedianAndMaximum(state, "mpv_first10_ms", mpv.figures, 0, 10);
        bench::addMedianAndMaximum(state, "mpv_last10_ms", mpv.figures, kSteps - 10, 10);
    };
    bench::runBesideMpv(state, bench::clipForBenchmark(state), playerPart, mpvPart);
}

BENCHMARK(BM_ReloadBesideMpv)
        ->Arg(int(Clip::Hd50H264))
        ->Arg(int(Clip::Hd50iMpeg2Mxf8Pcm))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

BENCHMARK(BM_StepBackBesideMpv)
        ->Arg(int(Clip::Hd50H264))
        ->Arg(int(Clip::Uhd5994Hevc10))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

} // namespace
} // namespace pellix
