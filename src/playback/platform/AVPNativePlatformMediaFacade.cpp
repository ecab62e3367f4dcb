/*
 * Makes a platform player for a file, or answers without one when its format does not qualify.
 * Both methods ask the reader catalog first, so that a file of another format is turned away
 * before any player is made. For video, the track's reader is then built and waited for, and the
 * player takes its size and start offset from that reader; for AAC, the opened player must confirm
 * the format as well.
 */
#include "playback/platform/AVPNativePlatformMediaFacade.h"

#include "base/Log.h"
#include "media/io/AVMAssetFileIOPipeline.h"
#include "media/model/AVMAsset.h"
#include "media/model/AVMAssetTrack.h"
#include "media/time/AVMMediaType.h"
#include "playback/composition/AVPCompositionPlayer.h"
#include "playback/platform/AVPAppleAudioAssetPlayer.h"
#include "playback/platform/AVPAppleVideoTrackPlayer.h"
#include "readers/ReaderCatalog.h"
#include "readers/ReaderFamilies.h"

#include <chrono>
#include <future>

namespace pellix {
namespace {

constexpr auto kReaderOpenTimeout = std::chrono::seconds(30);

using TrackPipelines = AVMAssetIOPipeline::TrackPipelines;

// The first video track's pipeline with its reader configured; empty when it does not come in time.
TrackPipelines buildVideoPipeline(const std::filesystem::path& url, const std::shared_ptr<AVMAsset>& asset)
{
    const auto filePipeline = ReaderFamilies::filePipelineOf(ReaderFamilyID::platform);
    const auto track =
            asset ? AVPCompositionPlayer::firstTrackOfMediaType(AVMMediaTypeVideo, asset) : nullptr;
    if (!track)
        return {};
    // The callback keeps its own share of the promise, so an answer that arrives after the wait
    // has been given up still has a live promise to set.
    auto built = std::make_shared<std::promise<TrackPipelines>>();
    auto future = built->get_future();
    filePipeline->asynchronuslyBuildTrackPipelines(
            {track}, url, std::nullopt,
            [built](TrackPipelines pipelines) { built->set_value(std::move(pipelines)); });
    // Blocks the calling thread for up to the timeout, so the callback must not depend on that
    // same thread to run.
    if (future.wait_for(kReaderOpenTimeout) != std::future_status::ready) {
        logf("Platform media player: the reader of {} did not open in time", url.string());
        return {};
    }
    return future.get();
}

} // namespace

AVPPlatformMediaFacade::VideoAnswer
AVPNativePlatformMediaFacade::nativeVideoPlayerForFile(const std::filesystem::path& url) const
{
    const auto format = ReaderCatalog::movieVideoFormatOfFile(url);
    // A movie with a picture in an unlisted format still reports its video track, with no player;
    // a caller can tell it from a file without a picture.
    if (!format.hasVideoTrack ||
        !AVPAppleVideoTrackPlayer::isCVPlaybackCapableFormat(format.sampleDescriptionCode))
        return {format.hasVideoTrack, nullptr};
    // The pipeline refers to its track weakly: the player keeps the asset.
    const auto asset = ReaderFamilies::filePipelineOf(ReaderFamilyID::platform)->assetForMediaFileAtURL(url);
    for (const auto& pipeline : buildVideoPipeline(url, asset)) {
        const auto track = pipeline ? pipeline->assetTrack() : nullptr;
        const auto reader = pipeline ? pipeline->trackReader() : nullptr;
        // Skips a pipeline that lost its track, carries another medium or has no reader; the next
        // one may still do.
        if (!track || track->mediaType() != AVMMediaTypeVideo || !reader)
            continue;
        const AVMTrackReaderFacts facts = reader->readerFacts();
        // An undecodable video track ends the search: the answer is then a video track without a
        // player, the same as when the reader did not open in time.
        if (!facts.decodable)
            break;
        auto player = AVPAppleVideoTrackPlayer::videoPlayerWithTrackPipeline(pipeline, facts.dimensions,
                                                                             format.sampleDescriptionCode);
        player->setPlayerAsset(asset);
        player->setPlaybackStartOffsetInSeconds(facts.startOffsetInSeconds);
        reader->readNextDataSegment();
        return {true, std::move(player)};
    }
    return {true, nullptr};
}

std::shared_ptr<AVPPlayer>
AVPNativePlatformMediaFacade::nativeAudioPlayerForAACFile(const std::filesystem::path& url,
                                                          const std::shared_ptr<PulseStreamGroup>& group,
                                                          AVPAudioChannelSides sides) const
{
    if (!ReaderCatalog::audioFileFormatOfFile(url).firstAudioTrackIsAAC)
        return nullptr;
    // The catalog's word is not enough: a file that the platform cannot open, or whose opened
    // asset does not show AAC first, gives null too.
    auto player = AVPAppleAudioAssetPlayer::audioPlayerWithAudioAssetFile(url, group, sides);
    return player && player->isAACAudioFormat() ? player : nullptr;
}

} // namespace pellix
