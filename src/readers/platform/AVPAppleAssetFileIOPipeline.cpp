/*
 * Builds a composition from what the platform reports about a media file: the platform asset
 * supplies the tracks, and ReaderCatalog supplies the length and the video format. The static
 * compositionForMediaFileAtURL does the work, and both the asynchronous and the synchronous entry
 * points go through it. Video tracks are filtered by videoTrackIsPlayable and take their rate from
 * naturalFrameRateForTrack, while audio tracks keep their own time ranges. These methods keep no
 * state between calls.
 */
#include "readers/platform/AVPAppleAssetFileIOPipeline.h"

#include "base/GlobalQueue.h"
#include "media/model/AVMAsset.h"
#include "media/model/AVMAssetTrack.h"
#include "media/model/AVMMutableComposition.h"
#include "media/model/AVMMutableCompositionTrack.h"
#include "media/time/AVMMediaType.h"
#include "media/time/AVMSecondsPerClockTicks.h"
#include "readers/platform/AVPAppleAssetTrackIOPipeline.h"
#include "readers/ReaderCatalog.h"
#include "readers/ReaderFamilies.h"

namespace pellix {

bool AVPAppleAssetFileIOPipeline::videoTrackIsPlayable(const std::filesystem::path& url,
                                                       const AVMAssetTrack& track)
{
    if (track.mediaType() != AVMMediaTypeVideo)
        return false;
    // The format is looked up by file, not by track, so the video tracks of one file share the
    // same answer.
    const ReaderCatalog::MovieVideoFormat format = ReaderCatalog::movieVideoFormatOfFile(url);
    return format.hasVideoTrack && format.sampleDescriptionCode != 0;
}

AVMFramesPerSeconds AVPAppleAssetFileIOPipeline::frameRateForDurationTimescale(int64_t timescale)
{
    // A timescale of 24 becomes 24 frames over 1 second and 24000 becomes 24000 over 1000, both 24
    // per second. Zero or a negative value gives 0 frames, which naturalFrameRateForTrack does not
    // count as a match.
    const uint64_t units = timescale > 0 ? uint64_t(timescale) : 0;
    return AVMFramesPerSecondsMake(units, units < 1000 ? 1 : 1000);
}

AVMFramesPerSeconds
AVPAppleAssetFileIOPipeline::naturalFrameRateForTrack(int64_t durationTimescale,
                                                      const AVMFramesPerSeconds& trackRate)
{
    // With a timescale of 30000 and a track rate of 30/1, 30000 * 1 equals 30 * 1000, so they
    // match without a division; 600 against 30/1 does not, and the track's rate stays. A track
    // with 0 frames in its rate takes the timescale's rate, even if that is 0 too.
    const AVMFramesPerSeconds fromDuration = frameRateForDurationTimescale(durationTimescale);
    // Rates compare as frames per nominal second.
    const bool same = fromDuration.frames != 0 && fromDuration.frames * trackRate.nominalSeconds ==
                                                          trackRate.frames * fromDuration.nominalSeconds;
    return same || trackRate.frames == 0 ? fromDuration : trackRate;
}

std::shared_ptr<AVMMutableCompositionTrack>
AVPAppleAssetFileIOPipeline::addVideoTrackToComposition(AVMMutableComposition& composition,
                                                        const AVMFramesPerSeconds& naturalFrameRate)
{
    auto track = composition.addMutableTrackOfMediaType(AVMMediaTypeVideo, composition.naturalTimeRange(), 0);
    if (track) {
        track->setNaturalFrameRate(naturalFrameRate);
        track->setPlaybackFrameRate(naturalFrameRate);
    }
    return track;
}

std::shared_ptr<AVMMutableComposition>
AVPAppleAssetFileIOPipeline::compositionForMediaFileAtURL(const std::filesystem::path& url)
{
    const auto platformAsset =
            ReaderFamilies::filePipelineOf(ReaderFamilyID::platform)->assetForMediaFileAtURL(url);
    const auto tracks = platformAsset ? platformAsset->tracks() : AVMAsset::TrackList{};
    if (tracks.empty())
        return nullptr;
    const ReaderCatalog::AudioFileFormat length = ReaderCatalog::audioFileFormatOfFile(url);
    auto composition = AVMMutableComposition::mutableCompositionWithTimeBaseDurationInSeconds(
            kAVMUniversalTimeBase, length.durationInSeconds);
    int videoTracks = 0;
    for (const auto& track : tracks) {
        if (!track || track->mediaType() != AVMMediaTypeVideo)
            continue;
        // Counted before the playability test, so leaving a video track out does not shift the
        // audio numbers: with two video tracks, one of them unplayable, the first audio track
        // still gets 2.
        ++videoTracks;
        if (videoTrackIsPlayable(url, *track))
            addVideoTrackToComposition(*composition, naturalFrameRateForTrack(length.durationTimescale,
                                                                              track->naturalFrameRate()));
    }
    int audioTracks = 0;
    for (const auto& track : tracks) {
        if (track && track->mediaType() == AVMMediaTypeAudio)
            composition->addMutableTrackOfMediaType(AVMMediaTypeAudio, track->naturalTimeRange(),
                                                    videoTracks + audioTracks++);
    }
    return composition;
}

void AVPAppleAssetFileIOPipeline::asynchronuslyBuildAssetForMediaFileAtURL(const std::filesystem::path& url,
                                                                           CompositionHandler handler)
{
    // The block owns a copy of the path and the moved handler, because the caller's arguments may
    // be gone by the time it runs.
    GlobalQueue::shared().async([url, handler = std::move(handler)] {
        auto composition = compositionForMediaFileAtURL(url);
        if (handler)
            handler(std::move(composition));
    });
}

std::shared_ptr<AVMAsset>
AVPAppleAssetFileIOPipeline::assetForMediaFileAtURL(const std::filesystem::path& url) const
{
    return compositionForMediaFileAtURL(url);
}

} // namespace pellix
