// A clip or audio file named by a relative path is refused by every load request, with the
// "Could not play" alert and one log line, even when the path names a file in the player's
// working folder; absolute paths and file:// URIs still play.
#include "AppFixtureClips.h"
#include "PlayerSession.h"

#include <QDBusArgument>
#include <QDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace pellix {
namespace {

using test::alerts;
using test::AppClip;
using test::PlayerSession;

const QString kName = QStringLiteral("relative path test");
const QString kCouldNotPlay = QStringLiteral("Could not play|Could not play the supplied file");

QVariant registryNaming(const QString& clip)
{
    QDBusArgument registry;
    registry.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QVariantMap>());
    registry.beginMapEntry();
    registry << QStringLiteral("1") << QVariantMap{{QStringLiteral("playbackFile"), clip}};
    registry.endMapEntry();
    registry.endMap();
    return QVariant::fromValue(registry);
}

TEST(PlayerRelativePath, EveryLoadRequestRefusesARelativeClipOrAudioPath)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(AppClip::MonoTone);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    // The player starts in this folder: the relative names below name real files there.
    const QString relative = QStringLiteral("pellix-relative-%1.mov").arg(::getpid());
    const QString relativeAudio = QStringLiteral("./pellix-relative-%1.wav").arg(::getpid());
    const QString absolute = QString::fromStdString(clip->string());
    for (const QString& name : {relative, relativeAudio}) {
        QFile::remove(name);
        ASSERT_TRUE(QFile::copy(absolute, name));
    }
    QProcess* player = session.launchPlayer(kName, true);
    ASSERT_TRUE(player);
    const QVariantMap none;
    const QVariantMap withRelativeAudio{{QStringLiteral("audioURLs"), QStringList{relativeAudio}}};
    struct Case {
        const char* what;
        QString method;
        QVariantList arguments;
        QString named; // the relative name the log line gives
    };
    const Case cases[] = {
            {"clip with metadata",
             QStringLiteral("LoadVideoFileAtPathWithMetaData"),
             {relative, none},
             relative},
            {"clip alone", QStringLiteral("LoadVideoFileAtPath"), {relative}, relative},
            {"clip of a registry entry",
             QStringLiteral("LoadMultipleFilePlaybackWithDictionary"),
             {registryNaming(relative), QStringLiteral("1")},
             relative},
            {"audio file in the metadata",
             QStringLiteral("LoadVideoFileAtPathWithMetaData"),
             {absolute, withRelativeAudio},
             relativeAudio},
            {"clip by URL", QStringLiteral("LoadVideoFileAtURL"), {relative, QStringList{}, none}, relative},
            {"audio file by URL",
             QStringLiteral("LoadVideoFileAtURL"),
             {absolute, QStringList{relativeAudio}, none},
             relativeAudio},
    };
    int shown = 0;
    for (const Case& c : cases) {
        session.call(kName, c.method, c.arguments);
        QVariantMap state;
        ASSERT_TRUE(session.waitForState(
                kName, [shown](const QVariantMap& s) { return alerts(s).size() > shown; }, 5000, &state))
                << c.what;
        EXPECT_EQ(alerts(state).value(shown), kCouldNotPlay) << c.what;
        shown = static_cast<int>(alerts(state).size());
        const QString log = PlayerSession::readLog(*player, c.named, 2000);
        EXPECT_EQ(log.count(c.named), 1) << c.what << "\n" << log.toStdString();
        EXPECT_EQ(state.value(QStringLiteral("loads")).toInt(), 0) << c.what;
    }
    // The same files by absolute path and by URI play, with no further alert.
    const QString absoluteAudio = QDir::current().absoluteFilePath(relativeAudio);
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {QStringLiteral("file://") + QDir::current().absoluteFilePath(relative),
                  QVariantMap{{QStringLiteral("audioURLs"), QStringList{absoluteAudio}}}});
    QVariantMap state;
    EXPECT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return s.value(QStringLiteral("loads")).toInt() == 1; }, 15000,
            &state));
    EXPECT_EQ(alerts(state).size(), shown);
    EXPECT_EQ(state.value(QStringLiteral("audioPlayers")).toInt(), 2);
    for (const QString& name : {relative, relativeAudio})
        QFile::remove(name);
}

} // namespace
} // namespace pellix
