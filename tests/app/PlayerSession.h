// End-to-end harness: a private session bus, the parent's bus name, and pellix2-player (or the
// stand-in parent) started in process groups of their own, all ended when the session ends.
// The player runs with its test probe on, so its state can be read over the bus.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pellix::test {

// A path as the bus arguments and the player's state carry it.
QString pathText(const std::filesystem::path& path);
// The list under `key` in the player's state; its "alerts" ("title|text" each).
QStringList strings(const QVariantMap& state, const char* key);
QStringList alerts(const QVariantMap& state);

class PlayerSession {
public:
    // Empty when the session cannot run here (no display or no dbus-daemon): tests skip.
    static QString unavailableReason();

    PlayerSession();
    ~PlayerSession();
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;

    bool ready() const { return connected_; }
    QDBusConnection& bus() { return *bus_; }

    // The parent's name, on a connection of its own; releasing closes that connection.
    bool ownParentName();
    void releaseParentName();

    // A variable of the environment every process started from now on gets (PULSE_SERVER...).
    void setEnvironment(const QString& name, const QString& value);

    // Starts the player with the arguments (the registration name first). With `captureLog` its
    // log lines (stderr) are kept for readLog instead of passed on.
    QProcess& startPlayer(const QStringList& arguments, bool captureLog = false);
    // What the captured log received so far (waits up to `timeoutMs` for `wanted` when given).
    static QString readLog(QProcess& process, const QString& wanted = {}, int timeoutMs = 0);
    // Owns the parent's name, starts the player under `registrationName` and waits for its bus
    // name: the player, or nullptr when any step failed.
    QProcess* launchPlayer(const QString& registrationName, bool captureLog = false);
    // Waits until the player has configured `loads` loads and shows a picture in a visible window.
    bool waitForPicture(const QString& registrationName, int loads, int timeoutMs);
    // Starts the stand-in parent with the arguments; with `captureLog` its log lines and its
    // player's are kept for readLog.
    QProcess& startParent(const QStringList& arguments, bool captureLog = false);
    static QString playerBusName(const QString& registrationName);
    // A size as the parent sends it: (dd).
    static QVariant sizeArgument(double width, double height);
    bool waitForName(const QString& busName, int timeoutMs);
    // Waits until nobody owns the bus name (a player told to quit has let it go).
    bool waitForNameGone(const QString& busName, int timeoutMs);
    // Waits for the process to end; true when it did.
    static bool waitForExit(QProcess& process, int timeoutMs);

    QDBusMessage call(const QString& registrationName, const QString& member, const QVariantList& arguments,
                      const QString& interface = QStringLiteral("com.pellix.Pellix2.Player"));
    // Without the picture: the state less the fields the probe reads off a drawing of the picture
    // of its own, which costs the player's interface thread a second drawing.
    QVariantMap state(const QString& registrationName, bool withPicture = true);
    bool perform(const QString& registrationName, const QString& control, double value = 0);
    // Sends the controls one after the other without waiting for the player between them (it
    // receives them in order, back to back), then waits for all: true when each was done.
    bool performAll(const QString& registrationName, const std::vector<std::pair<QString, double>>& controls);
    // Polls the player's state until the predicate holds; false at the timeout.
    bool waitForState(const QString& registrationName,
                      const std::function<bool(const QVariantMap&)>& predicate, int timeoutMs,
                      QVariantMap* last = nullptr);

private:
    QProcess& start(const QString& program, const QStringList& arguments, bool captureLog = false);

    QProcess daemon_;
    std::vector<std::pair<QString, QString>> environment_;
    QString address_;
    QString busConnectionName_;
    QString parentConnectionName_;
    std::unique_ptr<QDBusConnection> bus_;
    std::vector<std::unique_ptr<QProcess>> processes_;
    bool connected_ = false;
};

} // namespace pellix::test

#define PELLIX_REQUIRE_PLAYER_SESSION(session)                                                               \
    if (const QString reason = ::pellix::test::PlayerSession::unavailableReason(); !reason.isEmpty()) {      \
        GTEST_SKIP() << reason.toStdString();                                                                \
    }                                                                                                        \
    ::pellix::test::PlayerSession session;                                                                   \
    ASSERT_TRUE(session.ready()) << "private session bus did not start"
