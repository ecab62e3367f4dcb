// Picture-sequence folders loaded into the real player: every kind of picture plays at its
// sidecar's rate from its sidecar's start timecode (or at the parent's "Frame Rate"), steps and
// jumps land on the right frame, and a missing picture costs one log line, not the clip.
#include "PlayerSession.h"

#include "support/ImageSequenceFixtures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pellix {
namespace {

using test::PlayerSession;
using test::ScratchFolder;

const QString kName = QStringLiteral("sequence test");
constexpr int kWaitMs = 20000;
constexpr int kFrames = 90;

QString text(const QVariantMap& state)
{
    return state.value(QStringLiteral("timeText")).toString();
}

// Whether the state is that of the given load (counted from the player's start) with its window open.
bool showsLoad(const QVariantMap& state, int load)
{
    return state.value(QStringLiteral("loads")).toInt() >= load &&
           state.value(QStringLiteral("windowVisible")).toBool();
}

// A folder SHOT of pictures (90 at least make a sequence) and its sidecar: 24 fps from 01:00:00:00
// (or from the start text given).
bool makeShot(const std::filesystem::path& root, const std::string& pattern, const std::string& pixelFormat,
              int frames = kFrames, const char* start = "01:00:00:00")
{
    const auto shot = root / "SHOT";
    std::filesystem::create_directories(shot);
    std::ofstream(shot / "SHOT.XML") << "<clip><input_rate>24</input_rate><start_tc>" << start
                                     << "</start_tc></clip>\n";
    return test::makeGreySequence(shot, pattern, frames, 160, 90, pixelFormat);
}

void load(PlayerSession& session, const std::filesystem::path& folder, QVariantMap metadata = {})
{
    metadata.insert(QStringLiteral("timeDisplayKey"), qlonglong{4});
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {QString::fromStdString(folder.string()), metadata});
}

// Performs the control (with its value), then waits until the time display shows the timecode.
void expectAfter(PlayerSession& session, const char* control, const QString& timecode, double value = 0)
{
    ASSERT_TRUE(session.perform(kName, QLatin1String(control), value));
    QVariantMap state;
    EXPECT_TRUE(session.waitForState(
            kName, [&](const QVariantMap& s) { return text(s) == timecode; }, kWaitMs, &state))
            << control << ": " << text(state).toStdString();
}

TEST(SequenceFolder, EveryKindOfPicturePlaysAtItsSidecarRateAndTimecode)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const struct {
        const char* pattern;
        const char* pixelFormat;
    } kinds[] = {{"SHOT_%05d.jpg", ""},
                 {"SHOT_%05d.png", "rgb24"},
                 {"SHOT_%05d.tif", "rgb24"},
                 {"SHOT_%05d.tif", "rgb48le"},
                 {"SHOT_%07d.dpx", "gbrp10le"}};
    ASSERT_TRUE(session.ownParentName());
    session.startPlayer({kName});
    ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
    int loads = 0;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(std::string(kind.pattern) + " " + kind.pixelFormat);
        ++loads;
        ScratchFolder root("sequence");
        PELLIX_REQUIRE_FFMPEG(makeShot(root.path(), kind.pattern, kind.pixelFormat));
        load(session, root.path() / "SHOT");
        QVariantMap state;
        // It plays (this load, not the one before): the time display moves on from the sidecar's start.
        ASSERT_TRUE(session.waitForState(
                kName,
                [loads](const QVariantMap& s) {
                    return showsLoad(s, loads) && text(s).startsWith(QStringLiteral("01:00:0")) &&
                           text(s) != QStringLiteral("01:00:00:00");
                },
                kWaitMs, &state))
                << text(state).toStdString();
        EXPECT_NEAR(state.value(QStringLiteral("duration")).toDouble(), kFrames / 24.0, 1e-6);
        ASSERT_TRUE(session.perform(kName, QStringLiteral("playPause")));
        ASSERT_TRUE(session.waitForState(
                kName, [](const QVariantMap& s) { return s.value(QStringLiteral("paused")).toBool(); },
                kWaitMs));
        expectAfter(session, "firstFrame", QStringLiteral("01:00:00:00"));
        expectAfter(session, "stepForward", QStringLiteral("01:00:00:01"));
        expectAfter(session, "stepForward", QStringLiteral("01:00:00:02"));
        // Ten frames before the end: frame 80.
        expectAfter(session, "lastFrame", QStringLiteral("01:00:03:08"));
        expectAfter(session, "stepBack", QStringLiteral("01:00:03:07"));
        session.perform(kName, QStringLiteral("scrubPress"), 2.0);
        expectAfter(session, "scrubRelease", QStringLiteral("01:00:02:00"), 2.0);
    }
}

TEST(SequenceFolder, TheParentsFrameRateWinsAndAMissingPictureIsShownAsTheOneBefore)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const struct {
        const char* pattern;
        const char* pixelFormat;
        const char* utility;
        const char* missing;
    } kinds[] = {{"SHOT_%05d.png", "rgb24", "Raw Image Sequence", "SHOT_00040.png"},
                 {"SHOT_%07d.dpx", "gbrp10le", "DPX", "SHOT_0000040.dpx"}};
    ASSERT_TRUE(session.ownParentName());
    QProcess& player = session.startPlayer({kName}, true);
    ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
    int loads = 0;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.pattern);
        ++loads;
        ScratchFolder root("sequence");
        PELLIX_REQUIRE_FFMPEG(makeShot(root.path(), kind.pattern, kind.pixelFormat, kFrames + 1));
        std::filesystem::remove(root.path() / "SHOT" / kind.missing);
        // The parent's facts: its utility and 25 progressive frames per second as it codes them.
        load(session, root.path() / "SHOT",
             {{QStringLiteral("Decoder Utility"), QLatin1String(kind.utility)},
              {QStringLiteral("Format Utility"), QLatin1String(kind.utility)},
              {QStringLiteral("Frame Rate"), qulonglong{0x70019}}});
        QVariantMap state;
        ASSERT_TRUE(session.waitForState(
                kName,
                [loads](const QVariantMap& s) {
                    // Played past the missing picture to the end, where it stops.
                    return showsLoad(s, loads) && s.value(QStringLiteral("paused")).toBool() &&
                           text(s).startsWith(QStringLiteral("00:00:03:"));
                },
                kWaitMs, &state))
                << text(state).toStdString() << " at " << state.value(QStringLiteral("location")).toDouble()
                << " " << state.value(QStringLiteral("alerts")).toStringList().join(',').toStdString();
        // The missing picture keeps its place.
        EXPECT_NEAR(state.value(QStringLiteral("duration")).toDouble(), (kFrames + 1) / 25.0, 1e-6);
        const QString line = QStringLiteral("frame 40 (%1) is missing").arg(QLatin1String(kind.missing));
        const QString log = PlayerSession::readLog(player, line, 2000);
        EXPECT_EQ(log.count(line), 1) << log.toStdString();
    }
}

// A sidecar whose start timecode is no timecode gives the clip none: it plays from 00:00:00:00,
// not from a label whose fields spill into each other, and the log names the sidecar.
TEST(SequenceFolder, ASidecarStartThatIsNoTimecodeGivesNone)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    ASSERT_TRUE(session.ownParentName());
    QProcess& player = session.startPlayer({kName}, true);
    ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
    ScratchFolder root("sequence");
    PELLIX_REQUIRE_FFMPEG(makeShot(root.path(), "SHOT_%05d.png", "rgb24", kFrames, "10:0100:00"));
    load(session, root.path() / "SHOT");
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                return showsLoad(s, 1) && text(s).startsWith(QStringLiteral("00:00:0"));
            },
            kWaitMs, &state))
            << text(state).toStdString();
    ASSERT_TRUE(session.perform(kName, QStringLiteral("playPause")));
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return s.value(QStringLiteral("paused")).toBool(); }, kWaitMs));
    expectAfter(session, "firstFrame", QStringLiteral("00:00:00:00"));
    expectAfter(session, "stepForward", QStringLiteral("00:00:00:01"));
    const QString line = QString::fromStdString((root.path() / "SHOT" / "SHOT.XML").string()) +
                         QStringLiteral(": start timecode \"10:0100:00\"");
    EXPECT_TRUE(PlayerSession::readLog(player, line, 2000).contains(line));
}

} // namespace
} // namespace pellix
