/*
 * Indexes an MXF file's own essence when its footer is gone and then serves one stream's packets
 * from that index. The footer check comes first, then a few demuxed packets show which essence
 * track is the stream's, and that track's elements go to an index builder chosen by coding. One
 * static entry point keeps the index for read() and seek(), the other takes just the durations.
 * The demuxer's AVIOContext is shared, so its file position is shared state: reads here seek
 * first, and the demuxer is put back where it is to go on reading.
 */
#include "readers/ffmpeg/FFMMXFEssenceSource.h"

#include "base/Log.h"
#include "readers/ffmpeg/FFMBase.h"
#include "readers/ffmpeg/FFMCodedPictureStart.h"
#include "readers/ffmpeg/FFMMXFWalkCache.h"

#include <algorithm>
#include <climits>
#include <map>
#include <string_view>

namespace pellix {

namespace {

// Long-GOP MPEG and PCM have index builders of their own; the three intra kinds share one and
// differ in how intraPictureBytes() learns a picture's size.
enum class Coding { None, LongGOPMPEG2, IntraH264, IntraDV, Intra, PCM };

// Packets the demuxer may give before one of the stream's, whose place names its track.
constexpr int kPacketsToFindTrack = 256;
// Sound packets hold a 25th of a second at most.
constexpr int kSoundPacketsPerSecond = 25;
// Bytes read at a picture's start to learn its size: the largest intra-coded picture looked for.
constexpr int64_t kPictureSearchBytes = 8 << 20;
// Bytes read at each supposed picture start when a constant stride is tested, in place of the
// whole picture.
constexpr int64_t kPictureStartBytes = 1024;
// av_new_packet() takes an int and adds the padding to it, so the sum has to stay within INT_MAX.
constexpr int64_t kLargestPacket = INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE;

// The reader borrows io and must not outlive it. It leaves the file position moved, so whoever
// hands control back to the demuxer has to restore it.
FFMReadAt readerOf(AVIOContext* io)
{
    return [io](int64_t offset, uint8_t* to, int64_t size) -> int64_t {
        if (avio_seek(io, offset, SEEK_SET) != offset) {
            return -1;
        }
        const int got = avio_read(io, to, int(std::min<int64_t>(size, INT_MAX)));
        // FFMReadAt reports the end as 0, where avio_read() gives a negative code; other errors
        // stay negative.
        return got == AVERROR_EOF ? 0 : got;
    };
}

// Pictures can be numbered by counting when one tick lasts one frame: a time base of 1/25 inverts
// to 25/1 and matches a rate of 25/1, while 1/90000 does not.
bool rateIsOneTickAFrame(const AVStream& stream)
{
    const AVRational rate = FFMBase::videoFrameRateOfStream(&stream);
    return FFMBase::timeBaseIsValid(stream.time_base) && rate.num > 0 && rate.den > 0 &&
           av_cmp_q(av_inv_q(stream.time_base), rate) == 0;
}

// How the stream's packets are numbered here; None for what this index cannot number exactly.
Coding codingOf(const AVStream& stream)
{
    const AVCodecParameters& parameters = *stream.codecpar;
    if (parameters.codec_type == AVMEDIA_TYPE_AUDIO) {
        const int bits = av_get_bits_per_sample(parameters.codec_id);
        // Whole bytes a sample are required because indexOf() divides the bits by 8 to get its
        // byte stride.
        const bool pcm = parameters.codec_id >= AV_CODEC_ID_PCM_S16LE &&
                         parameters.codec_id < AV_CODEC_ID_ADPCM_IMA_QT && bits > 0 && bits % 8 == 0;
        // One tick must be one sample, as 1/48000 is at 48000 Hz, so that counting samples counts
        // ticks.
        return pcm && parameters.sample_rate > 0 && parameters.ch_layout.nb_channels > 0 &&
                               av_cmp_q(stream.time_base, AVRational{1, parameters.sample_rate}) == 0
                       ? Coding::PCM
                       : Coding::None;
    }
    if (parameters.codec_type != AVMEDIA_TYPE_VIDEO || !rateIsOneTickAFrame(stream)) {
        return Coding::None;
    }
    // H.264 is let through on its codec id alone; intraPictureBytes() later turns it down if its
    // first picture names no intra profile.
    switch (parameters.codec_id) {
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG1VIDEO:
        return Coding::LongGOPMPEG2;
    case AV_CODEC_ID_H264:
        return Coding::IntraH264;
    case AV_CODEC_ID_DVVIDEO:
        return Coding::IntraDV;
    default:
        break;
    }
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters.codec_id);
    return descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) ? Coding::Intra : Coding::None;
}

// Where the demuxer says the stream's first packet lies; -1 when it gives none.
int64_t firstPacketPosition(AVFormatContext& context, const AVStream& stream)
{
    // Moves the demuxer on by up to 256 packets, so it must be sought back if it is to go on. A
    // packet of the stream without a position does not end the search.
    FFMPacketPtr packet(av_packet_alloc());
    for (int i = 0; packet && i < kPacketsToFindTrack && av_read_frame(&context, packet.get()) >= 0; ++i) {
        const int64_t position = packet->stream_index == stream.index ? packet->pos : -1;
        av_packet_unref(packet.get());
        if (position >= 0) {
            return position;
        }
    }
    return -1;
}

// The stream's elements: those of the track of the element that holds the position (a packet's
// position is its element's key, or a place inside a clip-wrapped element).
std::vector<FFMMXFElement> elementsOfTrackAt(const std::vector<FFMMXFElement>& all, int64_t position)
{
    // With a key at 1000, a value at 1020 and a size of 500, positions 1000 to 1519 match.
    // Position -1 matches nothing, as offsets start at 0, and leaves the result empty.
    const auto holder = std::find_if(all.begin(), all.end(), [&](const FFMMXFElement& element) {
        return element.keyOffset <= position &&
               position < element.valueOffset + std::max<int64_t>(element.size, 1);
    });
    std::vector<FFMMXFElement> mine;
    if (holder != all.end()) {
        std::copy_if(all.begin(), all.end(), std::back_inserter(mine),
                     [&](const FFMMXFElement& element) { return element.track == holder->track; });
    }
    return mine;
}

// Whether each picture of the elements, pictureBytes apart, begins as the check says.
template <class Check>
bool picturesBeginAtStride(const std::vector<FFMMXFElement>& elements, int64_t pictureBytes,
                           const FFMReadAt& read, Check begins)
{
    // pictureBytes must not be 0, or the inner loop would stand still; both callers rule that out
    // first.
    std::vector<uint8_t> bytes(static_cast<size_t>(kPictureStartBytes));
    for (const FFMMXFElement& element : elements) {
        // A remainder shorter than a picture goes unchecked: with pictures of 300 bytes, an
        // element of 700 is tested at 0 and 300.
        for (int64_t at = 0; at + pictureBytes <= element.size; at += pictureBytes) {
            const int64_t want = std::min(pictureBytes, kPictureStartBytes);
            if (read(element.valueOffset + at, bytes.data(), want) != want ||
                !begins(bytes.data(), size_t(want))) {
                return false;
            }
        }
    }
    return true;
}

// The constant size of the pictures of an intra-coded element that holds more than one (clip
// wrapping), 0 for one picture an element; -1 when neither can be told.
int64_t intraPictureBytes(const std::vector<FFMMXFElement>& elements, Coding coding, const FFMReadAt& read,
                          std::string& why)
{
    // The list must not be empty, which indexOfStream() sees to before it gets here.
    const FFMMXFElement& first = elements.front();
    if (coding == Coding::Intra) {
        return 0;
    }
    std::vector<uint8_t> bytes(size_t(std::min(first.size, kPictureSearchBytes)));
    if (read(first.valueOffset, bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size())) {
        why = "its first picture cannot be read";
        return -1;
    }
    if (coding == Coding::IntraDV) {
        const auto size = int64_t(FFMCodedPictureStart::dvFrameSize(bytes.data(), bytes.size()));
        if (size <= 0) {
            why = "its first element begins no DV frame";
            return -1;
        }
        // A whole first element no larger than one DV frame means one picture an element.
        // Otherwise a frame of the same size must begin at each stride: 432000 bytes with frames
        // of 144000 are checked at 0, 144000 and 288000.
        const bool frameWrapped = first.whole && first.size <= size;
        const bool fits =
                frameWrapped || picturesBeginAtStride(elements, size, read, [&](const uint8_t* b, size_t n) {
                    return int64_t(FFMCodedPictureStart::dvFrameSize(b, n)) == size;
                });
        why = fits ? "" : "its DV frames are not all alike";
        return fits ? (frameWrapped ? 0 : size) : -1;
    }
    if (!FFMCodedPictureStart::h264NamesIntraProfile(bytes.data(), bytes.size())) {
        why = "its H.264 pictures are not intra-only";
        return -1;
    }
    const auto next = int64_t(FFMCodedPictureStart::h264NextAccessUnit(bytes.data(), bytes.size()));
    // No second picture was found. If the first element is whole and fitted into the search
    // buffer, it holds just one; otherwise the next picture may begin beyond the bytes searched,
    // and the size stays unknown.
    if (next == 0) {
        const bool frameWrapped = first.whole && first.size <= kPictureSearchBytes;
        why = frameWrapped ? "" : "its pictures' size cannot be told";
        return frameWrapped ? 0 : -1;
    }
    // The distance to the second picture is taken as the stride of the whole track, so one picture
    // of another size would put the later offsets inside pictures.
    if (!picturesBeginAtStride(elements, next, read, FFMCodedPictureStart::h264StartsAccessUnit)) {
        why = "its pictures are not all of one size";
        return -1;
    }
    return next;
}

// Besides the log, the walk cache uses this name, both as part of its key and as the path whose
// change time it asks for.
std::string nameOf(const AVFormatContext& context)
{
    return context.url ? context.url : "an MXF file";
}

std::optional<FFMMXFEssenceIndex> indexOf(const std::vector<FFMMXFElement>& elements, const AVStream& stream,
                                          Coding coding, const FFMReadAt& read, std::string& why)
{
    if (coding == Coding::LongGOPMPEG2) {
        return FFMMXFEssenceIndex::ofMPEG2Pictures(elements, read, why);
    }
    if (coding == Coding::PCM) {
        const AVCodecParameters& parameters = *stream.codecpar;
        // One sample of all channels: 24-bit stereo takes 3 * 2 = 6 bytes. At 48000 Hz a packet
        // holds 48000 / 25 = 1920 samples, and the lower bound of 1 covers rates under 25.
        const int64_t bytesPerSample =
                int64_t(av_get_bits_per_sample(parameters.codec_id) / 8) * parameters.ch_layout.nb_channels;
        return FFMMXFEssenceIndex::ofPCM(elements, bytesPerSample,
                                         std::max(1, parameters.sample_rate / kSoundPacketsPerSecond));
    }
    const int64_t pictureBytes = intraPictureBytes(elements, coding, read, why);
    // 0 is a valid answer, one picture an element; a negative one is the failure, with its reason
    // already in why.
    if (pictureBytes < 0) {
        return std::nullopt;
    }
    return FFMMXFEssenceIndex::ofIntraPictures(elements, pictureBytes);
}

} // namespace

// The context and the stream are held by reference and must outlive the source.
FFMMXFEssenceSource::FFMMXFEssenceSource(AVFormatContext& context, AVStream& stream, FFMMXFEssenceIndex index)
    : context_(context), stream_(stream), index_(std::move(index)),
      start_(FFMBase::startTimeOfStream(&stream))
{
}

bool FFMMXFEssenceSource::isMXFWithoutFooter(AVFormatContext& context)
{
    AVIOContext* io = context.pb;
    // The scan jumps between the file's start and end, so an input that cannot seek is turned away
    // before anything is read.
    if (!context.iformat || std::string_view(context.iformat->name) != "mxf" || !io ||
        !(io->seekable & AVIO_SEEKABLE_NORMAL)) {
        return false;
    }
    const int64_t size = avio_size(io);
    // Noted before the scan is made, because its constructor already reads in search of the header
    // partition.
    const int64_t demuxerAt = avio_tell(io);
    const FFMMXFEssenceScan scan(readerOf(io), size);
    const bool withoutFooter = size > 0 && scan.isMXF() && !scan.endsWithFooter();
    avio_seek(io, demuxerAt, SEEK_SET);
    return withoutFooter;
}

std::optional<FFMMXFEssenceIndex> FFMMXFEssenceSource::indexOfStream(AVFormatContext& context,
                                                                     const AVStream& stream, int64_t position,
                                                                     std::string& why)
{
    const Coding coding = stream.codecpar ? codingOf(stream) : Coding::None;
    if (coding == Coding::None) {
        why = "its coding is not one indexed here";
        return std::nullopt;
    }
    const FFMReadAt read = readerOf(context.pb);
    const int64_t size = avio_size(context.pb);
    const FFMMXFEssenceScan scan(read, size);
    // The walk lists the elements of all tracks, which lets another stream's index reuse it. The
    // scan object is made either way, but the lambda runs only when no kept walk matches.
    const auto all =
            FFMMXFWalkCache::elementsOf(nameOf(context), size, [&] { return scan.essenceElements(); });
    const std::vector<FFMMXFElement> elements = elementsOfTrackAt(*all, position);
    if (elements.empty()) {
        why = "its first packet lies in no essence element";
        return std::nullopt;
    }
    auto index = indexOf(elements, stream, coding, read, why);
    // An index without packets would make a source that is at its end from the outset.
    if (index && index->packets().empty()) {
        why = "nothing of it is whole";
        return std::nullopt;
    }
    return index;
}

std::unique_ptr<FFMMXFEssenceSource> FFMMXFEssenceSource::forFileWithoutFooter(AVFormatContext& context,
                                                                               AVStream& stream)
{
    if (!stream.codecpar || !isMXFWithoutFooter(context)) {
        return nullptr;
    }
    std::string why;
    std::optional<FFMMXFEssenceIndex> index;
    // Tested ahead of indexOfStream() so that a stream of another coding costs no demuxed packets
    // and needs no seek back.
    if (codingOf(stream) == Coding::None) {
        why = "its coding is not one indexed here";
    } else {
        index = indexOfStream(context, stream, firstPacketPosition(context, stream), why);
        if (!index) {
            // Looking for the first packet used up demuxer packets, and the demuxer now plays the
            // stream after all. On success this is not needed, as read() seeks for itself.
            av_seek_frame(&context, stream.index, FFMBase::startTimeOfStream(&stream), AVSEEK_FLAG_BACKWARD);
        }
    }
    if (!index) {
        logf("{} has no footer: its stream {} plays by the demuxer's guesses, as {}", nameOf(context),
             stream.index, why);
        return nullptr;
    }
    stream.duration = index->end();
    logf("{} has no footer: stream {} is read by an index of its own essence ({} packets, {} ticks)",
         nameOf(context), stream.index, index->packets().size(), index->end());
    // std::make_unique cannot reach the private constructor.
    return std::unique_ptr<FFMMXFEssenceSource>(new FFMMXFEssenceSource(context, stream, std::move(*index)));
}

void FFMMXFEssenceSource::stateDurationsOfFileWithoutFooter(AVFormatContext& context)
{
    if (!isMXFWithoutFooter(context)) {
        return;
    }
    // Where each stream's first packet lies, from one pass over the first packets.
    std::map<int, int64_t> positions;
    FFMPacketPtr packet(av_packet_alloc());
    // The limit grows with the streams, 9 of them allowing 256 * 9 = 2304 packets. It matters when
    // a stream has no packet near the start; otherwise the loop ends once each stream has a
    // position.
    const int packets = kPacketsToFindTrack * int(std::max(context.nb_streams, 1u));
    for (int i = 0; packet && i < packets && positions.size() < context.nb_streams &&
                    av_read_frame(&context, packet.get()) >= 0;
         ++i) {
        // emplace() leaves an existing entry alone, so the first position of a stream stays.
        positions.emplace(packet->stream_index, packet->pos);
        av_packet_unref(packet.get());
    }
    int64_t longest = 0;
    for (const auto& [index, position] : positions) {
        AVStream* stream =
                index >= 0 && unsigned(index) < context.nb_streams ? context.streams[index] : nullptr;
        std::string why;
        // A stream that cannot be indexed keeps the duration it had, and the reason is dropped
        // without a log line.
        const auto indexed =
                stream && position >= 0 ? indexOfStream(context, *stream, position, why) : std::nullopt;
        if (indexed) {
            stream->duration = indexed->end();
            // Streams differ in time base, so their ends are compared in microseconds: 250 ticks
            // of 1/25 become 10000000.
            longest = std::max(longest, av_rescale_q(indexed->end(), stream->time_base, AV_TIME_BASE_Q));
        }
    }
    if (longest > 0) {
        context.duration = longest;
    }
    // The packet pass and the indexing both moved the shared file position, so the demuxer has to
    // seek before its next packet.
    av_seek_frame(&context, -1, 0, AVSEEK_FLAG_BACKWARD);
}

int FFMMXFEssenceSource::read(AVPacket& packet)
{
    const std::vector<FFMMXFEssenceIndex::Packet>& packets = index_.packets();
    if (next_ >= packets.size()) {
        return AVERROR_EOF;
    }
    // The place moves on before the packet is tried, so after a failure the next call goes on with
    // the following packet.
    const FFMMXFEssenceIndex::Packet& entry = packets[next_++];
    if (entry.size <= 0 || entry.size > kLargestPacket) {
        return AVERROR_INVALIDDATA;
    }
    const int made = av_new_packet(&packet, int(entry.size));
    if (made < 0) {
        return made;
    }
    // Others using the shared context may have moved it since the last packet, hence a seek each
    // time. A short read fails too, and the buffer is released before the error is returned.
    if (avio_seek(context_.pb, entry.offset, SEEK_SET) != entry.offset ||
        avio_read(context_.pb, packet.data, int(entry.size)) != int(entry.size)) {
        av_packet_unref(&packet);
        return AVERROR(EIO);
    }
    // The index counts from the stream's start, av_read_frame() does not: with a start of 100, an
    // entry at 5 is stamped 105.
    packet.pts = start_ + entry.pts;
    packet.dts = start_ + entry.dts;
    packet.duration = entry.duration;
    packet.flags = entry.key ? AV_PKT_FLAG_KEY : 0;
    packet.pos = entry.offset;
    packet.stream_index = stream_.index;
    return 0;
}

void FFMMXFEssenceSource::seek(int64_t targetTicks)
{
    // Nothing is read here; the next read() seeks the file. With a start of 100, a target of 130
    // asks the index for 30.
    next_ = index_.startForPosition(targetTicks - start_);
}

} // namespace pellix
