// The composition player presented by a 60 Hz clock display link into a view that only counts
// what it is handed: frames, frame numbers skipped, buffering pauses (those that begin more
// than a second after playback started are the late ones). It resumes after buffering, as the
// application does.
#pragma once

#include "base/ClockDisplayLink.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "playback/AVPVideoBufferingDelegate.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/AVPVideoFrameRenderDelegate.h"
#include "playback/composition/AVPCompositionPlayer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

namespace pellix::bench {

using Clock = std::chrono::steady_clock;
inline constexpr auto kWaitLimit = std::chrono::seconds(120);

class CountingView : public AVPVideoFrameRenderDelegate, public AVPVideoBufferingDelegate {
public:
    std::weak_ptr<AVPCompositionPlayer> composition; // set before configuring, then only read

    // The frame player is set by the configure completion and read by the display link's thread.
    void setPlayer(const std::shared_ptr<AVPVideoFramePlayer>& framePlayer)
    {
        std::lock_guard lock(mutex_);
        player_ = framePlayer;
    }
    std::shared_ptr<AVPVideoFramePlayer> player() const
    {
        std::lock_guard lock(mutex_);
        return player_.lock();
    }

    void requestedVideoFrame(std::shared_ptr<AVMVideoMediaFrame> frame, bool showBufferingGraphic) override
    {
        std::lock_guard lock(mutex_);
        if (showBufferingGraphic && !buffering_) {
            ++bufferingPauses;
            if (playStartedAt_ && Clock::now() - *playStartedAt_ > std::chrono::seconds(1)) {
                ++latePauses;
            }
        }
        buffering_ = showBufferingGraphic;
        auto framePlayer = player_.lock();
        if (!frame || !framePlayer || frame == last_) {
            return;
        }
        if (!firstFrameAt) {
            firstFrameAt = Clock::now();
        }
        const auto number = int64_t(framePlayer->frameNumberForFrame(*frame));
        if (last_ && number > lastNumber_ + 1) {
            skipped += number - lastNumber_ - 1;
        }
        last_ = frame;
        lastNumber_ = number;
        ++frames;
        changed_.notify_all();
    }
    void bufferingHasCompleted() override
    {
        if (auto c = composition.lock()) {
            c->playMediaAtNormalForwardRate();
        }
    }
    void notePlayStarted()
    {
        std::lock_guard lock(mutex_);
        playStartedAt_ = Clock::now();
        frames = 0;
        skipped = 0;
        bufferingPauses = 0;
        latePauses = 0;
    }
    bool waitForFirstFrame()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWaitLimit, [&] { return firstFrameAt.has_value(); });
    }
    // Waits until the frame numbered `number` is the one handed over last.
    bool waitForFrameNumber(int64_t number, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return last_ && lastNumber_ == number; });
    }
    int64_t lastNumber() const
    {
        std::lock_guard lock(mutex_);
        return lastNumber_;
    }

    std::optional<Clock::time_point> firstFrameAt;
    std::atomic<int64_t> frames{0};
    std::atomic<int64_t> skipped{0};
    std::atomic<int64_t> bufferingPauses{0};
    std::atomic<int64_t> latePauses{0};

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::weak_ptr<AVPVideoFramePlayer> player_;
    std::shared_ptr<AVMVideoMediaFrame> last_;
    int64_t lastNumber_ = -1;
    bool buffering_ = false;
    std::optional<Clock::time_point> playStartedAt_;
};

struct Presentation {
    std::shared_ptr<AVPCompositionPlayer> composition = AVPCompositionPlayer::unconfiguredPlayer();
    std::shared_ptr<CountingView> view = std::make_shared<CountingView>();
    ClockDisplayLink link{60};
    Clock::time_point configuredAt;

    // Configures the composition for the clip and waits for its first frame.
    bool configure(const std::filesystem::path& clip)
    {
        return configureWith([&](AVPCompositionPlayer& player, std::function<void(bool)> done) {
            player.asynchronuslyConfigurePlayerToMediaFileAtURL(clip, std::move(done));
        });
    }

    // The same through another configure call: start(composition, completion) begins it.
    template <typename Start>
    bool configureWith(Start start)
    {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<bool> built;
        view->composition = composition;
        link.setCallback([this](const DisplayTimeStamp& stamp) {
            if (auto player = view->player()) {
                player->requestVideoFrameCorrespondingToClockTimeStamp(stamp);
            }
        });
        link.start();
        configuredAt = Clock::now();
        composition->forcePause();
        start(*composition, [&](bool ok) {
            if (auto player = composition->videoFramePlayer()) {
                player->setVideoFrameRenderDelegate(view);
                player->setBufferingDelegate(view);
                view->setPlayer(player);
            }
            std::lock_guard lock(mutex);
            built = ok;
            done.notify_all();
        });
        std::unique_lock lock(mutex);
        done.wait_for(lock, kWaitLimit, [&] { return built.has_value(); });
        lock.unlock();
        return built.value_or(false) && view->waitForFirstFrame();
    }
    ~Presentation() { link.stop(); }
};

} // namespace pellix::bench
