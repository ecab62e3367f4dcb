// The audio step of AVPCompositionPlayer: audio files become audio track players.
#include "playback/composition/AVPCompositionPlayer.h"

#include "media/audio/AVMAudioConversions.h"
#include "media/io/AVMAssetFileIOPipeline.h"
#include "media/model/AVMAsset.h"
#include "media/model/AVMAssetTrack.h"
#include "media/time/AVMMediaType.h"
#include "playback/audio/AVPAudioChannelPlayer.h"
#include "playback/composition/AVPCompositionPlayerState.h"
#include "playback/platform/AVPPlatformMediaFacade.h"
#include "readers/ReaderCatalog.h"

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

// Started, paused channel players for every channel of each audio track pipeline with a reader,
// numbered by track from 0; each reader then starts decoding.
AVPCompositionPlayer::PlayerList
channelPlayersForPipelines(const std::vector<std::shared_ptr<AVMAssetTrackIOPipeline>>& pipelines,
                           size_t& tracksPlayed)
{
    AVPCompositionPlayer::PlayerList players;
    tracksPlayed = 0;
    for (const auto& pipeline : pipelines) {
        const auto track = pipeline ? pipeline->assetTrack() : nullptr;
        const auto reader = pipeline ? pipeline->trackReader() : nullptr;
        if (!track || track->mediaType() != AVMMediaTypeAudio || !reader) {
            continue;
        }
        const AVMTrackReaderFacts facts = reader->readerFacts();
        for (const auto& [index, channel] : track->channelRegistry()) {
            auto player = AVPAudioChannelPlayer::audioPlayerWithPlaybackDataSource(
                    nullptr, AVMAudioConversions::canonicalOSXAudioStreamDescription(), facts.audioWord,
                    channel);
            if (!player) {
                continue;
            }
            player->setTrackNumber(tracksPlayed);
            player->setAudioPipeline(pipeline);
            if (facts.decodable) {
                player->setNativeBitRate(facts.nativeBitRate);
            }
            player->invokeRenderCallback();
            players.push_back(std::move(player));
        }
        ++tracksPlayed;
        reader->readNextDataSegment();
    }
    return players;
}

} // namespace

void AVPCompositionPlayer::asynchronuslyAddExternalAudioFileURLs(URLList urls,
                                                                 std::function<void(bool)> completionHandler)
{
    addExternalAudio(state_->configuration.load(), std::move(urls), std::move(completionHandler));
}

void AVPCompositionPlayer::addExternalAudio(uint64_t configuration, URLList urls,
                                            std::function<void(bool)> completion, const ReadFile& alreadyRead)
{
    const auto facade = AVPPlatformMediaFacade::shared();
    const auto filePipeline = ReaderCatalog::multimediaFilePipeline();
    std::vector<AudioFile> files;
    for (const auto& url : urls) {
        if (auto platformPlayer = facade->nativeAudioPlayerForAACFile(url)) {
            appendAudioPlayers(configuration, {platformPlayer});
            continue;
        }
        const bool known =
                std::any_of(files.begin(), files.end(), [&url](const AudioFile& f) { return f.url == url; });
        if (known) {
            continue;
        }
        auto asset = alreadyRead.asset && alreadyRead.url == url ? alreadyRead.asset
                                                                 : filePipeline->assetForMediaFileAtURL(url);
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
        filePipeline->asynchronuslyBuildTrackPipelines(
                std::move(file.audioTracks), file.url, std::nullopt,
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

void AVPCompositionPlayer::setAudioVolume(double level)
{
    const double gain = level > 0 ? std::min(level, 1.0) : 0.0;
    for (const auto& player : audioTrackPlayers()) {
        if (auto audio = std::dynamic_pointer_cast<AVPAudioPlayer>(player)) {
            audio->setAudioVolume(gain);
        }
    }
}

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
