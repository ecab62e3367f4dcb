#include "app/PXPAppDelegate.h"

#include "app/PXPParentWatch.h"
#include "app/PXPPlaybackWindow.h"
#include "app/ui/PXPPlaybackControllerView.h"
#include "app/ui/PXPPlaybackSlider.h"
#include "app/ui/PXPTimingPopUpButton.h"
#include "app/ui/PXPSlider.h"
#include "app/ui/PXPAudioWindowController.h"
#include "app/ui/PXPHelpWindow.h"
#include "app/ui/PXPMetadataWindowController.h"
#include "app/PXPPlayerBusObject.h"
#include "app/PXPTestProbe.h"
#include "playback/view/AVPOpenGLView.h"
#include "base/Log.h"
#include "readers/ReaderCatalog.h"
#include "util/identity/BusName.h"
#include "util/identity/Pellix2Application.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QToolButton>

#include <mutex>

namespace pellix {

void PXPAppDelegate::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] { ReaderCatalog::registerCodecs(); });
}

PXPAppDelegate::PXPAppDelegate(QStringList arguments) : arguments_(std::move(arguments))
{
    initialize();
}

PXPAppDelegate::~PXPAppDelegate()
{
    qApp->removeEventFilter(this);
    delete window_;
}

void PXPAppDelegate::loadTheHelpFile()
{
    helpWindow_ = std::make_unique<PXPHelpWindow>();
    helpWindow_->loadTheHelpFile();
}

void PXPAppDelegate::openTheHelpFile()
{
    helpWindow_->openTheHelpFile();
}

void PXPAppDelegate::toggleVisibilityForWindow(QWidget* window)
{
    if (window->isVisible()) {
        window->hide();
    } else {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void PXPAppDelegate::awakeFromNib()
{
    activeWindow_.clear();
    decodeOptions_ = Dictionary();
    timecodeDisplayQueue_ = SerialQueue::make("timecode queue");
    tsLastFrameNumber_ = 0;
    tsLastVideoFrameRate_ = kAVMFrameRateGlobal;
    naturalDimensions_.reset();
    playbackDimensions_.reset();
    window_ = new PXPPlaybackWindow();
    window_->setObjectName(QStringLiteral("playbackWindow"));
    openGLView_ = new AVPOpenGLView(window_);
    window_->setVideoView(openGLView_);
}

void PXPAppDelegate::applicationDidFinishLaunching()
{
    timecodeManager_.reset();
    multipleFilePlaybackRegistry_.reset();
    colorTransformer_.reset();
    loopPlayback_ = false;
    nativeDisplayTypeForLoadedVideo_ = 2;
    selectedTimeStampIndex_ = 0;
    frameTimeStampValue_.clear();

    PXPPlaybackControllerView* c = controls();
    connect(window_, &PXPPlaybackWindow::closing, this, &PXPAppDelegate::windowWillClose);
    connect(window_, &PXPPlaybackWindow::arrowKeyStep, this, &PXPAppDelegate::stepTimingSlider);
    connect(c->playPauseButton(), &QToolButton::clicked, this, [this] { playPausePushed(); });
    connect(c->stepForwardButton(), &QToolButton::clicked, this, [this] { stepForward(); });
    connect(c->stepBackButton(), &QToolButton::clicked, this, [this] { stepBack(); });
    connect(c->firstFrameButton(), &QToolButton::clicked, this, [this] { resetPlaybackToFirstFrame(); });
    connect(c->lastFrameButton(), &QToolButton::clicked, this, [this] { resetPlaybackToLastFrame(); });
    connect(c->loopButton(), &QToolButton::clicked, this, [this] { toggleLoopPlayback(); });
    connect(c->volumeSlider(), &PXPSlider::actionSent, this, [this] { audioSliderValueChanged(); });
    connect(c->playbackSlider(), &PXPSlider::actionSent, this,
            [this](bool mouseUp) { timingSliderClicked(mouseUp); });
    connect(c->timingPopUp(), &QComboBox::currentIndexChanged, this, [this](int index) {
        selectedTimeStampIndex_ = index < 0 ? 0 : static_cast<uint64_t>(index);
        timecodeDisplayMenuSelectionOccured();
    });
    audioWindowController_ = std::make_unique<PXPAudioWindowController>();
    metadataWindowController_ = std::make_unique<PXPMetadataWindowController>();
    loadTheHelpFile();
    c->volumeSlider()->setDoubleRange(0.0, 1.0);
    c->volumeSlider()->setDoubleValue(1.0);
    c->setPaused(true);
    c->setLooping(false);
    refreshVolumeIcon(1.0);
    buildMenus();
    interfaceTimer_.setInterval(100);
    connect(&interfaceTimer_, &QTimer::timeout, this, [this] { updateInterfaceToMatchPlayback(); });
    interfaceTimer_.start();

    monitorKeyPressActions();
    observePlaybackEnd();
    observeSnapshotFailures();
    qApp->setQuitOnLastWindowClosed(false);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &PXPAppDelegate::applicationWillTerminate);

    forceAppToFront();
    vendSelf();
    maintainContactWithOldPellixApplication();
}

void PXPAppDelegate::vendSelf()
{
    if (arguments_.size() < 2)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        logf("no session bus; the player is not published");
        return;
    }
    if (PXPTestProbe::enabledByEnvironment())
        probe_ = std::make_unique<PXPTestProbe>(
                [this] { return testState(); },
                [this](const QString& c, double v) { return performTestControl(c, v); });
    busObject_ = new PXPPlayerBusObject(*this, probe_.get(), this);
    if (!bus.registerVirtualObject(QLatin1String(kPXPPlayerObjectPath), busObject_)) {
        logf("could not register the player object; the player is not published");
        return;
    }
    const QString name = QString::fromStdString(busNameFor(arguments_.at(1).toStdString()));
    const auto reply = bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        logf("bus name {} is taken; the player is not published", name.toStdString());
        bus.unregisterObject(QLatin1String(kPXPPlayerObjectPath));
        return;
    }
    published_ = true;
}

void PXPAppDelegate::forceAppToFront()
{
    if (activeWindow_) {
        activeWindow_->raise();
        activeWindow_->activateWindow();
    }
}

void PXPAppDelegate::maintainContactWithOldPellixApplication()
{
    const QString parent = QString::fromStdString(busNameFor(Pellix2Application().distributedId()));
    parentWatch_ = new PXPParentWatch(
            QDBusConnection::sessionBus(), parent, [this] { killCommunication(); }, this);
    parentWatch_->start();
}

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
    if (timecodeDisplayQueue_)
        timecodeDisplayQueue_->sync([] {});
}

void PXPAppDelegate::buildMenus()
{
    QMenuBar* bar = window_->menuBar();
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
    defaultAspectAction_ = aspect->addAction(QStringLiteral("Default"), this, [this] {
        if (naturalDimensions_) {
            const auto [a, b] = PXPWindowSizing::reducedRatio(*naturalDimensions_);
            changeTheAspectRatio(a, b);
        }
    });
    aspect->addAction(QStringLiteral("16:9"), this, [this] { changeTheAspectRatio(16, 9); });
    aspect->addAction(QStringLiteral("4:3"), this, [this] { changeTheAspectRatio(4, 3); });
    aspect->addAction(QStringLiteral("5:4"), this, [this] { changeTheAspectRatio(5, 4); });
    QMenu* windows = bar->addMenu(QStringLiteral("Window"));
    windows->addAction(QStringLiteral("Audio Tracks"), this,
                       [this] { toggleVisibilityForWindow(audioWindowController_.get()); });
    windows->addAction(QStringLiteral("Metadata"), this,
                       [this] { toggleVisibilityForWindow(metadataWindowController_.get()); });
    addFileMenu();
    bar->addMenu(QStringLiteral("Help"))->addAction(QStringLiteral("Pellix 2 Help"), this, [this] {
        openTheHelpFile();
    });
}

PXPPlaybackControllerView* PXPAppDelegate::controls() const
{
    return window_->controller();
}

void PXPAppDelegate::windowWillClose(QWidget* window)
{
    if (window && window == activeWindow_.data())
        killCommunication();
}

} // namespace pellix
