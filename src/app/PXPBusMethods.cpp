/*
 * Turns D-Bus calls into player requests by way of one static table, which also yields the
 * signatures, the lookup by name and the introspection XML. A handler first converts its
 * arguments, then calls the player, then reports acceptance; a failed conversion returns false
 * with the player untouched. Handlers index the arguments directly, so a call has to match the
 * table's signature before its handler runs.
 */
#include "app/PXPBusMethods.h"

#include "app/AVPDistributedMediaPlayer.h"
#include "app/PXPDBusValues.h"

namespace pellix {

namespace {

// A caller that flagged its call as needing no reply gets none.
void replyEmpty(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.isReplyRequired())
        connection.send(message.createReply());
}

// The index must exist: at() has no fallback for a missing argument.
std::string stringArgument(const QDBusMessage& message, int index)
{
    return message.arguments().at(index).toString().toStdString();
}

bool loadWithMetadata(AVPDistributedMediaPlayer& player, const QDBusMessage& message, const QDBusConnection&,
                      QString& error)
{
    auto metadata = PXPDBusValues::dictionary(message.arguments().at(1), error);
    if (!metadata)
        return false;
    player.loadVideoFileAtPathWithMetaData(stringArgument(message, 0), *metadata);
    return true;
}

bool loadRegistry(AVPDistributedMediaPlayer& player, const QDBusMessage& message, const QDBusConnection&,
                  QString& error)
{
    auto registry = PXPDBusValues::registry(message.arguments().at(0), error);
    if (!registry)
        return false;
    player.loadMultipleFilePlaybackWithDictionary(*registry, stringArgument(message, 1));
    return true;
}

bool loadWithAudioFiles(AVPDistributedMediaPlayer& player, const QDBusMessage& message,
                        const QDBusConnection& connection, QString& error)
{
    auto audioFiles = PXPDBusValues::stringList(message.arguments().at(1), error);
    // After a failed list conversion the dictionary is not tried, so error keeps what the first
    // failure left there, and the one test of metadata below covers both conversions.
    auto metadata = audioFiles ? PXPDBusValues::dictionary(message.arguments().at(2), error) : std::nullopt;
    if (!metadata)
        return false;
    player.loadVideoFileAtURL(stringArgument(message, 0), *audioFiles, *metadata);
    replyEmpty(message, connection);
    return true;
}

bool loadPath(AVPDistributedMediaPlayer& player, const QDBusMessage& message, const QDBusConnection&,
              QString&)
{
    player.loadVideoFileAtPath(stringArgument(message, 0));
    return true;
}

bool killCommunication(AVPDistributedMediaPlayer& player, const QDBusMessage& message,
                       const QDBusConnection& connection, QString&)
{
    // The reply goes out before the player starts to quit; the bus answers a later call only
    // after it has passed the reply on.
    replyEmpty(message, connection);
    // GetId serves as a round trip; its result is not used. The call blocks for at most 2000 ms,
    // and the player is told to quit even if no answer came.
    connection.call(QDBusMessage::createMethodCall(
                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
                    QDBus::Block, 2000);
    player.killCommunication();
    return true;
}

constexpr PXPBusArgument kPathAndMetadata[] = {{"path", "s"}, {"metadata", "a{sv}"}};
constexpr PXPBusArgument kRegistryAndKey[] = {{"registry", "a{sa{sv}}"}, {"key", "s"}};
constexpr PXPBusArgument kURLAudioAndMetadata[] = {{"url", "s"}, {"audioFiles", "as"}, {"metadata", "a{sv}"}};
constexpr PXPBusArgument kPath[] = {{"path", "s"}};

// The last flag must agree with the handler: the two that call replyEmpty have true. A wrong true
// would leave the caller without a reply, a wrong false would send a second one.
const PXPBusMethod kMethods[] = {
        {"LoadVideoFileAtPathWithMetaData", kPathAndMetadata, true, loadWithMetadata, false},
        {"LoadMultipleFilePlaybackWithDictionary", kRegistryAndKey, true, loadRegistry, false},
        {"LoadVideoFileAtURL", kURLAudioAndMetadata, false, loadWithAudioFiles, true},
        {"LoadVideoFileAtPath", kPath, true, loadPath, false},
        {"KillCommunication", {}, false, killCommunication, true},
};

} // namespace

// LoadVideoFileAtURL gives "s" + "as" + "a{sv}" = "sasa{sv}"; KillCommunication, without
// arguments, gives an empty string.
QString PXPBusMethod::signature() const
{
    QString text;
    for (const PXPBusArgument& argument : arguments)
        text += QLatin1String(argument.signature);
    return text;
}

std::span<const PXPBusMethod> PXPBusMethods::table()
{
    return kMethods;
}

// The match is exact and case-sensitive. The result points into the static table, so callers may
// keep it and must not free it; an unknown name gives null.
const PXPBusMethod* PXPBusMethods::find(const QString& name)
{
    for (const PXPBusMethod& method : kMethods)
        if (name == QLatin1String(method.name))
            return &method;
    return nullptr;
}

// Built anew on each call. LoadVideoFileAtPath, for example, becomes a method element with one
// "in" argument of type s and the NoReply annotation, while KillCommunication becomes an empty
// method element.
QString PXPBusMethods::introspection()
{
    QString xml = QStringLiteral("<interface name=\"com.pellix.Pellix2.Player\">");
    for (const PXPBusMethod& method : kMethods) {
        xml += QStringLiteral("<method name=\"%1\">").arg(QLatin1String(method.name));
        for (const PXPBusArgument& argument : method.arguments)
            xml += QStringLiteral("<arg name=\"%1\" type=\"%2\" direction=\"in\"/>")
                           .arg(QLatin1String(argument.name), QLatin1String(argument.signature));
        if (method.noReply)
            xml += QStringLiteral(
                    "<annotation name=\"org.freedesktop.DBus.Method.NoReply\" value=\"true\"/>");
        xml += QStringLiteral("</method>");
    }
    return xml + QStringLiteral("</interface>");
}

} // namespace pellix
