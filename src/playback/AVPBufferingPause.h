// A video player's pause for buffering, as a value: begun when playback runs ahead of decoding
// or, as a pre-roll, before play starts from a paused frame; over once enough frames are decoded,
// when a pre-roll has waited long enough, or at once for a seek (but for the seek a pre-roll was
// begun behind: play asked for while it was under way starts after it). A wait that ends with its
// frames in leaves the start it was for ready, so that the play it asks for does not wait again.
// It is told what is decoded; it holds no frames and takes no locks.
#pragma once

#include <cstdint>
#include <utility>

namespace pellix {

class AVPBufferingPause {
public:
    // Frames decoded ahead before play starts from a paused frame, so that none of the first is
    // skipped while the decoder gets going.
    static constexpr uint64_t kPreRollFrames = 24;
    // A pre-roll ends after this long all the same (counted from the first picture of a load, which
    // it runs behind), so that play moves soon after the picture shows however slow decoding is:
    // the frames of the first second that come late are shown late, not passed over.
    static constexpr int64_t kPreRollLimitNs = 200'000'000;
    // Decoded frames reaching this close to the end (seconds) are enough.
    static constexpr double kEndMargin = 0.5;

    // What the channel holds.
    struct Decoded {
        uint64_t frames = 0;
        // The most frames the channel may hold.
        uint64_t channelLimit = 0;
        double location = 0.0;
        double frameDuration = 0.0;
        double duration = 0.0;

        // Frames enough to play on: `wanted` of them (0: as many as the channel may hold, and
        // never more than that), or frames up to within kEndMargin of the end.
        bool enoughFor(uint64_t wanted) const;
    };

    bool active() const { return active_; }
    // A pre-roll shows no buffering graphic.
    bool showsGraphic() const { return active_ && preRollFrames_ == 0; }
    // The frames a paused refresh waits for: the pre-roll's, else 0 (as many as the channel holds).
    uint64_t framesWanted() const { return preRollFrames_; }

    // Playback ran out of decoded frames.
    void beginInPlay() { active_ = true; }
    // Play is to start from a paused frame once kPreRollFrames are decoded; behind a seek under
    // way, from the frame the seek lands on. Its wait counts from `sinceNs` when given (the host
    // time the first picture showed), else from its first paused refresh.
    void beginPreRoll(bool behindSeek = false, int64_t sinceNs = 0);
    // Over without waiting further; a start it was for is no longer ready.
    void end();
    // Over with the frames in (or waited for long enough): the next start goes ahead at once.
    void endForStart();
    // True once after endForStart, until end().
    bool takeStartReady() { return std::exchange(startReady_, false); }
    // A seek asked for: a pre-roll begun before it no longer waits for any seek.
    void seekAsked() { behindSeek_ = false; }
    // A seek landed: over, unless it is a pre-roll begun behind a seek (it goes on from there).
    void seekLanded();
    // A paused refresh at the host time: the pre-roll's wait starts at the first one. True when a
    // pre-roll has waited longer than kPreRollLimitNs.
    bool preRollOverAt(int64_t nowNs);

private:
    bool active_ = false;
    uint64_t preRollFrames_ = 0;
    int64_t preRollSinceNs_ = 0; // the first paused refresh of the pre-roll; 0 before it
    bool behindSeek_ = false;
    bool startReady_ = false;
};

} // namespace pellix
