// The frame player's refreshes while playing: the frame chosen, shown, or the end or a wait for frames.
#include "playback/AVPPlayTimePresentation.h"

#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "playback/AVPPlaybackConstants.h"

namespace pellix {

using frameplayer::FrameRef;
using frameplayer::Snapshot;

namespace {

// The decoded frames (video frames in channel order) by number, and the frame on screen among them.
AVPPlayTimeFrameChoice::Decoded numberedFrames(const frameplayer::LockedState& locked,
                                               const std::vector<FrameRef>& decoded) REQUIRES(locked.mutex)
{
    // The index is taken before the number is added: for 7, 8, 9 with 8 on screen it is 1. When
    // the frame on screen has left the buffer, the index stays empty but its number is still
    // given.
    AVPPlayTimeFrameChoice::Decoded numbered;
    for (const FrameRef& frame : decoded) {
        if (frame == locked.lastRendered) {
            numbered.shownIndex = numbered.numbers.size();
        }
        numbered.numbers.push_back(locked.numberOf(*frame));
    }
    if (locked.lastRendered) {
        numbered.shown = locked.numberOf(*locked.lastRendered);
    }
    return numbered;
}

bool readerAtEndOfMedia(const frameplayer::LockedState& locked) REQUIRES(locked.mutex)
{
    // Without a pipeline or a reader the answer is false, so the end is not taken as reached
    // merely because nothing is reading.
    const auto reader = locked.pipeline ? locked.pipeline->trackReader() : nullptr;
    return reader && reader->endOfMediaReached();
}

} // namespace

AVPPlayTimePresentation::AVPPlayTimePresentation(AVPVideoFramePlayer& player,
                                                 AVPVideoFramePlayer::State& state)
    : player_(player), s_(state)
{
}

// Chooses and shows under the player's lock, but only notes what else is due in local variables.
// The notification, the pause, the release of old frames and the delivery follow once the lock is
// gone, so code called from them does not run inside it.
void AVPPlayTimePresentation::presentWhilePlaying(int64_t nowNs)
{
    const Snapshot frames = s_.snapshot();
    // The choice answers with an index into this list, so the numbers it is given must come from
    // the same list in the same order.
    const std::vector<FrameRef> decoded = frameplayer::videoFramesOf(frames);
    bool reachedEnd = false;
    bool postEnd = false;
    std::vector<FrameRef> stale;
    bool bufferingPause = false;
    {
        MutexLock lock(s_.locked.mutex);
        AVPPlayTimeFrameChoice::Decoded numbered = numberedFrames(s_.locked, decoded);
        // The first refresh after a pause starts the clock. This has to come before
        // followArrivals, because playStarts resets the newest frame and would wipe out what this
        // refresh had noted.
        if (s_.locked.pausedLastRender) {
            s_.locked.pausedLastRender = false;
            s_.locked.firstPictureNs = 0;
            s_.playTime.playStarts(nowNs, s_.locked.timeLine(), player_.playbackLocation(),
                                   numbered.shown.value_or(0));
        }
        s_.playTime.followArrivals(numbered.numbers, nowNs);
        const AVPFrameChoice choice =
                s_.playTime.frameChoice(nowNs, s_.locked.timeLine(), player_.playbackDuration(),
                                        std::move(numbered), readerAtEndOfMedia(s_.locked));
        // When play was given a host time still to come, the clock can stand before its start;
        // until it gets there no frame counts as reached and the reader is told nothing.
        if (choice.clockNs >= choice.clockStartNs) {
            const uint64_t k = choice.timeLine.frameAtNs(choice.clockNs);
            s_.playTime.reached(k);
            tellReaderClock(s_.locked, choice.frameWantedAt(k));
        }
        const AVPFrameChoice::Outcome outcome = choice.choose();
        // Stored before the outcome is acted on, so that the player's duration and the end
        // location set below agree.
        if (outcome.durationShortened) {
            player_.setPlaybackDuration(outcome.duration);
        }
        FrameRef chosen;
        switch (outcome.action) {
        case AVPFrameChoice::Action::Keep:
            // The picture stays as it is, so this refresh releases and delivers nothing.
            return;
        case AVPFrameChoice::Action::End:
            reachedEnd = true;
            if (!s_.locked.lastFrame) {
                s_.locked.lastFrame = s_.locked.lastRendered;
            }
            player_.setPlaybackLocation(outcome.duration);
            // The end is reported once: endReported blocks a repeat, and a pending seek holds the
            // report back without setting the flag, so a later refresh can still make it.
            postEnd = !s_.locked.endReported && !s_.seeks.pending();
            s_.locked.endReported = s_.locked.endReported || postEnd;
            break;
        case AVPFrameChoice::Action::ShowBuffered:
            chosen = decoded[outcome.index];
            break;
        case AVPFrameChoice::Action::NotDecoded:
            chosen = s_.recentFrameNumbered(outcome.number); // playing on after steps back
            if (!chosen) { // the frames decoded too late to show go; the one on screen stays
                stale = s_.locked.framesBefore(frames, outcome.number);
                // The frame on screen may itself be older than the wanted one. With 47 on screen,
                // 47 to 49 buffered and 50 wanted, 48 and 49 go and 47 stays.
                std::erase(stale, s_.locked.lastRendered);
            }
            // A kept frame found above fills the gap, so play goes on without a wait.
            bufferingPause = !chosen && outcome.pauseForBuffering;
            if (bufferingPause) {
                s_.locked.buffering.beginInPlay();
                // The picture stops where the clock stands, as the sound does, and both go on
                // from there: the frames the clock ran past meanwhile are dropped.
                player_.setPlaybackLocation(double(s_.playTime.presentationTimeNs(nowNs)) / 1e9);
            }
            break;
        }
        if (reachedEnd || outcome.number >= s_.locked.startHoldEnd) {
            s_.locked.endStartHold(); // the pre-roll's frames are played
        }
        if (chosen) {
            s_.playTime.shownPlaying(outcome.passedOver);
            s_.locked.showFrame(player_, chosen);
            // Replaces the list as a whole; it is still empty here, since the branch that fills it
            // earlier runs only when no frame was chosen.
            stale = s_.locked.framesBefore(frames, outcome.number);
        }
    }
    if (reachedEnd) {
        if (postEnd) {
            NotificationCenter::defaultCenter().post(kAVPPlaybackReachedTheEndMessage,
                                                     static_cast<const AVPPlayer*>(&player_));
        }
        player_.forcePause();
        return;
    }
    s_.dequeue(stale);
    if (bufferingPause) {
        // The qualified call goes past the player's own override and only sets the pause flag with
        // its observers, unlike the full pause at the end of the clip.
        player_.AVPPlayer::forcePause(); // the wait stays: it asks for play once the frames are in
        logLine("Need to buffer");
    }
    s_.deliver(bufferingPause);
}

// An empty k means play has stopped. That is passed on once after a clock position was told;
// further calls without a frame return at once.
void AVPPlayTimePresentation::tellReaderClock(frameplayer::LockedState& locked, std::optional<uint64_t> k)
{
    if (!k && !locked.readerToldClock) {
        return;
    }
    locked.readerToldClock = k.has_value();
    if (const auto reader = locked.pipeline ? locked.pipeline->trackReader() : nullptr) {
        // Frame numbers here count from the clip's first tick, while the reader counts in ticks:
        // frame 10 with a first tick of 100 is told as 110.
        reader->setPlayhead(k ? std::optional<AVMPlayhead>(AVMPlayhead{*k + locked.firstTick})
                              : std::nullopt);
    }
}

} // namespace pellix
