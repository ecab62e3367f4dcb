#include "playback/audio/AVPAudioFrameCursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pellix {

namespace {

// Less than any frame lasts, more than time stamps that went through a double are off by.
constexpr double kOverlapSeconds = 0.001;

uint64_t frameBytes(const AVMAudioMediaFrame& frame)
{
    return frame.audioBuffer() ? frame.bufferEntries() * frame.bytesPerBufferEntry() : 0;
}

} // namespace

AVPAudioFrameCursor::AVPAudioFrameCursor(std::shared_ptr<AVMAssetTrackChannel> channel,
                                         AVPAudioWordConverter converter, double sampleRate, Release release)
    : channel_(std::move(channel)), converter_(converter), sampleRate_(sampleRate > 0 ? sampleRate : 48000.0),
      release_(std::move(release))
{
}

double AVPAudioFrameCursor::frameEnd(const AVMAudioMediaFrame& frame) const
{
    // By the samples held, not the frame's stated out time: a resampler's tail carries samples
    // under a range of one tick.
    const uint32_t word = converter_.bytesPerWord();
    const uint64_t words = word > 0 ? frameBytes(frame) / word : 0;
    return frame.naturalInTime() + double(words) / sampleRate_;
}

double AVPAudioFrameCursor::position() const
{
    // Whole samples only: a partly played word has not been heard yet.
    const uint64_t words = byteOffset_ / converter_.bytesPerWord();
    return current_->naturalInTime() + (double(words) - double(leadSamples_)) / sampleRate_;
}

void AVPAudioFrameCursor::invalidate()
{
    placed_ = false;
}

bool AVPAudioFrameCursor::holdsFrame(const std::function<bool(const AVMAudioMediaFrame&)>& wanted) const
{
    if (!canPlay()) {
        return false;
    }
    const auto frames = channel_->channelFrames();
    return std::any_of(frames.begin(), frames.end(), [&](const auto& held) {
        const auto frame = std::dynamic_pointer_cast<AVMAudioMediaFrame>(held);
        return frame && !frame->isPlaceholder() && wanted(*frame);
    });
}

bool AVPAudioFrameCursor::holdsSoundAt(double seconds) const
{
    return holdsFrame([&](const AVMAudioMediaFrame& frame) {
        return frame.naturalInTime() <= seconds + kToleranceSeconds && frameEnd(frame) > seconds;
    });
}

bool AVPAudioFrameCursor::holdsSoundAfter(double seconds) const
{
    return holdsFrame([&](const AVMAudioMediaFrame& frame) { return frameEnd(frame) > seconds; });
}

void AVPAudioFrameCursor::makeCurrent(FrameRef frame, uint64_t byteOffset)
{
    current_ = std::move(frame);
    byteOffset_ = byteOffset;
    leadSamples_ = 0;
    currentFrameSnapshot_.set(current_);
}

void AVPAudioFrameCursor::place(double seconds)
{
    // The played frames are still in the channel: those before `seconds` go below, the others
    // are played again.
    played_.clear();
    const uint32_t word = converter_.bytesPerWord();
    for (const auto& held : channel_->channelFrames()) {
        auto frame = std::dynamic_pointer_cast<AVMAudioMediaFrame>(held);
        if (!frame || frame->isPlaceholder()) {
            continue;
        }
        // The sample of the frame that is due, to the nearest sample (negative: not yet begun).
        const int64_t due = std::llround((seconds - frame->naturalInTime()) * sampleRate_);
        if (due >= int64_t(frameBytes(*frame) / word)) {
            if (release_) {
                release_(frame); // past: nothing in it is played any more
            }
            continue;
        }
        makeCurrent(frame, uint64_t(std::max<int64_t>(due, 0)) * word);
        placed_ = true;
        leadSamples_ = due < 0 ? uint64_t(-due) : 0;
        return;
    }
    makeCurrent(nullptr, 0);
}

void AVPAudioFrameCursor::advance()
{
    FrameRef done = current_;
    const double reached = frameEnd(*done);
    FrameRef next = std::dynamic_pointer_cast<AVMAudioMediaFrame>(done->nextFrame());
    played_.push_back(done);
    releasePlayedEndingBy(reached - kKeepPlayedSeconds);
    // Frames ending where the one just played ended, or before (a second copy decoded after
    // another read-head move to the same place), are skipped.
    while (next && !next->isPlaceholder() &&
           (frameBytes(*next) < converter_.bytesPerWord() || frameEnd(*next) <= reached + kOverlapSeconds)) {
        FrameRef skipped = next;
        next = std::dynamic_pointer_cast<AVMAudioMediaFrame>(skipped->nextFrame());
        if (release_) {
            release_(skipped);
        }
    }
    if (next && next->isPlaceholder()) {
        next = nullptr;
    }
    makeCurrent(next, 0);
}

void AVPAudioFrameCursor::releasePlayedEndingBy(double seconds)
{
    while (!played_.empty() && frameEnd(*played_.front()) <= seconds) {
        if (release_) {
            release_(played_.front());
        }
        played_.pop_front();
    }
}

void AVPAudioFrameCursor::read(double seconds, float* out, uint32_t count, float gain, bool silent)
{
    std::memset(out, 0, size_t(count) * sizeof(float));
    if (!converter_.isValid() || count == 0) {
        return;
    }
    // Within the tolerance the samples are played one after another, whatever the time stamps
    // say: leaving out or holding samples to follow them would be heard as a click.
    if (!placed_ || !current_ || std::abs(position() - seconds) > kToleranceSeconds) {
        place(seconds);
    }
    if (!current_) {
        return;
    }
    uint32_t written = 0;
    if (leadSamples_ > 0) {
        // Placed before a frame that starts later: silence up to it.
        if (leadSamples_ >= count) {
            leadSamples_ -= count;
            return;
        }
        written = uint32_t(leadSamples_);
        leadSamples_ = 0;
    }
    const uint32_t word = converter_.bytesPerWord();
    while (written < count && current_) {
        const uint64_t available = (frameBytes(*current_) - byteOffset_) / word;
        const uint32_t take = uint32_t(std::min<uint64_t>(available, count - written));
        if (!silent) {
            converter_.convert(current_->audioBuffer() + byteOffset_, take, gain, out + written);
        }
        byteOffset_ += uint64_t(take) * word;
        written += take;
        if (frameBytes(*current_) - byteOffset_ < word) {
            advance();
        }
    }
}

} // namespace pellix
