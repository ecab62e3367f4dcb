/*
 * Opens a clip on a worker queue, then on the main queue derives its frame rate, timecode offset,
 * picture view and audio mix before the first seek to 0. A load makes a new player pair, and that
 * pair's identity tells the late result of an earlier load from the current one. The periodic
 * observer and finished seeks both post a read of the player's time to the main queue, which moves
 * the frame number and location and, on a new frame, the display. State is copied out under one
 * non-recursive mutex, so callbacks run without holding it.
 */
#include "app/PXPApplePlayer.h"

#include "app/PXPApplePlayerView.h"
#include "base/GlobalQueue.h"
#include "base/Log.h"
#include "base/MainQueue.h"
#include "formats/HDFMetadataKeys.h"
#include "media/time/AVMFrameRate.h"
#include "media/timecode/AVMTimeCode.h"
#include "playback/audio/AVPAudioPlayer.h"
#include "playback/platform/AVPAppleVideoTrackPlayer.h"
#include "playback/view/AVPOpenGLView.h"
#include "playback/view/VideoFrameMailbox.h"

#include <cmath>

namespace pellix {

namespace {

constexpr auto kObservationInterval = std::chrono::milliseconds(100);
constexpr uint64_t kNTSCAndDropFrameBits = 0x3000;

} // namespace

// The token is declared before the lock, so it is destroyed after the mutex is released: the
// observer's teardown never runs while the lock is held.
PXPApplePlayer::~PXPApplePlayer()
{
    std::unique_ptr<AVPPeriodicTimeObserver> token;
    std::lock_guard lock(mutex_);
    token = std::move(timeObserverToken_);
}

// The arguments are stored first because loadPlayerWithDelegate takes the clip and audio files
// from the members, and readVideoFacts later takes the metadata from there.
void PXPApplePlayer::loadVideoFileAtURLForAVPlayback(const std::filesystem::path& url,
                                                     const std::vector<std::filesystem::path>& audioFileURLs,
                                                     Dictionary metadata,
                                                     std::weak_ptr<PXPApplePlayerDelegate> delegate,
                                                     LoadReport loadCompletionBlock)
{
    {
        std::lock_guard lock(mutex_);
        playerURL_ = url;
        audioFiles_ = audioFileURLs;
        utilityMetadata_ = std::move(metadata);
    }
    setMediaFileURL(url);
    loadPlayerWithDelegate(std::move(delegate), std::move(loadCompletionBlock));
}

void PXPApplePlayer::loadPlayerWithDelegate(std::weak_ptr<PXPApplePlayerDelegate> delegate,
                                            LoadReport playerLoadedBlock)
{
    // Pausing acts on the pair held now, so it must come before the new pair replaces it;
    // otherwise the old clip would play on.
    forcePause();
    auto pair = std::make_shared<PXPApplePlayerPair>();
    std::unique_ptr<AVPPeriodicTimeObserver> oldToken;
    {
        std::lock_guard lock(mutex_);
        delegate_ = std::move(delegate);
        // From here a result for any other pair is stale. Replacing the completion as well means
        // that a load overtaken before its set-up reports nothing.
        videoAVPair_ = pair;
        loadCompletion_ = std::move(playerLoadedBlock);
        oldToken = std::move(timeObserverToken_);
    }
    const auto url = playerURL();
    std::vector<std::filesystem::path> audioFiles;
    {
        std::lock_guard lock(mutex_);
        audioFiles = audioFiles_;
    }
    // shared_from_this needs the player to be owned by a shared_ptr already, so a load cannot
    // start from a constructor.
    std::weak_ptr<PXPApplePlayer> weak = std::static_pointer_cast<PXPApplePlayer>(shared_from_this());
    // The job owns the pair but holds the player weakly: opening a slow file does not keep a
    // discarded player alive.
    GlobalQueue::shared().async([weak, pair, url, audioFiles] {
        const bool opened = pair->player()->replaceCurrentItemWithFileAtURL(url, true, audioFiles);
        MainQueue::async([weak, pair, opened] {
            const auto self = weak.lock();
            if (!self || self->videoAVPair() != pair)
                return; // a later load took over
            if (!opened) {
                self->report({{"isPlayable", false}});
                return;
            }
            // Set-up must come before the seek: setPlayerLocation does nothing while the cached
            // time scale is 0, as it is before the first set-up.
            self->setUpPlaybackOfPlayerPair(pair);
            self->setPlayerLocation(0);
        });
    });
}

// The completion is copied under the lock and called outside it, so it may call the player's
// locking getters without a deadlock.
void PXPApplePlayer::report(const Dictionary& outcome)
{
    LoadReport completion;
    {
        std::lock_guard lock(mutex_);
        completion = loadCompletion_;
    }
    if (completion)
        completion(outcome);
}

void PXPApplePlayer::setUpPlaybackOfPlayerPair(const std::shared_ptr<PXPApplePlayerPair>& pair)
{
    const auto player = pair->player();
    {
        std::lock_guard lock(mutex_);
        cachedDurationSeconds_ = player->durationInSeconds();
        // A missing time scale falls back to 600, which keeps the conversions between ticks and
        // seconds usable.
        cachedTimescale_ = player->durationTimescale() > 0 ? player->durationTimescale() : 600;
    }
    // Needs the time scale cached just above: 12.5 seconds at 600 ticks a second give a duration
    // of 7500.
    setPlaybackDuration(double(scaledPlaybackTimeFromSeconds(player->durationInSeconds())));
    if (player->videoPlayer()) {
        readVideoFacts(pair);
        showPicture(pair);
    }
    makeAudioSwitches(player->audioTrackCount());
    // Every track starts audible, at the volume the platform player has now.
    TrackIndexes all;
    for (size_t i = 0; i < player->audioTrackCount(); ++i)
        all.insert(i);
    configureAudioMixWithAudibleTrackIndicies(all, double(player->volume()));
    // Read where the picture stands once on the main thread: a time read earlier on the
    // observer's thread may come after a seek's landing and put the display back.
    std::weak_ptr<PXPApplePlayer> weak = std::static_pointer_cast<PXPApplePlayer>(shared_from_this());
    auto token = player->addPeriodicTimeObserver(kObservationInterval, [weak](double) {
        if (const auto self = weak.lock())
            self->followPictureSoon();
    });
    {
        std::lock_guard lock(mutex_);
        timeObserverToken_ = std::move(token);
    }
    report({{"loaded", true}});
    if (const auto delegate = delegate_.lock())
        delegate->playbackMechanismsSuccessfullyBuiltForPlayer(*this);
}

void PXPApplePlayer::readVideoFacts(const std::shared_ptr<PXPApplePlayerPair>& pair)
{
    const auto video = pair->player()->videoPlayer();
    const AVMFramesPerSeconds rate = video->framesPerSeconds();
    const double fps = rate.nominalSeconds > 0 ? double(rate.frames) / double(rate.nominalSeconds) : 0.0;
    const Dictionary metadata = utilityMetadata();
    // F is the rounded rate times 1000, G the exact rate times 1000 cut to a whole number. At
    // 30000/1001 fps they are 30000 and 29970, so they differ and nominal becomes 1001; at 25 fps
    // both are 25000 and it stays 1000.
    const auto F = uint64_t(std::llround(fps)) * 1000;
    const auto G = uint64_t(fps * 1000.0);
    const uint64_t nominal = F != G ? 1001 : 1000;
    {
        std::lock_guard lock(mutex_);
        cachedFramesPerSecond_ = fps;
        cachedAVMFps_ = AVMFramesPerSecondsMakeWithRealAndNominal(F, 1000, nominal);
    }
    AVMVideoFrameRate code =
            AVMFrameRate::closestWellDefinedFrameRateForFrames(F, nominal, uint64_t(INT64_MAX));
    // The bits are added before the code is stored or asked about half steps, so the later rate
    // and timecode calls see the drop-frame form too.
    if (metadata.boolValue(kHDFMediaMetadataDropFrame))
        code |= kNTSCAndDropFrameBits;
    setVideoFrameRate(code);
    setHalfStepTimecodePlayback(AVMFrameRate::isPlaybackHalfStepByDefault(code));
    if (halfStepTimecodePlayback())
        setHalfStepVideoFrameRate(AVMFrameRate::halfStepVideoFrameRateForFrame(code));
    setVideoDimensions(video->videoDimensions());
    // The encoded timecode wins; the text is read only when the encoded key is absent. With
    // neither, the frame offset is 0.
    std::optional<AVMBCDTimecode> start;
    if (metadata.contains(kHDFMediaMetadataEncodedStartTimecode))
        start = AVMBCDTimecode(metadata.unsignedIntegerValue(kHDFMediaMetadataEncodedStartTimecode));
    else if (const auto text = metadata.string(kHDFMediaMetadataTextualStartTimecode))
        start = AVMTimeCode::bcdTimecodeFromTextualTimecode(*text);
    // The start timecode is turned into a frame number at the half-step rate when playback steps
    // by halves, else at the clip's own rate.
    const AVMVideoFrameRate counted = halfStepTimecodePlayback() ? halfStepVideoFrameRate() : code;
    setTimecodeFrameOffset(start ? AVMTimeCode::timecodeFrameNumberForBCDTimecode(*start, counted) : 0);
}

// Without a delegate, view or surface this returns quietly and set-up goes on, so the clip still
// plays its sound.
void PXPApplePlayer::showPicture(const std::shared_ptr<PXPApplePlayerPair>& pair)
{
    const auto delegate = delegate_.lock();
    PXPApplePlayerView* view = delegate ? delegate->playerView() : nullptr;
    AVPOpenGLView* surface = view ? view->openGLView() : nullptr;
    const auto video = pair->player()->videoPlayer();
    if (!surface)
        return;
    pair->setPlayerLayer(surface->renderDelegate());
    setPlaybackOpenGLView(surface);
    video->setVideoFrameRenderDelegate(surface->renderDelegate());
    surface->setVideoDataSource(video);
    // Comes last, when the surface already has its data source and the video player its render
    // delegate.
    surface->invokeRenderCallback();
}

// Makes one AVPAudioPlayer per track as an on/off switch: a change of its silence state goes
// through setTrackAudible into the platform player's mix.
void PXPApplePlayer::makeAudioSwitches(size_t tracks)
{
    std::vector<std::shared_ptr<AVPAudioPlayer>> switches;
    std::vector<Subscription> observations;
    std::weak_ptr<PXPApplePlayer> weak = std::static_pointer_cast<PXPApplePlayer>(shared_from_this());
    for (size_t i = 0; i < tracks; ++i) {
        auto player = std::make_shared<AVPAudioPlayer>();
        // The switch's state, not each notice, decides: a window that echoes a change does not
        // turn the track back.
        observations.push_back(player->observeSilencePlayback([weak, i](const bool& silenced) {
            if (const auto self = weak.lock())
                self->setTrackAudible(i, !silenced);
        }));
        switches.push_back(std::move(player));
    }
    {
        std::lock_guard lock(mutex_);
        audioPlayers_ = switches;
        audioSwitches_ = std::move(observations);
    }
    const auto delegate = mediaCoordinationDelegate();
    // Tracks are announced with numbers from 1, so switch 0 goes out as 1. Without a coordination
    // delegate the loop does not run.
    for (size_t i = 0; delegate && i < switches.size(); ++i)
        delegate->audioChannelPlayers({switches[i]}, i + 1);
}

std::function<void(double)> PXPApplePlayer::currentTimeObservationBlock()
{
    std::weak_ptr<PXPApplePlayer> weak = std::static_pointer_cast<PXPApplePlayer>(shared_from_this());
    return [weak](double seconds) {
        const auto self = weak.lock();
        if (!self)
            return;
        // A frame's start may read a hair's breadth short of it.
        const auto frame = uint64_t(std::max(0.0, seconds * self->cachedFramesPerSecond() + 1e-6));
        self->setCurrentlyRenderedVideoFrame(frame);
        self->setPlaybackLocation(double(self->scaledPlaybackTimeFromSeconds(seconds)));
        // The location moves on every call, but the display is refreshed only when the frame
        // number changes.
        if (frame != self->lastObservedFrame_)
            self->asynchronuslyUpdateVideoFrameNumberAndTimecodeDisplay();
        self->lastObservedFrame_ = frame;
    };
}

// The time is read when the posted block runs, not when this is called, and from the pair held at
// that moment. If the player or pair is gone by then, `then` is dropped too.
void PXPApplePlayer::followPictureSoon(std::function<void()> then)
{
    std::weak_ptr<PXPApplePlayer> weak = std::static_pointer_cast<PXPApplePlayer>(shared_from_this());
    MainQueue::async([weak, block = currentTimeObservationBlock(), then = std::move(then)] {
        const auto self = weak.lock();
        const auto pair = self ? self->videoAVPair() : nullptr;
        if (!pair)
            return;
        block(pair->player()->currentTime());
        // The strong reference in self lasts through this call, which is why seekAnswered can pass
        // a block that captures the bare player.
        if (then)
            then();
    });
}

void PXPApplePlayer::configureAudioMixWithAudibleTrackIndicies(const TrackIndexes& indexes, double volume)
{
    const auto pair = videoAVPair();
    const size_t tracks = pair ? pair->player()->audioTrackCount() : 0;
    if (tracks == 0)
        return;
    // The mix has one gain per track: with three tracks, indexes {0, 2} and volume 0.5 it is 0.5,
    // 0, 0.5. An index past the last track has no gain to set.
    std::vector<float> mix(tracks, 0.0f);
    for (size_t i = 0; i < tracks; ++i)
        mix[i] = indexes.count(i) ? float(volume) : 0.0f;
    pair->player()->setAudioMix(std::move(mix));
    std::lock_guard lock(mutex_);
    enabledAudioTrackIndexes_ = indexes;
}

void PXPApplePlayer::toggleEnabledStatusOfAudioTrackAtIndex(size_t index)
{
    setTrackAudible(index, !enabledAudioTrackIndexes().count(index));
}

// Rebuilds the whole mix from the enabled set with one index added or removed. Asking for the
// state a track already has leaves the set as it was.
void PXPApplePlayer::setTrackAudible(size_t index, bool audible)
{
    const auto pair = videoAVPair();
    if (!pair)
        return;
    TrackIndexes indexes = enabledAudioTrackIndexes();
    if (audible)
        indexes.insert(index);
    else
        indexes.erase(index);
    configureAudioMixWithAudibleTrackIndicies(indexes, double(pair->player()->volume()));
}

// The caller gets shared ownership, so the pair it works on outlives a load that replaces it
// meanwhile.
std::shared_ptr<PXPApplePlayerPair> PXPApplePlayer::videoAVPair() const
{
    std::lock_guard lock(mutex_);
    return videoAVPair_;
}

double PXPApplePlayer::cachedFramesPerSecond() const
{
    std::lock_guard lock(mutex_);
    return cachedFramesPerSecond_;
}

AVMFramesPerSeconds PXPApplePlayer::cachedAVMFps() const
{
    std::lock_guard lock(mutex_);
    return cachedAVMFps_;
}

// 0 until a clip has been set up; setPlayerLocation takes that as no scale to seek by.
int64_t PXPApplePlayer::cachedTimescale() const
{
    std::lock_guard lock(mutex_);
    return cachedTimescale_;
}

PXPApplePlayer::TrackIndexes PXPApplePlayer::enabledAudioTrackIndexes() const
{
    std::lock_guard lock(mutex_);
    return enabledAudioTrackIndexes_;
}

std::vector<std::shared_ptr<AVPAudioPlayer>> PXPApplePlayer::audioPlayers() const
{
    std::lock_guard lock(mutex_);
    return audioPlayers_;
}

Dictionary PXPApplePlayer::utilityMetadata() const
{
    std::lock_guard lock(mutex_);
    return utilityMetadata_;
}

std::filesystem::path PXPApplePlayer::playerURL() const
{
    std::lock_guard lock(mutex_);
    return playerURL_;
}

} // namespace pellix
