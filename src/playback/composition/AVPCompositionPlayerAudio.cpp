// The audio step of AVPCompositionPlayer: audio files become audio track players.
#include "playback/composition/AVPCompositionPlayer.h"

#include "media/audio/AVMAudioConversions.h"
#include "media/io/AVMAssetFileIOPipeline.h"
#include "media/model/AVMAsset.h"
#include "media/model/AVMAssetTrack.h"
#include "media/time/AVMMediaType.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/audio/AVPAudioChannelPlayer.h"
#include "playback/composition/AVPCompositionPlayerState.h"
#include "playback/platform/AVPPlatformMediaFacade.h"
#include "readers/ReaderFamilies.h"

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

struct ChannelSource {
    std::shared_ptr<AVMAssetTrackIOPipeline> pipeline;
    std::shared_ptr<AVMAssetTrack> track;
    std::shared_ptr<AVMAssetTrackReader> reader;
    AVMTrackReaderFacts facts;
};

std::vector<ChannelSource>
channelSourcesOf(const std::vector<std::shared_ptr<AVMAssetTrackIOPipeline>>& pipelines)
{
    std::vector<ChannelSource> sources;
    for (const auto& pipeline : pipelines) {
        const auto track = pipeline ? pipeline->assetTrack() : nullptr;
        const auto reader = pipeline ? pipeline->trackReader() : nullptr;
        if (!track || track->mediaType() != AVMMediaTypeAudio || !reader) {
            continue;
        }
        sources.push_back({pipeline, track, reader, reader->readerFacts()});
    }
    return sources;
}

// The files with sound among the urls, each once, in order: the clip's own (already read) and
// the others' assets with their audio tracks.
std::vector<AudioFile> audioFilesOf(const AVPCompositionPlayer::URLList& urls, const AudioFile& alreadyRead)
{
    const auto filePipeline = ReaderFamilies::filePipelineOf(ReaderFamilyID::ffmpeg);
    std::vector<AudioFile> files;
    for (const auto& url : urls) {
        const bool known =
                std::any_of(files.begin(), files.end(), [&url](const AudioFile& f) { return f.url == url; });
        if (known) {
            continue;
        }
        auto asset = alreadyRead.asset && alreadyRead.url == url ? alreadyRead.asset
                                                                 : filePipeline->assetForMediaFileAtURL(url);
        auto tracks = asset ? asset->tracksOfMediaType(AVMMediaTypeAudio) : AVMAsset::TrackList{};
        if (!tracks.empty()) {
            files.push_back({url, std::move(asset), std::move(tracks)});
        }
    }
    return files;
}

// Where each channel of the file's tracks is heard: a load with one channel in all plays centred;
// a track of one channel (as in MXF, or a P2 card's file per channel) goes left and right by
// turns, in channel order across the load's files; the channels of a track with several take
// their layout's positions.
std::vector<std::vector<AVMAudioChannelPosition>> channelPositions(const std::vector<ChannelSource>& sources,
                                                                   AVPCompositionPlayer::ChannelSides sides)
{
    size_t total = sides.channelsOfLoad;
    for (const auto& source : sources) {
        total += sides.channelsOfLoad == 0 ? source.track->channelRegistry().size() : 0;
    }
    std::vector<std::vector<AVMAudioChannelPosition>> positions;
    size_t monoTracks = sides.monoTracksBefore;
    for (const auto& source : sources) {
        const size_t channels = source.track->channelRegistry().size();
        std::vector<AVMAudioChannelPosition> track(channels, AVMAudioChannelPosition::Mono);
        if (total > 1 && channels == 1) {
            track[0] = monoTracks++ % 2 == 0 ? AVMAudioChannelPosition::FrontLeft
                                             : AVMAudioChannelPosition::FrontRight;
        } else if (total > 1) {
            const auto& layout = source.facts.audioChannelPositions;
            for (size_t i = 0; i < channels && i < layout.size(); ++i) {
                track[i] = layout[i];
            }
        }
        positions.push_back(std::move(track));
    }
    return positions;
}

} // namespace

// Paused channel players for every channel of each audio track pipeline with a reader, numbered
// by track from 0, their outputs in the group (corked until the configured load or its first
// play starts them all together); each reader then starts decoding.
AVPCompositionPlayer::PlayerList AVPCompositionPlayer::channelPlayersForTrackPipelines(
        const std::vector<std::shared_ptr<AVMAssetTrackIOPipeline>>& pipelines,
        const std::shared_ptr<PulseStreamGroup>& group, size_t& tracksPlayed, ChannelSides sides)
{
    PlayerList players;
    const auto sources = channelSourcesOf(pipelines);
    const auto positions = channelPositions(sources, sides);
    tracksPlayed = 0;
    for (size_t t = 0; t < sources.size(); ++t) {
        const auto& [pipeline, track, reader, facts] = sources[t];
        size_t c = 0;
        for (const auto& [index, channel] : track->channelRegistry()) {
            const auto position = c < positions[t].size() ? positions[t][c] : AVMAudioChannelPosition::Mono;
            ++c;
            auto player = AVPAudioChannelPlayer::audioPlayerWithPlaybackDataSource(
                    nullptr, AVMAudioConversions::canonicalOSXAudioStreamDescription(), facts.audioWord,
                    channel, PulseConnection::shared(), {position, group});
            if (!player) {
                continue;
            }
            player->setTrackNumber(tracksPlayed);
            player->setAudioPipeline(pipeline);
            if (facts.decodable) {
                player->setNativeBitRate(facts.nativeBitRate);
            }
            players.push_back(std::move(player));
        }
        ++tracksPlayed;
        reader->readNextDataSegment();
    }
    return players;
}

void AVPCompositionPlayer::asynchronuslyAddExternalAudioFileURLs(URLList urls,
                                                                 std::function<void(bool)> completionHandler)
{
    addExternalAudio(state_->configuration.load(), std::move(urls), std::move(completionHandler));
}

void AVPCompositionPlayer::addExternalAudio(uint64_t configuration, URLList urls,
                                            std::function<void(bool)> completion, const ReadFile& alreadyRead)
{
    const std::shared_ptr<PulseStreamGroup> group = state_->read(&State::streamGroup);
    const auto facade = AVPPlatformMediaFacade::shared();
    // Every file's tracks first, so that each file's channels take their places in the whole load.
    const auto all = audioFilesOf(urls, {alreadyRead.url, alreadyRead.asset, {}});
    std::vector<AVMAsset::TrackList> trackLists;
    trackLists.reserve(all.size());
    for (const auto& file : all) {
        trackLists.push_back(file.audioTracks);
    }
    const auto sidesOfFiles = ChannelSides::ofFiles(trackLists);
    std::vector<std::pair<AudioFile, ChannelSides>> files;
    for (size_t i = 0; i < all.size(); ++i) {
        // An external AAC file plays whole through the platform; the clip's own sound stays with
        // the clip's reader, so that the picture, not the sound, ends the clip. Its outputs join
        // the load's group, which the load starts once every file's are in.
        const bool clipItself = alreadyRead.asset && alreadyRead.url == all[i].url;
        auto platformPlayer =
                clipItself ? nullptr
                           : facade->nativeAudioPlayerForAACFile(all[i].url, group, sidesOfFiles[i]);
        if (platformPlayer) {
            appendAudioPlayers(configuration, {platformPlayer});
        } else {
            files.emplace_back(all[i], sidesOfFiles[i]);
        }
    }
    if (files.empty()) {
        if (completion) {
            completion(true);
        }
        return;
    }
    const auto filePipeline = ReaderFamilies::filePipelineOf(ReaderFamilyID::ffmpeg);
    auto remaining = std::make_shared<std::atomic<size_t>>(files.size());
    for (auto& entry : files) {
        AudioFile& file = entry.first;
        const ChannelSides fileSides = entry.second;
        filePipeline->asynchronuslyBuildTrackPipelines(
                std::move(file.audioTracks), file.url, std::nullopt,
                [weak = weakSelf<AVPCompositionPlayer>(), configuration, asset = file.asset, remaining, group,
                 completion, fileSides](AVMAssetIOPipeline::TrackPipelines pipelines) {
                    if (auto self = weak.lock()) {
                        size_t tracksPlayed = 0;
                        const auto players =
                                channelPlayersForTrackPipelines(pipelines, group, tracksPlayed, fileSides);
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

int64_t AVPCompositionPlayer::soundSettleDeadlineNs(const AVPVideoFramePlayer* frames)
{
    const int64_t firstPictureNs = frames ? frames->firstPictureHostNs() : 0;
    return firstPictureNs > 0 ? firstPictureNs + kFirstStartSoundWaitNs : 0;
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
        MutexLock lock(state_->mutex);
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
