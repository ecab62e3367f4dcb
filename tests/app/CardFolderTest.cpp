// A P2 card folder given to the stand-in parent: its clip found, played with its own start
// timecode and every one of its separate audio channel files heard.
#include "ParentCardFolder.h"
#include "PlayerSession.h"

#include "support/RunFFmpeg.h"
#include "playback/audio/MonitorRecorder.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace pellix {
namespace {

using test::PlayerSession;

const QString kName = QStringLiteral("card test");
constexpr int kTones[] = {300, 500, 700, 900};

// A P2 card (lower-case root) with clip 0001AB: video from 10:00:00:00 and four channel files,
// each its own tone.
bool makeP2Card(const std::filesystem::path& root)
{
    std::filesystem::create_directories(root / "CONTENTS/VIDEO");
    std::filesystem::create_directories(root / "CONTENTS/AUDIO");
    bool made = test::runFFmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=8", "-c:v",
                                 "mpeg2video", "-timecode", "10:00:00:00", "-an", "-f", "mxf",
                                 (root / "CONTENTS/VIDEO/0001AB.MXF").string()});
    for (int channel = 0; channel < 4 && made; ++channel) {
        made = test::runFFmpeg(
                {"-f", "lavfi", "-i",
                 "sine=sample_rate=48000:duration=8:frequency=" + std::to_string(kTones[channel]), "-ac", "1",
                 "-c:a", "pcm_s16le", "-f", "mxf_opatom",
                 (root / "CONTENTS/AUDIO" / ("0001AB0" + std::to_string(channel) + ".MXF")).string()});
    }
    return made;
}

TEST(CardFolder, TheParentListsAndChoosesTheClipsOfACard)
{
    QTemporaryDir temporary;
    const auto root = std::filesystem::path(temporary.path().toStdString()) / "card";
    if (!makeP2Card(root))
        GTEST_SKIP() << "ffmpeg made no MXF";
    const QString folder = QString::fromStdString(root.string());
    EXPECT_EQ(ParentCardFolder::listing(folder),
              QStringList{QStringLiteral("CONTENTS/VIDEO/0001AB.MXF\tPanasonic P2")});
    QString error;
    const auto clip = ParentCardFolder::choose(folder, QStringLiteral("0001ab.mxf"), error);
    ASSERT_TRUE(clip) << error.toStdString();
    EXPECT_TRUE(clip->path.endsWith(QStringLiteral("CONTENTS/VIDEO/0001AB.MXF")));
    EXPECT_EQ(clip->metadata.value(QStringLiteral("Format Utility")).toString(),
              QStringLiteral("Panasonic P2"));
    EXPECT_EQ(clip->metadata.value(QStringLiteral("Start Timecode")).toString(),
              QStringLiteral("10:00:00:00"));
    EXPECT_EQ(clip->metadata.value(QStringLiteral("audioURLs")).toStringList().size(), 4);
    EXPECT_FALSE(ParentCardFolder::choose(folder, QStringLiteral("0009ZZ.MXF"), error));
    EXPECT_FALSE(
            ParentCardFolder::choose(QString::fromStdString((root / "CONTENTS/AUDIO").string()), {}, error));
}

// A single clip file is recognised as the player's open panel does: the parent sends what a real
// parent sends with it.
TEST(CardFolder, TheParentRecognisesASingleClipFile)
{
    QTemporaryDir temporary;
    const auto clip = std::filesystem::path(temporary.path().toStdString()) / "clip.mxf";
    if (!test::runFFmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=1", "-c:v",
                          "mpeg2video", "-timecode", "10:00:00:00", "-f", "mxf", clip.string()}))
        GTEST_SKIP() << "ffmpeg made no MXF";
    const auto found = ParentCardFolder::recognise(QString::fromStdString(clip.string()));
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->metadata.value(QStringLiteral("Format Utility")).toString().isEmpty());
    EXPECT_FALSE(found->metadata.value(QStringLiteral("Decoder Utility")).toString().isEmpty());
    EXPECT_EQ(found->metadata.value(QStringLiteral("Start Timecode")).toString(),
              QStringLiteral("10:00:00:00"));
}

TEST(CardFolder, AP2CardPlaysWithItsStartTimecodeAndEveryChannelFile)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    QTemporaryDir temporary;
    const auto root = std::filesystem::path(temporary.path().toStdString()) / "card";
    if (!makeP2Card(root))
        GTEST_SKIP() << "ffmpeg made no MXF";
    auto recorder = test::MonitorRecorder::open();
    ASSERT_TRUE(recorder) << "no null-sink monitor (run under ./scripts/with-services)";
    session.startParent({QStringLiteral("--name"), kName, QStringLiteral("--time-display"),
                         QStringLiteral("4"), QString::fromStdString(root.string())});
    ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                return s.value(QStringLiteral("windowVisible")).toBool() &&
                       s.value(QStringLiteral("timeText")).toString().startsWith(QStringLiteral("10:00:0"));
            },
            40000, &state))
            << state.value(QStringLiteral("timeText")).toString().toStdString();
    EXPECT_EQ(state.value(QStringLiteral("windowTitle")).toString(), QStringLiteral("0001AB.MXF"));
    // Each channel file's tone reaches the sound server (a busy machine may pause for buffering).
    std::vector<double> heard(std::size(kTones), 0);
    for (int attempt = 0; attempt < 10 && *std::min_element(heard.begin(), heard.end()) <= 0.02; ++attempt) {
        const std::vector<float> sound = recorder->record(1.0);
        for (size_t t = 0; t < std::size(kTones); ++t)
            heard[t] = std::max(heard[t], test::toneAmplitude(sound, kTones[t]));
    }
    for (size_t t = 0; t < std::size(kTones); ++t)
        EXPECT_GT(heard[t], 0.02) << kTones[t] << " Hz";
}

TEST(CardFolder, AP2ClipOpenedFromThePanelPlaysItsChannelFilesAsExternalAudio)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    QTemporaryDir temporary;
    const auto root = std::filesystem::path(temporary.path().toStdString()) / "card";
    if (!makeP2Card(root))
        GTEST_SKIP() << "ffmpeg made no MXF";
    ASSERT_TRUE(session.launchPlayer(kName));
    const QString clip = QString::fromStdString((root / "CONTENTS/VIDEO/0001AB.MXF").string());
    ASSERT_TRUE(session.perform(kName, QStringLiteral("open:") + clip));
    QVariantMap state;
    // The clip's own channel files each get an audio player of their own.
    EXPECT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                return s.value(QStringLiteral("windowVisible")).toBool() &&
                       s.value(QStringLiteral("audioPlayers")).toInt() == 4;
            },
            20000, &state))
            << state.value(QStringLiteral("audioPlayers")).toInt();
    EXPECT_EQ(state.value(QStringLiteral("windowTitle")).toString(), QStringLiteral("0001AB.MXF"));
}

} // namespace
} // namespace pellix
