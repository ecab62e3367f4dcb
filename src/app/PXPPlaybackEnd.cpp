/*
 * Decides what follows when a clip ends. The end notification hops to the main thread and reaches
 * endOfClipReached, which hands over to a new process when a registry is remembered, or otherwise
 * restarts the clip if looping is on. The handover runs on a background queue with copies of
 * everything it needs, and quits this process after the message has been sent. Callbacks that come
 * back later hold weak pointers, so the object must be owned by a shared_ptr before
 * observePlaybackEnd is called.
 */
#include "app/PXPPlaybackEnd.h"

#include "app/PXPPlayerBusObject.h"
#include "app/PXPClipLoader.h"
#include "app/PXPDBusValues.h"
#include "app/PXPPlayerLauncher.h"
#include "app/PXPRegistryOrder.h"
#include "app/PXPTransportController.h"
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
    // Runs on the background queue, so it must not touch the state of PXPPlaybackEnd.
    const auto busName = PXPPlayerLauncher::spawnNewVideoPlayer(executable);
    if (!busName) {
        logf("no player for registry entry \"{}\" could be started; the chain ends here", key);
        return false;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromStdString(*busName), QLatin1String(kPXPPlayerObjectPath),
            QLatin1String(kPXPPlayerInterface), QStringLiteral("LoadMultipleFilePlaybackWithDictionary"));
    message.setArguments({PXPDBusValues::registryToBus(registry), QString::fromStdString(key)});
    // send queues the message without waiting for a reply, so true does not tell whether the new
    // player could load the clip.
    return QDBusConnection::sessionBus().send(message);
}

} // namespace

PXPPlaybackEnd::PXPPlaybackEnd(const PXPClipLoader& loader, PXPTransportController& transport,
                               std::function<void()> quit)
    : loader_(loader), transport_(transport), quit_(std::move(quit))
{
}

void PXPPlaybackEnd::observePlaybackEnd()
{
    // The observer must not own this object: the object holds the subscription, and a shared
    // pointer in it would keep both alive forever.
    std::weak_ptr<PXPPlaybackEnd> weakSelf = weak_from_this();
    playbackEndObserver_ = NotificationCenter::defaultCenter().addObserver(
            kAVPPlaybackReachedTheEndMessage, nullptr, [weakSelf](const Notification& notification) {
                if (auto self = weakSelf.lock())
                    self->playerReachedTheEndNotification(notification);
            });
}

void PXPPlaybackEnd::playerReachedTheEndNotification(const Notification& notification)
{
    // Posted on the player's presentation thread; this state is the main thread's.
    if (!notification.object)
        return;
    std::weak_ptr<PXPPlaybackEnd> weakSelf = weak_from_this();
    MainQueue::async([weakSelf] {
        if (auto self = weakSelf.lock())
            self->endOfClipReached();
    });
}

void PXPPlaybackEnd::rememberRegistry(const Dictionary& registry, const std::string& key)
{
    // From here on a clip's end chains instead of looping, since endOfClipReached tests the
    // registry first and nothing in this class clears it.
    multipleFilePlaybackRegistry_ = registry;
    keyForCurrentMultiplePlaybackEntry_ = key;
}

void PXPPlaybackEnd::endOfClipReached()
{
    if (multipleFilePlaybackRegistry_)
        chainToNextEntry();
    else if (transport_.loopPlayback() && loader_.compositionPlayer())
        loopToStart();
}

void PXPPlaybackEnd::chainToNextEntry()
{
    // Once per process: later ends, whatever has been loaded since, do nothing.
    if (chainingStarted_)
        return;
    // Set before the lookup, so reaching the last entry uses up the one attempt too.
    chainingStarted_ = true;
    const auto next =
            PXPRegistryOrder::keyAfter(*multipleFilePlaybackRegistry_, keyForCurrentMultiplePlaybackEntry_);
    if (!next)
        return;
    // The next player is another run of this same executable. The path is read here, and the job
    // below captures values, not this object.
    const std::string executable = QCoreApplication::applicationFilePath().toStdString();
    // The starts and lookups block for seconds: not on the main thread.
    GlobalQueue::shared().async(
            [quit = quit_, executable, registry = *multipleFilePlaybackRegistry_, key = *next] {
                // When the handover fails this player stays open at the end of its clip.
                if (!handOver(executable, registry, key))
                    return;
                // The timer is created on the main thread because it needs a running event loop to
                // fire.
                MainQueue::async([quit] { QTimer::singleShot(kQuitAfterHandOverMs, qApp, quit); });
            });
}

void PXPPlaybackEnd::loopToStart()
{
    const auto player = loader_.compositionPlayer();
    // The player is stopped before the position is reset, so playback does not run on from the
    // first frame during the wait.
    player->forcePause();
    transport_.resetPlaybackToFirstFrame();
    std::weak_ptr<PXPPlaybackEnd> weakSelf = weak_from_this();
    // A weak pointer keeps the wait from holding a replaced player alive for another second.
    std::weak_ptr<AVPCompositionPlayer> weakPlayer = player;
    // With transport_ as the context object, Qt drops the callback if the controller is destroyed
    // first.
    QTimer::singleShot(kLoopRestartMs, &transport_, [weakSelf, weakPlayer] {
        // Only the clip that ended, and only when nobody has started it meanwhile.
        auto self = weakSelf.lock();
        // If another clip was loaded during the wait, the loader's player differs from this one,
        // or this one no longer exists, and nothing is started.
        auto ended = weakPlayer.lock();
        if (self && ended && ended == self->loader_.compositionPlayer() && !ended->playRequested())
            self->transport_.playPausePushed();
    });
}

} // namespace pellix
