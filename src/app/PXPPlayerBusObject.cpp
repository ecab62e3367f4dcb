/*
 * Receives raw D-Bus messages for the player's path and routes them by interface, to the probe if
 * one is attached or to the method table. A player call passes through lookup, signature check and
 * handler in that order, and the first step that fails sends the error reply. Returning true means
 * the message was dealt with, even when refused; false leaves it to Qt.
 */
#include "app/PXPPlayerBusObject.h"

#include "app/PXPBusMethods.h"
#include "app/PXPTestProbe.h"
#include "base/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace pellix {

namespace {

const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString kUnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");

bool replyError(const QDBusMessage& message, const QDBusConnection& connection, const QString& name,
                const QString& text)
{
    logf("refused bus call {}: {}", message.member().toStdString(), text.toStdString());
    // A caller that asked for no reply gets none, but the refusal is logged either way.
    if (message.isReplyRequired())
        connection.send(message.createErrorReply(name, text));
    return true;
}

} // namespace

PXPPlayerBusObject::PXPPlayerBusObject(AVPDistributedMediaPlayer& player, PXPTestProbe* probe,
                                       QObject* parent)
    : QDBusVirtualObject(parent), player_(player), probe_(probe)
{
}

QString PXPPlayerBusObject::introspect(const QString& path) const
{
    if (path != QLatin1String(kPXPPlayerObjectPath))
        return {};
    QString xml = PXPBusMethods::introspection();
    if (probe_)
        xml += PXPTestProbe::introspection();
    return xml;
}

bool PXPPlayerBusObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage ||
        message.path() != QLatin1String(kPXPPlayerObjectPath))
        return false;
    const QString interface = message.interface();
    if (probe_ && interface == QLatin1String(PXPTestProbe::kInterface))
        return probe_->handleMessage(message, connection);
    // D-Bus lets a method call omit its interface, so an empty one is taken as the player's. Other
    // interfaces, such as the standard introspection one, are left to Qt.
    if (!interface.isEmpty() && interface != QLatin1String(kPXPPlayerInterface))
        return false;
    return handlePlayerCall(message, connection);
}

bool PXPPlayerBusObject::handlePlayerCall(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    const PXPBusMethod* method = PXPBusMethods::find(member);
    if (!method)
        return replyError(message, connection, kUnknownMethod, QStringLiteral("no method %1").arg(member));
    const QString signature = method->signature();
    // Compared before the handler runs, so a handler only sees arguments of the types its method
    // declares.
    if (message.signature() != signature)
        return replyError(
                message, connection, kInvalidArgs,
                QStringLiteral("%1 takes (%2), not (%3)").arg(member, signature, message.signature()));
    QString error;
    if (!method->handler(player_, message, connection, error))
        return replyError(message, connection, kInvalidArgs, error);
    // Methods that answer for themselves are skipped here, as a second reply to the same call
    // would be wrong.
    if (!method->repliesItself && message.isReplyRequired())
        connection.send(message.createReply());
    return true;
}

} // namespace pellix
