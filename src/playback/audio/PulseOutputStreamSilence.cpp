// PulseOutputStream's silence at a pause: what the server holds beyond what it may have read
// is overwritten in place, from one sample for every member of a stream group.
#include "playback/audio/PulseOutputStream.h"

#include "base/Log.h"

#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <vector>

namespace pellix {

uint64_t PulseOutputStream::silenceUnplayed()
{
    std::optional<uint64_t> from = firstUnreadFrame();
    if (!from) {
        logf("audio output: the sound server's indices of a stream are not its own ({} frames written);"
             " what it holds plays out",
             framesWritten_);
        return framesWritten_;
    }
    if (placement_.group) {
        // Every member of a group ends its sound at one sample: the streams play in step on the
        // server, and the group's one clock can stand at only one place. The choice, made at the
        // first member's pause a moment ago, lies kSilenceMarginNs past what the server could
        // have read then: it holds unless far more than that moment has passed since.
        const uint64_t chosen = placement_.group->silenceFromForPause();
        const uint64_t stale = bytesOf(kSilenceMarginNs / 2) / kBytesPerFrame;
        from = *from > chosen + stale ? *from : chosen;
    }
    if (*from >= framesWritten_) {
        return framesWritten_;
    }
    // Overwritten in place, so that the write index, and with it the host time of every later
    // sample, stays where it was.
    const std::vector<char> silence(size_t(framesWritten_ - *from) * kBytesPerFrame, 0);
    if (pa_stream_write(stream_, silence.data(), silence.size(), nullptr, int64_t(*from * kBytesPerFrame),
                        PA_SEEK_ABSOLUTE) < 0) {
        logf("audio output: the sound server refused silence in place of unplayed sound ({})",
             pa_strerror(pa_context_errno(connection_->context())));
        return framesWritten_;
    }
    return *from;
}

std::optional<uint64_t> PulseOutputStream::firstUnreadFrame() const
{
    // The last timing update (the stream keeps them coming) brought forward to now: a round trip
    // for a fresh one would hold up every pause, and every unload, by as long as a busy server
    // takes to answer.
    const pa_timing_info* timing =
            pa_stream_get_state(stream_) == PA_STREAM_READY ? pa_stream_get_timing_info(stream_) : nullptr;
    const int64_t written = int64_t(framesWritten_ * kBytesPerFrame);
    if (!timing || timing->read_index_corrupt || timing->write_index_corrupt ||
        timing->write_index != written) {
        return std::nullopt;
    }
    // Timing updates come about once a second: the server may have read that much since (what it
    // has not been given it cannot have read, which the check against the write index keeps).
    const int64_t readSince = timing->playing ? int64_t(pa_timeval_age(&timing->timestamp)) * 1000 : 0;
    // The server goes on reading while a write is on its way: what it may read meanwhile is left
    // as it is.
    const int64_t ahead = int64_t(bytesOf(readSince + kSilenceMarginNs)) / int64_t(kBytesPerFrame);
    return uint64_t(std::max<int64_t>(timing->read_index, 0)) / kBytesPerFrame + uint64_t(ahead);
}

} // namespace pellix
