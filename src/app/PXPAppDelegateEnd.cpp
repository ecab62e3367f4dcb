// The end of a clip: the next clip of a registry handed to a newly started player (this one
// quitting a second later), or the clip played again from its start when looping is on.
#include "app/PXPAppDelegate.h"

#include "app/PXPDBusValues.h"
#include "app/PXPPlayerBusObject.h"
#include "app/PXPPlayerLauncher.h"
#include "app/PXPRegistryOrder.h"
#include "base/GlobalQueue.h"
#include "base/Log.h"
#include "base/MainQueue.h"
#include "playback/AVPPlaybackConstants.h"
#include "playback/composition/AVPCompositionPlayer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

namespace pellix {

namespace {

constexpr int kQuitAfterHandOverMs = 1000;
constexpr int kLoopRestartMs = 1000;

// Starts the next player and sends it the registry and the key; true once it was sent.
bool handOver(const std::string& executable, const Dictionary& registry, const std::string& key)
{
    const auto busName = PXPPlayerLauncher::spawnNewVideoPlayer(executable);
    if (!busName) {
        logf("no player for registry entry \"{}\" could be started; the chain ends here", key);
        return false;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromStdString(*busName), QLatin1String(kPXPPlayerObjectPath),
            QLatin1String(kPXPPlayerInterface), QStringLiteral("LoadMultipleFilePlaybackWithDictionary"));
    message.setArguments({PXPDBusValues::registryToBus(registry), QString::fromStdString(key)});
    return QDBusConnection::sessionBus().send(message);
}

// The end is posted on the player's presentation thread; the delegate's state is the main
// thread's, and the delegate is only ever touched (and released) there.
void forwardEndToMainThread(const std::weak_ptr<PXPAppDelegate>& weakSelf, const Notification& notification)
{
    if (!notification.object)
        return;
    MainQueue::async([weakSelf] {
        if (auto self = weakSelf.lock())
            self->endOfClipReached();
    });
}

} // namespace

void PXPAppDelegate::observePlaybackEnd()
{
    std::weak_ptr<PXPAppDelegate> weakSelf = weak_from_this();
    playbackEndObserver_ = NotificationCenter::defaultCenter().addObserver(
            kAVPPlaybackReachedTheEndMessage, nullptr,
            [weakSelf](const Notification& notification) { forwardEndToMainThread(weakSelf, notification); });
}

void PXPAppDelegate::playerReachedTheEndNotification(const Notification& notification)
{
    forwardEndToMainThread(weak_from_this(), notification);
}

void PXPAppDelegate::endOfClipReached()
{
    if (multipleFilePlaybackRegistry_) {
        // Once per process: later ends, whatever has been loaded since, do nothing.
        if (chainingStarted_)
            return;
        chainingStarted_ = true;
        const auto next = PXPRegistryOrder::keyAfter(*multipleFilePlaybackRegistry_,
                                                     keyForCurrentMultiplePlaybackEntry_);
        if (!next)
            return;
        std::weak_ptr<PXPAppDelegate> weakSelf = weak_from_this();
        const std::string executable = QCoreApplication::applicationFilePath().toStdString();
        // The starts and lookups block for seconds: not on the main thread.
        GlobalQueue::shared().async(
                [weakSelf, executable, registry = *multipleFilePlaybackRegistry_, key = *next] {
                    if (!handOver(executable, registry, key))
                        return;
                    MainQueue::async([weakSelf] {
                        QTimer::singleShot(kQuitAfterHandOverMs, qApp, [weakSelf] {
                            if (auto self = weakSelf.lock())
                                self->killCommunication();
                        });
                    });
                });
        return;
    }
    if (!loopPlayback_ || !compositionPlayer_)
        return;
    compositionPlayer_->forcePause();
    resetPlaybackToFirstFrame();
    std::weak_ptr<AVPCompositionPlayer> weakPlayer = compositionPlayer_;
    QTimer::singleShot(kLoopRestartMs, this, [this, weakPlayer] {
        // Only the clip that ended, and only when nobody has started it meanwhile.
        auto player = weakPlayer.lock();
        if (player && player == compositionPlayer_ && player->pauseRendering())
            playPausePushed();
    });
}

} // namespace pellix
