// The player's bus methods, each declared once: its name, its arguments (name and signature), whether
// the caller gets a reply, and the handler that converts the arguments and hands the request to the
// player. The bus object checks calls against this table and makes its introspection from it.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <span>

namespace pellix {

class AVPDistributedMediaPlayer;

struct PXPBusArgument {
    const char* name;
    const char* signature;
};

struct PXPBusMethod {
    const char* name;
    std::span<const PXPBusArgument> arguments;
    // Declared to the callers as a method without a reply (they may still ask for an empty one).
    bool noReply;
    // Converts the arguments and hands the request on; false (with `error`) refuses the call
    // before anything was done.
    bool (*handler)(AVPDistributedMediaPlayer& player, const QDBusMessage& message,
                    const QDBusConnection& connection, QString& error);
    // The handler sends the empty reply itself, where its order matters; else the bus object sends
    // it once the handler has accepted the call.
    bool repliesItself;

    // The concatenated argument signatures.
    QString signature() const;
};

class PXPBusMethods {
public:
    static std::span<const PXPBusMethod> table();
    static const PXPBusMethod* find(const QString& name);
    // The <interface> element of com.pellix.Pellix2.Player.
    static QString introspection();
};

} // namespace pellix
