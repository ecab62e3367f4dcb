// The composition player on real time: (a) from the configure call to the first frame handed to
// the view for a 1920x1080 H.264 clip, (b) late and dropped frames while 20 s of 1080p25 and
// 1080p50 H.264 play on a 60 Hz clock display link, with a render delegate that only counts.
// The clips are made once with the ffmpeg command in the temporary folder (or named by
// PELLIX_BENCH_1080P25 / PELLIX_BENCH_1080P50).
#include "base/ClockDisplayLink.h"
#include "base/Process.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "playback/AVPVideoBufferingDelegate.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/AVPVideoFrameRenderDelegate.h"
#include "playback/composition/AVPCompositionPlayer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace pellix {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWaitLimit = std::chrono::seconds(120);

// A 20 s 1080p H.264 clip at the rate (no audio), made once.
std::optional<std::filesystem::path> clipAt(int rate)
{
    const std::string variable = "PELLIX_BENCH_1080P" + std::to_string(rate);
    if (const char* named = std::getenv(variable.c_str())) {
        return std::filesystem::path(named);
    }
    const auto folder = std::filesystem::temp_directory_path() / "pellix-bench-clips";
    const auto path = folder / ("h264-1080p" + std::to_string(rate) + ".mp4");
    if (std::filesystem::exists(path)) {
        return path;
    }
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const auto temporary = folder / (".tmp-" + path.filename().string());
    ProcessOptions options;
    options.timeout = std::chrono::minutes(10);
    const auto result = runProcess({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                    "testsrc2=size=1920x1080:duration=20:rate=" + std::to_string(rate),
                                    "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g",
                                    std::to_string(rate), temporary.string()},
                                   options);
    if (!result.started || result.timedOut || result.exitStatus != 0) {
        std::filesystem::remove(temporary, ignored);
        return std::nullopt;
    }
    std::filesystem::rename(temporary, path, ignored);
    return ignored ? std::nullopt : std::optional(path);
}

// Counts what the player hands the view: frames, frame numbers skipped, buffering pauses; and
// resumes playback when buffering completes, as the application does.
class CountingView : public AVPVideoFrameRenderDelegate, public AVPVideoBufferingDelegate {
public:
    std::weak_ptr<AVPCompositionPlayer> composition;
    std::weak_ptr<AVPVideoFramePlayer> player;

    void requestedVideoFrame(std::shared_ptr<AVMVideoMediaFrame> frame, bool showBufferingGraphic) override
    {
        std::lock_guard lock(mutex_);
        if (showBufferingGraphic && !buffering_) {
            ++bufferingPauses;
        }
        buffering_ = showBufferingGraphic;
        auto framePlayer = player.lock();
        if (!frame || !framePlayer || frame == last_) {
            return;
        }
        if (!firstFrameAt) {
            firstFrameAt = Clock::now();
            changed_.notify_all();
        }
        const auto number = int64_t(framePlayer->frameNumberForFrame(*frame));
        if (last_ && number > lastNumber_ + 1) {
            skipped += number - lastNumber_ - 1;
        }
        last_ = frame;
        lastNumber_ = number;
        ++frames;
    }
    void bufferingHasCompleted() override
    {
        if (auto c = composition.lock()) {
            c->playMediaAtNormalForwardRate();
        }
    }
    bool waitForFirstFrame()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWaitLimit, [&] { return firstFrameAt.has_value(); });
    }

    std::optional<Clock::time_point> firstFrameAt;
    std::atomic<int64_t> frames{0};
    std::atomic<int64_t> skipped{0};
    std::atomic<int64_t> bufferingPauses{0};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<AVMVideoMediaFrame> last_;
    int64_t lastNumber_ = -1;
    bool buffering_ = false;
};

// A configured composition presented by a 60 Hz clock display link into a counting view.
struct Presentation {
    std::shared_ptr<AVPCompositionPlayer> composition = AVPCompositionPlayer::unconfiguredPlayer();
    std::shared_ptr<CountingView> view = std::make_shared<CountingView>();
    ClockDisplayLink link{60};
    Clock::time_point configuredAt;

    bool configure(const std::filesystem::path& clip)
    {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<bool> built;
        view->composition = composition;
        link.setCallback([this](const DisplayTimeStamp& stamp) {
            if (auto player = view->player.lock()) {
                player->requestVideoFrameCorrespondingToClockTimeStamp(stamp);
            }
        });
        link.start();
        configuredAt = Clock::now();
        composition->forcePause();
        composition->asynchronuslyConfigurePlayerToMediaFileAtURL(clip, [&](bool ok) {
            if (auto player = composition->videoFramePlayer()) {
                player->setVideoFrameRenderDelegate(view);
                player->setBufferingDelegate(view);
                view->player = player;
            }
            std::lock_guard lock(mutex);
            built = ok;
            done.notify_all();
        });
        std::unique_lock lock(mutex);
        done.wait_for(lock, kWaitLimit, [&] { return built.has_value(); });
        return built.value_or(false) && view->waitForFirstFrame();
    }
    ~Presentation() { link.stop(); }
};

void BM_ConfigureToFirstFrame1080p(benchmark::State& state)
{
    const auto clip = clipAt(25);
    if (!clip) {
        state.SkipWithError("ffmpeg cannot make the 1080p clip here");
        return;
    }
    for (auto _ : state) {
        Presentation presentation;
        if (!presentation.configure(*clip)) {
            state.SkipWithError("no first frame");
            return;
        }
        const auto firstFrameAt = *presentation.view->firstFrameAt;
        state.SetIterationTime(
                std::chrono::duration<double>(firstFrameAt - presentation.configuredAt).count());
    }
}

// Plays the whole clip once: frames shown, frames skipped, buffering pauses.
void BM_Play20sOf1080p(benchmark::State& state)
{
    const int rate = int(state.range(0));
    const auto clip = clipAt(rate);
    if (!clip) {
        state.SkipWithError("ffmpeg cannot make the 1080p clip here");
        return;
    }
    for (auto _ : state) {
        Presentation presentation;
        if (!presentation.configure(*clip)) {
            state.SkipWithError("no first frame");
            return;
        }
        const auto player = presentation.composition->videoFramePlayer();
        const auto start = Clock::now();
        presentation.composition->playMediaAtNormalForwardRate();
        while (player->playbackLocation() < player->playbackDuration() && Clock::now() - start < kWaitLimit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        const auto& view = *presentation.view;
        state.counters["frames_shown"] = double(view.frames.load());
        state.counters["frames_expected"] = double(20 * rate);
        state.counters["dropped"] = double(view.skipped.load());
        state.counters["late_buffering_pauses"] = double(view.bufferingPauses.load());
    }
}

BENCHMARK(BM_ConfigureToFirstFrame1080p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Play20sOf1080p)->Arg(25)->Arg(50)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
} // namespace pellix
