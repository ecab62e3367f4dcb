// Steps, arrow keys and Home sent as fast as the bus carries them (or a user's fingers) to a paused
// camera-card clip, also after a short play and in clips of each camera kind: the picture the
// player draws, the picture on the screen and the time display end on the first frame every time,
// and stay there, also while the player's picture is read for tests over and over.
#include "BarcodeVideo.h"
#include "ParentCardFolder.h"
#include "PlayerSession.h"
#include "ScreenState.h"
#include "ShownFrameNumber.h"

#include "formats/FormatFixtures.h"
#include "support/RunFFmpeg.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace pellix {
namespace {

using test::PlayerSession;

const QString kName = QStringLiteral("home after steps test");
constexpr int kWaitMs = 20000;
constexpr int kRounds = 50;
constexpr int kPlayRounds = 12; // a clip kind
constexpr int kFramesPerSecond = 25;
constexpr int kFrames = 8 * kFramesPerSecond;
// How long the picture and the display have to reach the first frame after Home, and how long
// they then have to stay there (a late answer to an older control would move them on).
constexpr int kSettleMs = 5000;
constexpr int kStayMs = 500;
// How long the screen has to show the picture the player draws: a paint, on a busy machine.
constexpr int kOnScreenMs = 1500;

// A kind of camera-card clip: its file name and how its pictures are coded and wrapped.
struct CardClipKind {
    const char* file;
    std::vector<std::string> coding;
};

// Long GOP pictures with B-frames and open GOPs, as cameras record them: MPEG-2 4:2:2 at 50 Mb/s in
// MXF, MPEG-2 4:2:0 at 35 Mb/s in QuickTime, and H.264 4:2:0 in QuickTime (B-frames forced, as the
// encoder would leave them out of pictures that hardly change). H.264 is not wrapped in MXF: the
// ffmpeg MXF muxer writes no reordering offsets for it, so its pictures' time stamps would be wrong.
const std::array<CardClipKind, 3> kCardClipKinds{{
        {"C0001.MXF",
         {"-c:v", "mpeg2video", "-pix_fmt", "yuv422p", "-g", "12", "-bf", "2", "-b:v", "50M", "-f", "mxf"}},
        {"C0002.MOV",
         {"-c:v", "mpeg2video", "-pix_fmt", "yuv420p", "-g", "15", "-bf", "2", "-b:v", "35M", "-f", "mov"}},
        {"C0003.MOV",
         {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "12", "-bf", "2", "-x264-params", "b-adapt=0",
          "-b:v", "35M", "-f", "mov"}},
}};

// A 1080p clip of the kind from 10:00:00:00 with PCM sound in the folder; each picture carries its
// frame number as a barcode of coloured blocks across its middle. Empty when ffmpeg could not make it.
std::filesystem::path makeCardClip(const CardClipKind& kind, const std::filesystem::path& folder)
{
    std::vector<std::string> arguments{
            "-f",   "lavfi",     "-i",        test::barcodeVideo(8, "1920:1080"),
            "-f",   "lavfi",     "-i",        "sine=frequency=440:sample_rate=48000:duration=8",
            "-c:a", "pcm_s16le", "-timecode", "10:00:00:00"};
    arguments.insert(arguments.end(), kind.coding.begin(), kind.coding.end());
    const std::filesystem::path clip = folder / kind.file;
    arguments.push_back(clip.string());
    return test::runFFmpeg(arguments) ? clip : std::filesystem::path();
}

// The frame the time display counts from 10:00:00:00; -1 for any other text.
int displayedFrame(const QVariantMap& state)
{
    const QStringList parts = state.value(QStringLiteral("timeText")).toString().split(QLatin1Char(':'));
    if (parts.size() != 4 || parts[0] != QStringLiteral("10") || parts[1] != QStringLiteral("00"))
        return -1;
    return parts[2].toInt() * kFramesPerSecond + parts[3].toInt();
}

// The frame on the screen itself; -1 for none (or a state read without the screen).
int screenFrame(const QVariantMap& state)
{
    return test::shownFrameNumber(state, test::kScreenColours);
}

// The player's state, what it draws, and what the screen shows.
QVariantMap look(PlayerSession& session)
{
    return test::stateOnScreen(session, kName, true);
}

std::string seen(const QVariantMap& state)
{
    std::ostringstream out;
    out << "picture " << test::shownFrameNumber(state) << ", on screen " << screenFrame(state) << ", time "
        << state.value(QStringLiteral("timeText")).toString().toStdString()
        << (state.value(QStringLiteral("paused")).toBool() ? ", paused" : ", playing");
    return out.str();
}

// The picture drawn, the picture on screen and the time display are on the frame.
bool onFrame(const QVariantMap& state, int frame)
{
    return test::shownFrameNumber(state) == frame && screenFrame(state) == frame &&
           displayedFrame(state) == frame;
}

// Paused with no step, seek or arrow key still on its way to the picture.
bool still(const QVariantMap& state)
{
    return state.value(QStringLiteral("paused")).toBool() &&
           !state.value(QStringLiteral("seeking")).toBool() &&
           !state.value(QStringLiteral("directionalKeyPressed")).toBool();
}

// Waits until the player is still and the pictures and the time display agree on a frame, and
// keep it for a moment: that frame, or -1 when they do not within the wait.
int settledFrame(PlayerSession& session)
{
    QElapsedTimer waiting;
    waiting.start();
    while (waiting.elapsed() < kWaitMs) {
        const QVariantMap first = look(session);
        const int frame = test::shownFrameNumber(first);
        if (frame >= 0 && onFrame(first, frame) && still(first)) {
            QThread::msleep(200);
            const QVariantMap second = look(session);
            if (onFrame(second, frame) && still(second))
                return frame;
        }
        QThread::msleep(20);
    }
    return -1;
}

// Five steps forward, two back, Right, Right, Right and Left in the window, then Home when asked,
// sent without waiting for the player in between: five frames on, or the first frame.
void sendBurst(PlayerSession& session, bool home, int gapMs = 0)
{
    const QString stepForward = QStringLiteral("stepForward"), stepBack = QStringLiteral("stepBack");
    const QString press = QStringLiteral("keyPress"), release = QStringLiteral("keyRelease");
    constexpr double kLeft = 0, kRight = 1;
    std::vector<std::pair<QString, double>> controls(5, {stepForward, 0});
    controls.insert(controls.end(), 2, {stepBack, 0});
    for (const double key : {kRight, kRight, kRight, kLeft}) {
        controls.emplace_back(press, key);
        controls.emplace_back(release, key);
    }
    if (home)
        controls.emplace_back(QStringLiteral("firstFrame"), 0);
    if (gapMs == 0) {
        ASSERT_TRUE(session.performAll(kName, controls));
        return;
    }
    for (const auto& [control, value] : controls) {
        session.perform(kName, control, value);
        QThread::msleep(gapMs);
    }
}

// Scrubs to the time: the frame the player settled on.
int scrubTo(PlayerSession& session, double seconds)
{
    session.perform(kName, QStringLiteral("scrubPress"), seconds);
    session.perform(kName, QStringLiteral("scrubRelease"), seconds);
    return settledFrame(session);
}

// The player at the start of a round: where the last round left it, or (two rounds in three)
// somewhere in the clip; the frame it settled on.
int startRound(PlayerSession& session, int round)
{
    if (round % 3 == 0)
        return settledFrame(session);
    return scrubTo(session, (double((round * 29) % (kFrames - 20)) + 10.5) / kFramesPerSecond);
}

// How a poll reads the player: its state alone, with its reading of its own picture, or with that
// and the screen's.
enum class Reading { State, Drawn, DrawnAndScreen };

// Reads the player's state as often as it can until `holds` does: false when it does not within
// `boundMs`. `state` is the last one read.
bool pollUntil(PlayerSession& session, QVariantMap& state, Reading reading,
               const std::function<bool(const QVariantMap&)>& holds, int boundMs = kSettleMs)
{
    QElapsedTimer waiting;
    waiting.start();
    while (waiting.elapsed() < boundMs) {
        state = reading == Reading::DrawnAndScreen ? look(session)
                                                   : session.state(kName, reading == Reading::Drawn);
        if (holds(state))
            return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

// Loads the clip (the player's `load`th; the first launches it) and stops it on its first frame;
// false when the player could not.
bool loadPausedCardClip(PlayerSession& session, const std::filesystem::path& clip, int load = 1)
{
    const auto recognised = ParentCardFolder::recognise(test::pathText(clip));
    if (!recognised || (load == 1 && !session.launchPlayer(kName)))
        return false;
    QVariantMap metadata = recognised->metadata;
    metadata.insert(QStringLiteral("timeDisplayKey"), qlonglong{4}); // timecode
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"), {test::pathText(clip), metadata});
    if (!session.waitForPicture(kName, load, kWaitMs))
        return false;
    session.perform(kName, QStringLiteral("firstFrame")); // the clip starts playing: Home pauses it
    return settledFrame(session) == 0;
}

TEST(PlayerHomeAfterSteps, HomeAfterQuickStepsAndKeysShowsTheFirstFrame)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = makeCardClip(kCardClipKinds[0], test::scratchFolder("home-after-steps"));
    if (clip.empty())
        GTEST_SKIP() << "ffmpeg made no MXF";
    ASSERT_TRUE(loadPausedCardClip(session, clip))
            << "the card clip did not load and pause on its first frame: " << seen(look(session));
    std::vector<std::string> wrong;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_GE(startRound(session, round), 0) << "round " << round << ": the player did not settle";
        sendBurst(session, true);
        QVariantMap state;
        bool reached = pollUntil(session, state, Reading::DrawnAndScreen,
                                 [](const QVariantMap& s) { return onFrame(s, 0); });
        if (reached) {
            QThread::msleep(kStayMs);
            state = look(session);
            reached = onFrame(state, 0);
            if (!reached)
                wrong.push_back("round " + std::to_string(round) + ": moved on to " + seen(state));
        } else {
            wrong.push_back("round " + std::to_string(round) + ": " + seen(state));
        }
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << kRounds
                               << " rounds did not end on the first frame:\n"
                               << joined(wrong);
}

// Where a round with a play starts: as startRound, but one round in three a few frames before
// the end, where the play runs into the end and the second press plays the clip again from its
// first frame, the controls after it coming while that seek is still under way.
int startPlayRound(PlayerSession& session, int round)
{
    if (round % 3 == 1)
        return scrubTo(session, (double(kFrames - 4 - round % 5) + 0.5) / kFramesPerSecond);
    return startRound(session, round);
}

// Plays for a moment and presses play/pause again, as a user stops a clip to look at it.
void playAndPause(PlayerSession& session, int round)
{
    session.perform(kName, QStringLiteral("playPause"));
    QThread::msleep(round % 3 == 1 ? 700 : 250 + 100 * (round % 4));
    session.perform(kName, QStringLiteral("playPause"));
}

// Rounds of a short play and a pause, then steps, arrow keys and Home in the loaded clip; a line
// for each round that did not end on the first frame's picture under its time, drawn and on screen.
// The player is polled with its state alone, or (`readsPicture`) with its reading of its own
// picture each time, as a test or a snapshot may read it while the window is to show a new frame.
std::vector<std::string> playRoundsEndingAtHome(PlayerSession& session, int rounds, bool readsPicture)
{
    std::vector<std::string> wrong;
    const Reading polls = readsPicture ? Reading::Drawn : Reading::State;
    for (int round = 0; round < rounds; ++round) {
        const std::string name = "round " + std::to_string(round);
        const int start = startPlayRound(session, round);
        if (start < 0) {
            wrong.push_back(name + ": the player did not settle: " + seen(look(session)));
            break;
        }
        playAndPause(session, round);
        sendBurst(session, true, round % 3 == 1 ? 0 : std::array{0, 40, 130}[(round / 3) % 3]);
        QVariantMap state;
        // The display has settled: Home is carried out (no seek is still on its way to the picture),
        // and the time shows the first frame.
        const auto settled = [](const QVariantMap& s) {
            return displayedFrame(s) == 0 && s.value(QStringLiteral("paused")).toBool() &&
                   !s.value(QStringLiteral("seeking")).toBool();
        };
        if (!pollUntil(session, state, polls, settled)) {
            wrong.push_back(name + ": the display never settled on the first frame: " + seen(state));
            continue;
        }
        // The player draws the first frame within a refresh of the display settling.
        QThread::msleep(20);
        if (state = session.state(kName); test::shownFrameNumber(state) != 0) {
            wrong.push_back(name + ", 20 ms on: " + seen(state));
            continue;
        }
        // The screen shows it once the window has painted it, the reads going on meanwhile.
        const auto onScreen = [](const QVariantMap& s) { return screenFrame(s) == 0; };
        if (!pollUntil(session, state, Reading::DrawnAndScreen, onScreen, kOnScreenMs)) {
            wrong.push_back(name + ": not on screen " + std::to_string(kOnScreenMs) +
                            " ms on: " + seen(state));
            continue;
        }
        // And all stay so.
        for (const int afterMs : {300, 700}) {
            QThread::msleep(afterMs);
            if (state = look(session); !onFrame(state, 0)) {
                wrong.push_back(name + ", " + std::to_string(afterMs) + " ms on: " + seen(state));
                break;
            }
        }
    }
    return wrong;
}

// A short play and a pause, then steps, arrow keys and Home, each as fast as the bus carries them
// or a fast user's or a steady user's gap apart, over and over, in a clip of each camera kind in
// turn. Once the display has settled on the first frame's time, the picture under it is the first
// frame within a refresh, and stays so. PELLIX_HOME_PLAY_ROUNDS sets the number of rounds a kind.
TEST(PlayerHomeAfterSteps, HomeAfterPlayPauseStepsAndKeysShowsTheFirstFramesPicture)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const int asked = qEnvironmentVariableIntValue("PELLIX_HOME_PLAY_ROUNDS");
    const int rounds = asked > 0 ? asked : kPlayRounds;
    const auto folder = test::scratchFolder("home-after-play");
    int loads = 0;
    for (const CardClipKind& kind : kCardClipKinds) {
        const auto clip = makeCardClip(kind, folder);
        if (clip.empty()) {
            std::cout << "ffmpeg made no " << kind.file << ": left out\n";
            continue;
        }
        ASSERT_TRUE(loadPausedCardClip(session, clip, ++loads))
                << kind.file << " did not load and pause on its first frame: " << seen(look(session));
        const std::vector<std::string> wrong = playRoundsEndingAtHome(session, rounds, false);
        EXPECT_TRUE(wrong.empty()) << kind.file << ": " << wrong.size() << " of " << rounds
                                   << " rounds did not end on the first frame's picture under its time:\n"
                                   << joined(wrong);
    }
    if (loads == 0)
        GTEST_SKIP() << "ffmpeg made no camera clip";
}

// The same rounds in the camera-card clip, the player's own reading of its picture asked for at
// every poll: a read never keeps a new frame from the screen. PELLIX_HOME_READ_ROUNDS sets the
// number of rounds.
TEST(PlayerHomeAfterSteps, PictureReadsBetweenTheControlsLeaveTheFirstFrameOnScreen)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = makeCardClip(kCardClipKinds[0], test::scratchFolder("home-with-reads"));
    if (clip.empty())
        GTEST_SKIP() << "ffmpeg made no MXF";
    ASSERT_TRUE(loadPausedCardClip(session, clip))
            << "the card clip did not load and pause on its first frame: " << seen(look(session));
    const int asked = qEnvironmentVariableIntValue("PELLIX_HOME_READ_ROUNDS");
    const int rounds = asked > 0 ? asked : 6;
    const std::vector<std::string> wrong = playRoundsEndingAtHome(session, rounds, true);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << rounds
                               << " rounds did not end on the first frame's picture on screen:\n"
                               << joined(wrong);
}

// Without Home the same controls end five frames on: the arrow keys move on from the frame the
// steps went to, not from where the timing slider stood before them.
TEST(PlayerHomeAfterSteps, ArrowKeysAfterQuickStepsMoveOnFromTheStepsFrame)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = makeCardClip(kCardClipKinds[0], test::scratchFolder("home-after-steps"));
    if (clip.empty())
        GTEST_SKIP() << "ffmpeg made no MXF";
    ASSERT_TRUE(loadPausedCardClip(session, clip))
            << "the card clip did not load and pause on its first frame: " << seen(look(session));
    for (int round = 0; round < 6; ++round) {
        const int start = startRound(session, round);
        ASSERT_GE(start, 0) << "round " << round << ": the player did not settle";
        sendBurst(session, false);
        const int ended = settledFrame(session);
        EXPECT_EQ(ended, start + 5) << "round " << round << " from frame " << start << ": "
                                    << seen(look(session));
    }
}

// A card clip cut off at 60 % of its bytes, as a recording that ended with the camera's power
// is (no footer, no index tables): after Home every step shows the next frame under its own
// time, and scrubs land on the frame they name.
TEST(PlayerHomeAfterSteps, StepsFromHomeInAClipCutOffBeforeItsFooter)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto whole = makeCardClip(kCardClipKinds[0], test::scratchFolder("home-cut-off-whole"));
    if (whole.empty())
        GTEST_SKIP() << "ffmpeg made no MXF";
    const auto clip = test::scratchFolder("home-cut-off") / whole.filename();
    {
        std::ifstream in(whole, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(clip, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() * 6 / 10));
    }
    ASSERT_TRUE(loadPausedCardClip(session, clip))
            << "the cut clip did not load and pause on its first frame";
    for (int step = 1; step <= 10; ++step) {
        session.perform(kName, QStringLiteral("stepForward"));
        EXPECT_EQ(settledFrame(session), step) << "step " << step << ": " << seen(session.state(kName));
    }
    for (const int frame : {37, 74, 12, 60, 3}) {
        EXPECT_EQ(scrubTo(session, (frame + 0.5) / kFramesPerSecond), frame)
                << "scrub to " << frame << ": " << seen(session.state(kName));
    }
}

} // namespace
} // namespace pellix
