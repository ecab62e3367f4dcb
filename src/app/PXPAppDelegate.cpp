/*
 * Assembles the player application from its parts and connects them with callbacks, doing little
 * of the work itself. The object has to be held by a shared pointer before awakeFromNib, which
 * makes the windows and the clip loader; applicationDidFinishLaunching then builds the time
 * display, transport, media players and end handling on top of those two. Once the parts are
 * joined, the player is published on the session bus and the parent application is watched. Menu,
 * window and parent events lead back into this object, and the ways of quitting gathered here meet
 * in killCommunication, after which applicationWillTerminate stops decoding.
 */
#include "app/PXPAppDelegate.h"

#include "app/PXPClipLoader.h"
#include "app/PXPFrameReports.h"
#include "app/PXPMediaPlayers.h"
#include "app/PXPParentWatch.h"
#include "app/PXPPlaybackEnd.h"
#include "app/PXPPlaybackWindow.h"
#include "app/PXPPlaybackWindows.h"
#include "app/PXPPlayerBusObject.h"
#include "app/PXPTestProbe.h"
#include "app/PXPTestProbeAdapter.h"
#include "app/PXPTimeDisplayController.h"
#include "app/PXPTransportController.h"
#include "app/ui/PXPAudioWindowController.h"
#include "app/ui/PXPMetadataWindowController.h"
#include "app/ui/PXPPlaybackControllerView.h"
#include "app/ui/PXPTimingPopUpButton.h"
#include "media/io/AVMDecodeActivity.h"
#include "base/Log.h"
#include "readers/ReaderCatalog.h"
#include "util/identity/BusName.h"
#include "util/identity/Pellix2Application.h"

#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include <mutex>

namespace pellix {

// The once flag is static, so the codecs are registered once per process however many delegates
// are constructed. A second thread arriving during the registration waits until it is done.
void PXPAppDelegate::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] { ReaderCatalog::registerCodecs(); });
}

PXPAppDelegate::PXPAppDelegate(QStringList arguments) : arguments_(std::move(arguments))
{
    initialize();
}

PXPAppDelegate::~PXPAppDelegate() = default;

// This cannot be done in the constructor: weak_from_this gives an empty pointer until a shared
// pointer owns the object, and the loader's callbacks would then never find it. They hold it
// weakly because the delegate owns the loader, so a strong pointer would make a cycle that keeps
// both alive.
void PXPAppDelegate::awakeFromNib()
{
    windows_ = std::make_unique<PXPPlaybackWindows>();
    std::weak_ptr<PXPAppDelegate> weakSelf = weak_from_this();
    loader_ = std::make_shared<PXPClipLoader>([weakSelf](const std::shared_ptr<AVPCompositionPlayer>& player,
                                                         const PXPPlaybackItem& item,
                                                         const ErrorStatus& status) {
        if (auto self = weakSelf.lock())
            self->playbackMechanismsConfigured(player, item, status);
    });
    loader_->setVideoReady(
            [weakSelf](const std::shared_ptr<AVPCompositionPlayer>& player, const PXPPlaybackItem& item) {
                if (auto self = weakSelf.lock())
                    self->showPictureAhead(player, item);
            });
}

// Needs awakeFromNib first, since windows_ and loader_ are dereferenced here. The order below
// follows what each part takes: the controls come from the created windows, the transport needs
// the loader and controls, and the end handling needs the loader and transport.
void PXPAppDelegate::applicationDidFinishLaunching()
{
    windows_->createWindows();
    PXPPlaybackControllerView* controls = windows_->controls();
    timeDisplay_ = std::make_shared<PXPTimeDisplayController>(
            controls->timeDisplay(), controls->timingPopUp(), windows_->metadataWindowController());
    transport_ = std::make_unique<PXPTransportController>(*loader_, controls);
    std::weak_ptr<PXPAppDelegate> weakSelf = weak_from_this();
    // Reported on the display-link thread; the player is the main thread's to drive.
    frameReports_ = std::make_shared<PXPFrameReports>(timeDisplay_, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->transport_->playAfterWaitForFrames();
    });
    // Comes after the time display is made, because a hook copies that shared pointer; copied
    // earlier, it would stay null for good.
    makeMediaPlayers();
    end_ = std::make_shared<PXPPlaybackEnd>(*loader_, *transport_, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->killCommunication();
    });
    transport_->connectControls();
    // The callback holds its own shared pointer to the time display rather than going through the
    // delegate, so the display lives as long as the callback does.
    transport_->setFrameReportWithoutVideo(
            [timeDisplay = timeDisplay_](uint64_t frame, AVMVideoFrameRate rate) {
                timeDisplay->asynchronuslyUpdateVideoFrameRenderedAtFrameNumber(frame, rate);
            });
    connectWindow();
    buildMenus();

    monitorKeyPressActions();
    end_->observePlaybackEnd();
    observeSnapshotFailures();
    // Qt would otherwise quit when the last visible window closes. Here windowWillClose decides,
    // by whether the closing window is the active one.
    qApp->setQuitOnLastWindowClosed(false);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &PXPAppDelegate::applicationWillTerminate);

    forceAppToFront();
    // Publishing waits until the parts above exist, because the probe adapter dereferences them
    // and the bus object is given this delegate to call.
    vendSelf();
    maintainContactWithOldPellixApplication();
}

void PXPAppDelegate::makeMediaPlayers()
{
    PXPMediaPlayers::Hooks hooks;
    hooks.preferredTimeStampDisplayType = [timeDisplay = timeDisplay_] {
        return timeDisplay->preferredTimeStampDisplayType();
    };
    hooks.addAudioTrack = [this](uint64_t track, std::vector<std::shared_ptr<AVPAudioPlayer>> players) {
        // The set holds the index of each player of the track, so three players give {0, 1, 2}. It
        // is filled before the vector is moved away in the call below, as the size could not be
        // relied on afterwards.
        std::set<size_t> all;
        for (size_t i = 0; i < players.size(); ++i)
            all.insert(i);
        windows_->audioWindowController()->addTrackRepresentationForAudioTrackNumber(
                track, std::move(players), std::move(all));
    };
    hooks.clearAudioTracks = [this] { windows_->audioWindowController()->removeAllTrackRepresentations(); };
    hooks.establishTimeDisplayType = [this](AVMTimeDisplayType type) {
        establishNativeTimeStampDisplayType(type);
    };
    mediaPlayers_ = std::make_shared<PXPMediaPlayers>(std::move(hooks));
    mediaPlayers_->awakeFromNib();
    // The loader's hooks hold the media players weakly: a load that comes after they are gone
    // passes over them, and the loader does not prolong their life.
    std::weak_ptr<PXPMediaPlayers> players = mediaPlayers_;
    loader_->setMediaPlayersHooks({[players] {
                                       if (const auto live = players.lock())
                                           live->loadRequested();
                                   },
                                   [players](const PXPPlaybackItem& item) {
                                       if (const auto live = players.lock())
                                           live->loadPlaybackItem(item);
                                   }});
}

void PXPAppDelegate::connectWindow()
{
    PXPPlaybackWindow* window = windows_->window();
    connect(window, &PXPPlaybackWindow::closing, this, &PXPAppDelegate::windowWillClose);
    connect(window, &PXPPlaybackWindow::arrowKeyStep, transport_.get(),
            &PXPTransportController::stepTimingSlider);
    // A combo box reports index -1 when nothing is selected. That becomes 0 here; cast directly to
    // uint64_t it would be 18446744073709551615.
    connect(windows_->controls()->timingPopUp(), &QComboBox::currentIndexChanged, this, [this](int index) {
        timeDisplay_->selectTimeStampIndex(index < 0 ? 0 : static_cast<uint64_t>(index));
    });
}

// Without an argument after the program name there is no id to build a bus name from, and the
// player runs unpublished. The failures below also leave it running, with published_ set only
// after both the object and the name are registered.
void PXPAppDelegate::vendSelf()
{
    if (arguments_.size() < 2)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        logf("no session bus; the player is not published");
        return;
    }
    // The probe has to be made before the bus object, which takes its raw pointer; when the
    // environment does not enable it, that pointer is null.
    if (PXPTestProbe::enabledByEnvironment()) {
        probeAdapter_ = std::make_unique<PXPTestProbeAdapter>(
                PXPTestProbeAdapter::Parts{*windows_, *loader_, *transport_, *timeDisplay_, *end_, published_,
                                           mediaPlayers_.get()},
                [this](const std::filesystem::path& url) { openChosenVideoItem(url); },
                [this] { takeSnapshotOfCurrentFrame(); });
        probe_ = probeAdapter_->makeProbe();
    }
    busObject_ = new PXPPlayerBusObject(*this, probe_.get(), this);
    // The object is registered before the name is claimed, so a caller that sees the name appear
    // already finds the object behind it.
    if (!bus.registerVirtualObject(QLatin1String(kPXPPlayerObjectPath), busObject_)) {
        logf("could not register the player object; the player is not published");
        return;
    }
    const QString name = QString::fromStdString(busNameFor(arguments_.at(1).toStdString()));
    // DontQueueService makes a taken name fail at once instead of leaving this process in line for
    // it, and DontAllowReplacement keeps a later process from taking the name over.
    const auto reply = bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        logf("bus name {} is taken; the player is not published", name.toStdString());
        // Undoes the registration above, so that no object is left on the connection without its
        // name.
        bus.unregisterObject(QLatin1String(kPXPPlayerObjectPath));
        return;
    }
    published_ = true;
}

void PXPAppDelegate::forceAppToFront()
{
    if (QWidget* active = windows_->activeWindow()) {
        active->raise();
        active->activateWindow();
    }
}

// Runs whether or not vendSelf managed to publish the player, so an unpublished player still has
// the watch that can end it.
void PXPAppDelegate::maintainContactWithOldPellixApplication()
{
    const QString parent = QString::fromStdString(busNameFor(Pellix2Application().distributedId()));
    parentWatch_ = new PXPParentWatch(
            QDBusConnection::sessionBus(), parent, [this] { killCommunication(); }, this);
    parentWatch_->start();
}

// The quit is queued, so the menu action, close handler or other caller finishes before the event
// loop ends. A request made before the loop runs is also kept until it does, where a direct quit
// would have no effect.
void PXPAppDelegate::killCommunication()
{
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void PXPAppDelegate::applicationWillTerminate()
{
    // Runs once: a second quit request while quitting does not come back here.
    if (terminating_)
        return;
    terminating_ = true;
    // A reader's decoding on threads it does not own stops before the process goes: cancelled,
    // then polled every 250 ms until idle.
    if (const ErrorStatus stopped = AVMDecodeActivity::cancelAndWaitUntilIdle(
                decodeActivity_, std::chrono::milliseconds(250), std::chrono::seconds(10));
        !stopped) {
        // A failed wait is logged and no more, so decoding that will not stop cannot hold up the
        // exit for good.
        logf("{}; quitting anyway", stopped.details());
    }
    // The pointer is null until applicationDidFinishLaunching has made the display. Draining comes
    // after the wait for decoding, not before it.
    if (timeDisplay_)
        timeDisplay_->drain();
}

// Closing another window, such as a tool window while the playback window is active, leaves the
// player running.
void PXPAppDelegate::windowWillClose(QWidget* window)
{
    if (window && window == windows_->activeWindow())
        killCommunication();
}

void PXPAppDelegate::buildMenus()
{
    QMenuBar* bar = windows_->window()->menuBar();
    QMenu* playback = bar->addMenu(QStringLiteral("Playback"));
    playback->addAction(QStringLiteral("Play/Pause"), QKeySequence(Qt::Key_Space), this,
                        [this] { playPausePushed(); });
    playback->addAction(QStringLiteral("Step Forward"), this, [this] { stepForward(); });
    playback->addAction(QStringLiteral("Step Back"), this, [this] { stepBack(); });
    playback->addAction(QStringLiteral("First Frame"), this, [this] { resetPlaybackToFirstFrame(); });
    playback->addAction(QStringLiteral("Last Frame"), this, [this] { resetPlaybackToLastFrame(); });
    playback->addAction(QStringLiteral("Loop"), this, [this] { toggleLoopPlayback(); });
    QMenu* audio = bar->addMenu(QStringLiteral("Audio"));
    audio->addAction(QStringLiteral("Mute"), QKeySequence(Qt::CTRL | Qt::Key_M), this,
                     [this] { muteAudio(); });
    audio->addAction(QStringLiteral("Louder"), this, [this] { increaseAudioLevel(); });
    audio->addAction(QStringLiteral("Softer"), this, [this] { decreaseAudioLevel(); });
    QMenu* view = bar->addMenu(QStringLiteral("View"));
    view->addAction(QStringLiteral("Half Size"), this, [this] { sizePlaybackWindowToHalfSize(); });
    view->addAction(QStringLiteral("Fit to Screen"), this, [this] { sizePlaybackWindowToFitScreen(); });
    view->addAction(QStringLiteral("Actual Size"), this, [this] { sizePlaybackWindowToActualSize(); });
    QMenu* aspect = view->addMenu(QStringLiteral("Aspect Ratio"));
    // The action is handed to windows_ as well as the menu, since the default ratio is handled
    // there and not in changeTheAspectRatio.
    windows_->setDefaultAspectAction(aspect->addAction(QStringLiteral("Default"), this,
                                                       [this] { windows_->changeToDefaultAspectRatio(); }));
    aspect->addAction(QStringLiteral("16:9"), this, [this] { changeTheAspectRatio(16, 9); });
    aspect->addAction(QStringLiteral("4:3"), this, [this] { changeTheAspectRatio(4, 3); });
    aspect->addAction(QStringLiteral("5:4"), this, [this] { changeTheAspectRatio(5, 4); });
    QMenu* windows = bar->addMenu(QStringLiteral("Window"));
    windows->addAction(QStringLiteral("Audio Tracks"), this,
                       [this] { toggleVisibilityForWindow(windows_->audioWindowController()); });
    windows->addAction(QStringLiteral("Metadata"), this,
                       [this] { toggleVisibilityForWindow(windows_->metadataWindowController()); });
    addFileMenu();
    bar->addMenu(QStringLiteral("Help"))->addAction(QStringLiteral("Pellix 2 Help"), this, [this] {
        openTheHelpFile();
    });
}

// Called after other menus are already on the bar, yet File has to stand first, so it is inserted
// and not appended.
void PXPAppDelegate::addFileMenu()
{
    QMenuBar* bar = windows_->window()->menuBar();
    // The bar is made the parent because insertMenu, unlike addMenu with a title, does not take
    // ownership of the menu.
    auto* file = new QMenu(QStringLiteral("File"), bar);
    file->addAction(QStringLiteral("Open…"), QKeySequence(Qt::CTRL | Qt::Key_O), this,
                    [this] { browseForVideoFile(); });
    file->addAction(QStringLiteral("Take Snapshot"), QKeySequence(Qt::CTRL | Qt::Key_T), this,
                    [this] { takeSnapshotOfCurrentFrame(); });
    file->addSeparator();
    file->addAction(QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), this,
                    [this] { killCommunication(); });
    const QList<QAction*> menus = bar->actions();
    // Inserting before a null action appends, which covers an empty bar. With Playback, Audio,
    // View and Window present, File goes in front of Playback.
    bar->insertMenu(menus.isEmpty() ? nullptr : menus.first(), file);
}

} // namespace pellix
