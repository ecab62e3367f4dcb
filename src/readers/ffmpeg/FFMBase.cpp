/*
 * Turns FFmpeg's stream and container values into plain numbers and the project's time types, with
 * fallbacks for what a file leaves unstated. Most functions only read the structures they are
 * given, and accept null for them. Packet sampling is the exception: it reads packets from the
 * context, which moves its read position, and then seeks back, so nothing else may be reading that
 * context meanwhile. Unknown values come back as 0, 0.0 or {0, 0}, so a caller that must tell
 * unknown from a real zero has to look at the stream itself.
 */
#include "readers/ffmpeg/FFMBase.h"
#include "readers/ffmpeg/FFMAudioFormatServices.h"

#include "media/time/AVMMediaType.h"

extern "C" {
#include <libavutil/display.h>
}

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace pellix {

namespace {

// Packet durations are sampled over at most this much of a stream.
constexpr int64_t kMaximumSampledSeconds = 2;

// Other streams are skipped by the demuxer while the kept ones are sampled.
class DiscardOtherStreams {
public:
    // The constructor saves each stream's discard setting and the destructor puts it back, so the
    // setting is restored however the sampling scope is left.
    DiscardOtherStreams(AVFormatContext* context, const std::function<bool(int)>& kept) : context_(context)
    {
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            AVStream* stream = context->streams[i];
            // A null stream still gets an entry, which keeps saved_ in step with the stream
            // indices.
            saved_.push_back(stream ? stream->discard : AVDISCARD_DEFAULT);
            if (stream && !kept(int(i))) {
                stream->discard = AVDISCARD_ALL;
            }
        }
    }
    ~DiscardOtherStreams()
    {
        // Some demuxers add streams while packets are read. Those have no saved setting, so the
        // loop stops at the end of saved_.
        for (unsigned i = 0; i < context_->nb_streams && i < saved_.size(); ++i) {
            if (context_->streams[i]) {
                context_->streams[i]->discard = saved_[i];
            }
        }
    }
    DiscardOtherStreams(const DiscardOtherStreams&) = delete;
    DiscardOtherStreams& operator=(const DiscardOtherStreams&) = delete;

private:
    // Borrowed: the context must outlive this object.
    AVFormatContext* context_;
    std::vector<AVDiscard> saved_;
};

// The average of a histogram of packet durations, as a reduced ratio; {0, 0} when it is empty.
AVRational averageOfDurations(const std::map<int64_t, uint64_t>& histogram)
{
    uint64_t count = 0;
    uint64_t total = 0;
    for (const auto& [duration, n] : histogram) {
        count += n;
        // Each duration is weighted by its packet count: two packets of 33 ticks and one of 34
        // give 100 ticks over 3 packets, returned as {100, 3}.
        total += n * static_cast<uint64_t>(duration);
    }
    if (count == 0 || total == 0) {
        return kFFMInvalidAVRational;
    }
    const uint64_t g = gcd_AVMTiming(total, count);
    return {static_cast<int>(total / g), static_cast<int>(count / g)};
}

} // namespace

void FFMBase::initialize()
{
    static std::once_flag once;
    // Concurrent first callers wait here until the audio services are installed, and later calls
    // do nothing.
    std::call_once(once, [] {
        registerCodecs();
        AVMAudioFormatServices::installSystem(FFMAudioFormatServices::shared());
    });
}

void FFMBase::registerCodecs()
{
    // FFmpeg registers its formats and codecs itself; nothing to do, at any time.
}

uint64_t FFMBase::mediaTypeForFFmpegMediaType(int mediaType)
{
    if (mediaType == AVMEDIA_TYPE_AUDIO) {
        return AVMMediaTypeAudio;
    }
    if (mediaType == AVMEDIA_TYPE_VIDEO) {
        return AVMMediaTypeVideo;
    }
    return 0;
}

bool FFMBase::mediaTypeIsSupported(int mediaType)
{
    return mediaType == AVMEDIA_TYPE_VIDEO || mediaType == AVMEDIA_TYPE_AUDIO;
}

bool FFMBase::avRationalIsValid(AVRational rational)
{
    // Both signs are checked, so {-1, -25} is invalid although its quotient is positive.
    return rational.num > 0 && rational.den > 0;
}

AVMRatio FFMBase::avRationalToAVMRational(AVRational rational)
{
    // A negative part would wrap to a huge unsigned number, so check the rational with
    // avRationalIsValid first.
    return {static_cast<uint64_t>(int64_t(rational.num)), static_cast<uint64_t>(int64_t(rational.den))};
}

AVMSecondsPerClockTicks FFMBase::formatContextTimeBase()
{
    return AVMTimeBaseMake(1, AV_TIME_BASE);
}

AVMSecondsPerClockTicks FFMBase::timeBaseOfStream(const AVStream* stream)
{
    if (!stream) {
        return kAVMInvalidTime;
    }
    return AVMTimeBaseMake(static_cast<uint64_t>(int64_t(stream->time_base.num)),
                           static_cast<uint64_t>(int64_t(stream->time_base.den)));
}

AVMFramesPerSeconds FFMBase::frameRateFromAVFrameRate(AVRational rate)
{
    const auto frames = static_cast<uint64_t>(int64_t(rate.num));
    const auto seconds = static_cast<uint64_t>(int64_t(rate.den));
    // 30000/1001 becomes {30000, 1000, 1001}, and 25/1 becomes {25, 1, 1}.
    return {frames, seconds == 1001 ? 1000 : seconds, seconds};
}

AVRational FFMBase::videoFrameRateOfStream(const AVStream* stream)
{
    if (!stream) {
        return {25, 1};
    }
    if (avRationalIsValid(stream->r_frame_rate)) {
        return stream->r_frame_rate;
    }
    if (avRationalIsValid(stream->avg_frame_rate)) {
        return stream->avg_frame_rate;
    }
    if (avRationalIsValid(stream->time_base)) {
        // The time base is seconds per tick, so it is turned over to give a rate: 1/25 becomes
        // 25/1.
        return {stream->time_base.den, stream->time_base.num};
    }
    return {25, 1};
}

double FFMBase::durationInSecondsFromDurationInTimeBaseUnits(int64_t duration, AVRational timeBase)
{
    if (!avRationalIsValid(timeBase)) {
        return 0.0;
    }
    // The cast comes first so that the product is formed in double and cannot overflow an integer.
    return static_cast<double>(duration) * timeBase.num / timeBase.den;
}

double FFMBase::contextDurationInSeconds(const AVFormatContext* context)
{
    if (!context || context->duration == AV_NOPTS_VALUE) {
        return 0.0;
    }
    return durationInSecondsFromDurationInTimeBaseUnits(context->duration, {1, AV_TIME_BASE});
}

double FFMBase::streamDurationInSeconds(const AVStream* stream)
{
    if (!stream || stream->duration == AV_NOPTS_VALUE) {
        return 0.0;
    }
    return durationInSecondsFromDurationInTimeBaseUnits(stream->duration, stream->time_base);
}

double FFMBase::startOffsetInSecondsForStream(const AVStream* stream)
{
    if (!stream || stream->start_time == AV_NOPTS_VALUE || stream->time_base.den == 0) {
        return 0.0;
    }
    // A negative start time is kept and gives a negative offset.
    return static_cast<double>(stream->start_time) * stream->time_base.num / stream->time_base.den;
}

int FFMBase::clockwiseTurnOfStream(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* matrix =
            stream ? av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size) : nullptr;
    if (!matrix || size < 9 * sizeof(int32_t)) {
        return 0;
    }
    // The matrix's angle is counter-clockwise.
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // av_display_rotation_get returns NaN for a matrix that has no angle, and lround has no
    // defined result for that.
    if (std::isnan(counterClockwise)) {
        return 0;
    }
    // Rounds to the nearest quarter turn, then brings it into 0 to 3, since % keeps the sign in
    // C++. An angle of 90 counter-clockwise gives -1, then 3, so 270 clockwise.
    const long quarters = std::lround(-counterClockwise / 90.0);
    return int(((quarters % 4) + 4) % 4) * 90;
}

int64_t FFMBase::startTimeOfStream(const AVStream* stream)
{
    if (!stream || stream->start_time == AV_NOPTS_VALUE) {
        return 0;
    }
    return stream->start_time;
}

int64_t FFMBase::durationOfStream(const AVStream* stream, const AVFormatContext* context)
{
    if (!stream) {
        return 0;
    }
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        return stream->duration;
    }
    if (!context || context->duration == AV_NOPTS_VALUE || context->duration <= 0 ||
        !timeBaseIsValid(stream->time_base)) {
        return 0;
    }
    int64_t duration = av_rescale_q(context->duration, AV_TIME_BASE_Q, stream->time_base);
    // The file's duration runs from its earliest start; this stream may start later.
    if (context->start_time != AV_NOPTS_VALUE && stream->start_time != AV_NOPTS_VALUE) {
        // Both starts are in stream ticks here. With a time base of 1/1000, a 10 s file starting
        // at 0 and a stream starting at 1 s, 10000 - 1000 leaves 9000 ticks.
        duration -= stream->start_time - av_rescale_q(context->start_time, AV_TIME_BASE_Q, stream->time_base);
    }
    // A stream that starts after the file's stated end would otherwise get a negative duration.
    return std::max<int64_t>(duration, 0);
}

AVRational FFMBase::sampledTimeBasesPerFrameForStream(const AVStream* stream, AVFormatContext* context,
                                                      int64_t framesToSample)
{
    if (!stream || !context) {
        return kFFMInvalidAVRational;
    }
    // Only the stream's index is passed on, so the stream must belong to this context.
    const auto rates = sampledTimeBasesPerFrameForStreams(context, {stream->index}, framesToSample);
    const auto found = rates.find(stream->index);
    return found == rates.end() ? kFFMInvalidAVRational : found->second;
}

std::map<int, AVRational> FFMBase::sampledTimeBasesPerFrameForStreams(AVFormatContext* context,
                                                                      const std::vector<int>& indices,
                                                                      int64_t framesToSample)
{
    // Each sampled stream's packet durations, and how far its sample has come.
    struct Sample {
        std::map<int64_t, uint64_t> histogram;
        int64_t counted = 0;
        int64_t ticks = 0;
        // INT64_MAX leaves only the packet count as a limit, for a stream without a valid time
        // base.
        int64_t enoughTicks = INT64_MAX;
        bool full(int64_t frames) const { return counted >= frames || ticks >= enoughTicks; }
    };
    std::map<int, AVRational> rates;
    if (!context) {
        return rates;
    }
    std::map<int, Sample> samples;
    for (const int index : indices) {
        if (index < 0 || unsigned(index) >= context->nb_streams || !context->streams[index]) {
            continue;
        }
        const AVRational timeBase = context->streams[index]->time_base;
        // Two seconds in the stream's own ticks: at 1/48000 that is 96000, which packets of 1024
        // ticks reach with the 94th. An index listed twice shares one entry.
        samples[index].enoughTicks =
                timeBaseIsValid(timeBase) ? av_rescale_q(kMaximumSampledSeconds, AVRational{1, 1}, timeBase)
                                          : INT64_MAX;
    }
    const auto allFull = [&] {
        return std::all_of(samples.begin(), samples.end(),
                           [&](const auto& entry) { return entry.second.full(framesToSample); });
    };
    if (framesToSample > 0 && !samples.empty()) {
        // One pass reads the packets of every sampled stream at once: an MXF with eight sound
        // tracks is read through its first seconds once, not eight times.
        DiscardOtherStreams discard(context, [&](int index) { return samples.count(index) != 0; });
        FFMPacketPtr packet(av_packet_alloc());
        // The limit is tested before each read, so no packet is fetched once every sample is full.
        // End of file or a read error ends the pass, and what was counted so far is used.
        while (packet && !allFull() && av_read_frame(context, packet.get()) >= 0) {
            const auto found = samples.find(packet->stream_index);
            // A stream that is already full is passed over while others fill up. Packets with no
            // duration, or one too large for an AVRational's int, are not counted.
            if (found != samples.end() && !found->second.full(framesToSample) && packet->duration > 0 &&
                packet->duration <= INT32_MAX) {
                Sample& sample = found->second;
                ++sample.histogram[packet->duration];
                ++sample.counted;
                sample.ticks += packet->duration;
            }
            // Every packet read is released, counted or not, because av_read_frame does not free
            // the previous one.
            av_packet_unref(packet.get());
        }
    }
    for (const auto& [index, sample] : samples) {
        // Each valid index gets an entry even if nothing was counted; the average is then {0, 0}.
        rates[index] = averageOfDurations(sample.histogram);
    }
    if (!samples.empty()) {
        // The discard settings are already restored at this point, since their guard ended with
        // the block above. The seek also runs when no packet was read.
        av_seek_frame(context, samples.begin()->first, 0, AVSEEK_FLAG_BACKWARD);
    }
    return rates;
}

AVRational FFMBase::totalFramesInStream(const AVStream* stream, AVRational ticksPerFrame)
{
    if (!stream || !avRationalIsValid(ticksPerFrame) || stream->duration == AV_NOPTS_VALUE) {
        return kFFMInvalidAVRational;
    }
    AVRational result{};
    // Dividing by ticks per frame means multiplying by its inverse: 90090 ticks at {3003, 1} give
    // 30/1. av_reduce approximates the ratio if its terms exceed INT32_MAX.
    av_reduce(&result.num, &result.den, int64_t(ticksPerFrame.den) * stream->duration, ticksPerFrame.num,
              INT32_MAX);
    return result;
}

// The returned stream still belongs to the context. The number written counts streams of all
// types, and is left untouched when none matches.
AVStream* FFMBase::firstStreamInContext(const AVFormatContext* context, int mediaType,
                                        int* overallStreamNumber)
{
    if (!context || context->nb_streams == 0) {
        return nullptr;
    }
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        // Cover art is carried as a one-picture video stream; it is not the clip's picture.
        const bool attachedPicture = stream && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        if (stream && stream->codecpar && stream->codecpar->codec_type == mediaType && !attachedPicture) {
            if (overallStreamNumber) {
                *overallStreamNumber = int(i);
            }
            return stream;
        }
    }
    return nullptr;
}

AVStream* FFMBase::firstVideoStreamInContext(const AVFormatContext* context)
{
    return firstStreamInContext(context, AVMEDIA_TYPE_VIDEO, nullptr);
}

AVStream* FFMBase::firstAudioStreamInContext(const AVFormatContext* context)
{
    return firstStreamInContext(context, AVMEDIA_TYPE_AUDIO, nullptr);
}

} // namespace pellix
