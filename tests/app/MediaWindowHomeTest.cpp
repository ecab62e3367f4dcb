// Steps and Home sent to the media windows as fast as the bus carries them, or a fast or a steady
// user's gap apart, after a short play: once the time display has settled on the first frame's
// time, the picture the player draws under it is the first frame within a refresh, the screen
// shows it once the window has painted, and both stay so, the player's picture being read for the
// test all along. The platform window (a QuickTime-family clip) and the frame-clock window (a
// Matroska clip) each.
#include "BarcodeVideo.h"
#include "PlayerSession.h"
#include "ScreenState.h"
#include "ShownFrameNumber.h"

#include "formats/FormatFixtures.h"
#include "support/RunFFmpeg.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <sstream>

namespace pellix {
namespace {

using test::PlayerSession;

const QString kName = QStringLiteral("media window home test");
constexpr int kWaitMs = 20000;
constexpr int kSettleMs = 5000;
// How long the screen has to show the picture the player draws: a paint, on a busy machine.
constexpr int kOnScreenMs = 1500;
constexpr int kRounds = 15;
constexpr int kSeconds = 3;
constexpr int kFrames = 25 * kSeconds;

// H.264 long GOP with B-frames and AAC sound from 01:00:00:00 (where the container keeps a start
// timecode); pictures numbered by their barcode.
std::optional<std::filesystem::path> makeClip(const std::string& name)
{
    const auto clip = test::scratchFolder("media-window-home") / name;
    const bool made = test::runFFmpeg(
            {"-f",         "lavfi",
             "-i",         test::barcodeVideo(kSeconds, "640:360"),
             "-f",         "lavfi",
             "-i",         "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(kSeconds),
             "-c:v",       "libx264",
             "-preset",    "veryfast",
             "-pix_fmt",   "yuv420p",
             "-g",         "12",
             "-bf",        "2",
             "-c:a",       "aac",
             "-timecode",  "01:00:00:00",
             clip.string()});
    return made ? std::optional(clip) : std::nullopt;
}

QString mediaText(const QVariantMap& s)
{
    return s.value(QStringLiteral("mediaText")).toString();
}

qulonglong mediaFrame(const QVariantMap& s)
{
    return s.value(QStringLiteral("mediaFrame")).toULongLong();
}

// The number the picture the player draws carries; -1 without one.
int pictureNumber(const QVariantMap& s)
{
    return test::shownFrameNumber(s, QStringLiteral("mediaPictureColors"));
}

// The number the picture on the screen itself carries; -1 without one.
int screenNumber(const QVariantMap& s)
{
    return test::shownFrameNumber(s, test::kMediaScreenColours);
}

std::string seen(const QVariantMap& s)
{
    std::ostringstream out;
    out << "picture " << pictureNumber(s) << ", on screen " << screenNumber(s) << ", frame " << mediaFrame(s)
        << ", time " << mediaText(s).toStdString()
        << (s.value(QStringLiteral("mediaPaused")).toBool() ? ", paused" : ", playing");
    return out.str();
}

// Reads the state, the player's reading of its own picture included, as often as the probe
// answers until `holds` does; with `screen` the screen's reading too. False after `boundMs`.
bool pollUntil(PlayerSession& session, QVariantMap& state,
               const std::function<bool(const QVariantMap&)>& holds, bool screen = false,
               int boundMs = kSettleMs)
{
    QElapsedTimer waiting;
    waiting.start();
    while (waiting.elapsed() < boundMs) {
        state = screen ? test::stateOnScreen(session, kName, true) : session.state(kName);
        if (holds(state))
            return true;
    }
    return false;
}

// Drags the slider to the frame and waits until the picture and the frame number are on it.
bool dragTo(PlayerSession& session, int frame)
{
    session.perform(kName, QStringLiteral("mediaSlider"), frame);
    QVariantMap state;
    return pollUntil(session, state, [frame](const QVariantMap& s) {
        return mediaFrame(s) == qulonglong(frame) && pictureNumber(s) == frame &&
               s.value(QStringLiteral("mediaPaused")).toBool();
    });
}

// Where a round starts: where the last one left off, somewhere in the clip, or (one round in
// three) a few frames before the end, where the play runs into the end and the second press
// plays the clip again from its first frame.
bool startRound(PlayerSession& session, int round)
{
    if (round % 3 == 1)
        return dragTo(session, kFrames - 4 - round % 3);
    if (round % 3 == 2)
        return dragTo(session, (round * 29) % (kFrames - 20) + 10);
    return true;
}

// Play and pause, five steps forward, two back, three forward and one back (the arrow keys), then
// Home, without waiting for the player or the gap apart.
void sendRound(PlayerSession& session, int round)
{
    session.perform(kName, QStringLiteral("mediaPlayPause"));
    QThread::msleep(round % 3 == 1 ? 700 : 250 + 100 * (round % 4));
    std::vector<std::pair<QString, double>> controls{{QStringLiteral("mediaPlayPause"), 0}};
    const QString forward = QStringLiteral("mediaStepForward"), back = QStringLiteral("mediaStepBack");
    for (const QString* step : {&forward, &forward, &forward, &forward, &forward, &back, &back, &forward,
                                &forward, &forward, &back})
        controls.emplace_back(*step, 0);
    controls.emplace_back(QStringLiteral("mediaFirstFrame"), 0);
    const int gapMs = std::array{0, 40, 130}[(round / 3) % 3];
    if (gapMs == 0) {
        session.performAll(kName, controls);
        return;
    }
    for (const auto& [control, value] : controls) {
        session.perform(kName, control, value);
        QThread::msleep(gapMs);
    }
}

TEST(MediaWindowHome, HomeAfterPlayPauseAndStepsShowsTheFirstFramesPictureUnderItsTime)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    ASSERT_TRUE(session.launchPlayer(kName));
    const int asked = qEnvironmentVariableIntValue("PELLIX_MEDIA_HOME_ROUNDS");
    const int rounds = asked > 0 ? asked : kRounds;
    struct Window {
        const char* clip;
        const char* player;
    };
    for (const Window& window : {Window{"clip.mp4", "platform"}, Window{"clip.mkv", "frame"}}) {
        const char* name = window.clip;
        const char* player = window.player;
        const auto clip = makeClip(name);
        if (!clip)
            GTEST_SKIP() << "ffmpeg made no " << name;
        SCOPED_TRACE(name);
        session.call(kName, QStringLiteral("LoadVideoFileAtURL"),
                     {QString::fromStdString("file://" + clip->string()), QStringList{},
                      QVariantMap{{QStringLiteral("timeDisplayKey"), qlonglong{4}}}}); // timecode
        QVariantMap state;
        ASSERT_TRUE(session.waitForState(
                kName,
                [player](const QVariantMap& s) {
                    return s.value(QStringLiteral("mediaPlayer")).toString() == QLatin1String(player) &&
                           s.value(QStringLiteral("mediaLoaded")).toBool() && pictureNumber(s) == 0 &&
                           mediaFrame(s) == 0 && !mediaText(s).isEmpty();
                },
                kWaitMs, &state))
                << seen(state);
        const QString first = mediaText(state);
        int wrong = 0;
        std::ostringstream report;
        for (int round = 0; round < rounds; ++round) {
            ASSERT_TRUE(startRound(session, round))
                    << "round " << round << ": " << seen(session.state(kName));
            sendRound(session, round);
            const auto settled = [&first](const QVariantMap& s) {
                return mediaText(s) == first && s.value(QStringLiteral("mediaPaused")).toBool();
            };
            if (!pollUntil(session, state, settled)) {
                report << "round " << round << ": the display never settled: " << seen(state) << "\n";
                ++wrong;
                continue;
            }
            const auto onFirst = [&settled](const QVariantMap& s) {
                return settled(s) && pictureNumber(s) == 0 && mediaFrame(s) == 0;
            };
            QThread::msleep(20);
            if (state = session.state(kName); !onFirst(state)) {
                report << "round " << round << ", 20 ms on: " << seen(state) << "\n";
                ++wrong;
                continue;
            }
            const auto onScreen = [](const QVariantMap& s) { return screenNumber(s) == 0; };
            if (!pollUntil(session, state, onScreen, true, kOnScreenMs)) {
                report << "round " << round << ": not on screen " << kOnScreenMs << " ms on: " << seen(state)
                       << "\n";
                ++wrong;
                continue;
            }
            for (const int afterMs : {300, 700}) {
                QThread::msleep(afterMs);
                state = test::stateOnScreen(session, kName, true);
                if (!(onFirst(state) && onScreen(state))) {
                    report << "round " << round << ", " << afterMs << " ms on: " << seen(state) << "\n";
                    ++wrong;
                    break;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << wrong << " of " << rounds
                            << " rounds did not end on the first frame's picture under its time:\n"
                            << report.str();
    }
}

} // namespace
} // namespace pellix
