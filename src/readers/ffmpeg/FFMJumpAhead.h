// How a video reader that has fallen far behind the clock in play catches up at once: it passes
// over the packets up to a key frame the clock has yet to reach (found in the demuxer's index, or
// the first packet far enough ahead when every picture of the codec is a key frame) and decodes
// on from there, so that the picture stands until the clock reaches that frame while the clock and
// the sound run on. The decoder is not flushed, so its threads stay busy; the pictures it still
// gives from before the key frame (and those that refer across the jump) are refused. How far
// ahead it lands follows how long the last landing took to give its key frame's picture.
// Read queue only.
#pragma once

#include "media/io/AVMPlayhead.h"
#include "readers/ffmpeg/FFMResources.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

namespace pellix {

class FFMJumpAhead {
public:
    // A reader this far behind the clock (seconds) jumps.
    static constexpr double kBehindSeconds = 0.5;
    // Never to a key frame further than this ahead of the clock (seconds).
    static constexpr double kLongestJumpSeconds = 10.0;
    // What a landing is taken to cost before one has been measured, and the least lead (seconds).
    static constexpr double kFirstLandingSeconds = 0.5;
    static constexpr double kLeastLeadSeconds = 0.1;

    enum class Verdict {
        Decode,   // the packet is decoded
        Jump,     // a jump starts: the packet and those after it up to the key frame are passed over
        PassOver, // the packet is passed over, undecoded
        Land,     // the packet is the key frame a jump lands on: decoded, the pictures before it refused
    };

    // The video stream jumped in; null (or another kind of stream): it never jumps.
    void configure(const AVStream* stream);
    // The read head moved: a jump under way is given up.
    void restart();
    // For each packet of the stream before it is decoded; the clock while playing, none otherwise
    // (and none while a move lands). How far behind the reader is counts from the last picture
    // the decoder gave, which trails the packets read by the pictures in the decoder's threads.
    Verdict verdictFor(const AVPacket& packet, std::optional<AVMPlayhead> playhead);
    // The positions left out, [first, end): once a jump starts, up to its key frame's decode time;
    // at the landing, the rest up to the frame's presentation time (known only once it is read).
    std::pair<int64_t, int64_t> leavesOut() const { return {passedOverFrom_, passedOverTo_}; }
    // Whether a decoded picture at the position goes on: after a landing, none before its key frame.
    bool admits(int64_t position);
    bool wouldAdmit(int64_t position) const { return !landing_ || position >= landedAt_; }
    // The position of the last picture the decoder gave since the read head moved.
    std::optional<int64_t> lastDecoded() const { return lastDecoded_; }

private:
    int64_t positionOfTicks(int64_t ticks) const;
    int64_t ticksOfPosition(int64_t position) const;
    // The time stamp (stream ticks) of the first key frame at or after the position and within
    // kLongestJumpSeconds of it; none when the stream tells of none.
    std::optional<int64_t> keyFrameAtOrAfter(int64_t position) const;
    int64_t framesFor(double seconds) const;

    const AVStream* stream_ = nullptr;
    AVRational frameRate_{0, 1};
    bool intraOnly_ = false;
    // While passing over: the time stamp of the key frame it lands on.
    std::optional<int64_t> target_;
    int64_t passedOverFrom_ = 0;
    int64_t passedOverTo_ = 0;
    int64_t landedAt_ = 0;
    // The position of the last picture the decoder gave since the read head moved.
    std::optional<int64_t> lastDecoded_;
    bool landing_ = false;
    std::chrono::steady_clock::time_point landingSince_;
    double landingSeconds_ = kFirstLandingSeconds;
};

} // namespace pellix
