// Snapshots end to end: the frame on screen saved as a PNG into the Desktop folder.
#include "HomeFolder.h"
#include "PlayerSession.h"

#include "readers/ffmpeg/FixtureClips.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace pellix {
namespace {

const QString kName = QStringLiteral("snapshot test");

using test::alerts;
using test::HomeFolder;

TEST(PlayerSnapshot, SavesTheFrameOnScreenToTheDesktopAndNeverOverwrites)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    PELLIX_REQUIRE_CLIP(clip, test::FixtureClip::H264AacMp4);
    HomeFolder home(QDir::temp().filePath(QStringLiteral("pellix-snapshot-home-%1").arg(::getpid())));
    ASSERT_TRUE(session.launchPlayer(kName));
    // Without a clip the action does nothing.
    ASSERT_TRUE(session.perform(kName, QStringLiteral("snapshot")));
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {QString::fromStdString(clip.string()),
                  QVariantMap{{QStringLiteral("timeDisplayKey"), qlonglong{4}}}});
    // The load is wired to the window (its first picture shown) before the controls are used.
    ASSERT_TRUE(session.waitForPicture(kName, 1, 15000));
    // A frame late in the clip: its grey level is far from black.
    ASSERT_TRUE(session.perform(kName, QStringLiteral("lastFrame")));
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                return s.value(QStringLiteral("timeText")).toString().endsWith(QLatin1String(":15"));
            },
            10000, &state))
            << state.value(QStringLiteral("timeText")).toString().toStdString();
    EXPECT_FALSE(QDir(home.path() + QStringLiteral("/Desktop")).exists());

    ASSERT_TRUE(session.perform(kName, QStringLiteral("snapshot")));
    ASSERT_TRUE(session.perform(kName, QStringLiteral("snapshot")));
    for (int i = 0; i < 100 && home.pictures(QStringLiteral("Desktop")).size() < 2; ++i)
        QThread::msleep(50);
    const QStringList pictures = home.pictures(QStringLiteral("Desktop"));
    ASSERT_EQ(pictures.size(), 2) << pictures.join(QLatin1Char(',')).toStdString();
    const QString stem = QString::fromStdString(clip.stem().string());
    const QRegularExpression name(QStringLiteral("^Pellix  Snap Shot-%1-00-00-02-15-\\d{4}-\\d{2}-\\d{2} at "
                                                 "\\d{2}\\.\\d{2}\\.\\d{2} [AP]M( 2)?\\.png$")
                                          .arg(QRegularExpression::escape(stem)));
    for (const QString& picture : pictures) {
        EXPECT_TRUE(name.match(picture).hasMatch()) << picture.toStdString();
        const QImage image(home.path() + QStringLiteral("/Desktop/") + picture);
        EXPECT_EQ(image.size(), QSize(160, 90));
        EXPECT_GT(qGray(image.pixel(80, 45)), 150) << picture.toStdString();
    }
    EXPECT_TRUE(alerts(session.state(kName)).isEmpty());

    // A Desktop that cannot be made (a file is in its place): the failure alert.
    std::ofstream((home.path() + QStringLiteral("/blocked")).toStdString()) << "x";
    std::ofstream((home.path() + QStringLiteral("/config/user-dirs.dirs")).toStdString())
            << "XDG_DESKTOP_DIR=\"$HOME/blocked\"\n";
    ASSERT_TRUE(session.perform(kName, QStringLiteral("snapshot")));
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return !alerts(s).isEmpty(); }, 5000, &state));
    EXPECT_EQ(
            alerts(state),
            QStringList{QStringLiteral(
                    "Snapshot Failed|Pellix failed to retrieve the requested snapshot.  Please try again.")});
}

// A phone clip recorded on its side is seen upright: a portrait window and picture, and the
// snapshot turned the same way.
TEST(PlayerSnapshot, ATurnedPhoneClipIsShownAndSavedUpright)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    PELLIX_REQUIRE_CLIP(clip, test::FixtureClip::RotatedPhoneMp4);
    HomeFolder home(QDir::temp().filePath(QStringLiteral("pellix-turned-home-%1").arg(::getpid())));
    ASSERT_TRUE(session.launchPlayer(kName));
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {QString::fromStdString(clip.string()), QVariantMap{}});
    ASSERT_TRUE(session.waitForPicture(kName, 1, 15000));
    // The window shows before the clip's first frame is painted; a snapshot asked for then has no
    // frame to save (and says so).
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                return s.value(QStringLiteral("sourcePaintedFrames")).toULongLong() > 0;
            },
            15000, &state));
    // At its actual size the picture stands 160 high (the window may be wider for its controls).
    EXPECT_EQ(state.value(QStringLiteral("videoHeight")).toInt(), 160);
    ASSERT_TRUE(session.perform(kName, QStringLiteral("snapshot")));
    for (int i = 0; i < 100 && home.pictures(QStringLiteral("Desktop")).isEmpty(); ++i)
        QThread::msleep(50);
    const QStringList pictures = home.pictures(QStringLiteral("Desktop"));
    ASSERT_EQ(pictures.size(), 1);
    const QImage image(home.path() + QStringLiteral("/Desktop/") + pictures.front());
    EXPECT_EQ(image.size(), QSize(90, 160));
    // Coded on the left, white is on top once the picture is upright.
    EXPECT_GT(qGray(image.pixel(45, 20)), 200);
    EXPECT_LT(qGray(image.pixel(45, 140)), 50);
}

} // namespace
} // namespace pellix
