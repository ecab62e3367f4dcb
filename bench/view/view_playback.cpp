// The real OpenGL view playing 20 s of UHD HEVC Main10 59.94, 1080p50 H.264 and 1080i50 MPEG-2
// 4:2:2 MXF through the composition player (run it under Xvfb for software OpenGL, e.g. through
// scripts/with-services): distinct frames painted per second and CPU seconds per painted frame.
// When mpv is installed its figures for the same clip are printed beside them (an optional
// comparator: --vo=gpu --gpu-sw=yes).
#include "../BenchClips.h"

#include "playback/AVPVideoBufferingDelegate.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/composition/AVPCompositionPlayer.h"
#include "playback/view/AVPOpenGLView.h"
#include "playback/view/VideoFrameMailbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <future>

namespace pellix {
namespace {

using bench::Clip;

// Counts the distinct frames it paints.
class PaintCountingView : public AVPOpenGLView {
public:
    int64_t painted = 0;

protected:
    void paintGL() override
    {
        AVPOpenGLView::paintGL();
        const auto frame = cachedVideoFrame();
        if (frame && frame != lastPainted_) {
            lastPainted_ = frame;
            ++painted;
        }
    }

private:
    std::shared_ptr<AVMVideoMediaFrame> lastPainted_;
};

// Resumes playback when buffering completes, as the application does.
class Resumer : public AVPVideoBufferingDelegate {
public:
    std::weak_ptr<AVPCompositionPlayer> composition;
    void bufferingHasCompleted() override
    {
        if (auto c = composition.lock()) {
            c->playMediaAtNormalForwardRate();
        }
    }
};

// Runs the Qt event loop until the test holds or the time is up.
bool spinUntil(const std::function<bool()>& test, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!test()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// mpv's figures for the clip (frames shown and CPU seconds), when it is installed.
void addMpvFigures(benchmark::State& state, const std::filesystem::path& clip, double seconds)
{
    ProcessOptions options;
    options.timeout = std::chrono::minutes(2);
    const auto version = runProcess({"mpv", "--version"}, options);
    if (!version.started || version.exitStatus != 0) {
        state.counters["mpv_installed"] = 0;
        return;
    }
    state.counters["mpv_installed"] = 1;
    const double before = bench::childCpuSeconds();
    const auto played = runProcess({"mpv", "--no-config", "--vo=gpu", "--gpu-sw=yes", "--no-audio",
                                    "--untimed=no", "--really-quiet", "--frames=-1",
                                    "--term-status-msg=", "--msg-level=all=no,cplayer=status",
                                    "--term-playing-msg=", clip.string()},
                                   options);
    const double cpu = bench::childCpuSeconds() - before;
    state.counters["mpv_cpu_seconds"] = cpu;
    state.counters["mpv_exit"] = played.exitStatus;
    state.counters["mpv_cpu_per_second"] = cpu / seconds;
}

void BM_ViewPlay20s(benchmark::State& state)
{
    const auto kind = Clip(state.range(0));
    const auto clip = bench::clipForBenchmark(state);
    if (!clip) {
        return;
    }
    const bench::ClipRecipe recipe = bench::recipeFor(kind);
    for (auto _ : state) {
        PaintCountingView view;
        view.resize(1280, 720);
        auto composition = AVPCompositionPlayer::unconfiguredPlayer();
        auto resumer = std::make_shared<Resumer>();
        resumer->composition = composition;
        std::promise<bool> configured;
        composition->forcePause();
        composition->asynchronuslyConfigurePlayerToMediaFileAtURL(*clip,
                                                                  [&](bool ok) { configured.set_value(ok); });
        auto future = configured.get_future();
        if (future.wait_for(std::chrono::minutes(2)) != std::future_status::ready || !future.get()) {
            state.SkipWithError("the clip did not configure");
            return;
        }
        const auto player = composition->videoFramePlayer();
        player->setVideoFrameRenderDelegate(view.renderDelegate());
        player->setBufferingDelegate(resumer);
        view.setVideoDataSource(player);
        view.show();
        if (!spinUntil([&] { return view.painted > 0; }, 60000)) {
            state.SkipWithError("no first frame painted");
            return;
        }
        const double cpuBefore = bench::cpuSeconds();
        const int64_t paintedBefore = view.painted;
        QElapsedTimer timer;
        timer.start();
        composition->playMediaAtNormalForwardRate();
        spinUntil([&] { return player->playbackLocation() >= player->playbackDuration(); }, 120000);
        const double seconds = double(timer.elapsed()) / 1000.0;
        const double painted = double(view.painted - paintedBefore);
        state.SetIterationTime(seconds);
        state.counters["frames_painted"] = painted;
        state.counters["frames_expected"] = std::floor(recipe.seconds * recipe.frameRate + 0.5);
        state.counters["painted_per_second"] = painted / seconds;
        state.counters["clip_frames_per_second"] = recipe.frameRate;
        state.counters["cpu_s_per_painted_frame"] =
                painted > 0 ? (bench::cpuSeconds() - cpuBefore) / painted : 0;
        composition->forcePause();
        view.hide();
    }
    addMpvFigures(state, *clip, recipe.seconds);
}

BENCHMARK(BM_ViewPlay20s)
        ->Arg(int(Clip::Uhd5994Hevc10))
        ->Arg(int(Clip::Hd50H264))
        ->Arg(int(Clip::Hd50iMpeg2Mxf))
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(1);

} // namespace
} // namespace pellix

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
