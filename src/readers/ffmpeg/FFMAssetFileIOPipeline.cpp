/*
 * Opens a media file through libavformat and turns each supported audio or video stream into a
 * track of a mutable composition. Both probes run the same routine and differ only in whether the
 * stream-information pass runs and how many audio packets are sampled. The order inside that
 * routine matters: footerless files get their durations stated before the composition takes its
 * length from the context, and audio rates are sampled before the first track is added. Each track
 * keeps its stream's index as its id, by which its reader finds the stream again after reopening
 * the file.
 */
#include "readers/ffmpeg/FFMAssetFileIOPipeline.h"

#include "base/Log.h"
#include "media/model/AVMMutableComposition.h"
#include "media/model/AVMMutableCompositionTrack.h"
#include "media/time/AVMMediaType.h"
#include "readers/ffmpeg/FFMAnalysedStreams.h"
#include "readers/ffmpeg/FFMAssetTrackIOPipeline.h"
#include "readers/ffmpeg/FFMBase.h"
#include "readers/ffmpeg/FFMLentDemuxer.h"
#include "readers/ffmpeg/FFMMXFEssenceSource.h"

#include <algorithm>
#include <map>
#include <vector>

namespace pellix {

namespace {

constexpr uint64_t kFullProbeAudioPackets = 2000;
constexpr uint64_t kPictureProbeAudioPackets = 5;

// Cover art appears as a video stream with the attached-picture disposition, so that test keeps it
// from becoming a track. The duration, the audio sampling and the track loop all ask this same
// question and so agree on which streams count.
bool streamIsUsable(const AVStream* stream)
{
    return stream && stream->codecpar && FFMBase::mediaTypeIsSupported(stream->codecpar->codec_type) &&
           FFMBase::timeBaseIsValid(stream->time_base) &&
           (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

// The file's duration in microseconds: libavformat's, else the longest usable stream's, else 0.
uint64_t compositionDuration(const AVFormatContext* context)
{
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
        return uint64_t(context->duration);
    }
    // Each stream counts in its own ticks, so durations are rescaled to microseconds before they
    // are compared: 180000 ticks of 1/90000 s become 2000000.
    int64_t longest = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (streamIsUsable(stream)) {
            longest = std::max(longest, av_rescale_q(FFMBase::durationOfStream(stream, context),
                                                     stream->time_base, AV_TIME_BASE_Q));
        }
    }
    return uint64_t(longest);
}

// The stream's extent in its own ticks, from its start time (0 when unknown).
AVMTimeRange naturalTimeRangeOfStream(const AVStream* stream, const AVFormatContext* context)
{
    // A negative start is clamped because the range is unsigned: -1024 would wrap to an enormous
    // start. headerDescribesTrack clamps in the same way, so its comparison with this range still
    // holds.
    const int64_t start = std::max<int64_t>(FFMBase::startTimeOfStream(stream), 0);
    return AVMTimeRangeMake(uint64_t(start), uint64_t(FFMBase::durationOfStream(stream, context)),
                            FFMBase::timeBaseOfStream(stream));
}

} // namespace

std::shared_ptr<AVMAsset>
FFMAssetFileIOPipeline::assetForMediaFileAtURL(const std::filesystem::path& url) const
{
    return assetForMediaFileAtURLFindStreamInfo(url, true, kFullProbeAudioPackets);
}

std::shared_ptr<AVMMutableComposition>
FFMAssetFileIOPipeline::pictureAssetForMediaFileAtURL(const std::filesystem::path& url)
{
    return assetForMediaFileAtURLFindStreamInfo(url, false, kPictureProbeAudioPackets);
}

std::shared_ptr<AVMMutableComposition> FFMAssetFileIOPipeline::assetForMediaFileAtURLFindStreamInfo(
        const std::filesystem::path& url, bool findStreamInfo, uint64_t audioFramesToSample)
{
    FFMBase::initialize();
    std::string why;
    // The clip's recognition may have left its demuxer open: this look borrows it.
    FFMLentDemuxer demuxer(url, false, &why);
    // Its audio tracks' packets are sampled: the demuxer is not lent on.
    AVFormatContext* context = demuxer.contextForReading();
    if (!context) {
        logf("could not open {}: {}", url.string(), why);
        return nullptr;
    }
    if (findStreamInfo) {
        const int found = demuxer.findStreamInformation();
        if (found < 0) {
            logf("could not read the streams of {}: {}", url.string(), FFMErrorString(found));
            return nullptr;
        }
        // Reached only after a successful analysis, so a failed one leaves nothing for the track
        // readers to apply.
        FFMAnalysedStreams::leaveFor(url, *context);
    }
    // A recording cut off before its footer lasts to its last whole picture.
    FFMMXFEssenceSource::stateDurationsOfFileWithoutFooter(*context);
    // compositionDuration answers in microseconds, so the time base passed beside it has to be the
    // one libavformat uses for whole files.
    auto composition = AVMMutableComposition::mutableCompositionWithTimeBaseDurationInTimeBaseUnits(
            FFMBase::formatContextTimeBase(), compositionDuration(context));
    if (!composition) {
        return nullptr;
    }
    std::vector<int> audioStreams;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (streamIsUsable(context->streams[i]) &&
            context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            audioStreams.push_back(int(i));
        }
    }
    // The cap keeps a count above INT64_MAX from turning negative in the cast.
    const int64_t sampled = int64_t(std::min<uint64_t>(audioFramesToSample, INT64_MAX));
    std::map<int, AVRational> audioRates =
            FFMBase::sampledTimeBasesPerFrameForStreams(context, audioStreams, sampled);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (!streamIsUsable(stream)) {
            continue;
        }
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            // A stream without a sampled rate gets a zeroed rational from operator[], so its track
            // is still added.
            addAudioTrackToComposition(composition, stream, context, audioRates[int(i)]);
        } else {
            addVideoTrackToComposition(composition, stream, context);
        }
    }
    return composition;
}

std::shared_ptr<AVMMutableCompositionTrack>
FFMAssetFileIOPipeline::addVideoTrackToComposition(const std::shared_ptr<AVMMutableComposition>& composition,
                                                   const AVStream* stream, const AVFormatContext* context)
{
    if (!composition || !stream) {
        return nullptr;
    }
    auto track = composition->addMutableTrackOfMediaType(
            AVMMediaTypeVideo, naturalTimeRangeOfStream(stream, context), stream->index);
    if (track) {
        // The reader works this rate out again from the reopened file and compares it with the
        // track's natural rate. Both sides must use the same FFMBase calls, or the header would
        // not match and the file would be analysed again.
        const AVMFramesPerSeconds rate =
                FFMBase::frameRateFromAVFrameRate(FFMBase::videoFrameRateOfStream(stream));
        track->setNaturalFrameRate(rate);
        track->setPlaybackFrameRate(rate);
    }
    return track;
}

std::shared_ptr<AVMMutableCompositionTrack>
FFMAssetFileIOPipeline::addAudioTrackToComposition(const std::shared_ptr<AVMMutableComposition>& composition,
                                                   const AVStream* stream, const AVFormatContext* context,
                                                   AVRational ticksPerFrame)
{
    if (!composition || !stream) {
        return nullptr;
    }
    auto track = composition->addMutableTrackOfMediaType(
            AVMMediaTypeAudio, naturalTimeRangeOfStream(stream, context), stream->index);
    if (!track) {
        return nullptr;
    }
    const AVMFramesPerSeconds rate = FFMBase::frameRateFromAVFrameRate(ticksPerFrame);
    track->setNaturalFrameRate(rate);
    track->setPlaybackFrameRate(rate);
    const int channels = stream->codecpar->ch_layout.nb_channels;
    const AVMChannelRegistry registry = track->channelRegistry();
    for (int channel = 0; channel < channels; ++channel) {
        // A new track may already have some channels, so only the missing ids are added: if 0
        // exists, a stereo stream adds just 1. One copy of the registry is enough, since the loop
        // visits no id twice.
        if (registry.find(channel) == registry.end()) {
            track->addMutableTrackChannelWithPreferredChannelId(channel);
        }
    }
    return track;
}

} // namespace pellix
