// The audio step of AVPCompositionPlayer: audio files become audio track players.
#include "playback/composition/AVPCompositionPlayer.h"

#include "media/audio/AVMAudioConversions.h"
#include "media/model/AVMAsset.h"
#include "media/model/AVMAssetTrack.h"
#include "media/time/AVMMediaType.h"
#include "playback/composition/AVPCompositionPlayerState.h"
#include "playback/platform/AVPPlatformMediaFacade.h"
#include "readers/ffmpeg/FFMAssetFileIOPipeline.h"
#include "readers/ffmpeg/FFMAssetTrackIOPipeline.h"
#include "readers/ffmpeg/FFMAssetTrackReader.h"
#include "readers/ffmpeg/FFMAudioMediaTransformer.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace pellix {

namespace {

struct AudioFile {
    std::filesystem::path url;
    std::shared_ptr<AVMAsset> asset;
    AVMAsset::TrackList audioTracks;
};

AVMAsset::TrackList audioTracksOf(const AVMAsset& asset)
{
    AVMAsset::TrackList tracks;
    for (const auto& track : asset.tracks()) {
        if (track && track->mediaType() == AVMMediaTypeAudio) {
            tracks.push_back(track);
        }
    }
    return tracks;
}

// The channel players of the audio track pipelines; the audio output players are not built yet.
AVPCompositionPlayer::PlayerList channelPlayersForPipelines(const std::vector<std::shared_ptr<AVMAssetTrackIOPipeline>>&,
                                                            size_t& tracksPlayed)
{
    tracksPlayed = 0;
    return {};
}

} // namespace

void AVPCompositionPlayer::asynchronuslyAddExternalAudioFileURLs(URLList urls, std::function<void(bool)> completionHandler)
{
    addExternalAudio(state_->configuration.load(), std::move(urls), std::move(completionHandler));
}

void AVPCompositionPlayer::addExternalAudio(uint64_t configuration, URLList urls, std::function<void(bool)> completion)
{
    const auto facade = AVPPlatformMediaFacade::shared();
    std::vector<AudioFile> files;
    for (const auto& url : urls) {
        if (auto platformPlayer = facade->nativeAudioPlayerForAACFile(url)) {
            appendAudioPlayers(configuration, {platformPlayer});
            continue;
        }
        const bool known = std::any_of(files.begin(), files.end(), [&url](const AudioFile& f) { return f.url == url; });
        if (known) {
            continue;
        }
        auto asset = FFMAssetFileIOPipeline().assetForMediaFileAtURL(url);
        auto tracks = asset ? audioTracksOf(*asset) : AVMAsset::TrackList{};
        if (!tracks.empty()) {
            files.push_back({url, std::move(asset), std::move(tracks)});
        }
    }
    if (files.empty()) {
        if (completion) {
            completion(true);
        }
        return;
    }
    auto remaining = std::make_shared<std::atomic<size_t>>(files.size());
    for (auto& file : files) {
        FFMAssetFileIOPipeline::asynchronuslyBuildTrackPipelinesForAssetTracks<FFMAssetFileIOPipeline>(
            std::move(file.audioTracks), file.url,
            [weak = weakSelf<AVPCompositionPlayer>(), configuration, asset = file.asset, remaining,
             completion](AVMAssetIOPipeline::TrackPipelines pipelines) {
                if (auto self = weak.lock()) {
                    size_t tracksPlayed = 0;
                    const auto players = channelPlayersForPipelines(pipelines, tracksPlayed);
                    if (tracksPlayed > 0) {
                        self->appendAsset(configuration, asset);
                    }
                    self->appendAudioPlayers(configuration, players);
                }
                if (remaining->fetch_sub(1) == 1 && completion) {
                    completion(true);
                }
            });
    }
}

void AVPCompositionPlayer::setAudioVolume(double) {}

bool AVPCompositionPlayer::appendAudioPlayers(uint64_t configuration, const PlayerList& players)
{
    State::Released late;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->configuration.load() == configuration) {
            state_->audioTrackPlayers.insert(state_->audioTrackPlayers.end(), players.begin(), players.end());
            return true;
        }
        late.players = players;
    }
    late.release();
    return false;
}

} // namespace pellix
