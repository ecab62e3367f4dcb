#include "app/PXPFramePlayer.h"

#include "base/MainQueue.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/audio/AVPAudioChannelPlayer.h"
#include "playback/composition/AVPCompositionPlayer.h"
#include "playback/view/AVPOpenGLView.h"
#include "playback/view/VideoFrameMailbox.h"

#include <map>

namespace pellix {

// The frame player's reports of the frame on screen, turned into the media player's time display.
struct PXPFramePlayer::FrameReports : AVPVideoTimecodeDelegate {
    std::weak_ptr<PXPFramePlayer> player;

    void asynchronuslyUpdateVideoFrameRenderedAtFrameNumber(uint64_t frameNumber, AVMVideoFrameRate) override
    {
        if (const auto self = player.lock()) {
            self->setCurrentlyRenderedVideoFrame(frameNumber);
            if (const auto video = self->videoFramePlayer())
                self->setPlaybackLocation(video->playbackLocation());
            self->asynchronuslyUpdateVideoFrameNumberAndTimecodeDisplay();
        }
    }
};

PXPFramePlayer::PXPFramePlayer() = default;

PXPFramePlayer::~PXPFramePlayer()
{
    if (const auto player = compositionPlayer())
        player->forcePause();
}

void PXPFramePlayer::loadVideoFileAtURLForFFmpegPlayback(
        const std::filesystem::path& url, const std::vector<std::filesystem::path>& audioFileURLs,
        LoadCompletion completion)
{
    forcePause();
    setMediaFileURL(url);
    setVideoFrameRate(0);
    setCurrentlyRenderedVideoFrame(0); // a new clip starts at its first frame
    auto player = AVPCompositionPlayer::unconfiguredPlayer();
    player->forcePause();
    {
        std::lock_guard lock(mutex_);
        composition_ = player;
        audioPlayers_.clear();
        audioTracks_ = 0;
    }
    std::weak_ptr<PXPFramePlayer> weak = std::static_pointer_cast<PXPFramePlayer>(shared_from_this());
    // The first picture shows while the sound is still being set up.
    player->setVideoPlayerReadyHandler([weak, weakPlayer = std::weak_ptr(player)] {
        const auto ready = weakPlayer.lock();
        const auto video = ready ? ready->videoFramePlayer() : nullptr;
        if (video)
            MainQueue::async([weak, video] {
                if (const auto self = weak.lock())
                    self->presentOnView(video);
            });
    });
    player->asynchronuslyConfigurePlayerForMultiMediaFileAtURL(url, audioFileURLs, nullptr,
                                                               [weak, player, completion](bool built) {
                                                                   if (const auto self = weak.lock())
                                                                       self->playersLoaded(player, built);
                                                                   if (completion)
                                                                       completion(built);
                                                               });
}

void PXPFramePlayer::playersLoaded(const std::shared_ptr<AVPCompositionPlayer>& player, bool built)
{
    if (!built || compositionPlayer() != player)
        return;
    setPlaybackDuration(player->primaryTrackPlayer() ? player->primaryTrackPlayer()->playbackDuration()
                                                     : 0.0);
    std::map<uint64_t, std::vector<std::shared_ptr<AVPAudioPlayer>>> tracks;
    std::vector<std::shared_ptr<AVPAudioPlayer>> all;
    for (const auto& track : player->audioTrackPlayers()) {
        const auto channel = std::dynamic_pointer_cast<AVPAudioChannelPlayer>(track);
        if (auto audio = std::dynamic_pointer_cast<AVPAudioPlayer>(track)) {
            tracks[channel ? channel->trackNumber() : AVPAudioChannelPlayer::kNoTrack].push_back(audio);
            all.push_back(std::move(audio));
        }
    }
    {
        std::lock_guard lock(mutex_);
        audioPlayers_ = all;
        audioTracks_ = tracks.size();
    }
    // Every track is reported as track 0: the audio-tracks window numbers the rows itself.
    if (const auto delegate = mediaCoordinationDelegate()) {
        for (auto& [number, players] : tracks)
            delegate->audioChannelPlayers(std::move(players), 0);
    }
    const auto video = player->videoFramePlayer();
    if (!video)
        return;
    setVideoFrameRate(video->videoFrameRate());
    setVideoDimensions(video->videoDimensions());
    auto reports = std::make_shared<FrameReports>();
    reports->player = std::static_pointer_cast<PXPFramePlayer>(shared_from_this());
    video->setTimecodeDelegate(reports);
    {
        std::lock_guard lock(mutex_);
        reports_ = reports;
    }
    std::weak_ptr<PXPFramePlayer> weak = std::static_pointer_cast<PXPFramePlayer>(shared_from_this());
    MainQueue::async([weak, video] {
        if (const auto self = weak.lock())
            self->presentOnView(video);
    });
}

void PXPFramePlayer::setVideoView(AVPOpenGLView* view)
{
    view_ = view;
}

void PXPFramePlayer::presentOnView(const std::shared_ptr<AVPVideoFramePlayer>& video)
{
    if (!view_ || videoFramePlayer() != video)
        return;
    video->setVideoFrameRenderDelegate(view_->renderDelegate());
    view_->setVideoDataSource(video);
    view_->invokeRenderCallback();
}

void PXPFramePlayer::togglePlayPause()
{
    const auto player = compositionPlayer();
    if (!player)
        return;
    // By what was asked, not by whether the picture moves: while a start is on its way or play
    // waits for frames the composition renders nothing, and a press then means pause.
    player->togglePlayPause();
    setPauseRendering(!player->playRequested());
}

void PXPFramePlayer::forcePause()
{
    setPauseRendering(true);
    if (const auto player = compositionPlayer())
        player->forcePause();
}

void PXPFramePlayer::advanceToNextFrame()
{
    forcePause();
    if (const auto player = compositionPlayer())
        player->advanceToNextFrame();
}

void PXPFramePlayer::retreatToPreviousFrame()
{
    forcePause();
    if (const auto player = compositionPlayer())
        player->retreatToPreviousFrame();
}

void PXPFramePlayer::seekToInitialFrame()
{
    resetVideoPlaybackPointToLocationInSeconds(0.0, true);
}

void PXPFramePlayer::seekToFinalFrame()
{
    const AVMFramesPerSeconds fps = AVMFramesPerSecondsMakeWithFrameRate(videoFrameRate());
    const double frame = fps.frames > 0 ? double(fps.realSeconds) / double(fps.frames) : 0.0;
    resetVideoPlaybackPointToLocationInSeconds(std::max(0.0, playbackDuration() - 10.0 * frame), true);
}

void PXPFramePlayer::resetVideoPlaybackPointToLocationInSeconds(double seconds, bool syncAudio)
{
    forcePause();
    // The composition's shuttle serves one request and keeps the newest waiting.
    if (const auto player = compositionPlayer())
        player->updatePlaybackLocationToTimeStamp(seconds, syncAudio, [](bool) {});
}

void PXPFramePlayer::resetPlaybackPointToLocationInSeconds(double seconds)
{
    resetVideoPlaybackPointToLocationInSeconds(seconds, false);
}

void PXPFramePlayer::asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(ImageCompletion completion)
{
    const auto video = videoFramePlayer();
    if (!video) {
        PXPMediaPlayer::asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(std::move(completion));
        return;
    }
    video->asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(
            [completion](std::shared_ptr<AVMImage> image) {
                if (completion)
                    completion(std::move(image));
            });
}

size_t PXPFramePlayer::numberOfAudioTracks() const
{
    std::lock_guard lock(mutex_);
    return audioTracks_;
}

std::vector<std::shared_ptr<AVPAudioPlayer>> PXPFramePlayer::audioPlayers() const
{
    std::lock_guard lock(mutex_);
    return audioPlayers_;
}

std::shared_ptr<AVPVideoFramePlayer> PXPFramePlayer::videoFramePlayer() const
{
    const auto player = compositionPlayer();
    return player ? player->videoFramePlayer() : nullptr;
}

std::shared_ptr<AVPCompositionPlayer> PXPFramePlayer::compositionPlayer() const
{
    std::lock_guard lock(mutex_);
    return composition_;
}

} // namespace pellix
