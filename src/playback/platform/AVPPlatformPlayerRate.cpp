// The platform player's seeks and its runs at rates other than normal speed.
#include "playback/platform/AVPPlatformPlayer.h"

#include "base/GlobalQueue.h"
#include "playback/audio/AVPAudioChannelPlayer.h"
#include "playback/platform/AVPAppleVideoTrackPlayer.h"
#include "playback/platform/AVPPlatformShuttle.h"

#include <atomic>

namespace pellix {

void AVPPlatformPlayer::seekToTime(double seconds, std::function<void(bool)> completion)
{
    // The rate is copied out because seekTracks and startShuttle take mutex_ themselves. Here 0
    // stands for no run, since setRate turns a rate of 0 into a pause.
    float shuttling = 0.0f;
    {
        std::lock_guard lock(mutex_);
        shuttling = shuttle_ ? shuttle_->rate() : 0.0f;
    }
    seekTracks(seconds, std::move(completion));
    // A run at another rate goes on from the new location.
    if (shuttling != 0.0f)
        startShuttle(shuttling, seconds);
}

void AVPPlatformPlayer::seekTracks(double seconds, std::function<void(bool)> completion)
{
    const auto video = videoPlayer();
    const auto channels = channelPlayers();
    const size_t expected = (video ? 1 : 0) + channels.size();
    // With no track to move, the completion gets false at once on the caller's thread, and
    // seeksInFlight_ stays as it was.
    if (expected == 0) {
        if (completion)
            completion(false);
        return;
    }
    struct Tally {
        std::atomic<size_t> left;
        std::atomic<bool> all{true};
        std::function<void(bool)> completion;
    };
    auto tally = std::make_shared<Tally>();
    // Set to the full count before the first seek is asked for, so an early answer cannot end the
    // tally. A picture and two channels start at 3, and the answer that finds 1 left is the last.
    tally->left = expected;
    tally->completion = std::move(completion);
    {
        std::lock_guard lock(mutex_);
        // Counts calls, not tracks: seekLanded takes one off after the last answer. While it is
        // above 0, playAtHostTime puts off the play.
        ++seeksInFlight_;
    }
    std::weak_ptr<AVPPlatformPlayer> weak = weak_from_this();
    auto answer = [tally, weak](bool reached) {
        if (!reached)
            tally->all = false;
        if (tally->left.fetch_sub(1) != 1)
            return;
        // The seek is counted off before the completion runs, so a play from inside the completion
        // is not held back by this same seek. The completion is called even when the player is
        // gone.
        if (const auto self = weak.lock())
            self->seekLanded();
        if (tally->completion)
            tally->completion(tally->all.load());
    };
    if (video)
        video->updatePlaybackLocationToTimeStamp(seconds, answer);
    // With a picture at 25 frames a second, a seek to 1.03 s shows the frame that starts at 1.00
    // s, so the sound goes to 1.00 s.
    const double audioTime = video ? video->frameStartForTimeStamp(seconds) : seconds;
    for (const auto& channel : channels)
        channel->updatePlaybackLocationToTimeStamp(audioTime, answer);
}

void AVPPlatformPlayer::setHostClock(std::function<int64_t()> clock)
{
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

void AVPPlatformPlayer::setRate(float rate)
{
    if (rate == 1.0f) {
        play();
        return;
    }
    if (rate == 0.0f || (!videoPlayer() && channelPlayers().empty())) {
        pause();
        return;
    }
    // Not pause(), which would also end a run under way and send the sound after it; startShuttle
    // replaces the old run instead.
    haltPlayers();
    startShuttle(rate, currentTime());
}

void AVPPlatformPlayer::startShuttle(float rate, double fromSeconds)
{
    const auto video = videoPlayer();
    std::weak_ptr<AVPPlatformPlayer> weak = weak_from_this();
    // The picture alone moves; without one, the sound's location does (silent).
    auto seek = [weak, video](double seconds, std::function<void()> landed) {
        // The result is dropped: a failed seek must also count as landed, or the shuttle would
        // wait for it and ask for nothing more.
        auto answer = [landed = std::move(landed)](bool) { landed(); };
        if (video) {
            video->updatePlaybackLocationToTimeStamp(seconds, std::move(answer));
        } else if (const auto self = weak.lock()) {
            self->seekTracks(seconds, std::move(answer));
        } else {
            answer(false);
        }
    };
    const double duration = durationInSeconds();
    std::unique_ptr<AVPPlatformShuttle> old;
    {
        std::lock_guard lock(mutex_);
        // An end reported by run 4 but handled after run 5 has begun finds 5 here, and
        // shuttleReachedEnd ignores it.
        const uint64_t run = ++shuttleRun_;
        auto reachedEnd = [weak, run] {
            // Off the ticking thread, which the pause ends.
            GlobalQueue::shared().async([weak, run] {
                if (const auto self = weak.lock())
                    self->shuttleReachedEnd(run);
            });
        };
        old = std::move(shuttle_);
        shuttle_ =
                std::make_unique<AVPPlatformShuttle>(AVPPlatformShuttle::Course{rate, fromSeconds, duration},
                                                     clock_, std::move(seek), std::move(reachedEnd));
    }
    // Its ticks may be seeking: stopped without the lock.
    old.reset();
}

bool AVPPlatformPlayer::stopShuttle()
{
    std::unique_ptr<AVPPlatformShuttle> shuttle;
    {
        std::lock_guard lock(mutex_);
        shuttle = std::move(shuttle_);
    }
    if (!shuttle)
        return false;
    // Where the picture is headed: the last seek asked for may not have landed yet.
    const double location = shuttle->location();
    // The run ends before the tracks are sent to its location, so that its ticks do not compete
    // with that seek.
    shuttle.reset();
    seekTracks(location, {});
    return true;
}

void AVPPlatformPlayer::shuttleReachedEnd(uint64_t run)
{
    {
        std::lock_guard lock(mutex_);
        // The number alone is not enough: stopShuttle empties shuttle_ without raising it.
        if (run != shuttleRun_ || !shuttle_)
            return;
    }
    pause();
}

} // namespace pellix
