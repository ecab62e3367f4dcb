/*
 * Switches between the platform player and the frame player and carries what they report to their
 * windows. awakeFromNib must run first, because loadPlaybackItem uses the chosen player and window
 * without checking them. A load stops and hides the old pair, clears the display, then starts the
 * new player, whose callbacks set the loaded or failed flag and give the slider its range. Texts
 * and audio tracks may arrive on other threads, so they are passed to the main queue before a
 * window or the row count is touched.
 */
#include "app/PXPMediaPlayers.h"

#include "app/PXPApplePlayer.h"
#include "app/PXPApplePlayerView.h"
#include "app/PXPFramePlayer.h"
#include "base/Log.h"
#include "base/MainQueue.h"
#include "formats/engines/HDFAppleAVUtility.h"
#include "playback/view/AVPOpenGLView.h"

#include <QWidget>

namespace pellix {

namespace {

constexpr int kLargestFirstSide = 960;

} // namespace

PXPMediaPlayers::PXPMediaPlayers(Hooks hooks) : hooks_(std::move(hooks)) {}

PXPMediaPlayers::~PXPMediaPlayers()
{
    // Either player is null if awakeFromNib never ran. Both are paused here because the accessors
    // hand out shared pointers, so a player can outlive this object.
    if (applePlayer_)
        applePlayer_->forcePause();
    if (framePlayer_)
        framePlayer_->forcePause();
}

void PXPMediaPlayers::awakeFromNib()
{
    // The players come before the windows: the transports take weak pointers to them when built,
    // and a weak pointer to a null player would stay empty for good.
    applePlayer_ = std::make_shared<PXPApplePlayer>();
    framePlayer_ = std::make_shared<PXPFramePlayer>();
    auto* appleView = new PXPApplePlayerView(); // owned by its window below
    appleView->awakeFromNib();
    appleView_ = appleView;
    appleWindow_ = std::make_unique<PXPMediaWindow>(QStringLiteral("Platform Playback"), appleView,
                                                    applePlayerTransport());
    auto* frameView = new AVPOpenGLView(); // owned by its window below
    frameView_ = frameView;
    frameWindow_ = std::make_unique<PXPMediaWindow>(QStringLiteral("Frame Playback"), frameView,
                                                    framePlayerTransport());
    framePlayer_->setVideoView(frameView);
    // weak_from_this is still empty inside a constructor, so this cannot move there. The players
    // hold their delegate weakly, since this object owns them and a strong pointer back would keep
    // all three alive.
    std::weak_ptr<PXPMediaPlayers> weak = weak_from_this();
    applePlayer_->setMediaCoordinationDelegate(weak);
    framePlayer_->setMediaCoordinationDelegate(weak);
}

void PXPMediaPlayers::loadRequested()
{
    loaded_.set(false);
    loadFailed_.set(false);
}

void PXPMediaPlayers::loadPlaybackItem(const PXPPlaybackItem& item)
{
    // An item without a utility gives null here too and so goes to the frame player.
    const bool platform = dynamic_cast<const HDFAppleAVUtility*>(item.playbackUtility.get()) != nullptr;
    const std::filesystem::path& clip = item.videoURL;
    if (activePlayer_)
        activePlayer_->forcePause();
    if (activeWindow_)
        activeWindow_->hide();
    // A hidden window's picture asks for no refreshes.
    if (appleView_)
        appleView_->haltRenderCallback();
    if (frameView_)
        frameView_->haltRenderCallback();
    // Set before the load, so that the clip's first display can already use the requested type.
    if (const auto type = item.timeDisplayType())
        establishNativeTimeStampDisplayType(*type);
    activePlayer_ = platform ? std::static_pointer_cast<PXPMediaPlayer>(applePlayer_)
                             : std::static_pointer_cast<PXPMediaPlayer>(framePlayer_);
    activeWindow_ = platform ? appleWindow_.get() : frameWindow_.get();
    activeWindow_->setFrameCount(0);
    showText({});
    // Needed after the text was cleared: if the old and new clips both stand at frame 0 with the
    // same timecode, the player would take the display as already reported and the label would
    // stay blank.
    activePlayer_->forgetLastDisplay();
    audioRows_ = 0;
    if (hooks_.clearAudioTracks)
        hooks_.clearAudioTracks();
    activeWindow_->setWindowTitle(QString::fromStdString(clip.filename().string()));
    activeWindow_->show();
    activeWindow_->raise();
    activeWindow_->activateWindow();
    std::weak_ptr<PXPMediaPlayers> weak = weak_from_this();
    if (platform) {
        // Only failure is handled in this callback; success is recorded by
        // playbackMechanismsSuccessfullyBuiltForPlayer, which also sizes the window.
        applePlayer_->loadVideoFileAtURLForAVPlayback(
                clip, item.audioURLs, item.metadata, weak, [weak, clip](const Dictionary& outcome) {
                    const auto self = weak.lock();
                    if (!self || outcome.boolValue("loaded"))
                        return;
                    logf("could not play {} on the platform player", clip.string());
                    self->loadFailed_.set(true);
                });
        return;
    }
    framePlayer_->loadVideoFileAtURLForFFmpegPlayback(clip, item.audioURLs, [weak, clip](bool built) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (!built)
            logf("could not play {} on the frame player", clip.string());
        (built ? self->loaded_ : self->loadFailed_).set(true);
        if (!built)
            return;
        self->framePlayer_->asynchronuslyUpdateVideoFrameNumberAndTimecodeDisplay();
        // The slider's range belongs to a widget, so it is set from the main queue, whichever
        // thread the player answers on.
        MainQueue::async([weak] {
            if (const auto self = weak.lock())
                self->clipLoaded();
        });
    });
}

PXPApplePlayerView* PXPMediaPlayers::playerView()
{
    return appleView_;
}

// Works on the window directly, without going through the main queue, so it must be called on the
// GUI thread.
void PXPMediaPlayers::playbackMechanismsSuccessfullyBuiltForPlayer(PXPApplePlayer& player)
{
    loaded_.set(true);
    const Size size = player.nativeSize();
    if (appleWindow_ && size.width > 0 && size.height > 0) {
        // Shrinks large pictures but never enlarges small ones: 1920 by 1080 gives 960 / 1920 =
        // 0.5, while 640 by 480 gives 1.5, cut to 1.0. The size test above also keeps the divisor
        // from being zero.
        const double scale = std::min(1.0, double(kLargestFirstSide) / std::max(size.width, size.height));
        appleWindow_->sizeToPicture(size, scale);
    }
    clipLoaded();
    player.asynchronuslyUpdateVideoFrameNumberAndTimecodeDisplay();
}

void PXPMediaPlayers::clipLoaded()
{
    if (activeWindow_)
        activeWindow_->setFrameCount(frameCountOfActiveClip());
}

void PXPMediaPlayers::videoLoadedWithDimensions(Size) {}

void PXPMediaPlayers::videoLoadedWithMetadata(const Dictionary&) {}

AVMTimeDisplayType PXPMediaPlayers::preferredTimeStampDisplayType() const
{
    return hooks_.preferredTimeStampDisplayType ? hooks_.preferredTimeStampDisplayType() : 4;
}

void PXPMediaPlayers::establishNativeTimeStampDisplayType(AVMTimeDisplayType type)
{
    if (hooks_.establishTimeDisplayType)
        hooks_.establishTimeDisplayType(type);
}

void PXPMediaPlayers::frameNumberOfMostRecentleyPlayedFrame(uint64_t frameNumber)
{
    showText(std::to_string(frameNumber));
}

void PXPMediaPlayers::timecodeStringForMostRecentlyPlayedFrame(const std::string& text)
{
    showText(text);
}

void PXPMediaPlayers::showText(const std::string& text)
{
    // Stored at once on the calling thread, while the labels follow when the main queue gets to
    // the job.
    shownText_.set(text);
    std::weak_ptr<PXPMediaPlayers> weak = weak_from_this();
    MainQueue::async([weak, text] {
        const auto self = weak.lock();
        if (!self)
            return;
        for (PXPMediaWindow* window : {self->appleWindow_.get(), self->frameWindow_.get()}) {
            if (window)
                window->setText(QString::fromStdString(text));
        }
        // The frame is read when the job runs, so it can be later than the one the text was made
        // for.
        if (self->activeWindow_)
            self->activeWindow_->showFrame(
                    self->activePlayer_ ? self->activePlayer_->currentlyRenderedVideoFrame() : 0);
    });
}

void PXPMediaPlayers::audioChannelPlayers(std::vector<std::shared_ptr<AVPAudioPlayer>> players,
                                          uint64_t loadedForTrack)
{
    std::weak_ptr<PXPMediaPlayers> weak = weak_from_this();
    // The row is chosen inside the job because audioRows_ belongs to the GUI thread. The lambda is
    // mutable so that the players can be moved on to the hook.
    MainQueue::async([weak, players = std::move(players), loadedForTrack]() mutable {
        const auto self = weak.lock();
        if (!self || !self->hooks_.addAudioTrack)
            return;
        // Track 0 (the frame player's every track) takes the next row.
        const uint64_t row = loadedForTrack == 0 ? self->audioRows_ + 1 : loadedForTrack;
        // Keeps the highest row used, so unnumbered tracks never land on a taken one: after track
        // 5 the next track 0 gets row 6, and a later track 2 leaves the mark at 6.
        self->audioRows_ = std::max(self->audioRows_, row);
        self->hooks_.addAudioTrack(row, std::move(players));
    });
}

void PXPMediaPlayers::slideActionEnded() {}

} // namespace pellix
