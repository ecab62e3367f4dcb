// A test-only window into the running player, switched on by PELLIX_TEST_PROBE=1 in the
// environment: on the player's bus object, interface com.pellix.Pellix2.Test answers State()
// with a{sv} of what the windows show, StateWithoutPicture() with the same less the fields read
// from the picture (read from a drawing of its own, which leaves the windows' drawing alone but
// takes the interface thread's time), and Perform(s control, d value) with the
// effect of using one of the named controls. Without the variable nothing of it exists.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace pellix {

class PXPTestProbe {
public:
    static constexpr char kInterface[] = "com.pellix.Pellix2.Test";
    // Reads the picture on screen back only when asked to.
    using StateProvider = std::function<QVariantMap(bool withPicture)>;
    // Returns false for a control it does not know.
    using Performer = std::function<bool(const QString& control, double value)>;

    PXPTestProbe(StateProvider state, Performer performer);

    static bool enabledByEnvironment();
    static QString introspection();
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection);

private:
    StateProvider state_;
    Performer performer_;
};

} // namespace pellix
