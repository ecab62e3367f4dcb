// Helpers of the composition player tests: a configure completion that records how often and on
// which thread it was called, bounded waits, and stand-ins for the platform media player.
#pragma once

#include "playback/AVPPlayer.h"
#include "playback/AVPVideoPlayerProtocol.h"
#include "playback/composition/AVPCompositionPlayer.h"
#include "playback/platform/AVPPlatformMediaFacade.h"
#include "media/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pellix::test {

// An upper bound and not a delay: the wait ends as soon as an answer is there.
inline constexpr auto kConfigureTimeout = std::chrono::seconds(60);

// The answers a completion received, and the threads they came on.
class CompletionRecord {
public:
    // The function holds a bare pointer to this record, so the record must outlive every call of
    // it. It may be called repeatedly; each call is kept.
    std::function<void(bool)> handler()
    {
        return [this](bool value) {
            // Answer and thread are added under one lock, so a reader never sees one without the
            // other and equal indexes belong together.
            std::lock_guard lock(mutex_);
            answers_.push_back(value);
            threads_.push_back(std::this_thread::get_id());
            changed_.notify_all();
        };
    }
    // The first answer, waited for; false when none came in time.
    bool waitForAnswer()
    {
        std::unique_lock lock(mutex_);
        // The predicate makes an answer that came before the wait count at once. A false result
        // means either a false answer or none in time; answered() tells the two apart.
        answered_ = changed_.wait_for(lock, kConfigureTimeout, [&] { return !answers_.empty(); });
        return answered_ && answers_.front();
    }
    bool answered() const
    {
        std::lock_guard lock(mutex_);
        return !answers_.empty();
    }
    // Lets a test check that the completion came once and not twice, which waitForAnswer() alone
    // cannot show.
    size_t count() const
    {
        std::lock_guard lock(mutex_);
        return answers_.size();
    }
    std::thread::id thread() const
    {
        std::lock_guard lock(mutex_);
        // With no answer yet this is the default id, which equals that of no running thread.
        return threads_.empty() ? std::thread::id() : threads_.front();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> answers_;
    std::vector<std::thread::id> threads_;
    bool answered_ = false;
};

// A video player the test answers for: seeks wait until answerSeeks(), steps are counted.
class FakeVideoPlayer : public AVPPlayer, public AVPVideoPlayerProtocol {
public:
    // The location moves at once, but the handler is only stored. A test can therefore look at the
    // state between a seek's request and its answer.
    void updatePlaybackLocationToTimeStamp(double timeStamp, CompletionHandler handler) override
    {
        std::lock_guard lock(mutex_);
        setPlaybackLocation(timeStamp);
        pendingSeeks_.push_back(std::move(handler));
    }
    size_t pendingSeeks() const
    {
        std::lock_guard lock(mutex_);
        return pendingSeeks_.size();
    }
    void answerSeeks(bool reached)
    {
        std::vector<CompletionHandler> seeks;
        {
            std::lock_guard lock(mutex_);
            // The handlers are taken out under the lock and called without it. A handler that
            // seeks again would otherwise lock the same mutex twice; its new seek now waits for
            // the next answerSeeks().
            seeks.swap(pendingSeeks_);
        }
        for (auto& seek : seeks) {
            // A seek made without a handler still counts in pendingSeeks(), but has nobody to
            // answer.
            if (seek) {
                seek(reached);
            }
        }
    }

    // From here on the fake gives fixed empty or zero answers and drops what is set; only the two
    // step methods leave a trace.
    AVMFramesPerSeconds framesPerSeconds() const override { return {}; }
    AVMVideoFrameRate videoFrameRate() const override { return 0; }
    void setVideoFrameRate(AVMVideoFrameRate) override {}
    AVMVideoFrameRate playbackVideoFrameRate() const override { return 0; }
    void setPlaybackVideoFrameRate(AVMVideoFrameRate) override {}
    std::shared_ptr<AVPVideoTimecodeDelegate> timecodeDelegate() const override { return nullptr; }
    void setTimecodeDelegate(std::weak_ptr<AVPVideoTimecodeDelegate>) override {}
    Size videoDimensions() const override { return {}; }
    void takeSnapShotOfCurrentFrame() override {}
    void stepToNextVideoFrame() override { ++stepsForward; }
    void stepToPriorVideoFrame() override { ++stepsBack; }
    void tiePlaybackToView(void*) override {}
    // Answers before returning, on the caller's thread, with no image.
    void asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(ImageHandler handler) override
    {
        handler(nullptr);
    }

    std::atomic<int> stepsForward{0};
    std::atomic<int> stepsBack{0};

private:
    mutable std::mutex mutex_;
    std::vector<CompletionHandler> pendingSeeks_;
};

// A platform media player that records what it was offered and answers as the test says.
class RecordingPlatformFacade : public AVPPlatformMediaFacade {
public:
    // The default answer is an empty one. A test assigns its own function before the facade is in
    // use, as the assignment takes no lock.
    std::function<VideoAnswer(const std::filesystem::path&)> video = [](const auto&) {
        return VideoAnswer{};
    };
    std::function<std::shared_ptr<AVPPlayer>(const std::filesystem::path&)> aac = [](const auto&) {
        return nullptr;
    };

    // The offer is noted before the test's function runs, so it counts whatever the answer. That
    // function runs with the mutex held and must not call videoOffers(), which locks it too.
    VideoAnswer nativeVideoPlayerForFile(const std::filesystem::path& url) const override
    {
        std::lock_guard lock(mutex_);
        videoOffers_.push_back(url);
        return video(url);
    }
    // Only the path reaches the test's function; the stream group and the channel sides are
    // ignored, and the offer is not recorded.
    std::shared_ptr<AVPPlayer> nativeAudioPlayerForAACFile(const std::filesystem::path& url,
                                                           const std::shared_ptr<PulseStreamGroup>&,
                                                           AVPAudioChannelSides) const override
    {
        std::lock_guard lock(mutex_);
        return aac(url);
    }
    // A copy in the order of the offers, repeated paths included, so it stays valid while more
    // offers arrive.
    std::vector<std::filesystem::path> videoOffers() const
    {
        std::lock_guard lock(mutex_);
        return videoOffers_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::filesystem::path> videoOffers_;
};

// Installs a facade for the test's lifetime.
class InstalledFacade {
public:
    // The installed facade is shared by the whole process, and the destructor installs none
    // instead of the one before. Two of these must not be nested: the end of the inner one would
    // leave the outer one without its facade.
    explicit InstalledFacade(std::shared_ptr<AVPPlatformMediaFacade> facade)
    {
        AVPPlatformMediaFacade::install(facade);
    }
    ~InstalledFacade() { AVPPlatformMediaFacade::install(nullptr); }
    // A copy would uninstall the facade at its own end, while the first object still counts on it.
    InstalledFacade(const InstalledFacade&) = delete;
    InstalledFacade& operator=(const InstalledFacade&) = delete;
};

} // namespace pellix::test
