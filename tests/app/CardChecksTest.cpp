// Camera cards as someone checking an offload sees them through the stand-in parent and the
// player: clips that cannot be read are listed, passed over for the first clip and alert when
// played, index files are no clips, a damaged sidecar gives no start timecode and says so.
#include "ParentCardFolder.h"
#include "PlayerSession.h"

#include "formats/CardFixtures.h"
#include "formats/FormatFixtures.h"
#include "playback/audio/MonitorRecorder.h"
#include "support/RunFFmpeg.h"

#include <QProcess>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pellix {
namespace {

using test::alerts;
using test::Fixture;
using test::pathText;
using test::PlayerSession;

const QString kName = QStringLiteral("card checks");
constexpr int kWaitMs = 40000;

// What `pellix-parent --list` prints for the card.
std::string parentListing(const std::filesystem::path& card)
{
    QProcess parent;
    parent.start(QStringLiteral(PELLIX_PARENT_PATH), {QStringLiteral("--list"), pathText(card)});
    if (!parent.waitForFinished(60000))
        return "the parent did not finish";
    return parent.readAllStandardOutput().toStdString();
}

// A clip that did not survive the copy off the card (an empty file) is listed as unreadable
// beside the good one, and playing it ends in the alert.
TEST(CardChecks, AnEmptyClipIsListedAsUnreadableAndPlayingItAlerts)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto mxf = test::fixture(Fixture::MXF25);
    if (mxf.empty())
        GTEST_SKIP() << "ffmpeg made no MXF";
    const auto root = test::scratchFolder("card-empty-clip") / "card";
    ASSERT_TRUE(test::placeCopy(mxf, root / "XDROOT/Clip/C0002.MXF"));
    test::writeBytes(root / "XDROOT/Clip/C0001.MXF", "");
    test::writeText(root / "XDROOT/Clip/C0001M01.XML", ""); // an empty sidecar is no clip
    EXPECT_EQ(parentListing(root), "XDROOT/Clip/C0001.MXF\tunreadable\nXDROOT/Clip/C0002.MXF\tSony XAVC\n");
    session.startParent({QStringLiteral("--name"), kName, QStringLiteral("--clip"),
                         QStringLiteral("C0001.MXF"), pathText(root)});
    ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return !alerts(s).isEmpty(); }, kWaitMs, &state));
    EXPECT_EQ(alerts(state), QStringList{QStringLiteral("Could not play|Could not play the supplied file")});
}

// A failed copy of a clip in a less common format (a 360-degree camera's .insv, a high-speed
// camera's .cine) is listed too, alone in a plain folder or beside others, and the parent given
// the folder plays it, which ends in the alert instead of "no clip found".
TEST(CardChecks, AnEmptyClipOfALessCommonFormatIsListedAndAlerts)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto folder = test::scratchFolder("plain-empty-clips");
    test::writeBytes(folder / "VID_0001.insv", "");
    test::writeBytes(folder / "take.cine", "");
    EXPECT_EQ(parentListing(folder), "take.cine\tunreadable\nVID_0001.insv\tunreadable\n");
    session.startParent({QStringLiteral("--name"), kName, pathText(folder)});
    ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return !alerts(s).isEmpty(); }, kWaitMs, &state));
    EXPECT_EQ(alerts(state), QStringList{QStringLiteral("Could not play|Could not play the supplied file")});
}

// A Sony NXCAM card whose index files are empty lists only its clip, and the parent given the
// card plays it; when the card's first clip file is empty too (a failed copy), that one is
// listed as unreadable and the parent plays the next.
TEST(CardChecks, TheParentPlaysTheFirstClipThatCanBeRead)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const std::string stream = "PRIVATE/AVCHD/BDMV/STREAM/";
    const struct {
        std::vector<bool> readable;
        std::string listing;
        const char* played;
    } cases[] = {
            {{true}, stream + "00000.MTS\tSony NXCAM\n", "00000.MTS"},
            {{false, true},
             stream + "00000.MTS\tunreadable\n" + stream + "00001.MTS\tSony NXCAM\n",
             "00001.MTS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.played);
        const auto root = test::scratchFolder("card-first-readable") / "card";
        if (!test::writeNXCAMCard(root, c.readable))
            GTEST_SKIP() << "ffmpeg made no transport stream";
        EXPECT_EQ(parentListing(root), c.listing);
        QProcess& parent = session.startParent({QStringLiteral("--name"), kName, pathText(root)});
        ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
        EXPECT_TRUE(session.waitForPicture(kName, 1, kWaitMs));
        const QVariantMap state = session.state(kName, false);
        EXPECT_EQ(state.value(QStringLiteral("windowTitle")).toString().toStdString(), c.played);
        EXPECT_EQ(alerts(state).join(QLatin1Char(',')).toStdString(), "");
        session.call(kName, QStringLiteral("KillCommunication"), {});
        PlayerSession::waitForExit(parent, 10000);
        // The next case's player registers under the same name.
        EXPECT_TRUE(session.waitForNameGone(PlayerSession::playerBusName(kName), 20000));
    }
}

// An XDCAM EX sidecar cut off inside its LtcChange element: the clip has no start timecode (its
// time display counts from zero) and one log line names the sidecar, wherever the cut falls.
TEST(CardChecks, ACutOffSidecarGivesNoStartTimecodeAndALogLine)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto mp4 = test::fixture(Fixture::MP4);
    if (mp4.empty())
        GTEST_SKIP() << "ffmpeg made no MP4";
    const std::string whole = test::xdcamSidecar("04030201", "25"); // 01:02:03:04 when whole
    const size_t status = whole.find("increment");
    const struct {
        const char* label;
        size_t length;
    } cuts[] = {
            {"inside the status value", status + 4},
            {"after the status, before the element closes", status + std::string("increment\"").size()},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.label);
        const auto root = test::scratchFolder("card-cut-sidecar") / "card";
        const auto clip = root / "BPAV/CLPR/339_0123_01/339_0123_01.MP4";
        ASSERT_TRUE(test::placeCopy(mp4, clip));
        test::writeText(clip.parent_path() / "339_0123_01M01.XML", whole.substr(0, cut.length));
        QString error;
        const auto chosen = ParentCardFolder::choose(pathText(root), {}, error);
        ASSERT_TRUE(chosen) << error.toStdString();
        const QString start = chosen->metadata.value(QStringLiteral("Start Timecode")).toString();
        EXPECT_TRUE(start.isEmpty() || start == QLatin1String("Unknown")) << start.toStdString();

        QProcess& parent =
                session.startParent({QStringLiteral("--name"), kName, QStringLiteral("--time-display"),
                                     QStringLiteral("4"), pathText(root)},
                                    true);
        ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
        QVariantMap state;
        EXPECT_TRUE(session.waitForState(
                kName,
                [](const QVariantMap& s) {
                    return s.value(QStringLiteral("windowVisible")).toBool() &&
                           !s.value(QStringLiteral("timeText")).toString().isEmpty();
                },
                kWaitMs, &state));
        EXPECT_TRUE(state.value(QStringLiteral("timeText")).toString().startsWith(QStringLiteral("00:00:0")))
                << state.value(QStringLiteral("timeText")).toString().toStdString();
        const QString log = PlayerSession::readLog(parent, QStringLiteral("is damaged"), 5000);
        EXPECT_EQ(log.count(QStringLiteral("339_0123_01M01.XML is damaged")), 1) << log.toStdString();
        session.call(kName, QStringLiteral("KillCommunication"), {});
        PlayerSession::waitForExit(parent, 10000);
        // The next case's player registers under the same name.
        EXPECT_TRUE(session.waitForNameGone(PlayerSession::playerBusName(kName), 20000));
    }
}

// MXF clips at the NTSC rates, as a VariCam (23.976) or Canon XF (29.97 non-drop) card holds
// them: the metadata window's Frame Rate row gives the rate the clip runs at, not the whole rate
// of its timecode, and the start timecode reads as the camera wrote it.
TEST(CardChecks, TheMetadataWindowGivesTheNTSCRateOfAnMXFClip)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const struct {
        const char* rate;
        const char* row;
    } cases[] = {{"24000/1001", "Frame Rate|24000 / 1001"}, {"30000/1001", "Frame Rate|30000 / 1001"}};
    const auto folder = test::scratchFolder("card-ntsc-mxf");
    ASSERT_TRUE(session.launchPlayer(kName));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const auto clip = folder / (std::string("clip-") + (c.rate[0] == '2' ? "23976" : "2997") + ".mxf");
        if (!test::runFFmpeg({"-f", "lavfi", "-i",
                              std::string("testsrc=size=320x180:duration=2:rate=") + c.rate, "-c:v",
                              "mpeg2video", "-timecode", "01:00:00:00", "-f", "mxf", clip.string()}))
            GTEST_SKIP() << "ffmpeg made no MXF";
        const auto recognised = ParentCardFolder::recognise(pathText(clip));
        ASSERT_TRUE(recognised);
        session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                     {pathText(clip), recognised->metadata});
        QVariantMap state;
        const auto rows = [](const QVariantMap& s) {
            return s.value(QStringLiteral("metadataRows")).toStringList();
        };
        EXPECT_TRUE(session.waitForState(
                kName,
                [&](const QVariantMap& s) {
                    return rows(s).contains(QStringLiteral("File Path|") + pathText(clip)) &&
                           rows(s).contains(QLatin1String(c.row));
                },
                kWaitMs, &state))
                << rows(state).join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(rows(state).contains(QStringLiteral("Start Timecode|01:00:00:00")))
                << rows(state).join(QLatin1Char(',')).toStdString();
    }
}

// A P2 clip stored 1440 x 1080 (its file says 4:3) whose clip XML says 16:9: the picture on
// screen has the clip's 16:9 shape, as its metadata's 1920 x 1080 says.
TEST(CardChecks, AP2ClipIsShownInTheShapeOfItsClipXML)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto root = test::scratchFolder("card-p2-shape") / "card";
    std::filesystem::create_directories(root / "CONTENTS/VIDEO");
    if (!test::runFFmpeg({"-f", "lavfi", "-i", "color=c=0x808080:size=1440x1080:rate=25:duration=2", "-c:v",
                          "mpeg2video", "-aspect", "4:3", "-f", "mxf",
                          (root / "CONTENTS/VIDEO/0001AB.MXF").string()}))
        GTEST_SKIP() << "ffmpeg made no MXF";
    test::writeText(
            root / "CONTENTS/CLIP/0001AB.XML",
            "<?xml version=\"1.0\"?>\n<P2Main><ClipContent><VideoFormat><AspectRatio>16:9</AspectRatio>"
            "</VideoFormat></ClipContent></P2Main>\n");
    session.startParent({QStringLiteral("--name"), kName, pathText(root)});
    ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
    ASSERT_TRUE(session.waitForPicture(kName, 1, kWaitMs));
    QVariantMap state = session.state(kName);
    const QStringList area = state.value(QStringLiteral("pictureArea")).toString().split(QLatin1Char('x'));
    ASSERT_EQ(area.size(), 2);
    EXPECT_NEAR(area[0].toDouble() / area[1].toDouble(), 16.0 / 9.0, 0.02)
            << state.value(QStringLiteral("pictureArea")).toString().toStdString();
    EXPECT_TRUE(state.value(QStringLiteral("metadataRows"))
                        .toStringList()
                        .contains(QStringLiteral("Dimensions|1920 x 1080")));
}

// A P2 card keeps one file per audio channel: channel 1 is heard on the left, channel 2 on the
// right, as the mono tracks inside one file are.
TEST(CardChecks, P2ChannelFilesAlternateLeftAndRight)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto root = test::scratchFolder("card-p2-sides") / "card";
    std::filesystem::create_directories(root / "CONTENTS/VIDEO");
    std::filesystem::create_directories(root / "CONTENTS/AUDIO");
    constexpr int kTones[] = {440, 1000}; // channel 1, channel 2
    bool made = test::runFFmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=10", "-c:v",
                                 "mpeg2video", "-an", "-f", "mxf",
                                 (root / "CONTENTS/VIDEO/0001AB.MXF").string()});
    for (int channel = 0; channel < 2 && made; ++channel)
        made = test::runFFmpeg(
                {"-f", "lavfi", "-i",
                 "sine=sample_rate=48000:duration=10:frequency=" + std::to_string(kTones[channel]), "-ac",
                 "1", "-c:a", "pcm_s16le", "-f", "mxf_opatom",
                 (root / "CONTENTS/AUDIO" / ("0001AB0" + std::to_string(channel) + ".MXF")).string()});
    if (!made)
        GTEST_SKIP() << "ffmpeg made no MXF";
    auto recorder = test::MonitorRecorder::open(2);
    ASSERT_TRUE(recorder) << "no null-sink monitor (run under ./scripts/with-services)";
    session.startParent({QStringLiteral("--name"), kName, pathText(root)});
    ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return s.value(QStringLiteral("audioPlayers")).toInt() == 2; },
            kWaitMs));
    const auto [left, right] = test::recordUntilHeardOnTheirSides(*recorder, kTones[0], kTones[1]);
    const double firstLeft = test::toneAmplitudeNear(left, kTones[0]);
    const double firstRight = test::toneAmplitudeNear(right, kTones[0]);
    const double secondLeft = test::toneAmplitudeNear(left, kTones[1]);
    const double secondRight = test::toneAmplitudeNear(right, kTones[1]);
    EXPECT_GT(firstLeft, 0.05);
    EXPECT_GT(secondRight, 0.05);
    // The other side hears nothing of it (below -40 dB of it).
    EXPECT_LT(firstRight, firstLeft / 100);
    EXPECT_LT(secondLeft, secondRight / 100);
}

} // namespace
} // namespace pellix
