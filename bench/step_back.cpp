// Steps back 60 times from deep inside a GOP (1080p50 H.264 with GOP 250; UHD HEVC Main10 59.94
// with GOP 120), after a second of playback there: milliseconds per step until the player shows
// the frame before, median and maximum, for the steps through recently shown frames and for the
// steps beyond them (a step that decodes from the key frame keeps what it decoded on the way for
// the steps after it), the ratio of each median to one forward frame decode (ffmpeg's
// decode-only rate for the clip, in the same run), and the first ten steps beyond together
// beside one GOP's decode plus ten frame times.
#include "BenchClips.h"
#include "PresentationHarness.h"

#include "media/io/AVMAssetTrackIOPipeline.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

namespace pellix {
namespace {

using bench::Clip;
using bench::Clock;

constexpr int kSteps = 60;

struct StepFigures {
    double median = 0;
    double maximum = 0;
};

StepFigures figuresOf(std::vector<double> milliseconds)
{
    if (milliseconds.empty()) {
        return {};
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    return {milliseconds[milliseconds.size() / 2], milliseconds.back()};
}

// The frame number the player has on screen; -1 before any.
int64_t shownNumber(const AVPVideoFramePlayer& player)
{
    const auto frame = player.lastRenderedFrame();
    return frame ? int64_t(player.frameNumberForFrame(*frame)) : -1;
}

bool waitForShownNumber(const AVPVideoFramePlayer& player, int64_t number)
{
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (shownNumber(player) != number) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void BM_StepBack60(benchmark::State& state)
{
    const auto kind = Clip(state.range(0));
    const double startSeconds = double(state.range(1)) / 1000.0; // where playback starts, inside a GOP
    const auto gopFrames = double(state.range(2));
    const auto clip = bench::clipForBenchmark(state);
    if (!clip) {
        return;
    }
    const bench::ClipRecipe recipe = bench::recipeFor(kind);
    for (auto _ : state) {
        bench::Presentation presentation;
        if (!presentation.configure(*clip)) {
            state.SkipWithError("no first frame");
            return;
        }
        const auto player = presentation.composition->videoFramePlayer();
        auto sought = std::make_shared<std::promise<bool>>();
        player->updatePlaybackLocationToTimeStamp(startSeconds, [sought](bool ok) { sought->set_value(ok); });
        if (sought->get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            state.SkipWithError("the seek into the GOP did not finish");
            return;
        }
        presentation.composition->playMediaAtNormalForwardRate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        presentation.composition->forcePause();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto pipeline = player->videoTrackPipeline();
        const uint64_t pictureBytes = pipeline ? std::max<uint64_t>(pipeline->bytesPerBufferedFrame(), 1) : 1;
        const uint64_t keptFrames = pipeline ? pipeline->recentlyShownFrameByteBudget() / pictureBytes : 0;
        std::vector<double> recent;
        std::vector<double> decoded;
        int64_t number = shownNumber(*player);
        const int64_t playedFrom = int64_t(std::floor(startSeconds * recipe.frameRate + 0.5));
        for (int step = 0; step < kSteps && number > 0; ++step) {
            const auto before = Clock::now();
            player->stepToPriorVideoFrame();
            if (!waitForShownNumber(*player, number - 1)) {
                state.SkipWithError("a step back did not arrive");
                return;
            }
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
            // Frames shown in the second of playback, within the kept part of the budget, are recent.
            const bool kept = number - 1 >= playedFrom && uint64_t(step) < keptFrames;
            (kept ? recent : decoded).push_back(ms);
            --number;
        }
        const StepFigures r = figuresOf(recent);
        const StepFigures d = figuresOf(decoded);
        state.counters["recent_steps"] = double(recent.size());
        state.counters["recent_median_ms"] = r.median;
        state.counters["recent_max_ms"] = r.maximum;
        state.counters["decoded_steps"] = double(decoded.size());
        state.counters["decoded_median_ms"] = d.median;
        state.counters["decoded_max_ms"] = d.maximum;
        double firstTen = 0;
        for (size_t k = 0; k < std::min<size_t>(10, decoded.size()); ++k) {
            firstTen += decoded[k];
        }
        state.counters["decoded_first10_total_ms"] = firstTen;
        state.counters["frame_time_ms"] = 1000.0 / recipe.frameRate;
        state.SetIterationTime(std::max(r.median, d.median) / 1000.0);
    }
    const double decodeFps = bench::ffmpegDecodeFramesPerSecond(*clip, recipe.seconds * recipe.frameRate);
    const double forwardMs = decodeFps > 0 ? 1000.0 / decodeFps : 0;
    state.counters["forward_decode_ms"] = forwardMs;
    if (forwardMs > 0) {
        state.counters["recent_median_per_forward_decode"] = state.counters["recent_median_ms"] / forwardMs;
        state.counters["decoded_median_per_forward_decode"] = state.counters["decoded_median_ms"] / forwardMs;
        state.counters["gop_decode_and_ten_frames_ms"] =
                gopFrames * forwardMs + 10 * 1000.0 / recipe.frameRate;
    }
}

BENCHMARK(BM_StepBack60)
        ->Args({int(Clip::Hd50H264), 3000, 250})      // frame 150 of GOP 0-249
        ->Args({int(Clip::Uhd5994Hevc10), 2700, 120}) // frame 161 of GOP 120-239
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

} // namespace
} // namespace pellix
