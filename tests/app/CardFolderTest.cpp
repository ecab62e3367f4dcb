// Card folders given to the stand-in parent: a P2 card's clip found, played with its own start
// timecode and every one of its separate audio channel files heard; XDCAM EX and AVCHD cards play
// their first clip from the sidecar's or the stream's start timecode.
#include "P2CardFixture.h"
#include "ParentCardFolder.h"
#include "PlayerSession.h"

#include "formats/CardFixtures.h"
#include "formats/FormatFixtures.h"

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
    return test::makeP2Card(root, {std::begin(kTones), std::end(kTones)});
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
    // A card whose only clip cannot be read: the parent still sends that one (without metadata),
    // so that the player says it cannot play it.
    const auto failed = std::filesystem::path(temporary.path().toStdString()) / "failed";
    test::writeText(failed / "CONTENTS/VIDEO/0001AB.MXF", "");
    const auto unreadable = ParentCardFolder::choose(QString::fromStdString(failed.string()), {}, error);
    ASSERT_TRUE(unreadable) << error.toStdString();
    EXPECT_TRUE(unreadable->path.endsWith(QStringLiteral("CONTENTS/VIDEO/0001AB.MXF")));
    EXPECT_TRUE(unreadable->metadata.isEmpty());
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

// The stand-in parent plays the card's first clip: the window shows it with the time display
// starting from the given timecode prefix.
void expectFirstClipPlaysFrom(PlayerSession& session, const std::filesystem::path& root, const QString& title,
                              const QString& timecodePrefix)
{
    session.startParent({QStringLiteral("--name"), kName, QStringLiteral("--time-display"),
                         QStringLiteral("4"), QString::fromStdString(root.string())});
    ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
    QVariantMap state;
    EXPECT_TRUE(session.waitForState(
            kName,
            [&](const QVariantMap& s) {
                return s.value(QStringLiteral("windowVisible")).toBool() &&
                       s.value(QStringLiteral("timeText")).toString().startsWith(timecodePrefix);
            },
            40000, &state))
            << state.value(QStringLiteral("timeText")).toString().toStdString();
    EXPECT_EQ(state.value(QStringLiteral("windowTitle")).toString(), title);
}

TEST(CardFolder, AnXDCAMExCardPlaysItsFirstClipFromTheSidecarTimecode)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto root = test::scratchFolder("xdcam-ex-play") / "card";
    const auto clip = root / "BPAV/CLPR/339_0123_01/339_0123_01.MP4";
    if (!test::placeCopy(test::fixture(test::Fixture::MP4), clip))
        GTEST_SKIP() << "ffmpeg made no MP4";
    // 25 fps, frames first: 01:02:03:04.
    test::writeText(clip.parent_path() / "339_0123_01M01.XML", test::xdcamSidecar("04030201", "25"));
    const QStringList listing = ParentCardFolder::listing(QString::fromStdString(root.string()));
    ASSERT_EQ(listing.size(), 1);
    EXPECT_TRUE(listing.front().startsWith(QStringLiteral("BPAV/CLPR/339_0123_01/339_0123_01.MP4\t")))
            << listing.front().toStdString();
    expectFirstClipPlaysFrom(session, root, QStringLiteral("339_0123_01.MP4"), QStringLiteral("01:02:0"));
}

TEST(CardFolder, AnAVCHDCardPlaysItsFirstClipFromTheStreamsTimecode)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto root = test::scratchFolder("avchd-play") / "card";
    const auto clip = root / "PRIVATE/AVCHD/BDMV/STREAM/00000.MTS";
    // The camera's SEI holds frames, seconds, minutes, hours: 12:03:04:05.
    if (!test::writeAVCHDStream(clip, test::sonySEI({0x05, 0x04, 0x03, 0x12})))
        GTEST_SKIP() << "ffmpeg made no transport stream";
    test::writeText(root / "PRIVATE/AVCHD/BDMV/CLIPINF/00000.CPI", "HDMV0200");
    for (const char* file : {"AVIN0001.BNP", "AVIN0001.INP", "AVIN0001.INT"})
        test::writeText(root / "PRIVATE/AVF_INFO" / file, "x");
    ASSERT_EQ(ParentCardFolder::listing(QString::fromStdString(root.string())).size(), 1);
    expectFirstClipPlaysFrom(session, root, QStringLiteral("00000.MTS"), QStringLiteral("12:03:04:"));
}

} // namespace
} // namespace pellix
