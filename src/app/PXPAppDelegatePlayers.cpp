// The composition player of the current clip: made, configured and wired to the window.
#include "app/PXPAppDelegate.h"

#include "app/PXPPlaybackItem.h"
#include "app/PXPPlaybackWindow.h"
#include "base/Log.h"
#include "formats/HDFMetadataKeys.h"
#include "media/io/AVMOptionKeys.h"

namespace pellix {

void PXPAppDelegate::loadPlayersForPlaybackItems(const Dictionary& item)
{
    loopPlayback_ = item.boolValue(kAVMLoopPlaybackKey, false);
    if (const Dictionary* metadata = item.dictionary(kPXPMetadataKey))
        if (auto dimensions = metadata->size(kHDFMediaMetadataDimensions)) {
            naturalDimensions_ = *dimensions;
            playbackDimensions_ = *dimensions;
        }
    decodeOptions_ = item;
    lastRoute_ = PXPPlayerChoice::configureRoute(item.object<HDFUtility>(kPXPPlaybackUtilityKey).get(),
                                                 item.object<HDFUtility>(kPXPMediaUtilityKey).get(),
                                                 item.contains(kAVMColorTransformerKey));
    logf("no playback engine in this build; cannot play");
    showCouldNotPlayAlert();
}

void PXPAppDelegate::configureAndOpenPlaybackWindow() {}
void PXPAppDelegate::playPausePushed() {}
void PXPAppDelegate::stepForward() {}
void PXPAppDelegate::stepBack() {}
void PXPAppDelegate::resetPlaybackToFirstFrame() {}
void PXPAppDelegate::resetPlaybackToLastFrame() {}
void PXPAppDelegate::timingSliderClicked(bool) {}
void PXPAppDelegate::toggleLoopPlayback() { loopPlayback_ = !loopPlayback_; }
void PXPAppDelegate::muteAudio() {}
void PXPAppDelegate::increaseAudioLevel() {}
void PXPAppDelegate::decreaseAudioLevel() {}
void PXPAppDelegate::audioSliderValueChanged() {}
void PXPAppDelegate::updateAllAudioTracksToVolumeLevel(double) {}
void PXPAppDelegate::bufferingHasCompleted() {}
void PXPAppDelegate::monitorKeyPressActions() {}
void PXPAppDelegate::refreshVolumeIcon(double) {}
bool PXPAppDelegate::eventFilter(QObject* watched, QEvent* event) { return QObject::eventFilter(watched, event); }
void PXPAppDelegate::establishInitialPlaybackForLoadedVideoWithMetadata(Dictionary) {}
PXPWindowFrame PXPAppDelegate::scaleSizeToFitTheScreen(Size size) const { return PXPWindowSizing(screenSize()).scaleSizeToFitTheScreen(size); }
void PXPAppDelegate::changeTheAspectRatio(uint64_t, uint64_t) {}
void PXPAppDelegate::sizePlaybackWindowToHalfSize() {}
void PXPAppDelegate::sizePlaybackWindowToFitScreen() {}
void PXPAppDelegate::sizePlaybackWindowToActualSize() {}
Size PXPAppDelegate::screenSize() const { return {}; }
QVariantMap PXPAppDelegate::testState() const { return {}; }
bool PXPAppDelegate::performTestControl(const QString&, double) { return false; }

} // namespace pellix
