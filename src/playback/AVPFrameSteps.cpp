// The frame player's steps forward and back, frame by frame.
#include "playback/AVPFrameSteps.h"

#include "playback/AVPFrameSeeking.h"

namespace pellix {

using frameplayer::FrameRef;
using frameplayer::Snapshot;

AVPFrameSteps::AVPFrameSteps(AVPVideoFramePlayer& player, AVPVideoFramePlayer::State& state,
                             AVPFrameSeeking& seeking)
    : player_(player), s_(state), seeking_(seeking)
{
}

void AVPFrameSteps::stepToNextVideoFrame()
{
    player_.forcePause();
    const Snapshot frames = s_.snapshot();
    std::vector<FrameRef> stale;
    double seekTo = -1.0;
    {
        MutexLock lock(s_.locked.mutex);
        uint64_t current = s_.locked.currentNumber(player_.playbackDuration(), s_.seeks.newest());
        // Before the first frame is on screen the player stands where its location says: the step
        // becomes a seek to the frame after it, carried out once the player is ready.
        const bool nothingShown = current == kNoFrame && s_.locked.timeLine().isValid();
        if (nothingShown) {
            current = s_.locked.timeLine().frameAtSeconds(player_.playbackLocation());
        }
        if (current == kNoFrame || current >= s_.locked.lastFrameNumber(player_.playbackDuration())) {
            return;
        }
        // After steps back the next frame may be a kept one, before everything buffered.
        FrameRef next = s_.seeks.pending() || nothingShown ? nullptr : s_.recentFrameNumbered(current + 1);
        if (!s_.seeks.pending() && !nothingShown && !next) {
            for (const auto& entry : frames) {
                FrameRef frame = asVideoFrame(entry);
                if (frame && s_.locked.numberOf(*frame) > current) {
                    next = frame;
                    break;
                }
            }
        }
        // A frame the reader left out to keep up with play, or one play dropped for coming too
        // late, is sought, not stepped over (once: a gap in the stream is stepped over after it).
        if (next && s_.locked.numberOf(*next) > current + 1 &&
            (AVPFrameSeeking::readerMayHaveLeftOut(s_.locked, current + 1) ||
             current + 1 <= s_.playTime.clockReached())) {
            next = nullptr;
            s_.playTime.forgetClockReached();
        }
        if (next) {
            s_.locked.showFrame(player_, next);
            s_.locked.pausedLastRender = true; // resuming starts the clock from here
            stale = s_.locked.framesBefore(frames, s_.locked.numberOf(*next));
        } else {
            seekTo = s_.locked.timeLine().secondsOfFrame(current + 1);
        }
    }
    s_.dequeue(stale);
    if (seekTo >= 0.0) {
        player_.updatePlaybackLocationToTimeStamp(seekTo, [](bool) {});
    }
}

void AVPFrameSteps::stepToPriorVideoFrame()
{
    player_.forcePause();
    double seekTo = 0.0;
    FrameRef kept;
    {
        MutexLock lock(s_.locked.mutex);
        const uint64_t current = s_.locked.currentNumber(player_.playbackDuration(), s_.seeks.newest());
        if (current == kNoFrame || current == 0) {
            return;
        }
        // A recently shown frame is on screen at once; anything older is sought and decoded.
        kept = s_.seeks.pending() ? nullptr : s_.recentFrameNumbered(current - 1);
        if (kept) {
            s_.locked.showFrame(player_, kept);
            s_.locked.pausedLastRender = true; // resuming starts the clock from here
        } else {
            seekTo = s_.locked.timeLine().secondsOfFrame(current - 1);
        }
    }
    if (!kept) {
        auto request = AVPBufferedShuttleRequest::shuttleRequestWithTimeStamp(seekTo);
        request->setKeepsFramesOnTheWay(true);
        seeking_.queue(request);
    }
}

} // namespace pellix
