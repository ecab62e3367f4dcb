#include "playback/audio/AVPAudioChannelPlayer.h"

#include "base/HostClock.h"
#include "base/Log.h"
#include "base/ThreadPriority.h"
#include "playback/AVPPlaybackFoundation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace pellix {

std::shared_ptr<AVPAudioChannelPlayer> AVPAudioChannelPlayer::audioPlayerWithPlaybackDataSource(
        const std::shared_ptr<AVMAudioPlaybackDataSource>& dataSource,
        const AudioStreamBasicDescription& audioOutputStreamDescription,
        const AVMAudioWordBasicDescription& wordDescriptionOfDataToPlay,
        const std::shared_ptr<AVMAssetTrackChannel>& channel, std::shared_ptr<PulseConnection> connection,
        PulseOutputStream::Placement placement)
{
    auto player = std::make_shared<AVPAudioChannelPlayer>();
    player->adoptDescriptions(audioOutputStreamDescription, wordDescriptionOfDataToPlay);
    player->adoptChannel(channel);
    if (dataSource) {
        player->setDataSource(dataSource);
    } else {
        player->useSelfAsDataSource(player.get());
    }
    auto group = placement.group;
    player->openOutput(std::move(connection), std::move(placement));
    if (group) {
        player->joinGroup(group);
    }
    return player;
}

void AVPAudioChannelPlayer::joinGroup(const std::shared_ptr<PulseStreamGroup>& group)
{
    // The load's one clock, also for an output that keeps a time line of its own.
    clock_ = std::shared_ptr<AVPAudioPlaybackClock>(group, &group->playbackClock());
    if (!isConfigured()) {
        return; // no output: nothing of it to start or wait for
    }
    group_ = group;
    if (!group->started()) {
        return; // the load's owner starts the group once all its members are in
    }
    // Built after the load's sound started: it starts at once, on the clock the others play by.
    if (!outputKeepsGroupTime()) {
        logLine("audio output: a channel joined its load's sound after it started; it plays on its own "
                "time line");
    }
    invokeRenderCallback();
}

AVPAudioChannelPlayer::AVPAudioChannelPlayer()
{
    // The clock runs exactly while the player is not paused, however the flag is switched.
    // The outputs of a stream group start when the load is configured (all members have joined
    // by then), or at the first play at the latest, and keep running, silent, while paused, so
    // that their time line stays settled for the next start at a chosen time.
    pauseSubscription_ = observePauseRendering([this](const bool& paused) {
        if (paused) {
            clock_->stop(hostTimeNs());
        } else {
            clock_->startIfStopped(hostTimeNs());
        }
        if (!paused && group_) {
            invokeRenderCallback();
        }
        // Deep while it plays; shallow while paused, so that the silence written meanwhile does
        // not hold up the next start (it begins after what the server already holds).
        const int64_t soundEndsNs = holdDeepOutputBuffer(!paused);
        // What was written before the pause is still heard up to where the silence begins: the
        // clock stands there, so that play goes on after it rather than repeating it. Its
        // frames are still held (the cursor keeps what it played for a while).
        if (paused && soundEndsNs > 0) {
            clock_->runOnTo(soundEndsNs);
        }
    });
}

AVPAudioChannelPlayer::~AVPAudioChannelPlayer()
{
    closeOutput();
}

void AVPAudioChannelPlayer::adoptChannel(const std::shared_ptr<AVMAssetTrackChannel>& channel)
{
    audioChannel_ = channel;
    AVPAudioWordConverter converter(wordDescriptionOfDataToPlay());
    if (!converter.isValid()) {
        logf("audio player: cannot play samples of {} bytes (type {}); the channel stays silent",
             wordDescriptionOfDataToPlay().bytesPerWord, wordDescriptionOfDataToPlay().dataType);
    }
    if (channel) {
        cursor_ = std::make_unique<AVPAudioFrameCursor>(
                channel, converter, audioStreamDescription().mSampleRate,
                [this](const std::shared_ptr<AVMAudioMediaFrame>& frame) { releaseFrame(frame); });
    }
}

void AVPAudioChannelPlayer::setAudioPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline)
{
    // The sound is decoded, and its frames come and go, ahead of pictures on a busy machine.
    if (const auto reader = pipeline ? pipeline->trackReader() : nullptr) {
        reader->raiseQueuePriority(kAudioDecodingNiceLevel, "audio decoding");
    }
    if (audioChannel_) {
        audioChannel_->bufferGatekeeper()->async(
                [] { raiseCurrentThreadPriority(kAudioDecodingNiceLevel, "audio decoding"); });
    }
    audioPipeline_.set(pipeline);
    channelIndex_.store(pipeline && audioChannel_ ? pipeline->indexOfTrackChannel(audioChannel_)
                                                  : kAVMNotFound);
}

std::shared_ptr<AVMAudioMediaFrame> AVPAudioChannelPlayer::currentFrame() const
{
    return cursor_ ? cursor_->currentFrame() : nullptr;
}

void AVPAudioChannelPlayer::releaseFrame(const std::shared_ptr<AVMAudioMediaFrame>& frame)
{
    const uint64_t index = channelIndex_.load();
    auto pipeline = audioPipeline_.get();
    if (pipeline && index != kAVMNotFound) {
        pipeline->asynchronuslyDequeueFrame(frame, index, true);
    } else if (audioChannel_) {
        audioChannel_->asynchronuslyRemoveFrameFromTheFrameBuffer(frame, {});
    }
}

std::vector<std::shared_ptr<PulseStreamGroup>>
AVPAudioChannelPlayer::startGroupOutputs(const std::vector<std::shared_ptr<AVPPlayer>>& players)
{
    std::vector<std::shared_ptr<PulseStreamGroup>> groups;
    for (const auto& player : players) {
        const auto channelPlayer = std::dynamic_pointer_cast<AVPAudioChannelPlayer>(player);
        if (!channelPlayer || !channelPlayer->group_) {
            continue;
        }
        channelPlayer->invokeRenderCallback(); // silent while paused; nothing to do when running
        if (std::find(groups.begin(), groups.end(), channelPlayer->group_) == groups.end()) {
            groups.push_back(channelPlayer->group_);
        }
    }
    return groups;
}

namespace {

// Waits are cut into slices this long, so that a start no longer wanted stops waiting soon.
constexpr int64_t kWaitSliceNs = 10'000'000;

// Waits until the group has settled, until the host time at most or until the start is no
// longer wanted; true when it settled.
bool waitUntilSettledBy(const PulseStreamGroup& group, int64_t byHostNs,
                        const AVPAudioChannelPlayer::StillWanted& stillWanted)
{
    while (true) {
        const int64_t left = byHostNs - hostTimeNs();
        if (group.waitUntilSettled(std::clamp<int64_t>(left, 0, kWaitSliceNs))) {
            return true;
        }
        if (left <= kWaitSliceNs || !stillWanted()) {
            return false;
        }
    }
}

void sayDeviceHasNotStarted()
{
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) {
        logLine("audio output: the sound device has not started; the picture plays without waiting for it");
    }
}

} // namespace

int64_t AVPAudioChannelPlayer::prepareToStartTogether(const std::vector<std::shared_ptr<AVPPlayer>>& players,
                                                      int64_t wantedHostNs, int64_t settleByHostNs)
{
    const int64_t start = waitToStartTogether(players, wantedHostNs, settleByHostNs, [] { return true; });
    armToStartTogether(players, start);
    return start;
}

int64_t AVPAudioChannelPlayer::waitToStartTogether(const std::vector<std::shared_ptr<AVPPlayer>>& players,
                                                   int64_t wantedHostNs, int64_t settleByHostNs,
                                                   const StillWanted& stillWanted)
{
    const auto groups = startGroupOutputs(players);
    const int64_t waitFrom = hostTimeNs();
    const int64_t settleBy = settleByHostNs > 0 ? settleByHostNs : waitFrom + kSettleDeadlineNs;
    for (const auto& group : groups) {
        // A busy machine may take a while to deliver the readings; past the deadline the start
        // goes ahead on what there is.
        bool settled = waitUntilSettledBy(*group, settleBy, stillWanted);
        if (!settled && group->hostTimeOfFirstUnwrittenSample() == 0 && stillWanted()) {
            // The device has taken no sound yet (it may still be opening, or sleep through a
            // long block): the start waits for it, so that it is heard from its first sample.
            settled = waitUntilSettledBy(*group, waitFrom + kDeviceStartDeadlineNs, stillWanted);
        }
        if (!settled && group->hostTimeOfFirstUnwrittenSample() == 0 && stillWanted()) {
            sayDeviceHasNotStarted();
        }
    }
    // Every file's sound starts with the others, also where a busy machine holds up its reader.
    waitForSound(players, waitFrom + kSoundPreRollNs, stillWanted);
    // Past the samples the sound server already holds, read after every wait.
    int64_t start = std::max(wantedHostNs, hostTimeNs() + kStartMarginNs);
    for (const auto& group : groups) {
        if (const int64_t unwritten = group->hostTimeOfFirstUnwrittenSample(); unwritten > 0) {
            start = std::max(start, unwritten + kStartMarginNs);
        }
    }
    return start;
}

void AVPAudioChannelPlayer::armToStartTogether(const std::vector<std::shared_ptr<AVPPlayer>>& players,
                                               int64_t startHostNs)
{
    for (const auto& player : players) {
        if (const auto channelPlayer = std::dynamic_pointer_cast<AVPAudioChannelPlayer>(player)) {
            channelPlayer->clock_->armStart(startHostNs);
        }
    }
}

bool AVPAudioChannelPlayer::soundCanComeAt(double seconds) const
{
    if (!cursor_ || !isConfigured() || !cursor_->canPlay()) {
        return false;
    }
    const auto pipeline = audioPipeline();
    const auto reader = pipeline ? pipeline->trackReader() : nullptr;
    if (!reader) {
        return false; // its reader stopped
    }
    if (const AVMTrackReaderFacts facts = reader->readerFacts(); facts.opened && !facts.decodable) {
        return false; // it delivers nothing
    }
    // The file ended before the time: nothing more comes until the read head moves.
    return !(reader->endOfMediaReached() && !reader->repositioningReadHead() &&
             !cursor_->holdsSoundAfter(seconds));
}

void AVPAudioChannelPlayer::waitForSound(const std::vector<std::shared_ptr<AVPPlayer>>& players,
                                         int64_t byHostNs, const StillWanted& stillWanted)
{
    std::vector<std::shared_ptr<AVPAudioChannelPlayer>> waiting;
    for (const auto& player : players) {
        if (auto channelPlayer = std::dynamic_pointer_cast<AVPAudioChannelPlayer>(player)) {
            waiting.push_back(std::move(channelPlayer));
        }
    }
    while (true) {
        std::erase_if(waiting, [](const auto& channelPlayer) {
            const double seconds = channelPlayer->clock_->read().anchorSeconds;
            return !channelPlayer->soundCanComeAt(seconds) || channelPlayer->cursor_->holdsSoundAt(seconds);
        });
        if (waiting.empty() || hostTimeNs() >= byHostNs || !stillWanted()) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void AVPAudioChannelPlayer::playMediaAtHostTime(int64_t hostTimeNs)
{
    clock_->start(hostTimeNs);
    setPauseRendering(false);
}

void AVPAudioChannelPlayer::updatePlaybackLocationToTimeStamp(double timeStamp,
                                                              CompletionHandler completionHandler)
{
    clock_->moveTo(timeStamp, hostTimeNs());
    AVPPlayer::updatePlaybackLocationToTimeStamp(timeStamp, {});
    moveReadHeadUnlessBuffered(timeStamp);
    if (completionHandler) {
        completionHandler(true);
    }
}

void AVPAudioChannelPlayer::updateCurrentPlaybackPointToTimeStamp(double seconds)
{
    clock_->moveTo(seconds, hostTimeNs());
}

std::optional<double> AVPAudioChannelPlayer::stoppedAt() const
{
    const AVPAudioPlaybackClock::Reading clock = clock_->read();
    return clock.running ? std::nullopt : std::optional<double>(clock.anchorSeconds);
}

void AVPAudioChannelPlayer::moveReadHeadUnlessBuffered(double seconds)
{
    if (!audioChannel_) {
        return;
    }
    std::weak_ptr<AVMAssetTrackIOPipeline> weakPipeline = audioPipeline();
    const uint64_t index = channelIndex_.load();
    audioChannel_->locateQueuedMediaFrameEncompassingTimeStamp(
            seconds, [weakPipeline, index, seconds](std::shared_ptr<AVMMediaFrame> frame, uint64_t) {
                auto pipeline = weakPipeline.lock();
                auto reader = pipeline ? pipeline->trackReader() : nullptr;
                if (frame || !reader || index == kAVMNotFound) {
                    return; // buffered (the next render finds it), or nothing to move
                }
                reader->repositionReadHeadToTimeLocation(seconds, [weakPipeline, index,
                                                                   seconds](const ErrorStatus& moved) {
                    if (!moved && moved.outcome() != ErrorStatus::Outcome::cancelled) {
                        logf("audio player: seek to {:.3f} s failed: {}", seconds, moved.description());
                    }
                    if (auto p = weakPipeline.lock()) {
                        p->asynchronuslyDequeueAllFramesFromChannelAtIndex(index, true, {});
                    }
                });
            });
}

void AVPAudioChannelPlayer::populateAudioDataBuffers(AVMAudioBufferList& buffers,
                                                     const AVMAudioTimeStamp& timeStamp, uint32_t frameCount)
{
    const double now = double(timeStamp.hostTimeNs) / 1e9;
    setRenderCycleDuration(now - lastRenderTime_.exchange(now));
    AVPPlaybackFoundation::silenceAllAudioBuffersInList(&buffers, frameCount);
    if (!buffers.buffers || buffers.numberBuffers == 0 || !buffers.buffers[0].data || !cursor_) {
        return;
    }
    if (audioPopulationInProgress_.exchange(true)) {
        return;
    }
    const uint32_t count = std::min<uint32_t>(frameCount, buffers.buffers[0].dataByteSize / sizeof(float));
    render(static_cast<float*>(buffers.buffers[0].data), count, timeStamp.hostTimeNs);
    audioPopulationInProgress_.store(false);
}

bool AVPAudioChannelPlayer::suppressPlayback()
{
    return silentAt(clock_->read());
}

bool AVPAudioChannelPlayer::silentAt(const AVPAudioPlaybackClock::Reading& reading)
{
    return pauseRendering() && reading.armedHostNs == 0;
}

void AVPAudioChannelPlayer::render(float* out, uint32_t count, int64_t hostTimeNs)
{
    // Once a start at a chosen time is on its way, what is rendered from that time on is its
    // sound: the start itself may come later than the output writes past that time (a busy
    // machine), and sound written as silence there would be lost from the start.
    const AVPAudioPlaybackClock::Reading reading = clock_->read();
    if (silentAt(reading)) {
        return;
    }
    const AVPAudioPlaybackClock::Reading clock = reading.armedRun();
    if (!clock.running) {
        return;
    }
    if (clock.generation != seenGeneration_) {
        seenGeneration_ = clock.generation;
        cursor_->invalidate();
    }
    // Samples heard before the clock's anchor stay silent.
    uint32_t lead = 0;
    if (hostTimeNs < clock.anchorHostNs) {
        const double rate =
                audioStreamDescription().mSampleRate > 0 ? audioStreamDescription().mSampleRate : 48000.0;
        lead = uint32_t(
                std::min<double>(count, std::round(double(clock.anchorHostNs - hostTimeNs) * rate / 1e9)));
    }
    // Gain and mute belong to the output when the player has one (they then act on what the
    // server holds); a player rendering for another's output applies them here.
    const bool levelled = outputAppliesLevel();
    cursor_->read(clock.secondsAt(hostTimeNs), out + lead, count - lead,
                  levelled ? 1.0f : float(audioVolume()), !levelled && silencePlayback());
}

} // namespace pellix
