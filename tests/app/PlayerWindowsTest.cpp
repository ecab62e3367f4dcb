// The player's windows end to end: the playback window on screens smaller than its clip (a very
// wide one letterboxed), the audio-tracks and metadata windows of a playing clip, what the window
// shows, and what the sound server hears when tracks and single channels are switched.
#include "AppFixtureClips.h"
#include "PlayerSession.h"
#include "XvfbScreen.h"

#include "playback/audio/MonitorRecorder.h"

#include <QDBusArgument>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace pellix {
namespace {

using test::PlayerSession;
using test::strings;

const QString kName = QStringLiteral("windows test");

struct Tones {
    double left = 0;  // 440 Hz, channel 1
    double right = 0; // 660 Hz, channel 2
};

// What the null sink plays once the last switch has reached it: a few tries ride out the sound
// server's latency and a pause for buffering or the loop's restart.
Tones listen(test::MonitorRecorder& recorder, bool left, bool right)
{
    Tones tones;
    // A busy machine's buffering pauses can cut into a recording: a side that should be heard
    // keeps its best recording.
    for (int attempt = 0; attempt < 16; ++attempt) {
        recorder.restart();
        // Each channel plays on its own side: the left side carries the 440 Hz, the right the 660.
        const std::vector<float> sound = recorder.record(0.6);
        std::vector<float> sides[2];
        for (size_t i = 0; i < sound.size(); ++i)
            sides[i % 2].push_back(sound[i]);
        const Tones now{test::toneAmplitude(sides[0], 440), test::toneAmplitude(sides[1], 660)};
        tones.left = left ? std::max(tones.left, now.left) : now.left;
        tones.right = right ? std::max(tones.right, now.right) : now.right;
        const bool leftAsWanted = left ? tones.left > 0.05 : tones.left < 0.01;
        const bool rightAsWanted = right ? tones.right > 0.05 : tones.right < 0.01;
        if (leftAsWanted && rightAsWanted)
            break;
    }
    return tones;
}

// The window of `title` as the X server places it, once it has the size the player gave it.
std::optional<QRect> placedWindow(PlayerSession& session, const test::XvfbScreen& screen,
                                  const QString& title, QVariantMap* state)
{
    QElapsedTimer timer;
    timer.start();
    std::optional<QRect> placed;
    do {
        *state = session.state(kName, false);
        placed = screen.windowGeometry(title);
        if (placed && placed->width() == state->value(QStringLiteral("windowWidth")).toInt() &&
            placed->height() == state->value(QStringLiteral("windowHeight")).toInt())
            return placed;
        QThread::msleep(100);
    } while (timer.elapsed() < 10000);
    return placed;
}

// The window of `title` lies on the screen with its whole transport panel, as high as the panel
// asks to be; when it was fitted it reaches one of the screen's sides.
void expectOnScreen(PlayerSession& session, const test::XvfbScreen& screen, QSize screenSize,
                    const QString& title, const std::string& label, bool fitted)
{
    QVariantMap state;
    const auto placed = placedWindow(session, screen, title, &state);
    ASSERT_TRUE(placed) << label << ": X knows no such window";
    const QRect whole(QPoint(0, 0), screenSize);
    EXPECT_TRUE(whole.contains(*placed)) << label << ": window at " << placed->x() << "," << placed->y()
                                         << " " << placed->width() << "x" << placed->height();
    if (fitted) {
        EXPECT_TRUE(placed->width() >= screenSize.width() - 1 || placed->height() >= screenSize.height() - 1)
                << label << ": " << placed->width() << "x" << placed->height();
    }
    const auto number = [&state](const char* key) { return state.value(QLatin1String(key)).toInt(); };
    const QRect panel = QRect(number("panelX"), number("panelY"), number("panelWidth"), number("panelHeight"))
                                .translated(placed->topLeft());
    EXPECT_TRUE(whole.contains(panel)) << label << ": panel at " << panel.x() << "," << panel.y() << " "
                                       << panel.width() << "x" << panel.height();
    EXPECT_EQ(panel.width(), placed->width()) << label;
    EXPECT_EQ(panel.height(), number("panelWantedHeight")) << label;
    EXPECT_GE(number("videoHeight") * 4, placed->height())
            << label << ": picture area " << number("videoHeight");
}

// The lit part of the picture once drawn: the clip's shape fitted into the picture area, so a
// picture wider than its area's shape is letterboxed across the whole width.
void expectPictureShape(PlayerSession& session, QSize clip, const std::string& label)
{
    QVariantMap state;
    QSize expected;
    const bool shaped = session.waitForState(
            kName,
            [&](const QVariantMap& s) {
                const QSize area(s.value(QStringLiteral("videoWidth")).toInt(),
                                 s.value(QStringLiteral("videoHeight")).toInt());
                expected = clip.scaled(area, Qt::KeepAspectRatio);
                const QStringList lit =
                        s.value(QStringLiteral("pictureArea")).toString().split(QLatin1Char('x'));
                return lit.size() == 2 && std::abs(lit[0].toInt() - expected.width()) <= 2 &&
                       std::abs(lit[1].toInt() - expected.height()) <= 2;
            },
            10000, &state);
    EXPECT_TRUE(shaped) << label << ": picture "
                        << state.value(QStringLiteral("pictureArea")).toString().toStdString()
                        << ", expected " << expected.width() << "x" << expected.height();
}

TEST(PlayerWindows, PlaybackWindowOpensAndResizesInsideTheScreenWithItsWholePanel)
{
    if (const QString reason = PlayerSession::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        GTEST_SKIP() << "no Xvfb or xwininfo";
    const auto hd = test::appClip(test::AppClip::Tones720p);
    const auto uhd = test::appClip(test::AppClip::Uhd4096);
    // So wide that no window in its proportions fits the screen: it is letterboxed.
    const auto wide = test::appClip(test::AppClip::Wide8192);
    if (!hd || !uhd || !wide)
        GTEST_SKIP() << "ffmpeg cannot make the clips here";
    const struct {
        std::filesystem::path file;
        QSize size;
    } clips[] = {{*hd, {1280, 720}}, {*uhd, {4096, 2160}}, {*wide, {8192, 400}}};
    for (const QSize screenSize : {QSize(1440, 900), QSize(1366, 768)}) {
        const std::string onScreen =
                std::to_string(screenSize.width()) + "x" + std::to_string(screenSize.height());
        // No window manager here: where the player puts its window is where it stays.
        test::XvfbScreen screen(screenSize.width(), screenSize.height());
        ASSERT_TRUE(screen.ready()) << "Xvfb did not start";
        PlayerSession session;
        ASSERT_TRUE(session.ready()) << "private session bus did not start";
        ASSERT_TRUE(session.launchPlayer(kName)) << onScreen;
        int loads = 0;
        for (const auto& clip : clips) {
            const QString path = test::pathText(clip.file);
            const std::string label = clip.file.filename().string() + " on " + onScreen;
            const QVariantMap metadata{{QStringLiteral("Dimensions"),
                                        PlayerSession::sizeArgument(clip.size.width(), clip.size.height())}};
            session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"), {path, metadata});
            ASSERT_TRUE(session.waitForPicture(kName, ++loads, 60000)) << label;
            const QString title = QString::fromStdString(clip.file.filename().string());
            // Each clip is larger than the screen's room: the window is fitted to it.
            expectOnScreen(session, screen, screenSize, title, label, true);
            expectPictureShape(session, clip.size, label);
            // The sizing actions too; half of the 1280 x 720 clip fits as it is.
            for (const char* action : {"halfSize", "actualSize", "fitScreen"}) {
                ASSERT_TRUE(session.perform(kName, QLatin1String(action))) << label;
                const bool fitted =
                        std::string(action) != "halfSize" || clip.size.width() / 2 > screenSize.width();
                expectOnScreen(session, screen, screenSize, title, label + ", " + action, fitted);
                expectPictureShape(session, clip.size, label + ", " + action);
            }
        }
    }
}

TEST(PlayerWindows, AudioTracksWindowSilencesTracksAndChannelsAndMetadataWindowShowsTheRows)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(test::AppClip::Tones720p);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    auto recorder = test::MonitorRecorder::open(2);
    ASSERT_TRUE(recorder) << "no null-sink monitor (run under ./scripts/with-services)";
    ASSERT_TRUE(session.launchPlayer(kName));
    const QString path = QString::fromStdString(clip->string());
    const QVariantMap metadata{
            {QStringLiteral("Media File"), path},
            {QStringLiteral("Manufacturer"), QStringLiteral("Pellix Test")},
            {QStringLiteral("Media Format"), QStringLiteral("QuickTime")},
            {QStringLiteral("Frame Rate"), qulonglong{0x40019}},
            {QStringLiteral("Drop Frame"), false},
            {QStringLiteral("Start Timecode"), QStringLiteral("01:00:00:00")},
            {QStringLiteral("Duration"), 3725.25},
            {QStringLiteral("Dimensions"), PlayerSession::sizeArgument(1280.7, 720.2)},
            {QStringLiteral("Size"), qlonglong{1500000}},
            {QStringLiteral("Additional Metadata"), QVariantMap{{QStringLiteral("b"), QStringLiteral("2")},
                                                                {QStringLiteral("A"), QStringLiteral("1")}}},
            {QStringLiteral("loopPlaybackKey"), true}};
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"), {path, metadata});
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return !strings(s, "audioTracks").isEmpty(); }, 15000, &state));
    EXPECT_EQ(
            strings(state, "metadataRows"),
            (QStringList{QStringLiteral("File Path|") + path, QStringLiteral("Manufacturer|Pellix Test"),
                         QStringLiteral("Media Format|QuickTime"), QStringLiteral("Frame Rate|25000 / 1000"),
                         QStringLiteral("Start Timecode|01:00:00:00"), QStringLiteral("Duration|01:02:05.25"),
                         QStringLiteral("Dimensions|1280 x 720"), QStringLiteral("File Size|1.50 MB"),
                         QStringLiteral("A|1"), QStringLiteral("b|2")}));
    EXPECT_EQ(state.value(QStringLiteral("metadataTitle")).toString(),
              QString::fromStdString(clip->filename().string()));
    ASSERT_TRUE(session.perform(kName, QStringLiteral("toggleMetadataWindow")));
    ASSERT_TRUE(session.perform(kName, QStringLiteral("toggleAudioWindow")));
    state = session.state(kName);
    EXPECT_TRUE(state.value(QStringLiteral("metadataVisible")).toBool());
    EXPECT_TRUE(state.value(QStringLiteral("audioWindowVisible")).toBool());

    // Each step: the control, then what the window shows and which tones are heard.
    const struct {
        const char* control;
        double value;
        const char* shown;
        bool left;
        bool right;
    } steps[] = {
            {nullptr, 0, "Track 1|1,Channel 1|1,Channel 2|1", true, true},
            {"checkTrack", 0.0, "Track 1|0,Channel 1|0,Channel 2|0", false, false},
            {"checkTrack", 0.5, "Track 1|1,Channel 1|1,Channel 2|1", true, true},
            {"checkChannel", 1.0, "Track 1|1,Channel 1|1,Channel 2|0", true, false},
            {"checkChannel", 0.0, "Track 1|0,Channel 1|0,Channel 2|0", false, false},
            {"checkChannel", 1.5, "Track 1|1,Channel 1|0,Channel 2|1", false, true},
    };
    ASSERT_TRUE(session.perform(kName, QStringLiteral("selectTrack"), 0));
    for (const auto& step : steps) {
        const std::string label =
                step.control ? std::string(step.control) + " " + std::to_string(step.value) : "start";
        if (step.control) {
            ASSERT_TRUE(session.perform(kName, QLatin1String(step.control), step.value)) << label;
        }
        const QStringList shown{QLatin1String(step.shown)};
        EXPECT_TRUE(session.waitForState(
                kName, [&shown](const QVariantMap& s) { return strings(s, "audioTracks") == shown; }, 3000,
                &state))
                << label << ": " << strings(state, "audioTracks").join(QLatin1Char(' ')).toStdString();
        const Tones heard = listen(*recorder, step.left, step.right);
        if (step.left) {
            EXPECT_GT(heard.left, 0.05) << label;
        } else {
            EXPECT_LT(heard.left, 0.01) << label;
        }
        if (step.right) {
            EXPECT_GT(heard.right, 0.05) << label;
        } else {
            EXPECT_LT(heard.right, 0.01) << label;
        }
    }
}

} // namespace
} // namespace pellix
