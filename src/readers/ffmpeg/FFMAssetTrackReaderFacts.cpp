// What an FFmpeg track reader tells players about its stream.
#include "readers/ffmpeg/FFMAssetTrackReader.h"

#include "readers/ffmpeg/FFMBase.h"
#include "readers/ffmpeg/FFMVideoColor.h"

#include <algorithm>

namespace pellix {

namespace {

// The stream must be described by codecpar for the type-specific facts. Without it only the start
// offset is set.
void addStreamFacts(const AVStream& stream, AVMTrackReaderFacts& facts)
{
    // A negative start (edit lists that begin before zero) presents the first frame at zero.
    facts.startOffsetInSeconds = std::max(0.0, FFMBase::startOffsetInSecondsForStream(&stream));
    const AVCodecParameters* parameters = stream.codecpar;
    if (!parameters) {
        return;
    }
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
        facts.dimensions = {double(parameters->width), double(parameters->height)};
        facts.colorTags = FFMVideoColor::tagsOfStream(stream);
        facts.rotationDegrees = FFMBase::clockwiseTurnOfStream(&stream);
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters->codec_id);
        // A codec without a descriptor counts as one whose pictures need earlier ones. Only a
        // descriptor marked intra-only clears the flag.
        facts.picturesNeedEarlierOnes = !descriptor || !(descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
        const AVChannelLayout& layout = parameters->ch_layout;
        facts.audioChannelCount = uint64_t(std::max(layout.nb_channels, 0));
        // The mask is read only in native order, because a custom layout keeps a pointer in the
        // same union. Zero tells players there is no mask, while the count above still holds.
        facts.audioChannelMask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    }
}

} // namespace

AVMTrackReaderFacts FFMAssetTrackReader::factsOfStream(const AVStream& stream,
                                                       const FFMMediaTransformer* transformer)
{
    AVMTrackReaderFacts facts;
    facts.opened = true;
    addStreamFacts(stream, facts);
    // No transformer leaves the track opened but not decodable. Its facts come last, so they can
    // refine what the stream declared.
    if (transformer) {
        facts.decodable = true;
        transformer->addFacts(facts);
    }
    return facts;
}

} // namespace pellix
