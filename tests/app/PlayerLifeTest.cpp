// The player's life on the bus: publication, the parent watch, quitting, and refusing calls it
// cannot accept.
#include "PlayerSession.h"

#include "readers/ffmpeg/FixtureClips.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace pellix {
namespace {

using test::PlayerSession;

// Shared by the tests as the player's argument, as the target of session.call and session.state,
// and as the input from which playerBusName derives the name a player is expected to publish.
const QString kName = QStringLiteral("life test");

// Neither round calls ownParentName, so no parent is on the bus. The second round passes no
// arguments at all, and the player must end within 4 s there too.
TEST(PlayerLife, WithoutAParentThePlayerQuitsAtOnce)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    for (const QStringList& arguments : {QStringList{kName}, QStringList{}}) {
        QProcess& player = session.startPlayer(arguments);
        EXPECT_TRUE(PlayerSession::waitForExit(player, 4000)) << arguments.join(' ').toStdString();
    }
}

TEST(PlayerLife, QuitsWhenTheParentsNameGoesAway)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    ASSERT_TRUE(session.ownParentName());
    QProcess& player = session.startPlayer({kName});
    // The player must be up before the parent's name is dropped; otherwise the exit below would
    // only repeat the case of a player that starts without a parent.
    ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
    EXPECT_TRUE(session.state(kName).value(QStringLiteral("published")).toBool());
    // Half a second with the parent still present shows that the player stays up by itself, so the
    // later exit can be put down to the released name.
    QThread::msleep(500);
    EXPECT_EQ(player.state(), QProcess::Running);
    QElapsedTimer timer;
    timer.start();
    session.releaseParentName();
    EXPECT_TRUE(PlayerSession::waitForExit(player, 6000));
    EXPECT_LT(timer.elapsed(), 6000);
}

// The parent's name stays owned throughout, so the exit has to come from the call and not from the
// parent watch. The reply is checked first because a player that quit before answering would leave
// the caller with an error.
TEST(PlayerLife, KillCommunicationRepliesThenQuits)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    ASSERT_TRUE(session.ownParentName());
    QProcess& player = session.startPlayer({kName});
    ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
    const QDBusMessage reply = session.call(kName, QStringLiteral("KillCommunication"), {});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(PlayerSession::waitForExit(player, 2000));
}

TEST(PlayerLife, ATakenNameLeavesThePlayerRunningUnpublished)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    ASSERT_TRUE(session.ownParentName());
    const QString busName = PlayerSession::playerBusName(kName);
    // The test's own connection takes the name before the process starts, so the player finds it
    // owned from its first attempt.
    ASSERT_TRUE(session.bus().registerService(busName));
    QProcess& player = session.startPlayer({kName});
    // waitForName is no help here, as the name already has an owner. A fixed pause gives the
    // player time to try for it and, if it were going to, to quit.
    QThread::msleep(2500);
    EXPECT_EQ(player.state(), QProcess::Running);
    // baseService is the unique name of the test's connection; equality means the player has not
    // taken the name over.
    EXPECT_EQ(session.bus().interface()->serviceOwner(busName).value(), session.bus().baseService());
    // Calls to the bus name would reach the test itself, so the player is ended through the parent
    // watch, which must work unpublished as well.
    session.releaseParentName();
    EXPECT_TRUE(PlayerSession::waitForExit(player, 6000));
}

TEST(PlayerLife, CallsWithWrongArgumentsGetErrorRepliesAndExecuteNothing)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    ASSERT_TRUE(session.ownParentName());
    QProcess& player = session.startPlayer({kName});
    ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));

    // Built from the player's process id, so it can only be made after the start. The file appears
    // only if some text below is run as a command.
    const QString marker =
            QDir::temp().filePath(QStringLiteral("pellix-app-marker-%1").arg(player.processId()));
    // Both maps have the right outer type for metadata. The refusal has to come from looking at
    // the values inside: an object path and a byte array.
    QVariantMap objectValue{{QStringLiteral("Dimensions"), QVariant::fromValue(QDBusObjectPath("/x"))}};
    QVariantMap bytesValue{{QStringLiteral("colorTransformer"), QByteArray("$(touch x)")}};
    struct Call {
        const char* member;
        QVariantList arguments;
    };
    // Covers a wrong type, too many and too few arguments, a list or string in place of another
    // container, refused map values and a method that would run text. KillCommunication with an
    // extra argument must not quit, which the Running check further down confirms.
    const Call calls[] = {
            {"LoadVideoFileAtPath", {42}},
            {"LoadVideoFileAtPath", {QStringLiteral("a"), QStringLiteral("b")}},
            {"LoadVideoFileAtPathWithMetaData", {QStringLiteral("/x.mov")}},
            {"LoadVideoFileAtPathWithMetaData", {QStringLiteral("/x.mov"), QStringList{QStringLiteral("y")}}},
            {"LoadVideoFileAtPathWithMetaData", {QStringLiteral("/x.mov"), objectValue}},
            {"LoadVideoFileAtPathWithMetaData", {QStringLiteral("/x.mov"), bytesValue}},
            {"LoadVideoFileAtURL", {QStringLiteral("/x.mov"), QStringLiteral("a.wav"), QVariantMap{}}},
            {"LoadMultipleFilePlaybackWithDictionary", {QVariantMap{}, QStringLiteral("1")}},
            {"KillCommunication", {QStringLiteral("now")}},
            {"Evaluate", {QStringLiteral("touch ") + marker}},
    };
    for (const Call& c : calls) {
        const QDBusMessage reply = session.call(kName, QLatin1String(c.member), c.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.member;
        // The message type alone is not enough, since a timeout or a vanished player also yields
        // an error message. Only these two names show that the call was refused.
        EXPECT_TRUE(reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs") ||
                    reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
                << reply.errorName().toStdString();
    }
    // Texts that a shell would run are only ever file names.
    const QString shellText = QStringLiteral("/tmp/$(touch %1).mov; touch %1").arg(marker);
    // arg replaces both %1 marks, so the text holds the marker path twice, once inside $( ) and
    // once after the semicolon. It is sent as the path and as a metadata value, both correctly
    // typed.
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {shellText, QVariantMap{{QStringLiteral("colorTransformer"), shellText}}});
    session.call(kName, QStringLiteral("LoadVideoFileAtPath"), {QStringLiteral("`touch ") + marker + '`'});
    // An alert shows that the player has acted on a load. Looking for the marker straight after
    // the calls could pass before anything had happened.
    EXPECT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) { return !s.value(QStringLiteral("alerts")).toStringList().isEmpty(); },
            10000));
    EXPECT_EQ(player.state(), QProcess::Running);
    EXPECT_FALSE(std::filesystem::exists(marker.toStdString()));
}

TEST(PlayerLife, AFileThatCannotPlayShowsTheAlertAndThePlayerKeepsServing)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    PELLIX_REQUIRE_CLIP(noise, test::FixtureClip::RandomBytes);
    ASSERT_TRUE(session.ownParentName());
    QProcess& player = session.startPlayer({kName});
    ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {QString::fromStdString(noise.string()), QVariantMap{}});
    QVariantMap state;
    EXPECT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) { return !s.value(QStringLiteral("alerts")).toStringList().isEmpty(); },
            10000, &state));
    // Comparing the whole list also requires that one failed load raises exactly one alert.
    EXPECT_EQ(state.value(QStringLiteral("alerts")).toStringList(),
              QStringList{QStringLiteral("Could not play|Could not play the supplied file")});
    EXPECT_EQ(player.state(), QProcess::Running);
    // The same unplayable file goes in through another method. The call is well formed, so it gets
    // a normal reply; failure to play is not reported as a bus error.
    const QDBusMessage reply =
            session.call(kName, QStringLiteral("LoadVideoFileAtURL"),
                         {QString::fromStdString(noise.string()), QStringList{}, QVariantMap{}});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    // The next request plays.
    PELLIX_REQUIRE_CLIP(clip, test::FixtureClip::H264AacMp4);
    session.call(kName, QStringLiteral("LoadVideoFileAtPath"), {QString::fromStdString(clip.string())});
    EXPECT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                // Both conditions are needed: a state without the paused key reads as false, so
                // the second alone would hold before anything is loaded.
                return s.value(QStringLiteral("windowVisible")).toBool() &&
                       !s.value(QStringLiteral("paused")).toBool();
            },
            15000));
}

TEST(PlayerLife, ARegistryEntryLoadsItsClipAndAnEntryWithoutOneNothing)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    PELLIX_REQUIRE_CLIP(clip, test::FixtureClip::H264AacMp4);
    // QtDBus can only marshal a nested map type that has been registered, so this must precede the
    // first call that carries the registry.
    qDBusRegisterMetaType<QMap<QString, QVariantMap>>();
    ASSERT_TRUE(session.launchPlayer(kName));
    // The second call argument picks an entry by its key. Entry 2 has no playbackFile, so choosing
    // it must show neither a window nor an alert.
    const QMap<QString, QVariantMap> registry{
            {QStringLiteral("1"),
             {{QStringLiteral("playbackFile"), QString::fromStdString(clip.string())},
              {QStringLiteral("timeDisplayKey"), qlonglong{1}}}},
            {QStringLiteral("2"), {{QStringLiteral("timeDisplayKey"), qlonglong{1}}}}};
    session.call(kName, QStringLiteral("LoadMultipleFilePlaybackWithDictionary"),
                 {QVariant::fromValue(registry), QStringLiteral("2")});
    // There is no event to wait for when nothing should happen, hence the fixed pause. This entry
    // goes first because the window is visible once entry 1 has loaded.
    QThread::msleep(1000);
    QVariantMap state = session.state(kName);
    EXPECT_FALSE(state.value(QStringLiteral("windowVisible")).toBool());
    EXPECT_TRUE(state.value(QStringLiteral("alerts")).toStringList().isEmpty());
    session.call(kName, QStringLiteral("LoadMultipleFilePlaybackWithDictionary"),
                 {QVariant::fromValue(registry), QStringLiteral("1")});
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return s.value(QStringLiteral("windowVisible")).toBool(); },
            15000, &state));
    EXPECT_EQ(state.value(QStringLiteral("windowTitle")).toString(),
              QString::fromStdString(clip.filename().string()));
    // A missing value would read as 0, so 1 shows that timeDisplayKey was applied.
    EXPECT_EQ(state.value(QStringLiteral("timeDisplayIndex")).toInt(), 1);
}

TEST(PlayerLife, TheStandInParentStartsThePlayerLoadsItsClipAndEndsWithIt)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    PELLIX_REQUIRE_CLIP(clip, test::FixtureClip::H264AacMp4);
    // The test neither owns the parent's name nor starts a player; the name awaited next appears
    // only if this process launches one.
    QProcess& parent = session.startParent({QStringLiteral("--name"), kName, QStringLiteral("--sizing"),
                                            QStringLiteral("actualSize"), QStringLiteral("--meta"),
                                            QStringLiteral("Dimensions=size:640x360"),
                                            QStringLiteral("--loop"), QString::fromStdString(clip.string())});
    ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return s.value(QStringLiteral("windowVisible")).toBool(); },
            15000, &state));
    EXPECT_EQ(state.value(QStringLiteral("windowTitle")).toString(),
              QString::fromStdString(clip.filename().string()));
    EXPECT_TRUE(state.value(QStringLiteral("loop")).toBool());
    // The clip area should be 360 high, with the chrome added on top. With a chromeHeight of 40,
    // for example, heights from 398 to 402 pass.
    EXPECT_NEAR(state.value(QStringLiteral("windowHeight")).toDouble(),
                360 + state.value(QStringLiteral("chromeHeight")).toDouble(), 2);
    // The player's window closes: the player ends, and the parent with it.
    session.perform(kName, QStringLiteral("closeWindow"));
    EXPECT_TRUE(PlayerSession::waitForExit(parent, 5000));
    // Read after the wait, as an exit code means something only once the process has finished.
    EXPECT_EQ(parent.exitCode(), 0);
}

} // namespace
} // namespace pellix
