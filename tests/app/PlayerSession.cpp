/*
 * Gives a test a D-Bus session of its own: it starts a dbus-daemon, reads the address the daemon
 * prints, connects to it and hands that address to the processes it starts. The constructor does
 * the bus part and must succeed before the other calls are of use, so ready() is checked first.
 * Calls then go through the one driver connection, and the waiting methods poll the bus or the
 * player's state until a condition holds or time runs out. The destructor takes everything down in
 * reverse, processes before connections and the daemon last.
 */
#include "PlayerSession.h"

#include "util/identity/BusName.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace pellix::test {

QString pathText(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// A missing key, or the empty map of a failed state call, gives an empty list.
QStringList strings(const QVariantMap& state, const char* key)
{
    return state.value(QLatin1String(key)).toStringList();
}

QStringList alerts(const QVariantMap& state)
{
    return strings(state, "alerts");
}

namespace {

// Runs before any other Qt object of the session is used. QCoreApplication keeps references to
// argc and argv, so they are static and outlive this call; later sessions in the same test program
// find the instance and reuse it.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// The player the tests run: this build's, or the one $PELLIX_PLAYER names (a sanitizer build of
// it, say).
QString playerPath()
{
    const char* other = std::getenv("PELLIX_PLAYER");
    // A variable that is set but empty counts as not set.
    return QString::fromLocal8Bit(other && *other ? other : PELLIX_PLAYER_PATH);
}

// Qt keeps connections by name and hands back the existing one when a name is used again, so each
// needs a new name. The roles share the counter: a first session gets "driver-0", then "parent-1".
QString nextConnectionName(const char* role)
{
    static std::atomic<int> counter{0};
    return QStringLiteral("%1-%2").arg(QLatin1String(role)).arg(counter++);
}

} // namespace

QString PlayerSession::unavailableReason()
{
    if (!std::getenv("DISPLAY"))
        return QStringLiteral("no display (run under ./scripts/with-services)");
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/dbus-daemon")))
        return QStringLiteral("no dbus-daemon");
    return {};
}

// Each early return leaves connected_ false, and bus_ null, so ready() must be true before bus()
// or a wait for a name is used.
PlayerSession::PlayerSession()
{
    ensureApplication();
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    // With --nofork the daemon stays our child, so the destructor can end it. It prints its
    // address on descriptor 1, and the separate channels keep its error output out of that line.
    daemon_.start(
            QStringLiteral("/usr/bin/dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(5000))
        return;
    QElapsedTimer timer;
    timer.start();
    // Waiting for a whole line avoids taking a partly written address.
    while (!daemon_.canReadLine() && timer.elapsed() < 5000)
        daemon_.waitForReadyRead(100);
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty())
        return;
    busConnectionName_ = nextConnectionName("driver");
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, busConnectionName_));
    connected_ = bus_->isConnected();
}

PlayerSession::~PlayerSession()
{
    for (auto& process : processes_) {
        const qint64 pid = process->processId();
        // start() makes each process the leader of its own group, so the negative id reaches its
        // children as well. A process that has ended has id 0, and kill with 0 would hit the
        // test's own group.
        if (pid > 0)
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        process->waitForFinished(3000);
    }
    processes_.clear();
    releaseParentName();
    if (bus_) {
        // Our reference goes first: Qt closes a named connection only once no QDBusConnection
        // object refers to it.
        bus_.reset();
        QDBusConnection::disconnectFromBus(busConnectionName_);
    }
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.kill();
        daemon_.waitForFinished(3000);
    }
}

bool PlayerSession::ownParentName()
{
    parentConnectionName_ = nextConnectionName("parent");
    // The local object may go out of scope: Qt holds the connection under its name, and with it
    // the bus name, until releaseParentName disconnects it.
    QDBusConnection parent = QDBusConnection::connectToBus(address_, parentConnectionName_);
    return parent.isConnected() &&
           parent.registerService(QString::fromStdString(busNameFor("Pellix_2_Server")));
}

void PlayerSession::releaseParentName()
{
    if (parentConnectionName_.isEmpty())
        return;
    QDBusConnection::disconnectFromBus(parentConnectionName_);
    parentConnectionName_.clear();
}

void PlayerSession::setEnvironment(const QString& name, const QString& value)
{
    environment_.emplace_back(name, value);
}

QProcess& PlayerSession::start(const QString& program, const QStringList& arguments, bool captureLog)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    environment.insert(QStringLiteral("PELLIX_TEST_PROBE"), QStringLiteral("1"));
    // Inserted last, so a test's variable wins over the inherited one and over the two set above.
    for (const auto& [name, value] : environment_)
        environment.insert(name, value);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(captureLog ? QProcess::ForwardedOutputChannel
                                              : QProcess::ForwardedErrorChannel);
    // Runs in the child before the program starts, so whatever the program starts joins the same
    // group.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->start(program, arguments);
    // The result is not passed on; a program that failed to start shows up when its bus name never
    // appears.
    process->waitForStarted(5000);
    processes_.push_back(std::move(process));
    // The vector holds pointers, so this reference stays good when later starts make it grow.
    return *processes_.back();
}

QProcess& PlayerSession::startPlayer(const QStringList& arguments, bool captureLog)
{
    return start(playerPath(), arguments, captureLog);
}

QProcess* PlayerSession::launchPlayer(const QString& registrationName, bool captureLog)
{
    if (!ownParentName())
        return nullptr;
    QProcess& player = startPlayer({registrationName}, captureLog);
    // After a timeout the process stays in processes_ and is ended with the session.
    return waitForName(playerBusName(registrationName), 30000) ? &player : nullptr;
}

bool PlayerSession::waitForPicture(const QString& registrationName, int loads, int timeoutMs)
{
    return waitForState(
            registrationName,
            [loads](const QVariantMap& s) {
                // A checksum of 0 counts as no picture yet, and a load count beyond the wanted one
                // passes too.
                return s.value(QStringLiteral("windowVisible")).toBool() &&
                       s.value(QStringLiteral("pictureChecksum")).toULongLong() != 0 &&
                       s.value(QStringLiteral("loads")).toInt() >= loads;
            },
            timeoutMs);
}

QString PlayerSession::readLog(QProcess& process, const QString& wanted, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Reading empties the buffer, so text returned once is not returned by the next call. Pieces
    // are joined before the search, which finds a wanted text that arrived in two parts.
    QString log = QString::fromUtf8(process.readAllStandardError());
    while (!wanted.isEmpty() && !log.contains(wanted) && timer.elapsed() < timeoutMs) {
        process.waitForReadyRead(50);
        log += QString::fromUtf8(process.readAllStandardError());
    }
    return log;
}

QProcess& PlayerSession::startParent(const QStringList& arguments, bool captureLog)
{
    return start(QStringLiteral(PELLIX_PARENT_PATH),
                 QStringList{QStringLiteral("--player"), playerPath()} + arguments, captureLog);
}

QString PlayerSession::playerBusName(const QString& registrationName)
{
    return QString::fromStdString(busNameFor(registrationName.toStdString()));
}

QVariant PlayerSession::sizeArgument(double width, double height)
{
    QDBusArgument argument;
    // The structure makes the two doubles one argument; without it they would be two separate
    // ones.
    argument.beginStructure();
    argument << width << height;
    argument.endStructure();
    return QVariant::fromValue(argument);
}

bool PlayerSession::waitForName(const QString& busName, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // A timeout of 0 returns false without asking the bus, unlike waitForState, which looks at
    // least once.
    while (timer.elapsed() < timeoutMs) {
        if (bus_->interface()->isServiceRegistered(busName))
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    return false;
}

bool PlayerSession::waitForNameGone(const QString& busName, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (!bus_->interface()->isServiceRegistered(busName))
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    return false;
}

bool PlayerSession::waitForExit(QProcess& process, int timeoutMs)
{
    // The state is checked first because waitForFinished returns false for a process that has
    // already ended.
    return process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
}

QDBusMessage PlayerSession::call(const QString& registrationName, const QString& member,
                                 const QVariantList& arguments, const QString& interface)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
            playerBusName(registrationName), QStringLiteral("/com/pellix/Pellix2/Player"), interface, member);
    message.setArguments(arguments);
    // Blocks for up to 10 s; a failure comes back as an error message, which the caller must check
    // by its type.
    return bus_->call(message, QDBus::Block, 10000);
}

QVariantMap PlayerSession::state(const QString& registrationName, bool withPicture)
{
    const QDBusMessage reply = call(
            registrationName, withPicture ? QStringLiteral("State") : QStringLiteral("StateWithoutPicture"),
            {}, QStringLiteral("com.pellix.Pellix2.Test"));
    // A failed or empty reply becomes an empty map, which waitForState takes as "no state yet".
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QVariantMap>(reply.arguments().at(0));
}

bool PlayerSession::perform(const QString& registrationName, const QString& control, double value)
{
    return call(registrationName, QStringLiteral("Perform"), {control, value},
                QStringLiteral("com.pellix.Pellix2.Test"))
                   .type() == QDBusMessage::ReplyMessage;
}

bool PlayerSession::performAll(const QString& registrationName,
                               const std::vector<std::pair<QString, double>>& controls)
{
    std::vector<QDBusPendingCall> calls;
    for (const auto& [control, value] : controls) {
        QDBusMessage message = QDBusMessage::createMethodCall(
                playerBusName(registrationName), QStringLiteral("/com/pellix/Pellix2/Player"),
                QStringLiteral("com.pellix.Pellix2.Test"), QStringLiteral("Perform"));
        message.setArguments({control, value});
        calls.push_back(bus_->asyncCall(message, 10000));
    }
    bool all = true;
    for (QDBusPendingCall& call : calls) {
        call.waitForFinished();
        // The wait stands before the test, so later calls are still waited for after one has
        // failed. An empty list gives true.
        all = all && !call.isError();
    }
    return all;
}

bool PlayerSession::waitForState(const QString& registrationName,
                                 const std::function<bool(const QVariantMap&)>& predicate, int timeoutMs,
                                 QVariantMap* last)
{
    QElapsedTimer timer;
    timer.start();
    do {
        const QVariantMap current = state(registrationName);
        if (last)
            *last = current;
        // An empty state is not shown to the predicate, so a condition that missing fields would
        // meet cannot pass by mistake.
        if (!current.isEmpty() && predicate(current))
            return true;
        // Time is checked only between polls, and one poll can block for 10 s: with a timeout of
        // 20000, a call begun at 19.9 s may return near 30 s.
        QThread::msleep(100);
    } while (timer.elapsed() < timeoutMs);
    return false;
}

} // namespace pellix::test
