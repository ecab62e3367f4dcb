/*
 * Reads one stream of a media file packet by packet and has a media transformer decode the packets
 * into frames. Configuration opens the file, picks the stream by the track's id, analyses the file
 * only when needed and publishes the source last. Reading then loops until frames come out, a move
 * interrupts it or the stream ends. The context, the packet and the end-of-file flag are shared by
 * these steps, so configuring, direct reads and skipping all go through the read queue. Segment
 * reads hand their frames to the delegate, direct reads to the caller.
 */
#include "readers/ffmpeg/FFMAssetTrackReader.h"

#include "base/Log.h"
#include "base/SerialQueue.h"
#include "media/io/AVMAssetTrackFrameManagementDelegate.h"
#include "media/model/AVMAssetTrack.h"
#include "readers/ffmpeg/FFMAnalysedStreams.h"
#include "readers/ffmpeg/FFMBase.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace pellix {

namespace {

constexpr int kMaximumReadRetries = 100;

// The sample format the stream's decoder works in, when opening it tells (it does for PCM and
// for most compressed audio); AV_SAMPLE_FMT_NONE otherwise.
int sampleFormatOfDecoder(const AVCodecParameters* parameters)
{
    // The context is opened only because many audio decoders settle their sample format while
    // initialising; no packet is sent to it.
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    FFMCodecContextPtr context(decoder ? avcodec_alloc_context3(decoder) : nullptr);
    if (!context || avcodec_parameters_to_context(context.get(), parameters) < 0 ||
        avcodec_open2(context.get(), decoder, nullptr) < 0) {
        return AV_SAMPLE_FMT_NONE;
    }
    return context->sample_fmt;
}

// PCM decoders never find a channel layout the header left open: analysing the file again
// cannot tell more about such a stream (and would decode every other stream of the file).
bool isPCM(AVCodecID codec)
{
    // libavcodec numbers its PCM codecs in one block that ends where the ADPCM ids begin, hence
    // the exclusive upper bound.
    return codec >= AV_CODEC_ID_PCM_S16LE && codec < AV_CODEC_ID_ADPCM_IMA_QT;
}

// Whether the stream, as the file's header alone describes it, has the decoder parameters a
// reader needs and the time range and rate the track was made with.
bool headerDescribesTrack(AVFormatContext* context, int64_t index, const AVMAssetTrack* track)
{
    if (!track || index < 0 || uint64_t(index) >= context->nb_streams || !context->streams[index]) {
        return false;
    }
    AVStream* stream = context->streams[index];
    const AVCodecParameters* parameters = stream->codecpar;
    if (!parameters || parameters->codec_id == AV_CODEC_ID_NONE ||
        !FFMBase::timeBaseIsValid(stream->time_base)) {
        return false;
    }
    // Video needs a pixel format, a size and the track's own frame rate. Audio needs a sample
    // rate, channels and a native-order layout, though PCM is excused from the last. A stream of
    // another type fails.
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
        if (parameters->format < 0 || parameters->width <= 0 || parameters->height <= 0 ||
            FFMBase::frameRateFromAVFrameRate(FFMBase::videoFrameRateOfStream(stream)) !=
                    track->naturalFrameRate()) {
            return false;
        }
    } else if (parameters->codec_type != AVMEDIA_TYPE_AUDIO || parameters->sample_rate <= 0 ||
               parameters->ch_layout.nb_channels <= 0 ||
               (parameters->ch_layout.order != AV_CHANNEL_ORDER_NATIVE && !isPCM(parameters->codec_id))) {
        return false;
    }
    // The format is written into the stream itself, so the transformer made from that stream later
    // sees it too. If the decoder does not tell, the value stays negative and the answer is false.
    if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && parameters->format < 0) {
        stream->codecpar->format = sampleFormatOfDecoder(parameters);
        if (stream->codecpar->format < 0) {
            return false;
        }
    }
    // The match is exact, to the tick. The asset's range came from the same FFMBase calls, so even
    // a duration one tick off means that the header alone does not describe this track.
    const AVMTimeRange range = track->naturalTimeRange();
    const AVMSecondsPerClockTicks timeBase = FFMBase::timeBaseOfStream(stream);
    const int64_t start = std::max<int64_t>(FFMBase::startTimeOfStream(stream), 0);
    return range.timeBase.seconds == timeBase.seconds && range.timeBase.clockTicks == timeBase.clockTicks &&
           range.start == uint64_t(start) &&
           range.duration == uint64_t(FFMBase::durationOfStream(stream, context));
}

} // namespace

FFMAssetTrackReader::FFMAssetTrackReader() : FFMAssetTrackReader(nullptr, nullptr) {}

FFMAssetTrackReader::FFMAssetTrackReader(
        const std::shared_ptr<AVMAssetTrack>& track,
        const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate)
    : AVMAssetTrackReader(track, delegate)
{
    FFMBase::initialize();
}

FFMAssetTrackReader::~FFMAssetTrackReader()
{
    // Queued work holds only a weak reference, so nothing else can touch the source now.
    closeSource();
}

// Work already on the queue runs directly, because a serial queue waiting on itself would never
// finish. Otherwise the call blocks until the work is done, which lets callers capture their
// locals by reference.
void FFMAssetTrackReader::runOnReadQueue(const std::function<void()>& work)
{
    if (readQueue->isCurrent()) {
        work();
    } else {
        readQueue->sync(work);
    }
}

// The transformer and the raw pointers are withdrawn before their owners are freed. The stream
// belongs to the context and the essence source was made from it, so the context goes last.
void FFMAssetTrackReader::closeSource()
{
    mediaTransformer_.set(nullptr);
    facts_.set({});
    stream_.store(nullptr);
    contextPointer_.store(nullptr);
    readerConfigured_.store(false);
    ownEssence_.reset();
    context_.reset();
}

// An early return inside the queued work leaves the source closed and the reader unconfigured. The
// completion still runs then, so a caller learns of failure from the configured state and not from
// the call.
void FFMAssetTrackReader::configureReaderWithVolumeAtURL(const std::filesystem::path& url,
                                                         const AVMReaderOptions& options,
                                                         std::function<void()> completion)
{
    runOnReadQueue([&] {
        closeSource();
        url_ = url;
        // What remains of an earlier source is cleared: left true, this flag would make the first
        // read report the end at once.
        endOfFile_ = false;
        setEndOfMediaReached(false);
        wantedPosition_.reset();
        catchUp_.restart();
        auto track = assetTrack();
        std::string why;
        FFMFormatContextPtr context = FFMOpenFile(url, why);
        if (!context) {
            logf("could not open {}: {}", url.string(), why);
            return;
        }
        int result = 0;
        // Without a track the index is -1, which the tests below refuse.
        const int64_t index = track ? track->trackId() : -1;
        // An MXF file without its footer is read by an index of its own essence, which also
        // tells the stream's duration as the asset read found it.
        std::unique_ptr<FFMMXFEssenceSource> ownEssence;
        // Made before the header is compared with the track, because that comparison includes the
        // stream's duration.
        if (index >= 0 && uint64_t(index) < context->nb_streams && context->streams[index]) {
            ownEssence = FFMMXFEssenceSource::forFileWithoutFooter(*context, *context->streams[index]);
        }
        // The file was analysed when its asset was made: analysed again only when neither the
        // header alone nor that analysis (left beside a clip being loaded) tells this stream's
        // facts as that analysis found them.
        if (!headerDescribesTrack(context.get(), index, track.get()) &&
            !(index >= 0 && FFMAnalysedStreams::applyTo(url, *context, unsigned(index)) &&
              headerDescribesTrack(context.get(), index, track.get()))) {
            result = FFMFindStreamInfo(context.get());
        }
        if (result < 0) {
            logf("could not read the streams of {}: {}", url.string(), FFMErrorString(result));
            return;
        }
        // Tested again because analysis can add streams: some formats reveal theirs only while
        // packets are read.
        if (index < 0 || uint64_t(index) >= context->nb_streams || !context->streams[index]) {
            logf("{} has no stream {}", url.string(), index);
            return;
        }
        AVStream* stream = context->streams[index];
        // Only this reader's stream is demuxed: the others never reach a decoder.
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            if (context->streams[i] && int64_t(i) != index) {
                context->streams[i]->discard = AVDISCARD_ALL;
            }
        }
        packet_.reset(av_packet_alloc());
        auto transformer = packet_ ? makeTransformer(stream, options) : nullptr;
        if (transformer) {
            // The reader owns the transformer and the transformer keeps these callbacks, so a
            // strong reference would form a cycle and neither would be freed. Once the reader is
            // gone, both answer true.
            transformer->setPositionGate(
                    [weak = weak_from_this()](int64_t first, int64_t end) {
                        auto self = std::static_pointer_cast<FFMAssetTrackReader>(weak.lock());
                        return !self || self->admitDecodedPosition(first, end);
                    },
                    [weak = weak_from_this()](int64_t first, int64_t end) {
                        auto self = std::static_pointer_cast<FFMAssetTrackReader>(weak.lock());
                        return !self || self->wouldAdmitDecodedPosition(first, end);
                    });
        }
        // Without a transformer the context is still kept below, but the reader counts as
        // unconfigured and readFrames answers NoSource.
        readerConfigured_.store(transformer != nullptr);
        if (!transformer) {
            logf("{}: stream {} cannot be decoded", url.string(), index);
        }
        facts_.set(factsOfStream(*stream, transformer.get()));
        mediaTransformer_.set(std::move(transformer));
        // Both raw pointers stay valid through the move below, which hands over ownership without
        // relocating the context.
        stream_.store(stream);
        contextPointer_.store(context.get());
        ownEssence_ = std::move(ownEssence);
        context_ = std::move(context);
    });
    setConfigured(readerConfigured());
    if (completion) {
        completion();
    }
}

// Reads until a packet yields frames. Many yield none, for instance while the decoder holds
// pictures back for reordering, so the loop goes on. Only an interruptible read gives way to a
// pending move. Frames can come with EndOfFile as well as with Frames, so callers must use the
// list in both cases.
FFMAssetTrackReader::ReadResult FFMAssetTrackReader::readFrames(std::vector<FrameRef>& frames,
                                                                AVMSecondsPerClockTicks timeBase,
                                                                bool interruptible)
{
    auto transformer = mediaTransformer();
    AVStream* stream = readerStream();
    if (!context_ || !transformer || !stream || !packet_) {
        return ReadResult::NoSource;
    }
    transformer->setFirstPictureAhead(interruptible);
    int retries = 0;
    for (;;) {
        if (interruptible && repositioningReadHead()) {
            return ReadResult::Interrupted;
        }
        // The decoder was drained when the flag was set, so a later call ends here and does not
        // drain it twice.
        if (endOfFile_) {
            return ReadResult::EndOfFile;
        }
        const int result = readPacket();
        // EAGAIN means no data yet. After 99 waits of a millisecond, the hundredth in a row falls
        // through and ends the stream as a read error would; a successful read restarts the count.
        if (result == AVERROR(EAGAIN) && ++retries < kMaximumReadRetries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (result < 0) {
            if (result != AVERROR_EOF && !loggedReadError_) {
                loggedReadError_ = true;
                logf("reading {} stopped: {}", url_.string(), FFMErrorString(result));
            }
            // Drain the decoder: the pictures it still holds are the last of the stream.
            endOfFile_ = true;
            frames = transformer->transformedMediaFramesFromAVPacket(nullptr, stream, timeBase);
            dropFramesPastIndexedEnd(frames);
            if (retryAfterLateLanding(frames)) {
                continue;
            }
            // The drain gave nothing while a move still awaits its target, so the read starts
            // again from an earlier point. Position 0 has nothing before it, and an empty
            // wantedPosition_ also fails the comparison with 0.
            if (frames.empty() && awaitingLanding_ && wantedPosition_ > 0 &&
                wantedPositionIsInsideTheStream() && seekFurtherBack()) {
                continue; // nothing decodable after the landing point
            }
            if (!filterFramesAfterMove(frames)) {
                return readFrames(frames, timeBase, interruptible); // the seek was redone
            }
            return ReadResult::EndOfFile;
        }
        retries = 0;
        // Discarding is a request to the demuxer, which may still return packets of other streams.
        if (packet_->stream_index != stream->index) {
            av_packet_unref(packet_.get());
            continue;
        }
        // Packets without a presentation time are counted, then dropped or decoded as
        // decodePacketsWithInvalidPTS answers. Either way lastReadTimeStamp_ keeps the last real
        // time.
        if (packet_->pts == AV_NOPTS_VALUE) {
            noNativePTSFrameNumber_.fetch_add(1);
            if (!decodePacketsWithInvalidPTS()) {
                av_packet_unref(packet_.get());
                continue;
            }
        } else {
            lastReadTimeStamp_.store(packet_->pts);
        }
        // Set anew for each packet, since the answer depends on the packet; it must be asked
        // before the packet is unreferenced.
        transformer->setDiscardsUnreferencedPictures(leavesOutUnreferenced(*packet_));
        frames = transformer->transformedMediaFramesFromAVPacket(packet_.get(), stream, timeBase);
        av_packet_unref(packet_.get());
        // Trimmed before the landing checks, so that they judge only frames inside the indexed
        // stream.
        dropFramesPastIndexedEnd(frames);
        if (retryAfterLateLanding(frames)) {
            continue;
        }
        if (filterFramesAfterMove(frames) && !frames.empty()) {
            return ReadResult::Frames;
        }
    }
}

int FFMAssetTrackReader::readPacket()
{
    // Both sources fill the same packet and are judged by the same negative codes, so callers need
    // not know which one is in use.
    return ownEssence_ ? ownEssence_->read(*packet_) : av_read_frame(context_.get(), packet_.get());
}

void FFMAssetTrackReader::dropFramesPastIndexedEnd(std::vector<FrameRef>& frames) const
{
    if (!ownEssence_ || frames.empty()) {
        return;
    }
    // The end is exclusive: with an end position of 100, a frame starting at 99 stays and one
    // starting at 100 goes.
    const int64_t end = positionForStreamTicks(ownEssence_->endTicks());
    std::erase_if(frames, [&](const FrameRef& frame) { return positionOfFrame(*frame).first >= end; });
}

void FFMAssetTrackReader::deliverFrames(const std::vector<FrameRef>& frames)
{
    if (frames.empty()) {
        return;
    }
    // Recorded before the delegate is looked up, so the position moves on even when nobody takes
    // the frames.
    deliveredPosition_.store(positionOfFrame(*frames.front()).first);
    hasDeliveredPosition_.store(true);
    auto delegate = frameManagementDelegate();
    if (!delegate) {
        return;
    }
    // Audio lists hold one frame per channel for each decoded block; video lists one per picture.
    auto transformer = mediaTransformer();
    // At least 1, since the count divides the frame index below.
    const uint64_t channels =
            transformer ? std::max<uint64_t>(transformer->channelCountPerDecodedFrame(), 1) : 1;
    // With two channels, frames 0, 1, 2, 3 go to channels 0, 1, 0, 1. Channel 0 takes the plain
    // enqueue, so video, with one channel, always does.
    for (size_t k = 0; k < frames.size(); ++k) {
        const uint64_t channel = k % channels;
        if (channel == 0) {
            delegate->enqueueFrame(frames[k]);
        } else {
            delegate->enqueueFrameIntoChannelAtIndex(frames[k], channel, nullptr);
        }
    }
}

void FFMAssetTrackReader::decodeNextDataSegment()
{
    std::vector<FrameRef> frames;
    const ReadResult result = readFrames(frames, readerTimeBase(assetTrack()), true);
    // Delivered before the end is announced, because the read that meets the end may also bring
    // the decoder's last pictures.
    deliverFrames(frames);
    if (result == ReadResult::EndOfFile) {
        setEndOfMediaReached(true);
        outOfFrames();
    }
}

void FFMAssetTrackReader::asynchronuslyReadAndDecodeNextDataFramesForAssetTrack(
        const std::shared_ptr<AVMAssetTrack>& track, FramesHandler handler)
{
    // The weak reference lets the reader be destroyed while this waits in the queue. The handler
    // is called even then, or during a move, with an empty list, so a caller waiting for it is not
    // left hanging.
    readQueue->async([weak = weak_from_this(), track, handler = std::move(handler)] {
        auto self = std::static_pointer_cast<FFMAssetTrackReader>(weak.lock());
        std::vector<FrameRef> frames;
        if (self && !self->repositioningReadHead()) {
            self->readFrames(frames, self->readerTimeBase(track), true);
        }
        if (handler) {
            handler(std::move(frames));
        }
    });
}

std::vector<AVMAssetTrackReader::FrameRef> FFMAssetTrackReader::nextDecodedAndTransformedFrames()
{
    std::vector<FrameRef> frames;
    // Not interruptible, so a pending move does not cut the read short. The frames bypass the
    // delegate and leave the delivered position as it was.
    runOnReadQueue([&] { readFrames(frames, readerTimeBase(assetTrack()), false); });
    return frames;
}

uint64_t FFMAssetTrackReader::decoderWorkingSetBytes() const
{
    const auto transformer = mediaTransformer();
    return transformer ? transformer->decoderWorkingSetBytes() : 0;
}

// Skipped packets are still decoded, because later pictures may refer to them; only the output is
// thrown away. The count is of this stream's packets: skipping 3 may read more from the file when
// other streams' packets lie between. A failed read stops the skip early without setting
// endOfFile_, so the next readFrames meets the end itself and drains the decoder.
void FFMAssetTrackReader::bypassNumberOfFrames(uint64_t count)
{
    runOnReadQueue([&] {
        auto transformer = mediaTransformer();
        AVStream* stream = readerStream();
        if (count == 0 || !context_ || !transformer || !stream || !packet_) {
            return;
        }
        uint64_t counted = 0;
        while (counted < count && readPacket() >= 0) {
            if (packet_->stream_index == stream->index) {
                transformer->decodeAndDisposeOfMediaFramesFromAVPacket(packet_.get(), stream);
                ++counted;
            }
            av_packet_unref(packet_.get());
        }
    });
}

std::vector<AVMAssetTrackReader::FrameRef>
FFMAssetTrackReader::nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(uint64_t count)
{
    bypassNumberOfFrames(count);
    return nextDecodedAndTransformedFrames();
}

} // namespace pellix
