/*
 * Turns a time or a packet number into stream ticks and passes them to the base reader's
 * moveReadHead, which seeks and drops frames until the wanted tick is reached. Positions are ticks
 * from the stream start throughout, so the seek target adds the start and the wanted position does
 * not.
 */
#include "readers/ffmpeg/FFMAudioAssetTrackReader.h"

#include "media/model/AVMAssetTrack.h"
#include "readers/ffmpeg/FFMAudioMediaTransformer.h"

namespace pellix {

std::shared_ptr<FFMMediaTransformer> FFMAudioAssetTrackReader::makeTransformer(AVStream* stream,
                                                                               const AVMReaderOptions&)
{
    if (stream && stream->codecpar && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        return FFMAudioMediaTransformer::transformerForStream(stream);
    }
    // A stream that is not audio gets the general transformer.
    return FFMMediaTransformer::transformerForStream(stream);
}

std::pair<int64_t, int64_t> FFMAudioAssetTrackReader::positionOfFrame(const AVMMediaFrame& frame) const
{
    const AVMTimeRange& range = frame.naturalTimeRange();
    // The end is exclusive, so a block that stops exactly at the wanted tick is dropped after a
    // move.
    return {int64_t(range.start), int64_t(range.start + range.duration)};
}

int64_t FFMAudioAssetTrackReader::positionForStreamTicks(int64_t ticksFromStart) const
{
    return ticksFromStart;
}

void FFMAudioAssetTrackReader::repositionReadHeadToTimeLocation(double seconds, MoveCompletion completion)
{
    const int64_t wanted = ticksFromStartForSeconds(seconds);
    moveReadHead(streamStartTicks() + wanted, wanted, std::move(completion));
}

void FFMAudioAssetTrackReader::repositionReadHeadToFrameAtIndex(uint64_t frameIndex,
                                                                MoveCompletion completion)
{
    // The track's rate record holds stream ticks per packet.
    auto track = assetTrack();
    const AVMFramesPerSeconds rate = track ? track->naturalFrameRate() : AVMFramesPerSeconds{};
    int64_t wanted = 0;
    // The bound keeps the product below from overflowing. With 1024 ticks over 1, packet 10 lies
    // at tick 10240; without a usable rate, or for an index too large, the move goes to the start.
    if (rate.nominalSeconds != 0 && frameIndex < uint64_t(INT64_MAX) / std::max<uint64_t>(rate.frames, 1)) {
        wanted = int64_t(frameIndex * rate.frames / rate.nominalSeconds);
    }
    moveReadHead(streamStartTicks() + wanted, wanted, std::move(completion));
}

} // namespace pellix
