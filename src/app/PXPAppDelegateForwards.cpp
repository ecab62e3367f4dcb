// The delegate's bus-facing and menu methods, each handed to the class that owns its concern.
#include "app/PXPAppDelegate.h"

#include "app/PXPClipLoader.h"
#include "app/PXPClipRecognizer.h"
#include "app/PXPFrameReports.h"
#include "app/PXPMediaPlayers.h"
#include "app/PXPOpenPanel.h"
#include "app/PXPPlaybackEnd.h"
#include "app/PXPPlaybackWindow.h"
#include "app/PXPPlaybackWindows.h"
#include "app/PXPTimeDisplayController.h"
#include "app/PXPTransportController.h"
#include "playback/composition/AVPCompositionPlayer.h"

namespace pellix {

// The player is asked of the loader on every call and not cached in the delegate, so after a
// reload callers get the loader's present one. The result can be null, and callers that use it
// directly have to check, as takeSnapshotOfCurrentFrame does.
std::shared_ptr<AVPCompositionPlayer> PXPAppDelegate::compositionPlayer() const
{
    return loader_->compositionPlayer();
}

void PXPAppDelegate::loadTheHelpFile()
{
    windows_->loadTheHelpFile();
}

void PXPAppDelegate::openTheHelpFile()
{
    windows_->openTheHelpFile();
}

void PXPAppDelegate::toggleVisibilityForWindow(QWidget* window)
{
    windows_->toggleVisibilityForWindow(window);
}

void PXPAppDelegate::loadVideoFileAtPathWithMetaData(const std::string& path, const Dictionary& metadata)
{
    loader_->loadVideoFileAtPathWithMetaData(path, metadata);
}

void PXPAppDelegate::loadMultipleFilePlaybackWithDictionary(const Dictionary& registry,
                                                            const std::string& key)
{
    // The registry and key are handed to the end-of-playback object before the load starts, so
    // they are in place by the time the clip can reach its end. They are remembered even when the
    // entry then fails to load.
    end_->rememberRegistry(registry, key);
    loader_->loadRegistryEntry(registry, key);
}

void PXPAppDelegate::loadVideoFileAtURL(const std::string& url, const List& audioFiles,
                                        const Dictionary& metadata)
{
    loader_->loadVideoFileAtURL(url, audioFiles, metadata);
}

void PXPAppDelegate::loadVideoFileAtPath(const std::string& path)
{
    // The plain request carries no metadata: it loads the clip like a request with none.
    loader_->loadVideoFileAtPathWithMetaData(path, Dictionary());
}

void PXPAppDelegate::loadPlayersForPlaybackItems(const PXPPlaybackItem& item)
{
    loader_->loadPlayersForPlaybackItems(item);
}

void PXPAppDelegate::configureAndOpenPlaybackWindow()
{
    // Player and item are both read from the loader at the moment of the call, so the window is
    // configured from the loader's present state and not from an earlier clip.
    windows_->configureAndOpenPlaybackWindow(compositionPlayer(), loader_->currentItem());
}

PXPWindowFrame PXPAppDelegate::scaleSizeToFitTheScreen(Size size) const
{
    return windows_->scaleSizeToFitTheScreen(size);
}

void PXPAppDelegate::changeTheAspectRatio(uint64_t a, uint64_t b)
{
    // Unlike the sizing calls below, this one passes no player; the two numbers go on in the order
    // given and are not checked here, zero included.
    windows_->changeTheAspectRatio(a, b);
}

void PXPAppDelegate::sizePlaybackWindowToHalfSize()
{
    // Each of the three sizing methods fetches the player anew, so a clip loaded since the last
    // resize is the one that is handed over. With no clip the pointer passed is null.
    windows_->sizePlaybackWindowToHalfSize(compositionPlayer());
}

void PXPAppDelegate::sizePlaybackWindowToFitScreen()
{
    windows_->sizePlaybackWindowToFitScreen(compositionPlayer());
}

void PXPAppDelegate::sizePlaybackWindowToActualSize()
{
    windows_->sizePlaybackWindowToActualSize(compositionPlayer());
}

void PXPAppDelegate::playPausePushed()
{
    transport_->playPausePushed();
}

void PXPAppDelegate::stepForward()
{
    transport_->stepForward();
}

void PXPAppDelegate::stepBack()
{
    transport_->stepBack();
}

void PXPAppDelegate::resetPlaybackToFirstFrame()
{
    transport_->resetPlaybackToFirstFrame();
}

void PXPAppDelegate::resetPlaybackToLastFrame()
{
    transport_->resetPlaybackToLastFrame();
}

void PXPAppDelegate::timingSliderClicked(bool mouseUp)
{
    transport_->timingSliderClicked(mouseUp);
}

void PXPAppDelegate::toggleLoopPlayback()
{
    transport_->toggleLoopPlayback();
}

void PXPAppDelegate::muteAudio()
{
    transport_->muteAudio();
}

void PXPAppDelegate::increaseAudioLevel()
{
    transport_->increaseAudioLevel();
}

void PXPAppDelegate::decreaseAudioLevel()
{
    transport_->decreaseAudioLevel();
}

void PXPAppDelegate::audioSliderValueChanged()
{
    transport_->audioSliderValueChanged();
}

void PXPAppDelegate::updateAllAudioTracksToVolumeLevel(double level)
{
    // The level is passed on as given; no range is enforced at this point.
    transport_->updateAllAudioTracksToVolumeLevel(level);
}

void PXPAppDelegate::updateInterfaceToMatchPlayback()
{
    transport_->updateInterfaceToMatchPlayback();
}

void PXPAppDelegate::bufferingHasCompleted()
{
    // Goes to the same object that playbackMechanismsConfigured installs as the frame player's
    // buffering delegate, so a direct call and a report from the engine take one path.
    frameReports_->bufferingHasCompleted();
}

void PXPAppDelegate::monitorKeyPressActions()
{
    transport_->monitorKeyPressActions();
}

void PXPAppDelegate::asynchronuslyUpdateVideoFrameRenderedAtFrameNumber(uint64_t frameNumber,
                                                                        AVMVideoFrameRate playbackRate)
{
    // This is the direct way to the time display. The frame player does not call it on the
    // delegate: its timecode delegate is frameReports_.
    timeDisplay_->asynchronuslyUpdateVideoFrameRenderedAtFrameNumber(frameNumber, playbackRate);
}

void PXPAppDelegate::timecodeDisplayMenuSelectionOccured()
{
    timeDisplay_->timecodeDisplayMenuSelectionOccured();
}

AVMTimeDisplayType PXPAppDelegate::preferredTimeStampDisplayType() const
{
    return timeDisplay_->preferredTimeStampDisplayType();
}

void PXPAppDelegate::establishNativeTimeStampDisplayType(AVMTimeDisplayType type)
{
    // Also called while a clip is being wired up, when its playback item names a display type; a
    // later call replaces that choice for the time display.
    timeDisplay_->establishNativeTimeStampDisplayType(type);
}

std::string PXPAppDelegate::frameTimeStampValue() const
{
    // The snapshot code puts this text into the file name, reading it before it leaves the calling
    // thread.
    return timeDisplay_->frameTimeStampValue();
}

void PXPAppDelegate::playerReachedTheEndNotification(const Notification& notification)
{
    // No change of thread happens here: the notification is passed on in whichever thread it
    // arrived.
    end_->playerReachedTheEndNotification(notification);
}

void PXPAppDelegate::browseForVideoFile()
{
    PXPPlaybackWindow* window = windows_->window();
    // A hidden window is not used as the parent, so the panel then stands on its own. runModal
    // returns only when the panel is finished; an empty result means nothing was chosen, and the
    // current clip is left as it is.
    if (auto chosen = PXPOpenPanel(window->isVisible() ? window : nullptr).runModal())
        openChosenVideoItem(*chosen);
}

void PXPAppDelegate::openChosenVideoItem(const std::filesystem::path& url)
{
    loader_->openChosenVideoItem(url);
}

void PXPAppDelegate::loadMetadataForVideoVolumeAtURL(const std::filesystem::path& url, Dictionary existing,
                                                     std::function<void(HDFUtilityRef, Dictionary)> handler)
{
    // Static, so it can run without a delegate. Both by-value arguments are moved on, which spares
    // a copy of the dictionary and of whatever the handler has captured.
    PXPClipRecognizer::loadMetadataForVideoVolumeAtURL(url, std::move(existing), std::move(handler));
}

} // namespace pellix
