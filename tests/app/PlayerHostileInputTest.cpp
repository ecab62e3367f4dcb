// What careless or hostile callers on the session bus get: refused calls that keep nothing, and
// clip or audio paths that name no regular file, refused before anything opens them.
#include "PlayerSession.h"

#include "readers/ffmpeg/FixtureClips.h"

#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace pellix {
namespace {

using test::alerts;
using test::PlayerSession;

const QString kName = QStringLiteral("hostile input test");

// The resident memory of a process in MB; 0 when it cannot be read.
double residentMB(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

QProcess* startPlayer(PlayerSession& session, bool captureLog = false)
{
    return session.launchPlayer(kName, captureLog);
}

TEST(PlayerHostileInput, RefusedMetadataCallsKeepNothingAndTheBusStaysResponsive)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    QProcess* player = startPlayer(session);
    ASSERT_TRUE(player);
    const qint64 pid = player->processId();
    // Value kinds the player refuses, 2 MB each, behind an accepted entry: bytes, a variant in a
    // variant, and bytes inside a nested dictionary (refused from inside two open maps).
    const QByteArray bytes(2 * 1024 * 1024, 'p');
    const QVariantMap refused[] = {
            {{QStringLiteral("Manufacturer"), QStringLiteral("x")}, {QStringLiteral("payload"), bytes}},
            {{QStringLiteral("Manufacturer"), QStringLiteral("x")},
             {QStringLiteral("payload"), QVariant::fromValue(QDBusVariant(QString::fromLatin1(bytes)))}},
            {{QStringLiteral("Manufacturer"), QStringLiteral("x")},
             {QStringLiteral("nested"),
              QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("payload"), bytes}}}},
    };
    const auto send = [&session](const QVariantMap& metadata) {
        return session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                            {QStringLiteral("/x.mov"), metadata});
    };
    for (const QVariantMap& metadata : refused)
        ASSERT_EQ(send(metadata).type(), QDBusMessage::ErrorMessage);
    const double before = residentMB(pid);
    for (int i = 0; i < 100; ++i) {
        const QDBusMessage reply = send(refused[i % std::size(refused)]);
        ASSERT_EQ(reply.errorName().toStdString(), "org.freedesktop.DBus.Error.InvalidArgs") << "call " << i;
    }
    QElapsedTimer timer;
    timer.start();
    const QDBusMessage introspection = session.call(kName, QStringLiteral("Introspect"), {},
                                                    QStringLiteral("org.freedesktop.DBus.Introspectable"));
    EXPECT_EQ(introspection.type(), QDBusMessage::ReplyMessage);
    EXPECT_LT(timer.elapsed(), 500);
    EXPECT_LT(residentMB(pid) - before, 20.0) << "before " << before << " MB";

    // A refused call carrying a file descriptor lets go of it: the pipe's reader then sees its end.
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    {
        // The message and the map hold copies of the write end only while the call is made.
        const QVariantMap withDescriptor{
                {QStringLiteral("fd"), QVariant::fromValue(QDBusUnixFileDescriptor(pipeEnds[1]))}};
        ::close(pipeEnds[1]);
        EXPECT_EQ(session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                               {QStringLiteral("/x.mov"), withDescriptor})
                          .type(),
                  QDBusMessage::ErrorMessage);
    }
    pollfd end{pipeEnds[0], POLLIN, 0};
    char byte = 0;
    ASSERT_EQ(::poll(&end, 1, 2000), 1) << "the player still holds the write end";
    EXPECT_EQ(::read(pipeEnds[0], &byte, 1), 0);
    ::close(pipeEnds[0]);
    EXPECT_EQ(player->state(), QProcess::Running);
}

TEST(PlayerHostileInput, SpecialFilesAndRelativePathsAreRefusedWithoutBeingOpened)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    PELLIX_REQUIRE_CLIP(clip, test::FixtureClip::H264AacMp4);
    const QString folder = QDir::temp().filePath(QStringLiteral("pellix-hostile-%1").arg(::getpid()));
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = QDir(folder).filePath(QStringLiteral("clip.mov"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QProcess* player = startPlayer(session, true);
    ASSERT_TRUE(player);
    const QString clipPath = QString::fromStdString(clip.string());
    struct Case {
        const char* what;
        QString clip;
        QStringList audio;
        QString logged; // a word of the log line
    };
    const Case cases[] = {
            {"FIFO as clip", fifo, {}, QStringLiteral("FIFO")},
            {"folder as clip", folder, {}, QStringLiteral("folder")},
            {"character device as clip", QStringLiteral("/dev/zero"), {}, QStringLiteral("character device")},
            {"FIFO as audio file", clipPath, {fifo}, QStringLiteral("FIFO")},
            {"folder as audio file", clipPath, {folder}, QStringLiteral("folder")},
            {"character device as audio file",
             clipPath,
             {QStringLiteral("/dev/zero")},
             QStringLiteral("character device")},
            {"relative clip path", QStringLiteral("clips/a.mov"), {}, QStringLiteral("clips/a.mov")},
    };
    int shown = 0;
    for (const Case& c : cases) {
        QVariantMap metadata{{QStringLiteral("Media Format"), QStringLiteral("QuickTime")}};
        if (!c.audio.isEmpty())
            metadata.insert(QStringLiteral("audioURLs"), c.audio);
        QElapsedTimer timer;
        timer.start();
        session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"), {c.clip, metadata});
        QVariantMap state;
        ASSERT_TRUE(session.waitForState(
                kName, [shown](const QVariantMap& s) { return alerts(s).size() > shown; }, 2000, &state))
                << c.what;
        EXPECT_LT(timer.elapsed(), 2000) << c.what;
        EXPECT_EQ(alerts(state).value(shown),
                  QStringLiteral("Could not play|Could not play the supplied file"))
                << c.what;
        shown = static_cast<int>(alerts(state).size());
        EXPECT_TRUE(PlayerSession::readLog(*player, c.logged, 2000).contains(c.logged)) << c.what;
    }
    // Nobody holds the FIFO open (a reader blocked in open() would count): a writer finds no reader.
    const int writer = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(writer, -1);
    EXPECT_EQ(errno, ENXIO);
    if (writer >= 0)
        ::close(writer);
    // And the player still plays a real clip.
    session.call(kName, QStringLiteral("LoadVideoFileAtPath"), {clipPath});
    EXPECT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                return s.value(QStringLiteral("windowVisible")).toBool() &&
                       !s.value(QStringLiteral("paused")).toBool();
            },
            15000));
    QDir(folder).removeRecursively();
}

} // namespace
} // namespace pellix
