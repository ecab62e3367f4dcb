// The player application's delegate: starts the player, publishes it on the session bus under
// its registration name, watches the parent, turns load requests into playback items and
// composition players, opens and sizes the playback window, answers the transport controls and
// keys, keeps the time display, and quits when the parent goes away or the window closes.
#pragma once

#include "app/AVPDistributedMediaPlayer.h"
#include "app/PXPPlayerChoice.h"
#include "app/PXPTimeDisplay.h"
#include "app/PXPWindowSizing.h"
#include "base/Dictionary.h"
#include "base/NotificationCenter.h"
#include "formats/HDFUtility.h"
#include "base/SerialQueue.h"
#include "media/time/AVMVideoFrameRate.h"
#include "playback/AVPVideoBufferingDelegate.h"
#include "playback/AVPVideoTimecodeDelegate.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QAction;
class QMessageBox;

namespace pellix {

class AVPCompositionPlayer;
class AVPOpenGLView;
class CCFColorTransformer;
class PXPAudioWindowController;
class PXPHelpWindow;
class PXPMetadataWindowController;
class PXPParentWatch;
class PXPPlaybackControllerView;
class PXPPlaybackWindow;
class PXPPlayerBusObject;
class PXPTestProbe;
struct PXPLoadOptions;

class PXPAppDelegate : public QObject,
                       public AVPDistributedMediaPlayer,
                       public AVPVideoTimecodeDelegate,
                       public AVPVideoBufferingDelegate,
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
    void loadPlayersForPlaybackItems(const Dictionary& item);
    // The "Could not play" alert, shown on the main queue.
    void showCouldNotPlayAlert();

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
    void bufferingHasCompleted() override;
    void monitorKeyPressActions();

    // --- time display ---
    void asynchronuslyUpdateVideoFrameRenderedAtFrameNumber(uint64_t frameNumber,
                                                            AVMVideoFrameRate playbackRate) override;
    void timecodeDisplayMenuSelectionOccured();
    AVMTimeDisplayType preferredTimeStampDisplayType() const;
    void establishNativeTimeStampDisplayType(AVMTimeDisplayType type);
    void videoLoadedWithMetadata(const Dictionary& metadata);
    void establishInitialPlaybackForLoadedVideoWithMetadata(Dictionary metadata);
    std::string frameTimeStampValue() const;

    // --- end of playback and chaining, snapshots, the open panel ---
    // Observes the engine's end-of-clip notification from any player (at launch).
    void observePlaybackEnd();
    // Any thread: the decision between chaining, looping and staying at the end is taken on the
    // main thread.
    void playerReachedTheEndNotification(const Notification& notification);
    // Main thread: chains, loops or leaves playback at the end.
    void endOfClipReached();
    // The PNG of the frame on screen into the Desktop folder; "Snapshot Failed" when that fails.
    void takeSnapshotOfCurrentFrame();
    // Shows "Snapshot Failed" when a video player reports that its own snapshot failed (at launch).
    void observeSnapshotFailures();
    // The open panel; the chosen item goes to openChosenVideoItem.
    void browseForVideoFile();
    // Recognises the item (file or card folder), builds its playback item and plays it.
    void openChosenVideoItem(const std::filesystem::path& url);
    // The format utility of the item (or null) and its metadata merged under `existing`.
    static void loadMetadataForVideoVolumeAtURL(const std::filesystem::path& url, Dictionary existing,
                                                std::function<void(HDFUtilityRef, Dictionary)> handler);

private:
    void showSnapshotFailedAlert();
    void addFileMenu();
    void addWindowsTestState(QVariantMap& state) const;
    bool performWindowsTestControl(const QString& control, double value);
    Subscription playbackEndObserver_;
    Subscription snapshotFailedObserver_;
    bool chainingStarted_ = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void continueLoad(const std::filesystem::path& clip, const Dictionary* metadata,
                      const PXPLoadOptions& options);
    void setFrameTimeStampValue(std::string text);
    void refreshVolumeIcon(double level);
    PXPPlaybackControllerView* controls() const;
    // An arrow key moves the timing slider one frame; the picture follows, the audio on release.
    void stepTimingSlider(int direction);
    // The configure completion, on the main thread, for the player it was made for.
    void playbackMechanismsConfigured(const std::shared_ptr<AVPCompositionPlayer>& player, bool success);
    void configurePlayer(PXPConfigureRoute route, const Dictionary& item);
    void buildMenus();
    // Slider position and play/pause state follow playback.
    void updateInterfaceToMatchPlayback();
    Size videoSize() const;
    Size screenSize() const;
    PXPWindowFrame activeWindowFrame() const;
    void setActiveWindowFrame(const PXPWindowFrame& frame);
    QVariantMap testState() const;
    bool performTestControl(const QString& control, double value);

    QStringList arguments_;
    PXPPlaybackWindow* window_ = nullptr; // owned (no Qt parent), deleted in the destructor
    AVPOpenGLView* openGLView_ = nullptr; // inside window_
    QTimer interfaceTimer_;
    QAction* defaultAspectAction_ = nullptr;
    std::shared_ptr<AVPCompositionPlayer> compositionPlayer_;
    QPointer<PXPPlaybackWindow> activeWindow_;
    QPointer<QMessageBox> alert_;
    std::unique_ptr<PXPTestProbe> probe_;
    std::unique_ptr<PXPAudioWindowController> audioWindowController_;
    std::unique_ptr<PXPMetadataWindowController> metadataWindowController_;
    std::unique_ptr<PXPHelpWindow> helpWindow_;
    void addAudioTrackRows();
    PXPPlayerBusObject* busObject_ = nullptr;
    PXPParentWatch* parentWatch_ = nullptr;
    bool published_ = false;
    bool terminating_ = false;

    std::shared_ptr<SerialQueue> timecodeDisplayQueue_;
    std::shared_ptr<CCFColorTransformer> colorTransformer_;
    Dictionary decodeOptions_;
    std::optional<Dictionary> multipleFilePlaybackRegistry_;
    std::string keyForCurrentMultiplePlaybackEntry_;
    std::optional<Size> naturalDimensions_;
    std::optional<Size> playbackDimensions_;
    std::optional<PXPConfigureRoute> lastRoute_;
    bool loopPlayback_ = false;
    bool directionalKeyPressed_ = false;
    bool directionalKeyReleased_ = false;

    // Time display: the pop-up entry is read on the timecode queue.
    std::atomic<uint64_t> selectedTimeStampIndex_{0};
    std::atomic<uint64_t> nativeDisplayTypeForLoadedVideo_{2};
    PXPTimeDisplay timeDisplay_;                          // touched only on the timecode queue
    std::shared_ptr<AVMTimeCodeManager> timecodeManager_; // guarded by timeMutex_
    uint64_t tsLastFrameNumber_ = 0;                      // guarded by timeMutex_
    AVMVideoFrameRate tsLastVideoFrameRate_ = kAVMFrameRateGlobal;
    std::string frameTimeStampValue_;
    Dictionary mediaMetadata_;
    mutable std::mutex timeMutex_;
};

} // namespace pellix
