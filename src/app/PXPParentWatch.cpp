/*
 * Reports once, through the parentGone_ callback, that a D-Bus name has lost its owner. After
 * start, two sources feed reportGone: the bus signal for a released name, and a NameHasOwner call
 * repeated by the timer. The gone_ flag is shared by both and lets the first report through while
 * silencing the rest.
 */
#include "app/PXPParentWatch.h"

#include "base/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace pellix {

PXPParentWatch::PXPParentWatch(QDBusConnection connection, QString parentBusName,
                               std::function<void()> parentGone, QObject* parent)
    : QObject(parent), connection_(std::move(connection)), parentBusName_(std::move(parentBusName)),
      parentGone_(std::move(parentGone))
{
    timer_.setInterval(kCheckIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &PXPParentWatch::checkOwner);
}

void PXPParentWatch::start()
{
    if (!connection_.isConnected()) {
        // Without a bus neither source can work, so the callback runs right here, before start
        // returns.
        reportGone("no session bus");
        return;
    }
    watcher_ = new QDBusServiceWatcher(parentBusName_, connection_,
                                       QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { reportGone("name released"); });
    timer_.start();
    // The timer first fires a full interval from now, so the first lookup is made by hand.
    checkOwner();
}

void PXPParentWatch::checkOwner()
{
    if (gone_)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << parentBusName_;
    // The timeout equals the timer interval, so an unanswered call fails at about the time the
    // next one starts and calls do not pile up.
    auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(call, kCheckIntervalMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // The watcher is still emitting its signal here, so it is deleted later, from the event
        // loop.
        w->deleteLater();
        const QDBusPendingReply<bool> reply = *w;
        if (reply.isError())
            reportGone("lookup failed");
        else if (!reply.value())
            reportGone("name has no owner");
    });
}

void PXPParentWatch::reportGone(const char* why)
{
    // A reply already under way can still arrive after the timer has stopped, so the flag is
    // needed as well.
    if (gone_)
        return;
    // Set before the callback, so that a report arriving while it runs is ignored.
    gone_ = true;
    timer_.stop();
    logf("parent {} is gone ({}); quitting", parentBusName_.toStdString(), why);
    parentGone_();
}

} // namespace pellix
