/*
 * Works as a small state machine between demuxer and decoder, counting in frame numbers from the
 * stream's start. configure picks the stream, verdictFor then rules on each packet before it is
 * decoded, and admits rules on each picture that comes out. A jump sets target_, the key packet
 * that meets it swaps target_ for landing_, and the first picture at or past landedAt_ ends the
 * landing and times it. That time sets the lead of the next jump.
 */
#include "readers/ffmpeg/FFMJumpAhead.h"

#include "readers/ffmpeg/FFMBase.h"

#include <algorithm>
#include <cmath>

namespace pellix {

void FFMJumpAhead::configure(const AVStream* stream)
{
    restart();
    // Stays null unless every check below passes, and verdictFor then answers Decode for each
    // packet.
    stream_ = nullptr;
    if (!stream || !stream->codecpar || stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
        !FFMBase::timeBaseIsValid(stream->time_base)) {
        return;
    }
    frameRate_ = FFMBase::videoFrameRateOfStream(stream);
    if (frameRate_.num <= 0 || frameRate_.den <= 0) {
        return;
    }
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codecpar->codec_id);
    intraOnly_ = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    stream_ = stream;
}

void FFMJumpAhead::restart()
{
    // landingSeconds_ is kept, as the last measured cost still guides the next jump.
    target_.reset();
    landing_ = false;
    lastDecoded_.reset();
}

int64_t FFMJumpAhead::positionOfTicks(int64_t ticks) const
{
    return av_rescale_q(ticks - FFMBase::startTimeOfStream(stream_), stream_->time_base, av_inv_q(frameRate_));
}

int64_t FFMJumpAhead::ticksOfPosition(int64_t position) const
{
    return FFMBase::startTimeOfStream(stream_) + av_rescale_q(position, av_inv_q(frameRate_), stream_->time_base);
}

int64_t FFMJumpAhead::framesFor(double seconds) const
{
    return std::max<int64_t>(1, int64_t(std::ceil(seconds * frameRate_.num / frameRate_.den)));
}

std::optional<int64_t> FFMJumpAhead::keyFrameAtOrAfter(int64_t position) const
{
    // Index entries are stamped with decode times, which run up to the reorder delay before the
    // pictures' presentation times.
    const int64_t wanted = ticksOfPosition(position - std::max(0, stream_->codecpar->video_delay));
    const int64_t limit = ticksOfPosition(position + framesFor(kLongestJumpSeconds));
    auto* stream = const_cast<AVStream*>(stream_);
    if (avformat_index_get_entries_count(stream) > 0) {
        const int index = av_index_search_timestamp(stream, wanted, 0);
        const AVIndexEntry* entry = index >= 0 ? avformat_index_get_entry(stream, index) : nullptr;
        if (entry && (entry->flags & AVINDEX_KEYFRAME) && entry->timestamp >= wanted && entry->timestamp <= limit) {
            return entry->timestamp;
        }
        return std::nullopt;
    }
    // Without index entries the wanted stamp is only a threshold: verdictFor lands on the first
    // key packet at or past it.
    return intraOnly_ ? std::optional(wanted) : std::nullopt;
}

FFMJumpAhead::Verdict FFMJumpAhead::verdictFor(const AVPacket& packet, std::optional<AVMPlayhead> playhead)
{
    const int64_t stamp = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    if (target_) {
        if (!(packet.flags & AV_PKT_FLAG_KEY) || stamp == AV_NOPTS_VALUE || stamp < *target_) {
            return Verdict::PassOver;
        }
        target_.reset();
        landing_ = true;
        // leavesOut now tells only the remainder: after a jump that gave [101, 140) and a key
        // frame shown at 142, it gives [140, 142).
        passedOverFrom_ = passedOverTo_;
        landedAt_ = positionOfTicks(packet.pts != AV_NOPTS_VALUE ? packet.pts : stamp);
        passedOverTo_ = landedAt_;
        landingSince_ = std::chrono::steady_clock::now();
        return Verdict::Land;
    }
    // One landing at a time: until its key frame's picture is out, the lead is not known.
    if (!stream_ || landing_ || !playhead || !playhead->running || packet.pts == AV_NOPTS_VALUE) {
        return Verdict::Decode;
    }
    const int64_t position = positionOfTicks(packet.pts);
    const int64_t behindFrom = std::min(position, lastDecoded_.value_or(position));
    // Half the range leaves room to add the lead without overflow.
    const auto clock = int64_t(std::min<uint64_t>(playhead->frame, INT64_MAX / 2));
    // At 25 frames a second the half second rounds up to 13 frames, so with the last picture at
    // 100 a jump needs the clock at 113 or later.
    if (behindFrom + framesFor(kBehindSeconds) > clock) {
        return Verdict::Decode;
    }
    // Before a landing has been timed this is 0.75 s, 19 frames at 25 a second.
    const double lead = std::max(kLeastLeadSeconds, 1.5 * landingSeconds_);
    // Never to a key frame the read has passed: the decoder's threads may hold pictures past the clock.
    target_ = keyFrameAtOrAfter(std::max(clock + framesFor(lead), position + 1));
    if (!target_) {
        return Verdict::Decode;
    }
    passedOverFrom_ = lastDecoded_ ? std::min(*lastDecoded_ + 1, position) : position;
    passedOverTo_ = positionOfTicks(*target_);
    return Verdict::Jump;
}

bool FFMJumpAhead::admits(int64_t position)
{
    // Refused pictures count too, since they show how far the decoder has come.
    lastDecoded_ = position;
    if (!landing_) {
        return true;
    }
    if (position < landedAt_) {
        return false;
    }
    landing_ = false;
    landingSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - landingSince_).count();
    return true;
}

} // namespace pellix
