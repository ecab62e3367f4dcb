// The transport of AVPCompositionPlayer: play, pause and the start of every track player at one
// host time, carried out on the start queue.
#include "playback/composition/AVPCompositionPlayer.h"

#include "base/HostClock.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/audio/AVPAudioChannelPlayer.h"
#include "playback/composition/AVPCompositionPlayerState.h"
#include "playback/platform/AVPAppleAudioAssetPlayer.h"
#include "playback/platform/AVPPlatformPlayer.h"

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
    askForStart(asked);
}

void AVPCompositionPlayer::playStep()
{
    askForStart(std::nullopt);
}

void AVPCompositionPlayer::askForStart(std::optional<uint64_t> unlessPausedSince)
{
    MutexLock lock(state_->transportMutex);
    const uint64_t asked = state_->pauses;
    if (unlessPausedSince && *unlessPausedSince != asked) {
        return;
    }
    state_->playRequested = true;
    if (state_->startAskedAt == asked) {
        return; // on its way
    }
    state_->startAskedAt = asked;
    state_->startQueue->async(
            [weak = weakSelf<AVPCompositionPlayer>(), asked] { carryOutStart(weak, asked); });
}

void AVPCompositionPlayer::carryOutStart(const std::weak_ptr<AVPCompositionPlayer>& weak, uint64_t asked)
{
    std::optional<StartPlan> plan;
    if (const auto self = weak.lock()) {
        plan = self->planStart(asked);
    }
    if (!plan) {
        return;
    }
    // One host time for all, far enough ahead that every audio output can still start there
    // (its samples up to its latency are already with the sound server).
    const int64_t startNs = AVPAudioChannelPlayer::waitToStartTogether(
            plan->sound, hostTimeNs() + kStartLeadNs, plan->settleByHostNs, [weak, asked] {
                const auto self = weak.lock();
                return self && self->startWanted(asked);
            });
    if (const auto self = weak.lock()) {
        self->commitStart(asked, startNs);
    }
}

namespace {

// The players whose sound a start waits for: the channel players among them, and those of each
// AAC file's platform player.
AVPCompositionPlayer::PlayerList soundPlayersOf(const AVPCompositionPlayer::PlayerList& players)
{
    AVPCompositionPlayer::PlayerList sound;
    for (const auto& player : players) {
        if (std::dynamic_pointer_cast<AVPAudioChannelPlayer>(player)) {
            sound.push_back(player);
        } else if (const auto aac = std::dynamic_pointer_cast<AVPAppleAudioAssetPlayer>(player)) {
            const auto pair = aac->playerPair();
            for (const auto& channel : pair ? pair->player()->channelPlayers()
                                            : std::vector<std::shared_ptr<AVPAudioChannelPlayer>>{}) {
                sound.push_back(channel);
            }
        }
    }
    return sound;
}

// The start asked for at the count of pauses is no longer on its way: another may be asked for.
void endStart(AVPCompositionPlayer::State& state, uint64_t asked) REQUIRES(state.transportMutex)
{
    if (state.startAskedAt == asked) {
        state.startAskedAt.reset();
    }
}

} // namespace

std::optional<AVPCompositionPlayer::StartPlan> AVPCompositionPlayer::planStart(uint64_t asked)
{
    StartPlan plan{allTrackPlayers(), {}, 0};
    plan.sound = soundPlayersOf(plan.players);
    // The sound's time line settles while the first pictures are decoded, not after (the
    // server's answers are waited for outside the lock).
    AVPAudioChannelPlayer::startGroupOutputs(plan.sound);
    MutexLock lock(state_->transportMutex);
    if (state_->pauses != asked || !state_->playRequested) {
        endStart(*state_, asked);
        return std::nullopt;
    }
    // Nothing starts before the first pictures are decoded (or waited for long enough), so that
    // play moves soon and skips none of them; the frame player asks for play once they are.
    const auto group = state_->read(&State::streamGroup);
    for (const auto& player : plan.players) {
        const auto frames = std::dynamic_pointer_cast<AVPVideoFramePlayer>(player);
        if (frames && !frames->readyToPlayOrPreRoll()) {
            endStart(*state_, asked);
            return std::nullopt;
        }
        if (frames && group) {
            frames->followSinkClock(group->sinkClock()); // the picture keeps with the sound heard
        }
    }
    pictureGoesOnWithTheSound(plan.players);
    plan.settleByHostNs = soundSettleDeadlineNs(videoFramePlayer().get());
    return plan;
}

bool AVPCompositionPlayer::startWanted(uint64_t asked) const
{
    MutexLock lock(state_->transportMutex);
    return state_->pauses == asked && state_->playRequested;
}

void AVPCompositionPlayer::commitStart(uint64_t asked, int64_t startHostNs)
{
    MutexLock lock(state_->transportMutex);
    endStart(*state_, asked);
    if (state_->pauses != asked || !state_->playRequested) {
        return; // a pause, seek, step or reload came first: nothing starts
    }
    // The players of now: a load's later files may have come in during the waits.
    const PlayerList players = allTrackPlayers();
    AVPAudioChannelPlayer::armToStartTogether(soundPlayersOf(players), startHostNs);
    for (const auto& player : players) {
        player->playMediaAtHostTime(startHostNs);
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

bool AVPCompositionPlayer::startOnItsWay() const
{
    MutexLock lock(state_->transportMutex); // a start is carried out under it, whole
    return state_->startAskedAt.has_value();
}

void AVPCompositionPlayer::playAfterWaitForFrames()
{
    if (playRequested() && pauseRendering()) {
        playStep();
    }
}

} // namespace pellix
