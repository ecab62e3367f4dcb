/*
 * Answers D-Bus calls through two callbacks given at construction: one yields the state map, the
 * other carries out a control. handleMessage picks the callback by member name and signature, runs
 * it directly and sends one reply or error before it returns. introspection describes the same
 * three methods, so a change to one needs the same change in the other.
 */
#include "app/PXPTestProbe.h"

#include <QDBusArgument>

#include <cstdlib>
#include <cstring>

namespace pellix {

PXPTestProbe::PXPTestProbe(StateProvider state, Performer performer)
    : state_(std::move(state)), performer_(std::move(performer))
{
}

bool PXPTestProbe::enabledByEnvironment()
{
    // The text must be exactly "1"; "true" or "01" leave the probe off.
    const char* flag = std::getenv("PELLIX_TEST_PROBE");
    return flag && std::strcmp(flag, "1") == 0;
}

QString PXPTestProbe::introspection()
{
    return QStringLiteral(
            "<interface name=\"com.pellix.Pellix2.Test\">"
            "<method name=\"State\"><arg type=\"a{sv}\" direction=\"out\"/></method>"
            "<method name=\"StateWithoutPicture\"><arg type=\"a{sv}\" direction=\"out\"/></method>"
            "<method name=\"Perform\"><arg name=\"control\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"value\" type=\"d\" direction=\"in\"/></method>"
            "</interface>");
}

bool PXPTestProbe::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    const bool withPicture = member == QLatin1String("State");
    if ((withPicture || member == QLatin1String("StateWithoutPicture")) && message.signature().isEmpty()) {
        connection.send(message.createReply(QVariant::fromValue(state_(withPicture))));
        return true;
    }
    if (member == QLatin1String("Perform") && message.signature() == QLatin1String("sd")) {
        // The signature "sd" has been matched, so both arguments exist and at(0) and at(1) stay in
        // range.
        const QList<QVariant> args = message.arguments();
        if (performer_(args.at(0).toString(), args.at(1).toDouble()))
            connection.send(message.createReply());
        else
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                     QStringLiteral("unknown control")));
        return true;
    }
    // A known name with other argument types ends here too; true then means answered, not carried
    // out.
    connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                             QStringLiteral("no such test method")));
    return true;
}

} // namespace pellix
