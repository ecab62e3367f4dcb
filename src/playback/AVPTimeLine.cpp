/*
 * Converts between frame indexes, nanoseconds and seconds for a rate held as two integers. Frame
 * starts round up and lookups round down, so at ordinary rates a frame's start maps back to that
 * same frame. Results too large for their type are held at its maximum.
 */
#include "playback/AVPTimeLine.h"

#include <cmath>
#include <limits>

namespace pellix {

namespace {

constexpr unsigned __int128 kNsPerSecond = 1'000'000'000;

int64_t clampToInt64(unsigned __int128 value)
{
    const auto max = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max());
    return value > max ? std::numeric_limits<int64_t>::max() : int64_t(value);
}

} // namespace

AVPTimeLine::AVPTimeLine(uint64_t frames, uint64_t seconds) : frames_(frames), seconds_(seconds)
{
    if (frames_ == 0 || seconds_ == 0) {
        // Both are cleared together, so 24 frames in 0 seconds does not leave a half-set rate.
        frames_ = seconds_ = 0;
    }
}

AVPTimeLine AVPTimeLine::forFramesPerSeconds(AVMFramesPerSeconds fps)
{
    return AVPTimeLine(fps.frames, fps.nominalSeconds);
}

int64_t AVPTimeLine::startNsOfFrame(uint64_t index) const
{
    if (!isValid()) {
        return 0;
    }
    const unsigned __int128 numerator = static_cast<unsigned __int128>(index) * seconds_ * kNsPerSecond;
    // Adding frames_ - 1 rounds the division up. At 30000/1001, frame 1 starts at 33,366,666.67 ns
    // and gives 33,366,667; the nanosecond before still belongs to frame 0.
    return clampToInt64((numerator + frames_ - 1) / frames_);
}

uint64_t AVPTimeLine::frameAtNs(int64_t ns) const
{
    if (!isValid() || ns <= 0) {
        return 0;
    }
    const unsigned __int128 numerator = static_cast<unsigned __int128>(ns) * frames_;
    const unsigned __int128 frame = numerator / (seconds_ * kNsPerSecond);
    return frame > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                        : uint64_t(frame);
}

double AVPTimeLine::secondsOfFrame(uint64_t index) const
{
    if (!isValid()) {
        return 0.0;
    }
    return double(static_cast<long double>(index) * seconds_ / frames_);
}

uint64_t AVPTimeLine::frameAtSeconds(double seconds) const
{
    // Written as a negation so that NaN also ends here.
    if (!isValid() || !(seconds > 0)) {
        return 0;
    }
    // At 25 frames per second, 0.0399999 s is 39,999,900 ns; the added 1000 carries it past
    // 40,000,000, so it counts as frame 1.
    return frameAtNs(nanosecondsForSeconds(seconds) + 1000);
}

int64_t AVPTimeLine::nanosecondsForLocation(double seconds) const
{
    const uint64_t frame = frameAtSeconds(seconds);
    // The equality is exact on purpose: a location elsewhere within a frame keeps its own
    // nanosecond and is not pulled to the frame's start.
    return secondsOfFrame(frame) == seconds ? startNsOfFrame(frame) : nanosecondsForSeconds(seconds);
}

int64_t AVPTimeLine::nanosecondsForSeconds(double seconds)
{
    if (!(seconds > 0)) {
        return 0;
    }
    const double ns = std::round(seconds * 1e9);
    // 9.2e18 lies just below the int64_t maximum of about 9.223e18, so the cast stays in range.
    return ns >= 9.2e18 ? std::numeric_limits<int64_t>::max() : int64_t(ns);
}

double AVPTimeLine::frameDuration() const
{
    return isValid() ? double(seconds_) / double(frames_) : 0.0;
}

} // namespace pellix
