// The end of a clip end to end: looping, and a registry played clip after clip, each by a newly
// started player that takes over from the one before.
#include "PlayerSession.h"

#include "readers/ffmpeg/FixtureClips.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace pellix {
namespace {

using test::PlayerSession;

const QString kName = QStringLiteral("chain test");
const QString kChainedPrefix = PlayerSession::playerBusName(QStringLiteral("Pellix Player"));

double number(const QVariantMap& state, const char* key)
{
    return state.value(QLatin1String(key)).toDouble();
}

bool paused(const QVariantMap& state)
{
    return state.value(QStringLiteral("paused"), true).toBool();
}

// Play asked for: playing, or waiting for its first frames (Play/Pause would pause it).
bool playRequested(const QVariantMap& state)
{
    return !paused(state) || state.value(QStringLiteral("playRequested")).toBool();
}

// Starts playback unless the player started it itself.
void ensurePlaying(PlayerSession& session)
{
    if (session.waitForState(kName, playRequested, 2000))
        return;
    session.perform(kName, QStringLiteral("playPause"));
}

// Processes of the group that are still alive (zombies do not count).
int livingProcessesInGroup(qint64 group)
{
    int living = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        // A process may end while it is read: then it simply does not count.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const std::string text = stat.readAll().toStdString();
        const size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 2));
        char state = 0;
        long long parent = 0;
        long long processGroup = 0;
        fields >> state >> parent >> processGroup;
        if (processGroup == group && state != 'Z')
            ++living;
    }
    return living;
}

QVariantMap stateOf(PlayerSession& session, const QString& busName)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
            busName, QStringLiteral("/com/pellix/Pellix2/Player"), QStringLiteral("com.pellix.Pellix2.Test"),
            QStringLiteral("State"));
    const QDBusMessage reply = session.bus().call(message, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QVariantMap>(reply.arguments().at(0));
}

// The same for a player known by its bus name, once its clip is loaded.
void ensurePlayingAt(PlayerSession& session, const QString& busName)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000 && number(stateOf(session, busName), "duration") <= 0)
        QThread::msleep(50);
    timer.restart();
    while (timer.elapsed() < 2000) {
        if (playRequested(stateOf(session, busName)))
            return;
        QThread::msleep(100);
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
            busName, QStringLiteral("/com/pellix/Pellix2/Player"), QStringLiteral("com.pellix.Pellix2.Test"),
            QStringLiteral("Perform"));
    message.setArguments({QStringLiteral("playPause"), 0.0});
    session.bus().call(message, QDBus::Block, 5000);
}

QStringList chainedPlayers(PlayerSession& session)
{
    QStringList found;
    for (const QString& name : session.bus().interface()->registeredServiceNames().value())
        if (name.startsWith(kChainedPrefix))
            found << name;
    return found;
}

QVariant registryArgument(const std::map<QString, QString>& clips)
{
    QDBusArgument registry;
    registry.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QVariantMap>());
    for (const auto& [key, path] : clips) {
        registry.beginMapEntry();
        // Looping is asked for, but does not apply while a registry is set.
        registry << key
                 << QVariantMap{{QStringLiteral("playbackFile"), path},
                                {QStringLiteral("loopPlaybackKey"), true},
                                {QStringLiteral("Dimensions"), PlayerSession::sizeArgument(160, 90)}};
        registry.endMapEntry();
    }
    registry.endMap();
    return QVariant::fromValue(registry);
}

TEST(PlayerEndOfClip, WithLoopingOnPlaybackReturnsToTheStartAndPlaysAgain)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    PELLIX_REQUIRE_CLIP(clip, test::FixtureClip::H264AacMp4);
    ASSERT_TRUE(session.launchPlayer(kName));
    session.call(
            kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
            {QString::fromStdString(clip.string()), QVariantMap{{QStringLiteral("loopPlaybackKey"), true}}});
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return number(s, "duration") > 0; }, 15000));
    ensurePlaying(session);
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) { return number(s, "sliderSeconds") >= number(s, "duration") - 0.2; },
            15000, &state))
            << "location " << number(state, "sliderSeconds") << " of " << number(state, "duration")
            << ", paused " << paused(state);
    const double duration = number(state, "duration");
    // Back at the first frame, held there for a moment, then playing from it again.
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return number(s, "sliderSeconds") < 0.3; }, 3000, &state));
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return !paused(s) && number(s, "sliderSeconds") > 0.5; }, 5000,
            &state));
    EXPECT_LT(number(state, "sliderSeconds"), duration - 0.5);
    EXPECT_TRUE(state.value(QStringLiteral("loop")).toBool());
}

TEST(PlayerEndOfClip, ARegistryPlaysInKeyOrderEachClipInANewPlayer)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    PELLIX_REQUIRE_CLIP(clip, test::FixtureClip::ProResMov);
    const QString folder =
            QDir::temp().filePath(QStringLiteral("pellix-chain-%1").arg(QCoreApplication::applicationPid()));
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    std::map<QString, QString> clips;
    for (const char* key : {"1", "2", "10"}) {
        const QString path = QDir(folder).filePath(QStringLiteral("clip-%1.mov").arg(QLatin1String(key)));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(clip.string()), path));
        clips[QLatin1String(key)] = path;
    }
    ASSERT_TRUE(session.ownParentName());
    QProcess& first = session.startPlayer({kName});
    const qint64 group = first.processId();
    ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
    ASSERT_TRUE(chainedPlayers(session).isEmpty());
    session.call(kName, QStringLiteral("LoadMultipleFilePlaybackWithDictionary"),
                 {registryArgument(clips), QStringLiteral("1")});
    ensurePlaying(session);

    // Follows the chain: every new player, the key it was given, and when the one before left.
    QStringList order;
    QStringList seen;
    QString current = PlayerSession::playerBusName(kName);
    QElapsedTimer timer;
    timer.start();
    QElapsedTimer sinceLast;
    while (timer.elapsed() < 90000 &&
           !(order.size() == 2 && sinceLast.isValid() && sinceLast.elapsed() > 5000)) {
        for (const QString& name : chainedPlayers(session)) {
            if (seen.contains(name))
                continue;
            seen << name;
            QElapsedTimer handOver;
            handOver.start();
            QVariantMap state;
            while (handOver.elapsed() < 10000 &&
                   (state = stateOf(session, name)).value(QStringLiteral("registryKey")).toString().isEmpty())
                QThread::msleep(50);
            order << state.value(QStringLiteral("registryKey")).toString();
            EXPECT_TRUE(state.value(QStringLiteral("windowTitle")).toString().isEmpty() ||
                        state.value(QStringLiteral("windowTitle"))
                                .toString()
                                .startsWith(QStringLiteral("clip-")));
            // The player before quits about a second after the hand-over (its shutdown takes
            // longer on a busy machine).
            while (handOver.elapsed() < 15000 &&
                   session.bus().interface()->isServiceRegistered(current).value())
                QThread::msleep(50);
            EXPECT_GT(handOver.elapsed(), 500) << "the old player left too early";
            EXPECT_LT(handOver.elapsed(), 15000) << "the old player did not leave";
            current = name;
            ensurePlayingAt(session, name);
            sinceLast.start();
        }
        QThread::msleep(100);
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("2"), QStringLiteral("10")}));
    EXPECT_TRUE(PlayerSession::waitForExit(first, 1000));
    // After the last key nothing more starts, and the last player stays at its end.
    EXPECT_EQ(chainedPlayers(session), QStringList{current});
    const QVariantMap last = stateOf(session, current);
    EXPECT_EQ(last.value(QStringLiteral("registryKey")).toString(), QStringLiteral("10"));
    EXPECT_TRUE(last.value(QStringLiteral("loop")).toBool())
            << "the registry's entries reach the new player whole";
    EXPECT_GE(number(last, "sliderSeconds"), number(last, "duration") - 0.2);

    // Without the parent the last one quits too: no player of the chain is left.
    session.releaseParentName();
    QElapsedTimer ending;
    ending.start();
    while (ending.elapsed() < 8000 && livingProcessesInGroup(group) > 0)
        QThread::msleep(100);
    EXPECT_EQ(livingProcessesInGroup(group), 0);
    QDir(folder).removeRecursively();
}

} // namespace
} // namespace pellix
