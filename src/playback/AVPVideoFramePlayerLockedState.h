// What the video frame player's threads share (the display refresh, the frame queue, the
// still-picture queue and the player's callers), behind one mutex that is never held while a
// delegate, a handler, an observer or the notification centre is called; and the small accessors
// that read it with the mutex held. What is done with it is the player's and its jobs' (seeks,
// steps, presentation while playing). Shared by the player's source files and its jobs only.
#pragma once

#include "playback/AVPVideoFramePlayer.h"

#include "base/LockedFields.h"
#include "base/ThreadSafety.h"
#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/io/AVMAssetTrackReader.h"
#include "media/model/AVMAssetTrack.h"
#include "media/model/AVMAssetTrackChannel.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/time/AVMFrameRate.h"
#include "media/time/AVMTimeRange.h"
#include "playback/AVPBufferedShuttleRequest.h"
#include "playback/AVPBufferingPause.h"
#include "playback/AVPFrameChoice.h"
#include "playback/AVPVideoBufferingDelegate.h"
#include "playback/AVPVideoFrameRenderDelegate.h"
#include "playback/AVPVideoTimecodeDelegate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

namespace pellix {

namespace frameplayer {

// Readers stamp frame i as tick i of the global 1/600-s frame clock.
constexpr uint64_t kNaturalTicksPerSecond = 600;
constexpr uint64_t kNoFrame = std::numeric_limits<uint64_t>::max();
// How long the frame queue looks for a sought frame after the read head moved.
constexpr auto kFrameAfterMoveWait = std::chrono::seconds(2);

using Snapshot = std::vector<std::shared_ptr<AVMMediaFrame>>;
using FrameRef = AVPVideoFramePlayer::FrameRef;
using RequestRef = std::shared_ptr<AVPBufferedShuttleRequest>;

inline uint64_t naturalTickOfFrame(const AVMMediaFrame& frame)
{
    const AVMTimeRange& range = frame.naturalTimeRange();
    if (range.timeBase.seconds == 1 && range.timeBase.clockTicks == kNaturalTicksPerSecond) {
        return range.start;
    }
    const double ticks = std::round(frame.naturalInTime() * double(kNaturalTicksPerSecond));
    return ticks > 0 ? uint64_t(ticks) : 0;
}

// The frame's index counted from the clip's first frame, which is stamped firstTick.
inline uint64_t numberAfterFirstTick(const AVMMediaFrame& frame, uint64_t firstTick)
{
    const uint64_t tick = naturalTickOfFrame(frame);
    return tick > firstTick ? tick - firstTick : 0;
}

inline FrameRef asVideoFrame(const std::shared_ptr<AVMMediaFrame>& frame)
{
    if (!frame || frame->isPlaceholder()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<AVMVideoMediaFrame>(frame);
}

// The video frames among the channel's entries, in channel order.
inline std::vector<FrameRef> videoFramesOf(const Snapshot& frames)
{
    std::vector<FrameRef> video;
    for (const auto& entry : frames) {
        if (FrameRef frame = asVideoFrame(entry)) {
            video.push_back(std::move(frame));
        }
    }
    return video;
}

inline bool sameWholeRate(AVMVideoFrameRate a, AVMVideoFrameRate b)
{
    return (a & 0xFFF) == (b & 0xFFF) && AVMFrameRate::isNTSC(a) == AVMFrameRate::isNTSC(b);
}

inline void callHandler(const RequestRef& request, bool finished)
{
    if (!request) {
        return;
    }
    if (auto handler = request->takeCompletionHandler()) {
        handler(finished);
    }
}

// Every field is read and written with `mutex` held; single fields through read() and write().
struct LockedState : LockedFields<LockedState> {
    std::weak_ptr<AVPVideoFrameRenderDelegate> renderDelegate GUARDED_BY(mutex);
    std::weak_ptr<AVPVideoTimecodeDelegate> timecodeDelegate GUARDED_BY(mutex);
    std::weak_ptr<AVPVideoBufferingDelegate> bufferingDelegate GUARDED_BY(mutex);

    std::shared_ptr<AVMAssetTrackIOPipeline> pipeline GUARDED_BY(mutex);
    std::shared_ptr<AVMAssetTrackChannel> channel GUARDED_BY(mutex);
    AVMFramesPerSeconds framesPerSeconds GUARDED_BY(mutex);
    AVMVideoFrameRate videoFrameRate GUARDED_BY(mutex) = 0;
    AVMVideoFrameRate playbackVideoFrameRate GUARDED_BY(mutex) = 0;
    AVMFramesPerSeconds playbackFPS GUARDED_BY(mutex);
    uint64_t globalScaleFactor GUARDED_BY(mutex) = 1;
    Size videoDimensions GUARDED_BY(mutex);

    FrameRef firstFrame GUARDED_BY(mutex);
    FrameRef lastFrame GUARDED_BY(mutex);
    FrameRef lastRendered GUARDED_BY(mutex);
    uint64_t firstTick GUARDED_BY(mutex) = 0;
    double inTimeOfFirstFrame GUARDED_BY(mutex) = AVPVideoFramePlayer::kFirstFrameStartsAtZero;

    bool pausedLastRender GUARDED_BY(mutex) = true;
    bool firstTangibleFrameDisplayed GUARDED_BY(mutex) = false;
    bool findingFirstTangibleFrame GUARDED_BY(mutex) = false;
    AVPBufferingPause buffering GUARDED_BY(mutex);
    // The pipeline holds the first frames of a start for the pre-roll until the clock reaches
    // this frame number (kNoFrame: no hold).
    uint64_t startHoldEnd GUARDED_BY(mutex) = kNoFrame;
    // The host time the first picture showed, until play first starts: the first pre-roll runs
    // behind it.
    int64_t firstPictureNs GUARDED_BY(mutex) = 0;
    // The end notification went out for this pass through the end.
    bool endReported GUARDED_BY(mutex) = false;
    // The reader was last told a clock frame (play on).
    bool readerToldClock GUARDED_BY(mutex) = false;

    // --- with the mutex held ---

    AVPTimeLine timeLine() const REQUIRES(mutex)
    {
        if (AVMFramesPerSecondsIsValid(framesPerSeconds) &&
            sameWholeRate(AVMFrameRate::progressiveVideoFrameRateFromFramesPerSeconds(framesPerSeconds),
                          playbackVideoFrameRate)) {
            return AVPTimeLine::forFramesPerSeconds(framesPerSeconds);
        }
        return AVPTimeLine::forFramesPerSeconds(playbackFPS);
    }

    uint64_t numberOf(const AVMMediaFrame& frame) const REQUIRES(mutex)
    {
        return numberAfterFirstTick(frame, firstTick);
    }

    // The number of the clip's last frame; kNoFrame while the duration is unknown.
    uint64_t lastFrameNumber(double duration) const REQUIRES(mutex)
    {
        const AVPTimeLine line = timeLine();
        const int64_t durationNs = AVPTimeLine::nanosecondsForSeconds(duration);
        if (!line.isValid() || durationNs <= 0) {
            return kNoFrame;
        }
        return line.frameAtNs(durationNs - 1);
    }

    uint64_t targetNumberFor(double seconds, double duration) const REQUIRES(mutex)
    {
        return std::min(timeLine().frameAtSeconds(seconds), lastFrameNumber(duration));
    }

    // What the channel holds, for a pause for buffering to judge.
    AVPBufferingPause::Decoded decoded(const AVPPlayer& player) const REQUIRES(mutex)
    {
        return {channel->totalEnqueuedMediaFrames(), pipeline->channelMediaFrameLimit(),
                player.playbackLocation(), timeLine().frameDuration(), player.playbackDuration()};
    }

    // The channel may hold the pre-roll's frames, and the first frames played after it.
    void holdFramesForStart(const AVPPlayer& player, const RequestRef& newestSeek) REQUIRES(mutex)
    {
        pipeline->holdFramesForStart(AVPBufferingPause::kPreRollFrames);
        // From the frame play starts at: a seek's when one is under way.
        const uint64_t from = currentNumber(player.playbackDuration(), newestSeek);
        startHoldEnd = (from != kNoFrame ? from : timeLine().frameAtSeconds(player.playbackLocation())) +
                       AVPBufferingPause::kPreRollFrames;
    }

    void endStartHold() REQUIRES(mutex)
    {
        if (startHoldEnd != kNoFrame && pipeline) {
            pipeline->holdFramesForStart(0);
        }
        startHoldEnd = kNoFrame;
    }

    // The frame becomes the one on screen; playback stands at its start.
    void showFrame(AVPPlayer& player, const FrameRef& frame) REQUIRES(mutex)
    {
        lastRendered = frame;
        const AVPTimeLine line = timeLine();
        const uint64_t number = numberOf(*frame);
        player.setPlaybackLocation(line.secondsOfFrame(number));
        if (player.playbackLocation() < player.playbackDuration()) {
            endReported = false;
        }
    }

    // The target of the newest seek queued (newestSeek), else the number of the frame on screen.
    uint64_t currentNumber(double duration, const RequestRef& newestSeek) const REQUIRES(mutex)
    {
        if (newestSeek) {
            return targetNumberFor(newestSeek->timeStamp(), duration);
        }
        return lastRendered ? numberOf(*lastRendered) : kNoFrame;
    }

    // The frames buffered before the numbered one: behind the clock, to be released.
    std::vector<FrameRef> framesBefore(const Snapshot& frames, uint64_t number) const REQUIRES(mutex)
    {
        std::vector<FrameRef> stale;
        for (const auto& entry : frames) {
            FrameRef frame = asVideoFrame(entry);
            if (frame && numberOf(*frame) < number) {
                stale.push_back(std::move(frame));
            }
        }
        return stale;
    }
};

} // namespace frameplayer

} // namespace pellix
