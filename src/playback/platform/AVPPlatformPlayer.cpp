// The platform player: its item (a file's picture and sound tracks), its volumes and clock readings.
#include "playback/platform/AVPPlatformPlayer.h"

#include "base/GlobalQueue.h"
#include "base/HostClock.h"
#include "base/SerialQueue.h"
#include "base/Log.h"
#include "base/Subscription.h"
#include "media/io/AVMAssetFileIOPipeline.h"
#include "media/model/AVMAsset.h"
#include "media/model/AVMAssetTrack.h"
#include "media/time/AVMMediaType.h"
#include "playback/AVPVideoBufferingDelegate.h"
#include "playback/audio/AVPAudioChannelPlayer.h"
#include "playback/audio/PulseStreamGroup.h"
#include "playback/composition/AVPCompositionPlayer.h"
#include "playback/platform/AVPAppleVideoTrackPlayer.h"
#include "playback/platform/AVPPlatformMediaFacade.h"
#include "playback/platform/AVPPlatformShuttle.h"
#include "readers/ReaderCatalog.h"
#include "readers/ReaderFamilies.h"

#include <algorithm>
#include <atomic>
#include <future>

namespace pellix {

namespace {

constexpr auto kPlatformReaderOpenTimeout = std::chrono::seconds(30);

AVMAsset::TrackList audioTracksOf(const std::shared_ptr<AVMAsset>& asset)
{
    // A missing asset counts as one without sound, so callers need not test for null.
    return asset ? asset->tracksOfMediaType(AVMMediaTypeAudio) : AVMAsset::TrackList{};
}

// The track pipelines of the tracks with their readers configured; empty when they do not come
// in time.
AVMAssetIOPipeline::TrackPipelines buildPipelines(const std::filesystem::path& url,
                                                  AVMAsset::TrackList tracks)
{
    // Without tracks there is nothing to wait for, and the file is not opened for reading.
    if (tracks.empty())
        return {};
    // Shared with the callback, which may still run after the wait below has timed out and this
    // function has returned.
    auto built = std::make_shared<std::promise<AVMAssetIOPipeline::TrackPipelines>>();
    auto future = built->get_future();
    ReaderFamilies::filePipelineOf(ReaderFamilyID::ffmpeg)
            ->asynchronuslyBuildTrackPipelines(std::move(tracks), url, std::nullopt,
                                               [built](AVMAssetIOPipeline::TrackPipelines pipelines) {
                                                   built->set_value(std::move(pipelines));
                                               });
    // The load blocks here for up to the timeout, once for each file with sound. On a timeout the
    // file counts as having no playable tracks.
    if (future.wait_for(kPlatformReaderOpenTimeout) != std::future_status::ready) {
        logf("Platform player: the readers of {} did not open in time", url.string());
        return {};
    }
    return future.get();
}

// Told by the picture that a pause for buffering may end: the item plays on when it was asked to.
struct BufferingResume : AVPVideoBufferingDelegate {
    // Weak, because the player owns the item and the item owns this delegate; a strong pointer
    // would keep all three alive for good.
    std::weak_ptr<AVPPlatformPlayer> player;

    void bufferingHasCompleted() override
    {
        // Off the display-link thread, which is inside the picture's own work.
        GlobalQueue::shared().async([weak = player] {
            // The request is read when the task runs, not when buffering ended, so a pause made in
            // between still holds. A player destroyed meanwhile is skipped.
            const auto self = weak.lock();
            if (self && self->playRequested())
                self->play();
        });
    }
};

} // namespace

// Everything loaded for one file and the sound files added to it. It is filled before it becomes
// the current item, then swapped in whole under mutex_, so other threads see either the old item
// or the finished new one.
struct AVPPlatformPlayer::Item {
    std::shared_ptr<AVMAsset> asset;
    // The added files that gave sound. The item holds their assets because pipelines refer to
    // their tracks weakly.
    std::vector<std::shared_ptr<AVMAsset>> audioFileAssets;
    std::vector<std::shared_ptr<AVPAudioChannelPlayer>> channels;
    // Counts tracks, not channel players. It is the size of a fresh mix and the number the next
    // file's tracks start from.
    size_t audioTracks = 0;
    std::shared_ptr<AVPAppleVideoTrackPlayer> video;
    std::shared_ptr<BufferingResume> bufferingResume = std::make_shared<BufferingResume>();
    Subscription videoPause;
    // In seconds: the longer of the catalog's duration and the picture's. The timescale is that of
    // the catalog's reading alone.
    double duration = 0.0;
    int64_t timescale = 0;
};

// A lent group is shared with its owner, who starts its outputs; without one the player makes a
// group and starts it itself. The argument is copied rather than moved because ownsGroup_ tests it
// too.
AVPPlatformPlayer::AVPPlatformPlayer(std::shared_ptr<PulseStreamGroup> group)
    : group_(group ? group : std::make_shared<PulseStreamGroup>()), ownsGroup_(!group), clock_(hostTimeNs),
      startQueue_(SerialQueue::make("start queue"))
{
}

AVPPlatformPlayer::~AVPPlatformPlayer()
{
    // The shuttle is taken out under the lock but destroyed after it is released, so its teardown
    // does not hold mutex_. It is gone before the players are stopped.
    std::unique_ptr<AVPPlatformShuttle> shuttle;
    {
        std::lock_guard lock(mutex_);
        shuttle = std::move(shuttle_);
    }
    shuttle.reset();
    for (const auto& player : allPlayers())
        player->forcePause();
}

// The channel players of a file's audio tracks, numbered after the item's tracks so far: how
// many tracks it added.
size_t AVPPlatformPlayer::addAudioTracks(Item& item, const std::filesystem::path& url,
                                         const std::shared_ptr<AVMAsset>& asset,
                                         AVPAudioChannelSides sides) const
{
    size_t tracks = 0;
    for (auto& player : AVPCompositionPlayer::channelPlayersForTrackPipelines(
                 buildPipelines(url, audioTracksOf(asset)), group_, tracks, sides)) {
        if (auto channel = std::dynamic_pointer_cast<AVPAudioChannelPlayer>(player)) {
            // Each file numbers its tracks from 0, while the mix is indexed across the whole item.
            // After a movie with two tracks, track 0 of the next file becomes 2.
            channel->setTrackNumber(channel->trackNumber() + item.audioTracks);
            item.channels.push_back(std::move(channel));
        }
    }
    // Raised only after the loop, so that all channels of this file are shifted by the same
    // amount.
    item.audioTracks += tracks;
    return tracks;
}

bool AVPPlatformPlayer::replaceCurrentItemWithFileAtURL(const std::filesystem::path& url, bool withVideo,
                                                        const std::vector<std::filesystem::path>& audioFiles,
                                                        AVPAudioChannelSides load)
{
    // The old item falls silent now but stays current until the new one is complete, which can
    // take as long as the readers need to open.
    pause();
    auto item = std::make_shared<Item>();
    const auto format = ReaderCatalog::audioFileFormatOfFile(url);
    item->duration = format.durationInSeconds;
    item->timescale = format.durationTimescale;
    if (withVideo) {
        // The facade answers with a general player; one of another type casts to null and the item
        // goes on without a picture.
        item->video = std::dynamic_pointer_cast<AVPAppleVideoTrackPlayer>(
                AVPPlatformMediaFacade::shared()->nativeVideoPlayerForFile(url).player);
        if (item->video) {
            // With 10.0 seconds from the catalog and 10.2 seconds of picture, the item lasts 10.2.
            item->duration = std::max(item->duration, item->video->playbackDuration());
        }
    }
    // Every file's tracks first, so that each file's channels take their places in the whole load.
    const auto filePipeline = ReaderFamilies::filePipelineOf(ReaderFamilyID::ffmpeg);
    // A movie without sound gets no asset here, so currentAsset is null even while its picture
    // plays.
    if (format.audioTrackCount > 0)
        item->asset = filePipeline->assetForMediaFileAtURL(url);
    std::vector<std::shared_ptr<AVMAsset>> fileAssets;
    // Entry 0 belongs to the main file even when it has no asset and the list is empty. That keeps
    // added file i at entry i + 1 in the sides below.
    std::vector<AVMAsset::TrackList> trackLists{audioTracksOf(item->asset)};
    for (const auto& file : audioFiles) {
        fileAssets.push_back(filePipeline->assetForMediaFileAtURL(file));
        trackLists.push_back(audioTracksOf(fileAssets.back()));
    }
    const auto sides = AVPAudioChannelSides::ofFiles(trackLists, load);
    if (item->asset)
        addAudioTracks(*item, url, item->asset, sides[0]);
    for (size_t i = 0; i < audioFiles.size(); ++i) {
        // A file that gives no track is left out and its asset let go, but the load goes on. The
        // sides were worked out beforehand from all the lists, so the other files keep their
        // places.
        if (addAudioTracks(*item, audioFiles[i], fileAssets[i], sides[i + 1]) == 0) {
            logf("Platform player: no sound can be played from {}", audioFiles[i].string());
            continue;
        }
        item->audioFileAssets.push_back(std::move(fileAssets[i]));
    }
    if (item->video) {
        // The picture pausing or resuming by itself (buffering, its end) takes the sound along.
        std::weak_ptr<AVPPlatformPlayer> weak = weak_from_this();
        // Weak again, as the item holds both callbacks. The player must already be owned by a
        // shared_ptr when it loads a file; otherwise this pointer is empty and the picture's
        // pauses never reach the sound.
        item->bufferingResume->player = weak;
        item->video->setBufferingDelegate(item->bufferingResume);
        item->videoPause = item->video->observePauseRendering([weak](const bool& paused) {
            if (const auto self = weak.lock())
                self->pictureMoved(paused);
        });
    }
    // Either a picture or a single channel is enough.
    const bool playable = item->video || !item->channels.empty();
    if (!playable)
        logf("Platform player: nothing in {} can be played", url.string());
    {
        std::lock_guard lock(mutex_);
        // A failed load leaves no item at all rather than the previous one.
        item_ = playable ? item : nullptr;
        // Each load starts with every track at full level; the mix of the previous item is not
        // carried over, while the player's volume is.
        mix_.assign(item->audioTracks, 1.0f);
    }
    // Called after the lock is released, since it takes mutex_ itself. The new channels get their
    // volume here, before their outputs start.
    applyGains();
    // The item's sound outputs run from now on, silent while paused, so that its first play is
    // heard from its first sample: all of them, when the group is the item's own; a load that
    // lent its group starts it once all its files' outputs are in.
    if (ownsGroup_)
        AVPAudioChannelPlayer::startGroupOutputs(allPlayers());
    return playable;
}

std::shared_ptr<AVMAsset> AVPPlatformPlayer::currentAsset() const
{
    std::lock_guard lock(mutex_);
    return item_ ? item_->asset : nullptr;
}

double AVPPlatformPlayer::durationInSeconds() const
{
    std::lock_guard lock(mutex_);
    return item_ ? item_->duration : 0.0;
}

int64_t AVPPlatformPlayer::durationTimescale() const
{
    std::lock_guard lock(mutex_);
    return item_ ? item_->timescale : 0;
}

size_t AVPPlatformPlayer::audioTrackCount() const
{
    std::lock_guard lock(mutex_);
    return item_ ? item_->audioTracks : 0;
}

std::vector<std::shared_ptr<AVPAudioChannelPlayer>> AVPPlatformPlayer::channelPlayers() const
{
    std::lock_guard lock(mutex_);
    // A copy of the list, so the caller can walk through it while another thread replaces the
    // item.
    return item_ ? item_->channels : std::vector<std::shared_ptr<AVPAudioChannelPlayer>>{};
}

std::shared_ptr<AVPAppleVideoTrackPlayer> AVPPlatformPlayer::videoPlayer() const
{
    std::lock_guard lock(mutex_);
    return item_ ? item_->video : nullptr;
}

Size AVPPlatformPlayer::naturalSize() const
{
    const auto video = videoPlayer();
    return video ? video->videoDimensions() : Size{};
}

std::vector<std::shared_ptr<AVPPlayer>> AVPPlatformPlayer::allPlayers() const
{
    // The lock covers only the gathering. Callers then work on the returned list without mutex_,
    // and its shared pointers keep the players alive if the item is replaced meanwhile. The
    // picture, when there is one, comes first.
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<AVPPlayer>> players;
    if (!item_)
        return players;
    if (item_->video)
        players.push_back(item_->video);
    players.insert(players.end(), item_->channels.begin(), item_->channels.end());
    return players;
}

void AVPPlatformPlayer::setAudioMix(std::vector<float> trackVolumes)
{
    {
        std::lock_guard lock(mutex_);
        // Stored as given: the length need not match the track count, and levels are limited only
        // when they are applied, so audioMix returns the values unchanged.
        mix_ = std::move(trackVolumes);
    }
    applyGains();
}

std::vector<float> AVPPlatformPlayer::audioMix() const
{
    std::lock_guard lock(mutex_);
    return mix_;
}

float AVPPlatformPlayer::volume() const
{
    std::lock_guard lock(mutex_);
    return volume_;
}

void AVPPlatformPlayer::setVolume(float volume)
{
    {
        std::lock_guard lock(mutex_);
        // Kept between 0 and 1: a volume of 1.5 is stored as 1.
        volume_ = std::clamp(volume, 0.0f, 1.0f);
    }
    applyGains();
}

void AVPPlatformPlayer::applyGains() const
{
    std::lock_guard lock(mutex_);
    if (!item_)
        return;
    for (const auto& channel : item_->channels) {
        const uint64_t track = channel->trackNumber();
        // A track past the end of the mix is silent: with two entries, track 2 gets 0. Otherwise
        // the gain is volume times level, so 0.5 and 0.8 give 0.4, and a level of 1.5 counts as 1.
        const float mixed = track < mix_.size() ? mix_[track] : 0.0f;
        channel->setAudioVolume(double(volume_ * std::clamp(mixed, 0.0f, 1.0f)));
    }
}

double AVPPlatformPlayer::currentTime() const
{
    // The picture's location leads when there is one; a sound-only item, or no item, reads the
    // group's clock at the present host time.
    if (const auto video = videoPlayer())
        return video->playbackLocation();
    return soundTimeAtHostTime(hostTimeNs());
}

double AVPPlatformPlayer::soundTimeAtHostTime(int64_t hostTimeNs) const
{
    // This is the whole group's clock, so in a lent group the answer follows the sound of the
    // load, not of this item alone.
    return group_->playbackClock().read().secondsAt(hostTimeNs);
}

double AVPPlatformPlayer::pictureTimeAtHostTime(int64_t hostTimeNs) const
{
    const auto video = videoPlayer();
    // Without a picture the sound's time stands in, so both readings then agree for the same host
    // time.
    return video ? video->presentationTimeAtHostTime(hostTimeNs) : soundTimeAtHostTime(hostTimeNs);
}

std::unique_ptr<AVPPeriodicTimeObserver>
AVPPlatformPlayer::addPeriodicTimeObserver(std::chrono::nanoseconds interval,
                                           std::function<void(double)> block)
{
    // The observer does not keep the player alive. Once the player is gone the block is still
    // called, with 0.0, until the observer is destroyed.
    std::weak_ptr<AVPPlatformPlayer> weak = weak_from_this();
    return std::make_unique<AVPPeriodicTimeObserver>(
            interval,
            [weak] {
                const auto self = weak.lock();
                return self ? self->currentTime() : 0.0;
            },
            std::move(block));
}

} // namespace pellix
