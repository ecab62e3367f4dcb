// The platform player's transport: play, its start carried out off the caller's thread, and pause.
#include "playback/platform/AVPPlatformPlayer.h"

#include "base/GlobalQueue.h"
#include "base/HostClock.h"
#include "base/SerialQueue.h"
#include "playback/audio/AVPAudioChannelPlayer.h"
#include "playback/audio/PulseStreamGroup.h"
#include "playback/composition/AVPCompositionPlayer.h"
#include "playback/platform/AVPAppleVideoTrackPlayer.h"
#include "playback/platform/AVPPlatformShuttle.h"

namespace pellix {

void AVPPlatformPlayer::pictureMoved(bool paused)
{
    {
        std::lock_guard lock(mutex_);
        rate_ = paused ? 0.0f : 1.0f;
    }
    for (const auto& channel : channelPlayers()) {
        if (channel->pauseRendering() != paused)
            channel->setPauseRendering(paused);
    }
}

void AVPPlatformPlayer::seekLanded()
{
    bool play = false;
    {
        std::lock_guard lock(mutex_);
        seeksInFlight_ = seeksInFlight_ > 0 ? seeksInFlight_ - 1 : 0;
        play = seeksInFlight_ == 0 && playRequested_ && rate_ == 0.0f;
    }
    if (!play)
        return;
    // Off the thread of the seek's answer, which may be inside the picture's own work.
    GlobalQueue::shared().async([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (self && self->playRequested())
            self->play();
    });
}

bool AVPPlatformPlayer::playRequested() const
{
    std::lock_guard lock(mutex_);
    return playRequested_;
}

float AVPPlatformPlayer::rate() const
{
    std::lock_guard lock(mutex_);
    return shuttle_ ? shuttle_->rate() : rate_;
}

void AVPPlatformPlayer::play()
{
    {
        std::lock_guard lock(mutex_);
        playRequested_ = true;
    }
    std::lock_guard transport(transportMutex_);
    if (startAskedAt_ == stops_)
        return; // on its way
    const uint64_t asked = stops_;
    startAskedAt_ = asked;
    startQueue_->async([weak = weak_from_this(), asked] { carryOutStart(weak, asked); });
}

void AVPPlatformPlayer::carryOutStart(const std::weak_ptr<AVPPlatformPlayer>& weak, uint64_t asked)
{
    std::vector<std::shared_ptr<AVPPlayer>> players;
    int64_t settleBy = 0;
    {
        const auto self = weak.lock();
        if (!self)
            return;
        const auto video = self->videoPlayer();
        if (video)
            video->followSinkClock(self->group_->sinkClock()); // the picture keeps with the sound heard
        players = self->allPlayers();
        settleBy = AVPCompositionPlayer::soundSettleDeadlineNs(video.get());
    }
    const int64_t startNs = AVPAudioChannelPlayer::waitToStartTogether(
            players, hostTimeNs() + AVPCompositionPlayer::kStartLeadNs, settleBy, [weak, asked] {
                const auto self = weak.lock();
                return self && self->startWanted(asked);
            });
    if (const auto self = weak.lock())
        self->commitStart(asked, players, startNs);
}

bool AVPPlatformPlayer::startWanted(uint64_t asked) const
{
    {
        std::lock_guard transport(transportMutex_);
        if (stops_ != asked)
            return false;
    }
    return playRequested();
}

void AVPPlatformPlayer::commitStart(uint64_t asked, const std::vector<std::shared_ptr<AVPPlayer>>& players,
                                    int64_t startHostNs)
{
    std::lock_guard transport(transportMutex_);
    if (startAskedAt_ == asked)
        startAskedAt_.reset();
    if (stops_ != asked || !playRequested())
        return; // a pause or a new item came first: nothing plays
    AVPAudioChannelPlayer::armToStartTogether(players, startHostNs);
    playAtHostTime(startHostNs);
}

void AVPPlatformPlayer::countStop()
{
    std::lock_guard transport(transportMutex_);
    ++stops_;
}

void AVPPlatformPlayer::playAtHostTime(int64_t hostTimeNs)
{
    // The sound goes to the picture first; the play waits for that seek.
    stopShuttle();
    {
        std::lock_guard lock(mutex_);
        playRequested_ = true;
        // A seek still under way plays when it has landed (its end would pause the picture).
        if (seeksInFlight_ > 0)
            return;
        rate_ = 1.0f;
    }
    for (const auto& player : allPlayers())
        player->playMediaAtHostTime(hostTimeNs);
}

void AVPPlatformPlayer::haltPlayers()
{
    countStop();
    {
        std::lock_guard lock(mutex_);
        rate_ = 0.0f;
        playRequested_ = false;
    }
    for (const auto& player : allPlayers())
        player->forcePause();
}

void AVPPlatformPlayer::pause()
{
    haltPlayers();
    stopShuttle();
}

} // namespace pellix
