#include "app/PXPAppDelegate.h"

#include "app/PXPParentWatch.h"
#include "app/PXPPlaybackWindow.h"
#include "app/PXPPlayerBusObject.h"
#include "app/PXPTestProbe.h"
#include "playback/view/AVPOpenGLView.h"
#include "base/Log.h"
#include "readers/ffmpeg/FFMBase.h"
#include "util/identity/BusName.h"
#include "util/identity/Pellix2Application.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QPushButton>
#include <QSlider>

#include <mutex>

namespace pellix {

void PXPAppDelegate::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] { FFMBase::registerCodecs(); });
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

    PXPPlaybackWindow* w = window_;
    connect(w, &PXPPlaybackWindow::closing, this, &PXPAppDelegate::windowWillClose);
    connect(w->playPauseButton(), &QPushButton::clicked, this, [this] { playPausePushed(); });
    connect(w->stepForwardButton(), &QPushButton::clicked, this, [this] { stepForward(); });
    connect(w->stepBackButton(), &QPushButton::clicked, this, [this] { stepBack(); });
    connect(w->firstFrameButton(), &QPushButton::clicked, this, [this] { resetPlaybackToFirstFrame(); });
    connect(w->lastFrameButton(), &QPushButton::clicked, this, [this] { resetPlaybackToLastFrame(); });
    connect(w->loopButton(), &QPushButton::clicked, this, [this] { toggleLoopPlayback(); });
    connect(w->muteButton(), &QPushButton::clicked, this, [this] { muteAudio(); });
    connect(w->volumeSlider(), &QSlider::valueChanged, this, [this] { audioSliderValueChanged(); });
    connect(w->timingSlider(), &QSlider::sliderMoved, this, [this] { timingSliderClicked(false); });
    connect(w->timingSlider(), &QSlider::sliderReleased, this, [this] { timingSliderClicked(true); });
    connect(w->timingSlider(), &QSlider::actionTriggered, this, [this](int action) {
        // Keyboard and page steps; drags arrive through sliderMoved.
        if (action != QAbstractSlider::SliderMove)
            QMetaObject::invokeMethod(this, [this] { timingSliderClicked(false); }, Qt::QueuedConnection);
    });
    connect(w->timeDisplayPopUp(), &QComboBox::currentIndexChanged, this, [this](int index) {
        selectedTimeStampIndex_ = index < 0 ? 0 : static_cast<uint64_t>(index);
        timecodeDisplayMenuSelectionOccured();
    });
    refreshVolumeIcon(1.0);
    buildMenus();
    interfaceTimer_.setInterval(100);
    connect(&interfaceTimer_, &QTimer::timeout, this, [this] { updateInterfaceToMatchPlayback(); });
    interfaceTimer_.start();

    monitorKeyPressActions();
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
        probe_ = std::make_unique<PXPTestProbe>([this] { return testState(); },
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
    parentWatch_ = new PXPParentWatch(QDBusConnection::sessionBus(), parent, [this] { killCommunication(); }, this);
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
    playback->addAction(QStringLiteral("Play/Pause"), QKeySequence(Qt::Key_Space), this, [this] { playPausePushed(); });
    playback->addAction(QStringLiteral("Step Forward"), this, [this] { stepForward(); });
    playback->addAction(QStringLiteral("Step Back"), this, [this] { stepBack(); });
    playback->addAction(QStringLiteral("First Frame"), this, [this] { resetPlaybackToFirstFrame(); });
    playback->addAction(QStringLiteral("Last Frame"), this, [this] { resetPlaybackToLastFrame(); });
    playback->addAction(QStringLiteral("Loop"), this, [this] { toggleLoopPlayback(); });
    QMenu* audio = bar->addMenu(QStringLiteral("Audio"));
    audio->addAction(QStringLiteral("Mute"), this, [this] { muteAudio(); });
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
}

void PXPAppDelegate::windowWillClose(QWidget* window)
{
    if (window && window == activeWindow_.data())
        killCommunication();
}

} // namespace pellix
