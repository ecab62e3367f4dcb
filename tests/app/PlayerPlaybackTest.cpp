// Loads through the bus and what the player then shows, plays and does with its controls.
#include "AppFixtureClips.h"
#include "ParentOptions.h"
#include "PlayerSession.h"

#include "playback/audio/MonitorRecorder.h"
#include "readers/ffmpeg/FixtureClips.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace pellix {
namespace {

using test::PlayerSession;

const QString kName = QStringLiteral("playback test");
constexpr int kWaitMs = 15000;

// The parent's form of a size value.
QVariant sizeValue(double width, double height)
{
    QString error;
    return ParentOptions::typedValue(QStringLiteral("size:%1x%2").arg(width).arg(height), error)
            .value_or(QVariant());
}

QString text(const QVariantMap& state)
{
    return state.value(QStringLiteral("timeText")).toString();
}

// Starts the player under a parent and sends it the clip with the metadata; the player once its
// window shows, else null.
QProcess* startAndLoad(PlayerSession& session, const std::filesystem::path& clip, const QVariantMap& metadata)
{
    if (!session.ownParentName())
        return nullptr;
    QProcess& player = session.startPlayer({kName});
    if (!session.waitForName(PlayerSession::playerBusName(kName), 10000))
        return nullptr;
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {QString::fromStdString(clip.string()), metadata});
    const bool shown = session.waitForState(
            kName, [](const QVariantMap& s) { return s.value(QStringLiteral("windowVisible")).toBool(); },
            kWaitMs);
    return shown ? &player : nullptr;
}

// The time display shows something else than `before` within the wait.
bool timeTextMovesOn(PlayerSession& session, const QString& before)
{
    return session.waitForState(
            kName, [&before](const QVariantMap& s) { return !text(s).isEmpty() && text(s) != before; },
            kWaitMs);
}

bool waitForText(PlayerSession& session, const QString& wanted, QVariantMap* last = nullptr)
{
    return session.waitForState(
            kName, [&wanted](const QVariantMap& s) { return text(s) == wanted; }, kWaitMs, last);
}

TEST(PlayerPlayback, LoadWithMetadataOpensASizedWindowPlayingPictureAndSound)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(test::AppClip::Tones720p);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    const std::string lut = test::ownTempPath("pellix-app-identity.cube");
    std::ofstream(lut) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    const QVariantMap metadata{{QStringLiteral("colorTransformer"), QString::fromStdString(lut)},
                               {QStringLiteral("timeDisplayKey"), qlonglong{4}},
                               {QStringLiteral("playbackSizing"), QStringLiteral("halfSize")},
                               {QStringLiteral("loopPlaybackKey"), true},
                               {QStringLiteral("Start Timecode"), QStringLiteral("01:00:00:00")},
                               {QStringLiteral("Dimensions"), sizeValue(1280, 720)}};
    ASSERT_TRUE(startAndLoad(session, *clip, metadata));

    QVariantMap state = session.state(kName);
    EXPECT_EQ(state.value(QStringLiteral("windowTitle")).toString(), QStringLiteral("tones720p.mov"));
    EXPECT_TRUE(state.value(QStringLiteral("itemKeys"))
                        .toStringList()
                        .contains(QStringLiteral("colorTransformer")));
    EXPECT_TRUE(state.value(QStringLiteral("loop")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("timeDisplayIndex")).toInt(), 2);
    // Half of 1280x720 as picture, the panel below, the width grown in the picture's proportion.
    const double height = 360 + state.value(QStringLiteral("chromeHeight")).toDouble();
    EXPECT_NEAR(state.value(QStringLiteral("windowHeight")).toDouble(), height, 2);
    EXPECT_NEAR(state.value(QStringLiteral("windowWidth")).toDouble(), 1280.0 / 720.0 * height, 2);

    // Timecode from the clip's start, moving on.
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return text(s).startsWith(QStringLiteral("01:00:00:")); },
            kWaitMs, &state))
            << text(state).toStdString();
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return text(s) >= QStringLiteral("01:00:01:00"); }, kWaitMs,
            &state))
            << text(state).toStdString();
    const auto firstPicture = state.value(QStringLiteral("pictureChecksum")).toULongLong();
    EXPECT_TRUE(session.waitForState(
            kName,
            [firstPicture](const QVariantMap& s) {
                return s.value(QStringLiteral("pictureChecksum")).toULongLong() != firstPicture;
            },
            kWaitMs));

    auto recorder = test::MonitorRecorder::open(2);
    ASSERT_TRUE(recorder) << "no null-sink monitor (run under ./scripts/with-services)";
    // Both tones of the clip reach the sound server, each on its side (a busy machine may pause
    // playback for buffering now and then: the best half second of each).
    double left = 0;
    double right = 0;
    for (int attempt = 0; attempt < 8 && (left <= 0.05 || right <= 0.05); ++attempt) {
        const std::vector<float> sound = recorder->record(0.5);
        std::vector<float> sides[2];
        for (size_t i = 0; i < sound.size(); ++i)
            sides[i % 2].push_back(sound[i]);
        left = std::max(left, test::toneAmplitude(sides[0], 440));
        right = std::max(right, test::toneAmplitude(sides[1], 660));
    }
    EXPECT_GT(left, 0.05);
    EXPECT_GT(right, 0.05);
    std::filesystem::remove(lut);
}

TEST(PlayerPlayback, WithoutMetadataTheClipPlaysThroughTheMultimediaPath)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    PELLIX_REQUIRE_CLIP(clip, test::FixtureClip::H264AacMp4);
    ASSERT_TRUE(startAndLoad(session, clip, QVariantMap{}));
    QVariantMap state = session.state(kName);
    EXPECT_EQ(state.value(QStringLiteral("route")).toInt(), 6); // the multimedia path
    EXPECT_EQ(state.value(QStringLiteral("windowTitle")).toString(),
              QString::fromStdString(clip.filename().string()));
    EXPECT_GE(state.value(QStringLiteral("audioPlayers")).toInt(), 1);
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return !text(s).isEmpty(); }, kWaitMs, &state));
    EXPECT_TRUE(timeTextMovesOn(session, text(state)));
}

TEST(PlayerPlayback, TimeDisplayShowsTheChosenTypeFromTheClipsStartAndDropFrameFlag)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(test::AppClip::Ntsc2997);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    const QVariantMap metadata{{QStringLiteral("timeDisplayKey"), qlonglong{4}},
                               {QStringLiteral("Start Timecode"), QStringLiteral("01:00:00;00")},
                               {QStringLiteral("Drop Frame"), true}};
    ASSERT_TRUE(startAndLoad(session, *clip, metadata));
    QVariantMap state;
    // Timecode at the clip's rate, counted drop-frame as the metadata says.
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return text(s) >= QStringLiteral("01:00:00;10"); }, kWaitMs,
            &state))
            << text(state).toStdString();
    EXPECT_TRUE(text(state).startsWith(QStringLiteral("01:00:0"))) << text(state).toStdString();
    EXPECT_TRUE(text(state).contains(QLatin1Char(';'))) << text(state).toStdString();

    // Paused, the same frame in each type: frame count, absolute frame (start 01:00:00;00 is
    // frame 107892 in drop-frame counting), and timecode forced to non-drop (which counts those
    // frames as 00:59:56 and some).
    session.perform(kName, QStringLiteral("playPause"));
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return s.value("paused").toBool(); }, kWaitMs));
    QThread::msleep(300);
    session.perform(kName, QStringLiteral("timeDisplayIndex"), 1);
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                bool ok = false;
                text(s).toULongLong(&ok);
                return ok;
            },
            kWaitMs, &state));
    const qulonglong frame = text(state).toULongLong();
    session.perform(kName, QStringLiteral("timeDisplayIndex"), 5);
    EXPECT_TRUE(waitForText(session, QString::number(frame + 107892), &state)) << text(state).toStdString();
    session.perform(kName, QStringLiteral("timeDisplayIndex"), 3);
    EXPECT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                return text(s).startsWith(QStringLiteral("00:59:5")) && !text(s).contains(';');
            },
            kWaitMs, &state))
            << text(state).toStdString();
}

TEST(PlayerPlayback, TransportControlsVolumeAndArrowKeys)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(test::AppClip::Tones720p);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    ASSERT_TRUE(startAndLoad(session, *clip, {{QStringLiteral("timeDisplayKey"), qlonglong{1}}}));
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return text(s).toInt() > 5; }, kWaitMs, &state));

    session.perform(kName, QStringLiteral("playPause"));
    EXPECT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return s.value("paused").toBool(); }, kWaitMs));
    session.perform(kName, QStringLiteral("firstFrame"));
    EXPECT_TRUE(waitForText(session, QStringLiteral("0"), &state)) << text(state).toStdString();
    session.perform(kName, QStringLiteral("stepForward"));
    EXPECT_TRUE(waitForText(session, QStringLiteral("1"), &state)) << text(state).toStdString();
    session.perform(kName, QStringLiteral("stepForward"));
    EXPECT_TRUE(waitForText(session, QStringLiteral("2"), &state)) << text(state).toStdString();
    session.perform(kName, QStringLiteral("stepBack"));
    EXPECT_TRUE(waitForText(session, QStringLiteral("1"), &state)) << text(state).toStdString();
    // 8 s at 25 fps: ten frames before the end.
    session.perform(kName, QStringLiteral("lastFrame"));
    EXPECT_TRUE(waitForText(session, QStringLiteral("190"), &state)) << text(state).toStdString();

    // Scrubbing: moves in quick succession, then the release where the picture lands.
    session.perform(kName, QStringLiteral("scrubPress"), 2.0);
    session.perform(kName, QStringLiteral("scrubMove"), 2.5);
    session.perform(kName, QStringLiteral("scrubMove"), 3.0);
    session.perform(kName, QStringLiteral("scrubRelease"), 4.0);
    EXPECT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return std::abs(text(s).toInt() - 100) <= 1; }, kWaitMs,
            &state))
            << text(state).toStdString();
    const int scrubbed = text(state).toInt();

    // An arrow key steps the slider one frame; the flag is up until the key is released.
    session.perform(kName, QStringLiteral("keyPress"), 1);
    EXPECT_TRUE(session.state(kName).value(QStringLiteral("directionalKeyPressed")).toBool());
    EXPECT_TRUE(waitForText(session, QString::number(scrubbed + 1), &state)) << text(state).toStdString();
    session.perform(kName, QStringLiteral("keyRelease"), 1);
    EXPECT_FALSE(session.state(kName).value(QStringLiteral("directionalKeyPressed")).toBool());

    struct VolumeStep {
        const char* control;
        double value;
        double level;
        const char* icon;
    };
    const VolumeStep steps[] = {
            {"volume", 0.5, 0.5, "volume two-01"},      {"volumeUp", 0, 0.6, "volume two-01"},
            {"volumeUp", 0, 0.8, "volume up-01 white"}, {"volumeDown", 0, 0.6, "volume two-01"},
            {"volume", 3.0, 1.0, "volume up-01 white"}, {"mute", 0, 0.0, "no volume-01"}};
    for (const VolumeStep& step : steps) {
        session.perform(kName, QLatin1String(step.control), step.value);
        state = session.state(kName);
        EXPECT_NEAR(state.value(QStringLiteral("volume")).toDouble(), step.level, 1e-6) << step.control;
        EXPECT_EQ(state.value(QStringLiteral("volumeIcon")).toString(), QLatin1String(step.icon))
                << step.control;
    }

    session.perform(kName, QStringLiteral("playPause"));
    EXPECT_TRUE(timeTextMovesOn(session, text(state)));
}

// A clip faster than the display (120 fps): played from its first frame, the time display keeps
// with the clock, and so moves at real speed, from the first second on (the picture does not
// trail the sound through the start and then jump).
TEST(PlayerPlayback, AHighFrameRateClipsTimeDisplayKeepsWithTheClockFromItsStart)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(test::AppClip::OneTwenty);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    ASSERT_TRUE(startAndLoad(session, *clip, {{QStringLiteral("timeDisplayKey"), qlonglong{1}}}));
    const auto paused = [](const QVariantMap& s) { return s.value(QStringLiteral("paused")).toBool(); };
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return text(s).toInt() > 0; }, kWaitMs));
    session.perform(kName, QStringLiteral("playPause"));
    ASSERT_TRUE(session.waitForState(kName, paused, kWaitMs));
    session.perform(kName, QStringLiteral("firstFrame"));
    QVariantMap state;
    ASSERT_TRUE(waitForText(session, QStringLiteral("0"), &state)) << text(state).toStdString();

    session.perform(kName, QStringLiteral("playPause"));
    struct Look {
        double wallSeconds;
        double shownSeconds;
        double clockSeconds;
        bool paused;
    };
    std::vector<Look> looks;
    QElapsedTimer watching;
    watching.start();
    while (watching.elapsed() < 3000) {
        const QVariantMap s = session.state(kName, false);
        looks.push_back({watching.elapsed() / 1000.0, text(s).toInt() / 120.0,
                         s.value(QStringLiteral("clockSeconds")).toDouble(), paused(s)});
    }
    // The display follows the frame on screen, through its own queue: a few frames behind the
    // clock at most (at half speed it fell a second behind).
    constexpr double kSlack = 0.15;
    const auto moving =
            std::find_if(looks.begin(), looks.end(), [](const Look& l) { return l.shownSeconds > 0; });
    ASSERT_NE(moving, looks.end()) << "the time display never moved";
    for (auto look = moving; look != looks.end(); ++look) {
        if (look->paused)
            continue; // a wait for frames on a busy machine stops both
        EXPECT_NEAR(look->shownSeconds, look->clockSeconds, kSlack)
                << "at " << look->wallSeconds << " s of play";
    }
    // Without a wait for frames, the display moves a second in a second.
    const auto later = std::find_if(moving, looks.end(),
                                    [&](const Look& l) { return l.wallSeconds > moving->wallSeconds + 1.5; });
    if (later != looks.end() && std::none_of(moving, later + 1, [](const Look& l) { return l.paused; })) {
        const double speed =
                (later->shownSeconds - moving->shownSeconds) / (later->wallSeconds - moving->wallSeconds);
        EXPECT_GT(speed, 0.85) << "the time display at " << speed << " of real speed";
    }
}

TEST(PlayerPlayback, ClosingThePlaybackWindowQuits)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    PELLIX_REQUIRE_CLIP(clip, test::FixtureClip::H264AacMp4);
    QProcess* player = startAndLoad(session, clip, QVariantMap{});
    ASSERT_TRUE(player);
    session.perform(kName, QStringLiteral("closeWindow"));
    EXPECT_TRUE(PlayerSession::waitForExit(*player, 3000));
}

} // namespace
} // namespace pellix
