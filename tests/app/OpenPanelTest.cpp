// Opening a clip as the open panel does once the user has chosen it: the player recognises the
// item itself and plays it with the panel's fixed options.
#include "PlayerSession.h"

#include "readers/ffmpeg/FixtureClips.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace pellix {
namespace {

using test::PlayerSession;
using test::strings;

// Two end-to-end tests launch the player under one service name, send it an "open:" control and
// wait on the state it reports until the outcome shows. One follows a real clip through to a
// moving picture, the other a folder holding only a text file through to an alert. Both then read
// itemKeys, where playbackUtility is expected for the clip and not for the folder.
const QString kName = QStringLiteral("open panel test");

// A failed launch comes back as a null pointer, turned into false here so that the tests can
// assert on it before sending any control.
bool startPlayer(PlayerSession& session)
{
    return session.launchPlayer(kName) != nullptr;
}

TEST(PlayerOpenPanel, AChosenFileIsRecognisedAndPlaysWithThePanelsOptions)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    PELLIX_REQUIRE_CLIP(clip, test::FixtureClip::H264AacMp4);
    ASSERT_TRUE(startPlayer(session));
    const QString path = QString::fromStdString(clip.string());
    // The path travels inside the control's own name, after the colon.
    ASSERT_TRUE(session.perform(kName, QStringLiteral("open:") + path));
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return s.value(QStringLiteral("windowVisible")).toBool(); },
            15000, &state));
    const QStringList keys = strings(state, "itemKeys");
    for (const char* key :
         {"videoURL", "audioURLs", "metadata", "playbackUtility", "mediaUtility", "secondsToBufferKey",
          "scaleFactor", "gpuAcceleration", "configureForPlayback", "playbackSizing"})
        EXPECT_TRUE(keys.contains(QLatin1String(key))) << key;
    // The options are checked from both sides: the ten keys above must be present, this one
    // absent.
    EXPECT_FALSE(keys.contains(QStringLiteral("colorTransformer")));
    // The discovered metadata reaches the metadata window.
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return !strings(s, "metadataRows").isEmpty(); }, 5000, &state));
    // On an empty list value(0) gives an empty string, so a missing row fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(strings(state, "metadataRows").value(0), QStringLiteral("File Path|") + path);
    EXPECT_TRUE(strings(state, "metadataRows").contains(QStringLiteral("Dimensions|160 x 90")))
            << strings(state, "metadataRows").join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(state.value(QStringLiteral("windowTitle")).toString(),
              QString::fromStdString(clip.filename().string()));
    // It plays: the picture moves on.
    EXPECT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) { return s.value(QStringLiteral("sliderSeconds")).toDouble() > 0.5; },
            10000));
}

TEST(PlayerOpenPanel, AFolderNothingRecognisesGoesTheMultimediaPathAndFailsPlainly)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    // The process id keeps test processes running side by side out of each other's folder.
    const QString folder = QDir::temp().filePath(QStringLiteral("pellix-open-folder-%1").arg(::getpid()));
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile notes(QDir(folder).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("no media here\n");
    // Closing flushes the text to disk before the player looks into the folder.
    notes.close();
    ASSERT_TRUE(startPlayer(session));
    ASSERT_TRUE(session.perform(kName, QStringLiteral("open:") + folder));
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return !strings(s, "alerts").isEmpty(); }, 15000, &state));
    // Comparing the whole list also fails on a second alert.
    EXPECT_EQ(strings(state, "alerts"),
              QStringList{QStringLiteral("Could not play|Could not play the supplied file")});
    const QStringList keys = strings(state, "itemKeys");
    EXPECT_TRUE(keys.contains(QStringLiteral("videoURL")));
    EXPECT_FALSE(keys.contains(QStringLiteral("playbackUtility")));
    EXPECT_EQ(state.value(QStringLiteral("route")).toInt(), 6) << "the multimedia route";
    QDir(folder).removeRecursively();
}

} // namespace
} // namespace pellix
