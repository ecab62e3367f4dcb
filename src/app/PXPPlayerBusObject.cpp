#include "app/PXPPlayerBusObject.h"

#include "app/AVPDistributedMediaPlayer.h"
#include "app/PXPDBusValues.h"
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
    if (message.isReplyRequired())
        connection.send(message.createErrorReply(name, text));
    return true;
}

void replyEmpty(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.isReplyRequired())
        connection.send(message.createReply());
}

struct Method {
    const char* name;
    const char* signature;
};

constexpr Method kMethods[] = {
        {"LoadVideoFileAtPathWithMetaData", "sa{sv}"},
        {"LoadMultipleFilePlaybackWithDictionary", "a{sa{sv}}s"},
        {"LoadVideoFileAtURL", "sasa{sv}"},
        {"LoadVideoFileAtPath", "s"},
        {"KillCommunication", ""},
};

const char* expectedSignature(const QString& member)
{
    for (const Method& m : kMethods)
        if (member == QLatin1String(m.name))
            return m.signature;
    return nullptr;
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
    QString xml = QStringLiteral(
            "<interface name=\"com.pellix.Pellix2.Player\">"
            "<method name=\"LoadVideoFileAtPathWithMetaData\"><arg name=\"path\" type=\"s\" "
            "direction=\"in\"/>"
            "<arg name=\"metadata\" type=\"a{sv}\" direction=\"in\"/>"
            "<annotation name=\"org.freedesktop.DBus.Method.NoReply\" value=\"true\"/></method>"
            "<method name=\"LoadMultipleFilePlaybackWithDictionary\"><arg name=\"registry\" "
            "type=\"a{sa{sv}}\" direction=\"in\"/>"
            "<arg name=\"key\" type=\"s\" direction=\"in\"/>"
            "<annotation name=\"org.freedesktop.DBus.Method.NoReply\" value=\"true\"/></method>"
            "<method name=\"LoadVideoFileAtURL\"><arg name=\"url\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"audioFiles\" type=\"as\" direction=\"in\"/><arg name=\"metadata\" type=\"a{sv}\" "
            "direction=\"in\"/></method>"
            "<method name=\"LoadVideoFileAtPath\"><arg name=\"path\" type=\"s\" direction=\"in\"/>"
            "<annotation name=\"org.freedesktop.DBus.Method.NoReply\" value=\"true\"/></method>"
            "<method name=\"KillCommunication\"/>"
            "</interface>");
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
    if (!interface.isEmpty() && interface != QLatin1String(kPXPPlayerInterface))
        return false;
    return handlePlayerCall(message, connection);
}

bool PXPPlayerBusObject::handlePlayerCall(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    const char* signature = expectedSignature(member);
    if (!signature) {
        return replyError(message, connection, kUnknownMethod, QStringLiteral("no method %1").arg(member));
    }
    if (message.signature() != QLatin1String(signature)) {
        return replyError(message, connection, kInvalidArgs,
                          QStringLiteral("%1 takes (%2), not (%3)")
                                  .arg(member, QLatin1String(signature), message.signature()));
    }
    const QList<QVariant> args = message.arguments();
    QString error;
    if (member == QLatin1String("LoadVideoFileAtPathWithMetaData")) {
        auto metadata = PXPDBusValues::dictionary(args.at(1), error);
        if (!metadata)
            return replyError(message, connection, kInvalidArgs, error);
        replyEmpty(message, connection);
        player_.loadVideoFileAtPathWithMetaData(args.at(0).toString().toStdString(), *metadata);
    } else if (member == QLatin1String("LoadMultipleFilePlaybackWithDictionary")) {
        auto registry = PXPDBusValues::registry(args.at(0), error);
        if (!registry)
            return replyError(message, connection, kInvalidArgs, error);
        replyEmpty(message, connection);
        player_.loadMultipleFilePlaybackWithDictionary(*registry, args.at(1).toString().toStdString());
    } else if (member == QLatin1String("LoadVideoFileAtURL")) {
        auto audioFiles = PXPDBusValues::stringList(args.at(1), error);
        auto metadata = audioFiles ? PXPDBusValues::dictionary(args.at(2), error) : std::nullopt;
        if (!metadata)
            return replyError(message, connection, kInvalidArgs, error);
        player_.loadVideoFileAtURL(args.at(0).toString().toStdString(), *audioFiles, *metadata);
        replyEmpty(message, connection);
    } else if (member == QLatin1String("LoadVideoFileAtPath")) {
        replyEmpty(message, connection);
        player_.loadVideoFileAtPath(args.at(0).toString().toStdString());
    } else {
        // KillCommunication: the reply goes out before the player starts to quit; the bus
        // answers a later call only after it has passed the reply on.
        replyEmpty(message, connection);
        connection.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("GetId")),
                        QDBus::Block, 2000);
        player_.killCommunication();
    }
    return true;
}

} // namespace pellix
