// The player's object on the session bus: checks every call's signature exactly, converts its
// arguments and hands the request to the player; a call it cannot accept gets an error reply.
// With a state probe attached it also answers the test interface (see PXPTestProbe).
#pragma once

#include <QDBusVirtualObject>

#include <functional>

namespace pellix {

class AVPDistributedMediaPlayer;
class PXPTestProbe;

inline constexpr char kPXPPlayerObjectPath[] = "/com/pellix/Pellix2/Player";
inline constexpr char kPXPPlayerInterface[] = "com.pellix.Pellix2.Player";

class PXPPlayerBusObject : public QDBusVirtualObject {
    Q_OBJECT
public:
    explicit PXPPlayerBusObject(AVPDistributedMediaPlayer& player, PXPTestProbe* probe = nullptr,
                                QObject* parent = nullptr);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    bool handlePlayerCall(const QDBusMessage& message, const QDBusConnection& connection);

    AVPDistributedMediaPlayer& player_;
    PXPTestProbe* probe_;
};

} // namespace pellix
