// The player application's delegate: starts the player, publishes it on the session bus under its
// registration name, watches the parent, and quits when the parent goes away or the window closes.
// Its bus-facing and menu methods forward to the classes that own each concern: the load road
// (PXPClipLoader), the transport (PXPTransportController), the time display
// (PXPTimeDisplayController), the windows (PXPPlaybackWindows) and the end of playback
// (PXPPlaybackEnd); it wires a configured clip to all of them.
#pragma once

#include "app/AVPDistributedMediaPlayer.h"
#include "app/PXPWindowSizing.h"
#include "base/Dictionary.h"
#include "base/ErrorStatus.h"
#include "base/NotificationCenter.h"
#include "formats/HDFUtility.h"
#include "media/time/AVMVideoFrameRate.h"
#include "media/timecode/AVMTimeCodeManager.h"

#include <QObject>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace pellix {

class AVMDecodeActivity;

class AVPCompositionPlayer;
class PXPClipLoader;
class PXPFrameReports;
class PXPMediaPlayers;
class PXPParentWatch;
class PXPPlaybackEnd;
class PXPPlaybackWindows;
class PXPPlayerBusObject;
class PXPTestProbe;
class PXPTestProbeAdapter;
class PXPTimeDisplayController;
class PXPTransportController;
struct PXPPlaybackItem;

class PXPAppDelegate : public QObject,
                       public AVPDistributedMediaPlayer,
                       public std::enable_shared_from_this<PXPAppDelegate> {
    Q_OBJECT
public:
    // `arguments` are the program's: the registration name is the one after the program path.
    explicit PXPAppDelegate(QStringList arguments);
    ~PXPAppDelegate() override;

    // --- start-up, parent link, shutdown ---
    // Registers the decoders once for the process.
    static void initialize();
    void awakeFromNib();
    void applicationDidFinishLaunching();
    void vendSelf();
    void forceAppToFront();
    void maintainContactWithOldPellixApplication();
    void killCommunication() override;
    void applicationWillTerminate();
    void windowWillClose(QWidget* window);
    void loadTheHelpFile();
    void openTheHelpFile();
    void toggleVisibilityForWindow(QWidget* window);
    bool isPublished() const { return published_; }

    // --- load requests ---
    void loadVideoFileAtPathWithMetaData(const std::string& path, const Dictionary& metadata) override;
    void loadMultipleFilePlaybackWithDictionary(const Dictionary& registry, const std::string& key) override;
    void loadVideoFileAtURL(const std::string& url, const List& audioFiles,
                            const Dictionary& metadata) override;
    void loadVideoFileAtPath(const std::string& path) override;
    void loadPlayersForPlaybackItems(const PXPPlaybackItem& item);

    // --- window ---
    void configureAndOpenPlaybackWindow();
    PXPWindowFrame scaleSizeToFitTheScreen(Size size) const;
    void changeTheAspectRatio(uint64_t a, uint64_t b);
    void sizePlaybackWindowToHalfSize();
    void sizePlaybackWindowToFitScreen();
    void sizePlaybackWindowToActualSize();

    // --- transport ---
    void playPausePushed();
    void stepForward();
    void stepBack();
    void resetPlaybackToFirstFrame();
    void resetPlaybackToLastFrame();
    void timingSliderClicked(bool mouseUp);
    void toggleLoopPlayback();
    void muteAudio();
    void increaseAudioLevel();
    void decreaseAudioLevel();
    void audioSliderValueChanged();
    void updateAllAudioTracksToVolumeLevel(double level);
    void updateInterfaceToMatchPlayback();
    void bufferingHasCompleted();
    void monitorKeyPressActions();

    // --- time display ---
    void asynchronuslyUpdateVideoFrameRenderedAtFrameNumber(uint64_t frameNumber,
                                                            AVMVideoFrameRate playbackRate);
    void timecodeDisplayMenuSelectionOccured();
    AVMTimeDisplayType preferredTimeStampDisplayType() const;
    void establishNativeTimeStampDisplayType(AVMTimeDisplayType type);
    void videoLoadedWithMetadata(const Dictionary& metadata);
    void establishInitialPlaybackForLoadedVideoWithMetadata(Dictionary metadata);
    std::string frameTimeStampValue() const;

    // --- end of playback and chaining, snapshots, the open panel ---
    void playerReachedTheEndNotification(const Notification& notification);
    // The PNG of the frame on screen into the Desktop folder; "Snapshot Failed" when that fails.
    void takeSnapshotOfCurrentFrame();
    // The open panel; the chosen item goes to openChosenVideoItem.
    void browseForVideoFile();
    // Recognises the item (file or card folder), builds its playback item and plays it.
    void openChosenVideoItem(const std::filesystem::path& url);
    // The format utility of the item (or null) and its metadata merged under `existing`.
    static void loadMetadataForVideoVolumeAtURL(const std::filesystem::path& url, Dictionary existing,
                                                std::function<void(HDFUtilityRef, Dictionary)> handler);

private:
    // Keeps the decode queue of the clip's RED reader, when it has one.
    void rememberDecodeActivity(const std::shared_ptr<AVPCompositionPlayer>& player);
    // The load's outcome, on the main thread: the alert and a log line with the reason, or the
    // configured clip wired to the windows, the transport and the time display, then played.
    void playbackMechanismsConfigured(const std::shared_ptr<AVPCompositionPlayer>& player,
                                      const PXPPlaybackItem& item, const ErrorStatus& status);
    // The load's video player, ready while its sound is still being set up: the view shows its
    // first picture ahead of the outcome (the window of a reload is open already).
    void showPictureAhead(const std::shared_ptr<AVPCompositionPlayer>& player, const PXPPlaybackItem& item);
    void giveViewTheFramePlayer(const std::shared_ptr<AVPCompositionPlayer>& player);
    std::shared_ptr<AVPCompositionPlayer> compositionPlayer() const;
    void connectWindow();
    // The application's own media players and their windows, this delegate's time display and
    // audio-tracks window behind them.
    void makeMediaPlayers();
    void buildMenus();
    void addFileMenu();
    void observeSnapshotFailures();

    QStringList arguments_;
    std::shared_ptr<PXPClipLoader> loader_;
    std::shared_ptr<PXPTimeDisplayController> timeDisplay_;
    // The frame player's delegates: engine threads hold them while they report, never this.
    std::shared_ptr<PXPFrameReports> frameReports_;
    std::unique_ptr<PXPTransportController> transport_;
    std::shared_ptr<PXPPlaybackEnd> end_;
    std::unique_ptr<PXPTestProbeAdapter> probeAdapter_;
    std::unique_ptr<PXPTestProbe> probe_;
    std::shared_ptr<PXPMediaPlayers> mediaPlayers_;
    Subscription snapshotFailedObserver_;
    // Last, so that the windows and the view go before the player they show.
    std::unique_ptr<PXPPlaybackWindows> windows_;
    PXPPlayerBusObject* busObject_ = nullptr;
    PXPParentWatch* parentWatch_ = nullptr;
    bool published_ = false;
    bool terminating_ = false;
    // The decode queue of a playing R3D clip, whose decoding is cancelled and waited for at quit.
    std::weak_ptr<AVMDecodeActivity> decodeActivity_;
};

} // namespace pellix
