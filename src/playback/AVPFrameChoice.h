// Which frame a playing video player shows at a display refresh, worked out from numbers alone:
// where the clock stands, which frames are decoded, which one is on screen and how long the clip
// lasts. It holds no frames and takes no locks; the player maps the answer back to its frames.
#pragma once

#include "playback/AVPBufferingPause.h"
#include "playback/AVPTimeLine.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pellix {

struct AVPFrameChoice {
    AVPTimeLine timeLine;
    // Presentation nanoseconds of the refresh, and where the clock started (the location resumed
    // from): before that start nothing changes.
    int64_t clockNs = 0;
    int64_t clockStartNs = 0;
    // The clip's length in seconds; 0 while unknown, when the clip ends where its frames do.
    double duration = 0.0;
    // The numbers of the decoded frames, in the order they are buffered.
    std::vector<uint64_t> buffered;
    // The number of the frame on screen, and its place in `buffered` while it is buffered.
    std::optional<uint64_t> shown;
    std::optional<size_t> shownIndex;
    // Presentation nanoseconds at which the newest frame decoded since the start came in, shown or
    // come too late: a reader that hands over frames, however late, is catching up, not stalled.
    int64_t newestDecodedAtNs = 0;
    // The reader has found the end of its media (which may come before the stated duration).
    bool readerAtEndOfMedia = false;
    // The clock's last frame of the first second after the start: until the clock passes it, late
    // frames follow one another while the clock's own is not decoded (none before a start).
    std::optional<uint64_t> inTurnThrough;

    enum class Action {
        // The frame on screen stays: the clock has not started, or the frame still covers it, or
        // it is held over a gap in the stream.
        Keep,
        // The buffered frame at `index` goes on screen: the clock's own, or, when the clock's is
        // not decoded yet, the one just before it; when neither is, in the first second of clock
        // time after a start, the one after the frame on screen once it is decoded, however late.
        ShowBuffered,
        // Neither the clock's frame (`number`) nor the one before it is decoded: a kept recent
        // frame of that number goes on screen when there is one; else the frames decoded too late
        // are dropped and the frame on screen stays while the clock runs on, or playback pauses
        // for buffering if `pauseForBuffering` (the picture has stood still too long since the
        // clock started: kLongestLagNs, or kLongestCatchUpNs while frames keep coming in too
        // late or in the first second after a start; and the clock is more than kBufferingMargin from the end).
        NotDecoded,
        // The clock has reached `duration` (shorter than the stated one when the frames ran out).
        End,
    };
    struct Outcome {
        Action action = Action::Keep;
        size_t index = 0;
        uint64_t number = 0;
        // Frames the clock passed over without showing, counted from the frame on screen.
        uint64_t passedOver = 0;
        bool pauseForBuffering = false;
        double duration = 0.0;
        bool durationShortened = false;
    };

    Outcome choose() const;
    // The frame the reader is to have decoded first at clock frame k: the clock's, or, in the
    // first second after a start while the clock's is not decoded, the next one in turn when that
    // is earlier.
    uint64_t frameWantedAt(uint64_t k) const;

    // The place in `numbers` (frame numbers in buffer order) of the frame presented at frame
    // number k: the one numbered k, or the latest before k when a later one is buffered too (a
    // gap in the stream); none when k is not decoded yet.
    static std::optional<size_t> indexPresentedAt(const std::vector<uint64_t>& numbers, uint64_t k);

    // Frames within this many seconds of the end are not waited for.
    static constexpr double kBufferingMargin = AVPBufferingPause::kEndMargin;
    // How far the clock may run past the end of the picture on screen, with nothing decoded in
    // time to follow it, before playback pauses for buffering: until then a decoder that falls
    // behind costs dropped frames, not a stopped clock.
    static constexpr int64_t kLongestLagNs = 500'000'000;
    // While frames keep coming in, too late to show (a reader catching up by leaving out what
    // it cannot show in time), how far the clock may run past the picture on screen before play
    // pauses: the sound goes on and the picture catches up, unless it falls this far behind.
    static constexpr int64_t kLongestCatchUpNs = 2'000'000'000;

private:
    // Clock frame k is in the first second after a start: late frames may still follow one
    // another. Counted in clock time, so that a picture behind the clock cannot stretch it.
    bool inTurn(uint64_t k) const;
    // Frame k or the one before it is decoded: the picture can keep within a frame of the clock.
    bool decodedNear(uint64_t k) const;
    // The place in `buffered` of the frame after the one on screen when the clock has passed it
    // in the first second after a start.
    std::optional<size_t> nextInTurnBefore(uint64_t k) const;
    // The clock is past the frame on screen, no later frame is buffered and the reader is at the
    // end of its media.
    bool framesRanOutAt(uint64_t k) const;
    // The place in `buffered` of the latest frame after the one on screen and before k.
    std::optional<size_t> lateFrameBefore(uint64_t k) const;
    // How long the clock has run past the end of frame `number`, counted from where it started:
    // a picture left on screen from before a wait for frames is not late at the resume.
    int64_t lagBehind(uint64_t number) const;
    uint64_t passedOverTo(uint64_t number) const;
};

} // namespace pellix
