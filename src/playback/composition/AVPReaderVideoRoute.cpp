#include "playback/composition/AVPReaderVideoRoute.h"

#include "media/io/AVMAssetFileIOPipeline.h"
#include "media/model/AVMAsset.h"
#include "media/model/AVMAssetTrack.h"
#include "media/time/AVMMediaType.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/composition/AVPCompositionBuild.h"
#include "playback/composition/AVPCompositionPlayer.h"

#include <utility>

namespace pellix {

AVPReaderVideoRoute::AVPReaderVideoRoute(std::shared_ptr<AVMAssetFileIOPipeline> filePipeline,
                                         PlayerFactory playerFactory, std::string noPictureReason,
                                         Dictionary readerOptionOverrides)
    : filePipeline_(std::move(filePipeline)), playerFactory_(std::move(playerFactory)),
      noPictureReason_(std::move(noPictureReason)), readerOptionOverrides_(std::move(readerOptionOverrides))
{
}

void AVPReaderVideoRoute::addVideoPlayer(const std::shared_ptr<AVPCompositionBuild>& build,
                                         VideoStepCompletion completion) const
{
    const auto noPicture = [&]() -> ErrorStatus {
        if (noPictureReason_.empty()) {
            return {};
        }
        return {ErrorStatus::Outcome::unsupportedMedia,
                "the video of " + build->url().string() + " cannot be played: " + noPictureReason_};
    };
    if (build->url().empty() || !filePipeline_) {
        completion(noPicture());
        return;
    }
    const auto asset = filePipeline_->assetForMediaFileAtURL(build->url());
    if (!asset) {
        completion(noPicture());
        return;
    }
    build->setClipAsset(asset);
    build->appendAsset(asset);
    const auto track = AVPCompositionPlayer::firstTrackOfMediaType(AVMMediaTypeVideo, asset);
    if (!track) {
        completion(noPicture());
        return;
    }
    AVMReaderOptions options = build->readerOptions();
    for (const auto& [key, value] : readerOptionOverrides_)
        options.editableSettings().set(key, value);
    filePipeline_->asynchronuslyBuildTrackPipelines(
            {track}, build->url(), options,
            [build, factory = playerFactory_, completion](AVMAssetIOPipeline::TrackPipelines pipelines) {
                completion(adoptVideoPipelines(*build, pipelines, factory));
            });
}

ErrorStatus AVPReaderVideoRoute::adoptVideoPipelines(AVPCompositionBuild& build,
                                                     const TrackPipelines& pipelines,
                                                     const PlayerFactory& playerFactory)
{
    const std::string clip = build.url().string();
    for (const auto& pipeline : pipelines) {
        const auto track = pipeline ? pipeline->assetTrack() : nullptr;
        if (!track || track->mediaType() != AVMMediaTypeVideo) {
            continue;
        }
        build.correctPicturesOf(*pipeline);
        const auto reader = pipeline->trackReader();
        const AVMTrackReaderFacts facts = reader ? reader->readerFacts() : AVMTrackReaderFacts{};
        if (!facts.decodable) {
            return {ErrorStatus::Outcome::unsupportedMedia,
                    "the video of " + clip + " cannot be played: it cannot be decoded"};
        }
        const auto player = playerFactory(pipeline, facts);
        if (!player) {
            return {ErrorStatus::Outcome::unsupportedMedia,
                    "the video of " + clip + " cannot be played: no player for its pictures"};
        }
        player->setPlaybackStartOffsetInSeconds(facts.startOffsetInSeconds);
        if (!build.installVideoPlayer(player)) {
            return {ErrorStatus::Outcome::cancelled, "a later configuration replaced this one"};
        }
        reader->readNextDataSegment();
        return {};
    }
    return {ErrorStatus::Outcome::cannotOpen,
            "the video of " + clip + " cannot be played: it cannot be read"};
}

} // namespace pellix
