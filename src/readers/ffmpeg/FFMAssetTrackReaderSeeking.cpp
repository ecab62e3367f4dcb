// Where an FFmpeg track reader's read head is: the stream's clock, seeks, the landing on the
// wanted frame (seeking further back when a seek lands late) and the gate on decoded positions.
#include "readers/ffmpeg/FFMAssetTrackReader.h"

#include "base/Log.h"
#include "base/SerialQueue.h"
#include "media/model/AVMAssetTrack.h"
#include "readers/ffmpeg/FFMBase.h"

#include <algorithm>

namespace pellix {

namespace {

// Seeks allowed after the move's own one. Once they are used up, a late landing is accepted as it
// is.
constexpr int kMaximumLandingRetries = 4;

} // namespace

// The track's own time base wins when it is valid and not zero, so frames are stamped in the unit
// the track counts in. Otherwise the stream's is used.
AVMSecondsPerClockTicks FFMAssetTrackReader::readerTimeBase(const std::shared_ptr<AVMAssetTrack>& track) const
{
    if (track && AVMTimeIsValid(track->naturalTimeRange().timeBase) &&
        track->naturalTimeRange().timeBase.seconds != 0) {
        return track->naturalTimeRange().timeBase;
    }
    return FFMBase::timeBaseOfStream(readerStream());
}

int64_t FFMAssetTrackReader::streamStartTicks() const
{
    return FFMBase::startTimeOfStream(readerStream());
}

int64_t FFMAssetTrackReader::ticksFromStartForSeconds(double seconds) const
{
    const AVStream* stream = readerStream();
    // Written as a negated comparison so that NaN also gives 0, like zero and negative times.
    if (!stream || !FFMBase::timeBaseIsValid(stream->time_base) || !(seconds > 0)) {
        return 0;
    }
    // The cap of 1e12 seconds gives 1e18 microseconds, which still fits in 64 bits. For example,
    // 2.5 s becomes 2500000 and then 120000 ticks at 1/48000.
    const auto microseconds = static_cast<int64_t>(std::min(seconds, 1e12) * 1000000.0);
    return av_rescale_q(microseconds, AVRational{1, 1000000}, stream->time_base);
}

std::optional<int64_t> FFMAssetTrackReader::lastDeliveredPosition() const
{
    if (!hasDeliveredPosition_.load()) {
        return std::nullopt;
    }
    return deliveredPosition_.load();
}

ErrorStatus FFMAssetTrackReader::seekStream(int64_t targetTicks)
{
    AVStream* stream = readerStream();
    int result = 0;
    if (ownEssence_) {
        ownEssence_->seek(targetTicks);
    } else {
        result = av_seek_frame(context_.get(), stream->index, targetTicks, AVSEEK_FLAG_BACKWARD);
    }
    // The decoder is flushed and the end marks are cleared even when the seek fails, so no picture
    // from before the move is mixed with what is read next.
    if (auto transformer = mediaTransformer()) {
        transformer->flush();
    }
    endOfFile_ = false;
    setEndOfMediaReached(false);
    lastSeekTarget_ = targetTicks;
    if (result < 0) {
        return {ErrorStatus::Outcome::cannotOpen, fmt::format("could not seek {} to {}: {}", url_.string(),
                                                              targetTicks, FFMErrorString(result))};
    }
    return {};
}

void FFMAssetTrackReader::moveReadHead(int64_t targetTicks, int64_t wantedPosition, MoveCompletion completion)
{
    // Cleared on the caller's thread, before the queued work runs, so lastDeliveredPosition gives
    // nothing from the moment a move is asked for.
    hasDeliveredPosition_.store(false);
    moveReadHeadOnReadQueue(
            [targetTicks, wantedPosition](AVMAssetTrackReader& reader) {
                auto& self = static_cast<FFMAssetTrackReader&>(reader);
                if (!self.context_ || !self.readerStream()) {
                    return ErrorStatus(ErrorStatus::Outcome::cannotOpen,
                                       fmt::format("{} is not open", self.url_.string()));
                }
                // The landing state below is set even after a failed seek, and it starts the retry
                // count afresh for this move. targetTicks includes the stream start, while
                // wantedPosition counts from it.
                ErrorStatus status = self.seekStream(targetTicks);
                self.wantedPosition_ = wantedPosition;
                self.catchUp_.restart();
                self.awaitingLanding_ = true;
                self.landedLate_ = false;
                self.landingRetries_ = 0;
                return status;
            },
            std::move(completion));
}

bool FFMAssetTrackReader::seekFurtherBack()
{
    if (landingRetries_ >= kMaximumLandingRetries) {
        return false;
    }
    // Demuxers that search by decode time may land after the wanted picture's key frame, or on
    // pictures the decoder cannot start from: go back 1, 2, 4, then 30 s (never more, so a long
    // file is not decoded from its start), or to well before the start when that is nearer.
    const AVStream* stream = readerStream();
    const int64_t start = streamStartTicks();
    const int64_t back = landingRetries_ + 1 == kMaximumLandingRetries ? 30 : int64_t(1) << landingRetries_;
    // Each step counts from the previous target, not from the first one, so the four retries reach
    // 1, 3, 7 and 37 s before the move's own target.
    int64_t target = lastSeekTarget_ - av_rescale_q(back, AVRational{1, 1}, stream->time_base);
    ++landingRetries_;
    // Nothing lies before the start, so this seek is the last one: the retries are marked as used
    // up and whatever it lands on is kept.
    if (target < start) {
        target = start - av_rescale_q(10, AVRational{1, 1}, stream->time_base);
        landingRetries_ = kMaximumLandingRetries;
    }
    if (const ErrorStatus status = seekStream(target); !status) {
        logf("{}", status.details());
    }
    // The next decoded frame is judged as a landing again. Without this a second late landing
    // would pass unnoticed.
    awaitingLanding_ = true;
    return true;
}

bool FFMAssetTrackReader::wantedPositionIsInsideTheStream() const
{
    const int64_t duration = FFMBase::durationOfStream(readerStream(), context_.get());
    // An unknown length counts as inside, as does having no wanted position. The end is exclusive:
    // a wanted position equal to that of the duration is outside.
    return duration <= 0 || !wantedPosition_ || *wantedPosition_ < positionForStreamTicks(duration);
}

// With 100 wanted, a landing on [90, 91) is refused and decoding goes on, [100, 101) is admitted
// and ends the move, and a landing on [103, 104) sets landedLate_ while retries remain. From then
// on everything is refused until retryAfterLateLanding clears the mark.
bool FFMAssetTrackReader::admitDecodedPosition(int64_t first, int64_t end)
{
    if (landedLate_) {
        return false;
    }
    if (!wantedPosition_) {
        return true;
    }
    if (awaitingLanding_) {
        // Only the first decoded frame after a seek tells where it landed; later ones lie past the
        // wanted position in normal decoding.
        awaitingLanding_ = false;
        if (first > *wantedPosition_ && landingRetries_ < kMaximumLandingRetries) {
            landedLate_ = true;
            return false;
        }
    }
    if (end <= *wantedPosition_) {
        return false;
    }
    wantedPosition_.reset();
    return true;
}

// Leaves awaitingLanding_ and wantedPosition_ as they are, so asking does not use up the landing
// check.
bool FFMAssetTrackReader::wouldAdmitDecodedPosition(int64_t first, int64_t end) const
{
    if (landedLate_) {
        return false;
    }
    if (!wantedPosition_) {
        return true;
    }
    if (awaitingLanding_ && first > *wantedPosition_) {
        return false;
    }
    return end > *wantedPosition_;
}

bool FFMAssetTrackReader::precedesWantedPosition(const AVPacket& packet) const
{
    if (!wantedPosition_ || packet.pts == AV_NOPTS_VALUE) {
        return false;
    }
    // The added 1 keeps the picture just before the wanted one out of this: with 100 wanted,
    // position 98 precedes it and 99 does not.
    return positionForStreamTicks(packet.pts - streamStartTicks()) + 1 < *wantedPosition_;
}

bool FFMAssetTrackReader::leavesOutUnreferenced(const AVPacket& packet)
{
    if (wantedPosition_) {
        return precedesWantedPosition(packet); // landing after a move: every picture from it counts
    }
    // Stays empty for a packet without a pts; the decision is then left to catchUp_.
    std::optional<int64_t> position;
    if (packet.pts != AV_NOPTS_VALUE) {
        position = positionForStreamTicks(packet.pts - streamStartTicks());
    }
    return catchUp_.leavesOutUnreferenced(position);
}

bool FFMAssetTrackReader::retryAfterLateLanding(std::vector<FrameRef>& frames)
{
    if (!landedLate_) {
        return false;
    }
    // The mark must go before the new seek, or the gate would refuse all frames that follow. The
    // frames gathered so far belong to the late landing and are dropped.
    landedLate_ = false;
    frames.clear();
    return seekFurtherBack();
}

// Does for finished frames what admitDecodedPosition does for decoded ones. When that gate has
// already admitted a frame, wantedPosition_ is empty and the list passes untouched.
bool FFMAssetTrackReader::filterFramesAfterMove(std::vector<FrameRef>& frames)
{
    if (!wantedPosition_ || frames.empty()) {
        return true;
    }
    const int64_t wanted = *wantedPosition_;
    if (awaitingLanding_) {
        awaitingLanding_ = false;
        const int64_t first = positionOfFrame(*frames.front()).first;
        // When no retry is left, seekFurtherBack returns false and the late frames are kept, so
        // the move still ends on a picture.
        if (first > wanted && seekFurtherBack()) {
            frames.clear();
            return false;
        }
    }
    // Ends are exclusive: with 100 wanted, [90, 100) is dropped and [90, 101) stays. If nothing
    // survives, the wanted position is kept for the next batch.
    std::erase_if(frames, [&](const FrameRef& frame) { return positionOfFrame(*frame).second <= wanted; });
    if (!frames.empty()) {
        wantedPosition_.reset();
    }
    return true;
}

} // namespace pellix
