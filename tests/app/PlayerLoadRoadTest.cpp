// What a load brings with it, end to end: the clip's own facts when the request lacks them, a
// LUT that belongs to its load only, and clips without picture.
#include "AppFixtureClips.h"
#include "PlayerSession.h"

#include "playback/audio/MonitorRecorder.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace pellix {
namespace {

using test::PlayerSession;
using test::strings;

const QString kName = QStringLiteral("load road test");
constexpr int kWaitMs = 15000;

// An absent timeText gives an empty string rather than a failure, so the waits below just see no
// match until the player reports a time.
QString text(const QVariantMap& state)
{
    return state.value(QStringLiteral("timeText")).toString();
}

QProcess* startPlayer(PlayerSession& session, bool captureLog = false)
{
    return session.launchPlayer(kName, captureLog);
}

// Only sends the request and reports nothing back, so each caller follows it with a wait for a
// time text, a picture or a load count before it checks anything.
void load(PlayerSession& session, const std::filesystem::path& clip, const QVariantMap& metadata)
{
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {QString::fromStdString(clip.string()), metadata});
}

// The request carries no timecode, frame rate or dimensions, so the values of these seen below
// have to come from the clip itself.
TEST(PlayerLoadRoad, ALoadWithoutClipFactsShowsTheClipsOwnTimecodeAndMetadata)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(test::AppClip::TimecodeMxf);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    ASSERT_TRUE(startPlayer(session));
    // Only options and a value the recognition also finds (the file size): the parent's wins.
    load(session, *clip,
         {{QStringLiteral("timeDisplayKey"), qlonglong{4}}, {QStringLiteral("Size"), qlonglong{1500000}}});
    QVariantMap state;
    // The last digit of the seconds stays open because the clip may already be playing:
    // 10:00:00:00 and 10:00:07:12 both match. The matching state is kept for the row checks.
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return text(s).startsWith(QStringLiteral("10:00:0")); },
            kWaitMs, &state))
            << text(state).toStdString();
    const QStringList rows = strings(state, "metadataRows");
    // Gives the index of the row with this label, or -1 when there is none. The bar is part of the
    // prefix, so a label cannot match a longer one that begins alike.
    const auto row = [&rows](const char* label) {
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].startsWith(QLatin1String(label) + QLatin1Char('|')))
                return i;
        return -1;
    };
    EXPECT_EQ(row("File Path"), 0) << rows.join(',').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("Start Timecode|10:00:00:00"))) << rows.join(',').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("Frame Rate|25000 / 1000"))) << rows.join(',').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("Dimensions|320 x 180"))) << rows.join(',').toStdString();
    // The request's 1500000 bytes divided by 1000000 give 1.50; units of 1048576 would give 1.43.
    EXPECT_TRUE(rows.contains(QStringLiteral("File Size|1.50 MB"))) << rows.join(',').toStdString();
    // Each label is compared with the one before it, which fixes the order while letting other
    // rows stand between. A missing row fails too, since its -1 is not greater than any index.
    EXPECT_GT(row("Media Format"), row("File Path"));
    EXPECT_GT(row("Frame Rate"), row("Media Format"));
    EXPECT_GT(row("Start Timecode"), row("Frame Rate"));
    EXPECT_GT(row("Duration"), row("Start Timecode"));
    EXPECT_GT(row("Dimensions"), row("Duration"));
    // The picture-free state (what benchmarks poll) is the same state less the screen read-back.
    const QVariantMap light = session.state(kName, false);
    EXPECT_EQ(light.value(QStringLiteral("metadataRows")), state.value(QStringLiteral("metadataRows")));
    EXPECT_TRUE(light.contains(QStringLiteral("paintedFrames")));
    EXPECT_FALSE(light.contains(QStringLiteral("pictureChecksum")));
    EXPECT_TRUE(state.contains(QStringLiteral("pictureChecksum")));
}

// A QuickTime movie plays through the platform media player: its timecode track's start timecode
// is shown, and steps move one frame; with a LUT it takes the platform-reader route.
TEST(PlayerLoadRoad, AQuickTimeMovieShowsItsTimecodeTrackAndStepsFrameByFrame)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(test::AppClip::TimecodeMov);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    ASSERT_TRUE(startPlayer(session));
    load(session, *clip, {{QStringLiteral("timeDisplayKey"), qlonglong{4}}});
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return text(s).startsWith(QStringLiteral("01:02:0")); },
            kWaitMs, &state))
            << text(state).toStdString();
    // The clip reports 6 here and 5 after the load with a LUT below, so the number shows which of
    // the two routes plays it.
    EXPECT_EQ(state.value(QStringLiteral("route")).toInt(), 6);
    EXPECT_TRUE(strings(state, "metadataRows").contains(QStringLiteral("Start Timecode|01:02:03:04")))
            << strings(state, "metadataRows").join(',').toStdString();

    // Compares the whole text down to the frame, so it only suits a clip that stands still. It
    // writes to the shared state, which the failure messages print.
    const auto showsText = [&session, &state](const char* wanted) {
        return session.waitForState(
                kName, [wanted](const QVariantMap& s) { return text(s) == QLatin1String(wanted); }, kWaitMs,
                &state);
    };
    // playPause is a toggle and relies on the load having started play. With the clip paused, the
    // exact frame texts below have time to be seen.
    session.perform(kName, QStringLiteral("playPause"));
    session.perform(kName, QStringLiteral("firstFrame"));
    EXPECT_TRUE(showsText("01:02:03:04")) << text(state).toStdString();
    session.perform(kName, QStringLiteral("stepForward"));
    EXPECT_TRUE(showsText("01:02:03:05")) << text(state).toStdString();
    // Forward to 01:02:03:06 and back to 01:02:03:05; a step back that did nothing would leave 06
    // on show.
    session.perform(kName, QStringLiteral("stepForward"));
    session.perform(kName, QStringLiteral("stepBack"));
    EXPECT_TRUE(showsText("01:02:03:05")) << text(state).toStdString();

    const std::string lut = test::ownTempPath("pellix-app-mov.cube");
    // Eight rows for two points on each axis, red changing fastest, and each row repeats its own
    // coordinate. The cube changes no colour, so what is tested is the route alone.
    std::ofstream(lut) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    load(session, *clip, {{QStringLiteral("colorTransformer"), QString::fromStdString(lut)}});
    ASSERT_TRUE(session.waitForPicture(kName, 2, kWaitMs));
    EXPECT_EQ(session.state(kName).value(QStringLiteral("route")).toInt(), 5);
    EXPECT_TRUE(strings(session.state(kName), "alerts").isEmpty());
    std::filesystem::remove(lut);
}

// The picture of the first frame, paused there.
qulonglong firstFramePicture(PlayerSession& session)
{
    session.perform(kName, QStringLiteral("firstFrame"));
    QThread::msleep(800);
    return session.state(kName).value(QStringLiteral("pictureChecksum")).toULongLong();
}

bool loadedWithPicture(PlayerSession& session, int loads)
{
    return session.waitForPicture(kName, loads, kWaitMs);
}

// One player loads the same clip three times: with an inverting LUT, with none and with a broken
// one. The checksum of the second load is the reference: the first must differ from it and the
// third must equal it.
TEST(PlayerLoadRoad, ALutBelongsToItsLoadAndABadLutPlaysUncorrected)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(test::AppClip::Ntsc2997);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    const std::string inverting = test::ownTempPath("pellix-app-invert.cube");
    // Each row is 1 minus its coordinate: the first, for black, is 1 1 1 and the second, for full
    // red, is 0 1 1. The result is a negative, far enough from the plain picture to change the
    // checksum.
    std::ofstream(inverting) << "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n";
    const std::string broken = test::ownTempPath("pellix-app-broken.cube");
    std::ofstream(broken) << "LUT_3D_SIZE 2\nno numbers here\n";
    QProcess* player = startPlayer(session, true);
    ASSERT_TRUE(player);
    const QVariantMap facts{{QStringLiteral("Start Timecode"), QStringLiteral("00:00:00;00")}};
    QVariantMap withLut = facts;
    withLut.insert(QStringLiteral("colorTransformer"), QString::fromStdString(inverting));
    QVariantMap withBrokenLut = facts;
    withBrokenLut.insert(QStringLiteral("colorTransformer"), QString::fromStdString(broken));

    load(session, *clip, withLut);
    ASSERT_TRUE(loadedWithPicture(session, 1));
    // itemKeys tells whether the LUT was taken: the key is there for a usable LUT and missing when
    // none was sent or the file gave no table.
    EXPECT_TRUE(strings(session.state(kName), "itemKeys").contains(QStringLiteral("colorTransformer")));
    const qulonglong corrected = firstFramePicture(session);

    load(session, *clip, facts);
    ASSERT_TRUE(loadedWithPicture(session, 2));
    EXPECT_FALSE(strings(session.state(kName), "itemKeys").contains(QStringLiteral("colorTransformer")));
    const qulonglong plain = firstFramePicture(session);
    EXPECT_NE(corrected, plain) << "the LUT of the first load stayed";

    load(session, *clip, withBrokenLut);
    ASSERT_TRUE(loadedWithPicture(session, 3));
    EXPECT_FALSE(strings(session.state(kName), "itemKeys").contains(QStringLiteral("colorTransformer")));
    // Equal checksums need the very same frame, which is why both pictures are taken after
    // firstFrame and not wherever play had got to.
    EXPECT_EQ(firstFramePicture(session), plain) << "the bad LUT did not play uncorrected";
    EXPECT_TRUE(PlayerSession::readLog(*player, QStringLiteral("yields no colour transformer"), 2000)
                        .contains(QStringLiteral("yields no colour transformer")));
    EXPECT_TRUE(strings(session.state(kName), "alerts").isEmpty());
    std::filesystem::remove(inverting);
    std::filesystem::remove(broken);
}

TEST(PlayerLoadRoad, ALargeLutOfShortLinesNeverStallsTheWindow)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(test::AppClip::Ntsc2997);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    // 20 MB of three-number lines: read in full, yet no colour table.
    const std::string lut = test::ownTempPath("pellix-app-short-lines.cube");
    {
        // The enclosing block ends the stream's life, so the file is flushed and closed before the
        // player is given its path.
        std::ofstream out(lut);
        const std::string block = [] {
            std::string lines;
            for (int i = 0; i < 4096; ++i)
                lines += "1 2 3\n";
            return lines;
        }();
        // A block is 4096 lines of 6 bytes, 24576 bytes, and the loop stops at the first total of
        // 20971520 or more: 854 blocks, 20987904 bytes.
        for (size_t written = 0; written < 20u * 1024 * 1024; written += block.size())
            out << block;
    }
    QProcess* player = startPlayer(session, true);
    ASSERT_TRUE(player);
    load(session, *clip,
         {{QStringLiteral("Start Timecode"), QStringLiteral("00:00:00;00")},
          {QStringLiteral("colorTransformer"), QString::fromStdString(lut)}});
    // The window answers the bus promptly all the while the file is read.
    qint64 slowest = 0;
    bool loaded = false;
    QElapsedTimer overall;
    overall.start();
    while (!loaded && overall.elapsed() < kWaitMs) {
        QElapsedTimer answer;
        answer.start();
        // Asks for the full state because the checksum is needed, so each measured time includes
        // the screen read-back.
        const QVariantMap state = session.state(kName);
        slowest = std::max(slowest, answer.elapsed());
        // The load count alone may rise before anything is painted, so a non-zero checksum is
        // needed too; an absent one reads as 0.
        loaded = state.value(QStringLiteral("loads")).toInt() >= 1 &&
                 state.value(QStringLiteral("pictureChecksum")).toULongLong() != 0;
        QThread::msleep(50);
    }
    EXPECT_TRUE(loaded);
    // Read on the main thread, such a file held the window for seconds; a busy machine alone can
    // delay an answer by a second while the clip's window is built.
    EXPECT_LT(slowest, 2000) << "the window stalled while the LUT was read";
    // The log line shows that the file was really read and refused, so the answer times cover that
    // work.
    EXPECT_TRUE(PlayerSession::readLog(*player, QStringLiteral("yields no colour transformer"), 2000)
                        .contains(QStringLiteral("yields no colour transformer")));
    std::filesystem::remove(lut);
}

TEST(PlayerLoadRoad, AClipWithoutPictureOpensItsWindowPlaysEveryChannelAndSteps)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(test::AppClip::StereoWav);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    ASSERT_TRUE(startPlayer(session));
    session.call(kName, QStringLiteral("LoadVideoFileAtPath"), {QString::fromStdString(clip->string())});
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                // There is no picture to wait for, so a visible window and running play mark the
                // load as done. An absent paused reads as false, which is why windowVisible is
                // asked for as well.
                return s.value(QStringLiteral("windowVisible")).toBool() &&
                       !s.value(QStringLiteral("paused")).toBool();
            },
            kWaitMs, &state));
    EXPECT_NEAR(state.value(QStringLiteral("duration")).toDouble(), 6.0, 0.1);
    EXPECT_EQ(state.value(QStringLiteral("audioPlayers")).toInt(), 2);
    EXPECT_EQ(strings(state, "audioTracks"),
              QStringList{QStringLiteral("Track 1|1,Channel 1|1,Channel 2|1")});
    // The slider and the time display move on.
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) { return s.value(QStringLiteral("sliderSeconds")).toDouble() > 0.5; },
            kWaitMs, &state));
    EXPECT_FALSE(text(state).isEmpty());

    auto recorder = test::MonitorRecorder::open();
    ASSERT_TRUE(recorder) << "no null-sink monitor (run under ./scripts/with-services)";
    double left = 0;
    double right = 0;
    // The best half second of each tone: a busy machine may hold playback back now and then.
    for (int attempt = 0; attempt < 8 && (left <= 0.05 || right <= 0.05); ++attempt) {
        const std::vector<float> sound = recorder->record(0.5);
        // Each channel keeps its own maximum, so the two tones need not be heard in the same half
        // second. At most eight recordings are made, 4 seconds in a clip of 6.
        left = std::max(left, test::toneAmplitude(sound, 440));
        right = std::max(right, test::toneAmplitude(sound, 660));
    }
    EXPECT_GT(left, 0.05);
    EXPECT_GT(right, 0.05);

    // Paused, a step forward moves one 25th of a second on; first frame goes back to the start.
    session.perform(kName, QStringLiteral("playPause"));
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return s.value(QStringLiteral("paused")).toBool(); }, kWaitMs,
            &state));
    // Lets the position come to rest, as the step is measured from the value read next.
    QThread::msleep(300);
    const double before = session.state(kName).value(QStringLiteral("position")).toDouble();
    session.perform(kName, QStringLiteral("stepForward"));
    EXPECT_TRUE(session.waitForState(
            kName,
            [before](const QVariantMap& s) {
                // From 2.00 the step must land between 2.035 and 2.045. The 5 ms margin is far
                // below the 40 ms step, so neither no step nor two steps would pass.
                return std::abs(s.value(QStringLiteral("position")).toDouble() - (before + 0.04)) < 0.005;
            },
            kWaitMs, &state))
            << before << " -> " << state.value(QStringLiteral("position")).toDouble();
    session.perform(kName, QStringLiteral("firstFrame"));
    EXPECT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) { return s.value(QStringLiteral("position")).toDouble() < 0.001; },
            kWaitMs));
}

} // namespace
} // namespace pellix
