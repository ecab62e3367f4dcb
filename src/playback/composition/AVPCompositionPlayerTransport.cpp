// The transport of AVPCompositionPlayer: play, pause and the start of every track player at one
// host time.
#include "playback/composition/AVPCompositionPlayer.h"

#include "base/HostClock.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/audio/AVPAudioChannelPlayer.h"
#include "playback/composition/AVPCompositionPlayerState.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace pellix {

void AVPCompositionPlayer::pictureGoesOnWithTheSound(const PlayerList& players)
{
    const auto frames = videoFramePlayer();
    const double picture = frames ? frames->playbackLocation() : -1.0;
    if (!frames || picture != state_->read(&State::pictureAtPause)) {
        return; // no picture, or it was moved since the pause: the sound was moved with it
    }
    for (const auto& player : players) {
        const auto channel = std::dynamic_pointer_cast<AVPAudioChannelPlayer>(player);
        const auto sound = channel && channel->outputKeepsGroupTime() ? channel->stoppedAt() : std::nullopt;
        if (!sound) {
            continue;
        }
        // The sound written before the pause was heard to its end, past the picture on screen; a
        // wait for frames stopped the picture at the refresh being prepared, a little ahead.
        const double apart = std::abs(*sound - picture);
        if (apart > 0 && apart <= double(AVPAudioPlaybackClock::kRunOnLimitNs) / 1e9) {
            frames->setPlaybackLocation(std::min(*sound, frames->playbackDuration()));
        }
        return;
    }
}

void AVPCompositionPlayer::playMediaAtNormalForwardRate()
{
    const auto primary = primaryTrackPlayer();
    const bool atEnd = primary && primary->playbackDuration() > 0 &&
                       primary->playbackLocation() >= primary->playbackDuration();
    if (!atEnd) {
        playStep();
        return;
    }
    // From the first frame again once the seek there has landed: a pause, a step or a seek made
    // meanwhile drops this play, however late the seek's answer comes.
    forcePause();
    uint64_t asked = 0;
    {
        MutexLock lock(state_->transportMutex);
        asked = state_->pauses;
    }
    moveTrackPlayersTo(0.0, true, [weak = weakSelf<AVPCompositionPlayer>(), asked](bool) {
        if (auto self = weak.lock()) {
            self->playStepUnlessPausedSince(asked);
        }
    });
}

void AVPCompositionPlayer::playStepUnlessPausedSince(uint64_t asked)
{
    MutexLock lock(state_->transportMutex);
    if (state_->pauses == asked) {
        playStep();
    }
}

void AVPCompositionPlayer::playStep()
{
    state_->playRequested = true;
    const auto players = allTrackPlayers();
    // The sound's time line settles while the first pictures are decoded, not after.
    AVPAudioChannelPlayer::startGroupOutputs(players);
    // Nothing starts before the first pictures are decoded (or waited for long enough), so that
    // play moves soon and skips none of them; the frame player asks for play once they are.
    const auto group = state_->read(&State::streamGroup);
    for (const auto& player : players) {
        const auto frames = std::dynamic_pointer_cast<AVPVideoFramePlayer>(player);
        if (frames && !frames->readyToPlayOrPreRoll()) {
            return;
        }
        if (frames && group) {
            frames->followSinkClock(group->sinkClock()); // the picture keeps with the sound heard
        }
    }
    pictureGoesOnWithTheSound(players);
    // One host time for all, far enough ahead that every audio output can still start there
    // (its samples up to its latency are already with the sound server).
    const int64_t startNs = AVPAudioChannelPlayer::prepareToStartTogether(
            players, hostTimeNs() + kStartLeadNs, soundSettleDeadlineNs(videoFramePlayer().get()));
    for (const auto& player : players) {
        player->playMediaAtHostTime(startNs);
    }
    AVPPlayer::playMediaAtNormalForwardRate();
}

void AVPCompositionPlayer::forcePause()
{
    {
        MutexLock lock(state_->transportMutex);
        ++state_->pauses;
        state_->playRequested = false;
    }
    for (const auto& player : allTrackPlayers()) {
        player->forcePause();
    }
    AVPPlayer::forcePause();
}

void AVPCompositionPlayer::togglePlayPause()
{
    if (playRequested()) {
        forcePause();
    } else {
        playMediaAtNormalForwardRate();
    }
}

bool AVPCompositionPlayer::playRequested() const
{
    return state_->playRequested.load();
}

void AVPCompositionPlayer::playAfterWaitForFrames()
{
    if (playRequested() && pauseRendering()) {
        playStep();
    }
}

} // namespace pellix
