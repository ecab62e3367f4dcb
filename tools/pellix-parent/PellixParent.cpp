/*
 * Runs one player session over D-Bus, driven by the event loop once start() has returned. start()
 * claims the parent's bus name and launches the player, then a timer checks the bus until the
 * player's name appears, which triggers the single load request. Player exit and a failed launch
 * both end in finish(), which stops the timer and releases the name before emitting finished().
 */
#include "PellixParent.h"

#include "util/identity/BusName.h"
#include "util/identity/Pellix2Application.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <cstdio>

namespace pellix {

namespace {
constexpr int kPollMs = 100;
}

PellixParent::PellixParent(ParentOptions options, QDBusConnection bus)
    : options_(std::move(options)), bus_(std::move(bus))
{
    parentName_ = QString::fromStdString(busNameFor(Pellix2Application().distributedId()));
    // Built from the same registration name that start() passes to the player, so the two must
    // stay in step for the poll to see it.
    playerName_ = QString::fromStdString(busNameFor(options_.registrationName.toStdString()));
    player_.setProcessChannelMode(QProcess::ForwardedChannels);
    connect(&player_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus) { finish(code); });
    connect(&player_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            std::fprintf(stderr, "pellix-parent: cannot start %s\n", qPrintable(options_.playerPath));
            finish(1);
        }
    });
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, [this] {
        // Counts ticks, not clock time: at 100 ms each, the 30000 ms limit is reached on tick 300.
        waitedMs_ += kPollMs;
        if (bus_.interface()->isServiceRegistered(playerName_))
            playerPublished();
        else if (waitedMs_ >= kPlayerStartTimeoutMs) {
            std::fprintf(stderr, "pellix-parent: the player did not publish %s\n", qPrintable(playerName_));
            player_.kill();
        }
    });
}

PellixParent::~PellixParent()
{
    if (player_.state() != QProcess::NotRunning) {
        player_.terminate();
        if (!player_.waitForFinished(3000))
            player_.kill();
    }
    bus_.unregisterService(parentName_);
}

bool PellixParent::start()
{
    // DontQueueService makes a name already owned fail at once instead of leaving this process
    // waiting in line for it.
    const auto reply =
            bus_.interface()->registerService(parentName_, QDBusConnectionInterface::DontQueueService,
                                              QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        std::fprintf(stderr, "pellix-parent: %s is taken by another parent\n", qPrintable(parentName_));
        return false;
    }
    player_.start(options_.playerPath, {options_.registrationName});
    poll_.start();
    return true;
}

void PellixParent::playerPublished()
{
    poll_.stop();
    sendLoad();
}

void PellixParent::sendLoad()
{
    if (loadSent_)
        return;
    // Set before sending, so a failed send is not retried.
    loadSent_ = true;
    QDBusMessage load = QDBusMessage::createMethodCall(
            playerName_, QStringLiteral("/com/pellix/Pellix2/Player"),
            QStringLiteral("com.pellix.Pellix2.Player"), QStringLiteral("LoadVideoFileAtPathWithMetaData"));
    load << options_.clip << QVariant::fromValue(options_.metadata);
    // send() does not wait for a reply; true means only that the message was queued.
    if (!bus_.send(load))
        std::fprintf(stderr, "pellix-parent: the load request could not be sent\n");
}

void PellixParent::finish(int status)
{
    poll_.stop();
    bus_.unregisterService(parentName_);
    emit finished(status);
}

} // namespace pellix
