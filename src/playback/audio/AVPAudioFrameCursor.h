// Reads one audio channel's frames in time order for the render thread. It places itself by
// time: on the frame holding the wanted media time, releasing every frame before it, or before
// the first later frame with silence up to it. Then it reads on from frame to frame, sample after
// sample, releasing each frame once it has given all its samples, for as long as it stays within
// a tolerance of the time it is asked for; a channel that ran dry is placed anew on every read,
// so it plays again, in step, as soon as frames arrive.
#pragma once

#include "media/model/AVMAssetTrackChannel.h"
#include "media/model/AVMAtomicProperty.h"
#include "media/model/AVMAudioMediaFrame.h"
#include "playback/audio/AVPAudioWordConverter.h"

#include <cstdint>
#include <functional>
#include <deque>
#include <memory>

namespace pellix {

class AVPAudioFrameCursor {
public:
    using FrameRef = std::shared_ptr<AVMAudioMediaFrame>;
    // Hands a frame the cursor is done with back to its owner (removal from the channel).
    using Release = std::function<void(const FrameRef&)>;

    // Drift between the time asked for and the cursor's own position beyond which it places
    // itself anew (a seek, a pause, a channel that ran dry); below it nothing is corrected.
    static constexpr double kToleranceSeconds = 0.02;
    // How long a played frame stays: more than the sound output holds ahead of the ear.
    static constexpr double kKeepPlayedSeconds = 1.0;

    AVPAudioFrameCursor(std::shared_ptr<AVMAssetTrackChannel> channel, AVPAudioWordConverter converter,
                        double sampleRate, Release release);

    // Fills out[0, count) with the samples from media time `seconds` on, times the gain; zeros
    // where there is nothing to play and all through when `silent` (frames are consumed alike).
    void read(double seconds, float* out, uint32_t count, float gain, bool silent);
    // The next read places the cursor by time whatever its position.
    void invalidate();
    // True when the channel holds the sound heard at media time `seconds`: a frame that covers
    // it (one beginning up to kToleranceSeconds after it counts, as the read places itself
    // there); never for a sample word the cursor cannot play. Safe from any thread.
    bool holdsSoundAt(double seconds) const;
    // True when the channel holds a frame that ends after media time `seconds`.
    bool holdsSoundAfter(double seconds) const;
    // False for a sample word the cursor cannot read: it stays silent.
    bool canPlay() const { return converter_.isValid(); }

    // The frame being read; safe from any thread.
    FrameRef currentFrame() const { return currentFrameSnapshot_.get(); }

private:
    // Whether the channel holds a frame with sound for which `wanted` is true (none for a word
    // the cursor cannot play).
    bool holdsFrame(const std::function<bool(const AVMAudioMediaFrame&)>& wanted) const;
    double frameEnd(const AVMAudioMediaFrame& frame) const;
    double position() const;
    void place(double seconds);
    void advance();
    void releasePlayedEndingBy(double seconds);
    void makeCurrent(FrameRef frame, uint64_t byteOffset);

    std::shared_ptr<AVMAssetTrackChannel> channel_;
    AVPAudioWordConverter converter_;
    double sampleRate_;
    Release release_;

    // Render thread only.
    FrameRef current_;
    uint64_t byteOffset_ = 0;
    bool placed_ = false;
    uint64_t leadSamples_ = 0;    // silence still due before the current frame begins
    std::deque<FrameRef> played_; // in time order, still in the channel
    AVMAtomicProperty<FrameRef> currentFrameSnapshot_;
};

} // namespace pellix
