/*
 * Finds a movie's timecode track and turns its first usable sample into a frame number. The
 * constructor picks the stream out of an already open probe and reads flags and quanta from its
 * description. frameNumberForFirstFrame then opens the file a second time, reads packets of that
 * stream alone, decodes each into a clock time and counts that time in frames at the rounded rate.
 * The probe must outlive the object, which keeps a reference to it and a pointer to one of its
 * streams.
 */
#include "formats/engines/HDFQuickTimeTimecodeTrack.h"

#include "base/Log.h"
#include "media/timecode/TimecodeFrameQuanta.h"
#include "readers/ffmpeg/FFMFileProbe.h"

#include <cmath>

namespace pellix {
namespace {

// The first byte ends up highest: 00 01 51 80 gives 86400. Past eight bytes the leading ones would
// be shifted out.
uint64_t bigEndian(const uint8_t* data, size_t bytes)
{
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value = value << 8 | data[i];
    return value;
}

// Packets of the other streams are not even read.
void readOnlyStream(AVFormatContext* context, const AVStream* keep)
{
    for (unsigned i = 0; i < context->nb_streams; ++i)
        context->streams[i]->discard = context->streams[i] == keep ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

} // namespace

HDFQuickTimeTimecodeTrack::HDFQuickTimeTimecodeTrack(const FFMFileProbe& probe) : probe_(probe)
{
    const AVFormatContext* context = probe.context();
    if (!context || !probe.isQuickTimeFamily())
        return;
    // The test on stream_ ends the loop at the first match, so later timecode tracks are ignored.
    for (unsigned i = 0; i < context->nb_streams && !stream_; ++i) {
        const uint32_t code = FFMFileProbe::sampleDescriptionCode(context->streams[i]);
        if (code == kTimecode32 || code == kTimecode64)
            stream_ = context->streams[i];
    }
    if (!stream_)
        return;
    subtype_ = FFMFileProbe::sampleDescriptionCode(stream_);
    // The description after its entry header: reserved, flags, time scale, frame duration,
    // frames per second.
    const AVCodecParameters* parameters = stream_->codecpar;
    // Byte 16 is the last one read, hence at least 17 bytes. With a shorter description flags and
    // quanta stay 0, and the quanta are later taken from the frame rate.
    if (parameters->extradata && parameters->extradata_size >= 17) {
        flags_ = uint32_t(bigEndian(parameters->extradata + 4, 4));
        frameQuanta_ = parameters->extradata[16];
    }
}

// Needs stream_ to be set; frameNumberForFirstFrame checks that before calling.
double HDFQuickTimeTimecodeTrack::nominalFrameRate() const
{
    const AVRational own = stream_->avg_frame_rate;
    // A track with one sample for a whole 10 second movie averages 0.1 per second, which is no
    // frame rate, so values below 1 fall through to the video track.
    if (own.num > 0 && own.den > 0 && av_q2d(own) >= 1.0)
        return av_q2d(own);
    const AVStream* video = probe_.firstVideoStream();
    if (!video)
        return 0.0;
    const AVRational rate = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
}

std::optional<uint64_t>
HDFQuickTimeTimecodeTrack::frameNumberForFirstFrame(const std::filesystem::path& file) const
{
    if (!stream_)
        return std::nullopt;
    const double rate = nominalFrameRate();
    // Also covers the 0.0 that nominalFrameRate returns when no rate is known.
    if (!(rate > 1.0))
        return std::nullopt;
    // A reader of its own, so the probe's read position stays where it was.
    FFMFileProbe reader(file, false);
    AVFormatContext* context = reader.contextForReading();
    // The stream is found again by its index, so the second open must show at least that many
    // streams.
    if (!context || int(context->nb_streams) <= stream_->index)
        return std::nullopt;
    const AVStream* stream = context->streams[stream_->index];
    const uint32_t quanta = frameQuanta_ ? frameQuanta_ : uint32_t(std::lround(rate));
    readOnlyStream(context, stream);
    FFMPacketPtr packet(av_packet_alloc());
    while (packet && av_read_frame(context, packet.get()) >= 0) {
        const bool ours = packet->stream_index == stream->index;
        // Decoded before the unref below, which releases the packet's data.
        const CVSMPTETime time = ours ? outputTimecodeDescriptionForSample(subtype_, quanta, flags_,
                                                                           packet->data, size_t(packet->size))
                                      : CVSMPTETime{};
        av_packet_unref(packet.get());
        // The zero time has neither bit set, so packets of other streams and short samples are
        // passed over and reading goes on.
        if (time.flags & 3U) {
            const int64_t frame =
                    frameNumberForTimecodeUsingFrameQuanta(time, int32_t(std::lround(rate)), flags_);
            // The result is unsigned, so a negative start becomes 0 instead of a huge number.
            return frame > 0 ? uint64_t(frame) : 0U;
        }
    }
    return std::nullopt;
}

CVSMPTETime HDFQuickTimeTimecodeTrack::outputTimecodeDescriptionForSample(uint32_t subtype,
                                                                          uint32_t frameQuanta,
                                                                          uint32_t flags, const uint8_t* data,
                                                                          size_t size)
{
    const size_t bytes = subtype == kTimecode64 ? 8 : subtype == kTimecode32 ? 4 : 0;
    if (bytes == 0)
        return {};
    if (!data || size < bytes) {
        logLine("Could not get data from block buffer");
        return {};
    }
    const uint64_t raw = bigEndian(data, bytes);
    // 32-bit samples are sign-extended: FF FF FF FF is frame -1, not 4294967295.
    const int64_t frame = bytes == 8 ? int64_t(raw) : int64_t(int32_t(uint32_t(raw)));
    return timecodeForFrameNumberUsingFrameQuanta(frame, int32_t(frameQuanta), flags);
}

} // namespace pellix
