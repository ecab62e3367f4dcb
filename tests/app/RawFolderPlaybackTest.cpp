// 720p CinemaDNG (strips and tiles, 12 and 16 bits) and ARRIRAW folders with a sidecar and a WAV,
// played in the real player: the frame shown is read from the picture (each frame carries its
// number as a barcode) after Home, steps and play, the sidecar's rate and start timecode time
// the clip, and the WAV's beeps are heard while it plays.
#include "BeepsWithPictures.h"
#include "PlayerSession.h"
#include "ScreenState.h"
#include "ShownFrameNumber.h"
#include "TimedMonitorRecording.h"

#include "playback/audio/MonitorRecorder.h"
#include "readers/arri/ARRIFixtures.h"
#include "readers/dng/DNGFixtures.h"
#include "support/ImageSequenceFixtures.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <span>
#include <utility>

namespace pellix {
namespace {

using test::PlayerSession;

const QString kName = QStringLiteral("raw playback test");
constexpr int kWaitMs = 60000;
constexpr int kFrames = 48; // two seconds at the sidecar's 24 fps
// The picture size of a small camera proxy: frames develop on every core, in order.
constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;

QString text(const QVariantMap& state)
{
    return state.value(QStringLiteral("timeText")).toString();
}

// The frame the picture on screen carries.
int shownFrame(const QVariantMap& state)
{
    return test::shownFrameNumber(state);
}

// The frame the time display counts from the sidecar's 01:00:00:00 at 24 fps; -1 otherwise.
int displayedFrame(const QVariantMap& state)
{
    const QStringList parts = text(state).split(QLatin1Char(':'));
    if (parts.size() != 4 || parts[0] != QStringLiteral("01") || parts[1] != QStringLiteral("00")) {
        return -1;
    }
    return parts[2].toInt() * 24 + parts[3].toInt();
}

constexpr int kBeepFrames[] = {12, 36};

// The sidecar (24 fps from 01:00:00:00) and a WAV of the clip's length with a 1 kHz beep of 0.1 s
// at each of the frames (by default 12 and 36 of two seconds).
bool addSidecarAndSound(const std::filesystem::path& folder, std::span<const int> beepFrames = kBeepFrames,
                        int frames = kFrames)
{
    std::ofstream(folder / (folder.filename().string() + ".XML"))
            << "<clip><input_rate>24</input_rate><start_tc>01:00:00:00</start_tc></clip>";
    std::string beeps;
    for (const int frame : beepFrames) {
        beeps += (beeps.empty() ? "" : "+") + std::string("between(t\\,") + std::to_string(frame / 24.0) +
                 "\\," + std::to_string(frame / 24.0 + 0.1) + ")";
    }
    return test::runFFmpeg(
            {"-f", "lavfi", "-i",
             "aevalsrc=0.8*sin(2*PI*1000*t)*(" + beeps + "):s=48000:d=" + std::to_string(frames / 24.0),
             "-c:a", "pcm_s16le", (folder / "sound.wav").string()});
}

void perform(PlayerSession& session, const char* control)
{
    ASSERT_TRUE(session.perform(kName, QLatin1String(control))) << control;
}

// After the control, the time display shows the frame and the picture on screen is that frame's.
void expectFrameAfter(PlayerSession& session, const char* control, int frame)
{
    perform(session, control);
    QVariantMap state;
    EXPECT_TRUE(session.waitForState(
            kName, [&](const QVariantMap& s) { return displayedFrame(s) == frame && shownFrame(s) == frame; },
            kWaitMs, &state))
            << control << ": time " << text(state).toStdString() << ", picture " << shownFrame(state);
}

std::filesystem::path makeDNG(const char* name, int bits, bool tiled, int frames = kFrames)
{
    test::DNGFrameRecipe recipe;
    recipe.width = kWidth;
    recipe.height = kHeight;
    recipe.bitsPerSample = bits;
    recipe.tiled = tiled;
    recipe.tileSize = 64;
    recipe.barcode = true;
    return test::makeDNGFolder(name, frames, recipe);
}

struct Kind {
    const char* name;
    std::filesystem::path (*make)();
};

void PrintTo(const Kind& kind, std::ostream* out)
{
    *out << kind.name;
}

double shownWidth(const QVariantMap& state)
{
    return state.value(QStringLiteral("shownFrameWidth")).toDouble();
}

bool paused(const QVariantMap& state)
{
    return state.value(QStringLiteral("paused")).toBool();
}

// Watches play to the last frame, then expects the beeps, each heard within a frame of the
// picture of its frame coming up on screen.
void expectBeepsWithTheirPictures(PlayerSession& session, test::TimedMonitorRecording& sound,
                                  std::span<const int> beepFrames = kBeepFrames, int frames = kFrames)
{
    const auto seen = test::watchPictures(
            session, kName,
            [frames](const QVariantMap& s) {
                return test::PictureLook{test::shownFrameNumber(s, test::kScreenColours),
                                         int(s.value(QStringLiteral("clockSeconds")).toDouble() * 24 + 1e-6),
                                         paused(s) && displayedFrame(s) == frames - 1};
            },
            kWaitMs);
    sound.stop();
    test::expectBeepsWithTheirPictures(seen, sound.onsets(0.1f, 0.2, 0.09), beepFrames, 1.0 / 24, 1.0 / 24);
}

class RawFolderPlayback : public ::testing::TestWithParam<Kind> {};

// Home, steps and two seconds of play, each checked against the picture on screen; the sidecar
// times the clip; the beeps are heard while it plays.
TEST_P(RawFolderPlayback, FramesSidecarTimingAndSound)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto folder = GetParam().make();
    PELLIX_REQUIRE_FFMPEG(addSidecarAndSound(folder));
    auto recorder = test::MonitorRecorder::open(1);
    ASSERT_TRUE(recorder) << "no null-sink monitor (run under ./scripts/with-services)";
    ASSERT_TRUE(session.launchPlayer(kName));
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {QString::fromStdString(folder.string()),
                  QVariantMap{{QStringLiteral("timeDisplayKey"), qlonglong{4}}}});
    ASSERT_TRUE(session.waitForPicture(kName, 1, kWaitMs));
    QVariantMap state = session.state(kName);
    EXPECT_TRUE(state.value(QStringLiteral("alerts")).toStringList().isEmpty());
    EXPECT_NEAR(state.value(QStringLiteral("duration")).toDouble(), 2.0, 1e-6);
    EXPECT_EQ(state.value(QStringLiteral("videoFrameRate")).toULongLong() & 0xFFF, 24u);
    EXPECT_EQ(state.value(QStringLiteral("audioPlayers")).toInt(), 1);
    // The metadata window: the sidecar's facts, and no field that was not read shown as 0.
    const QStringList rows = state.value(QStringLiteral("metadataRows")).toStringList();
    EXPECT_TRUE(rows.contains(QStringLiteral("Start Timecode|01:00:00:00"))) << rows.join(u';').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("Frame Rate|24000 / 1000"))) << rows.join(u';').toStdString();
    for (const QString& row : rows)
        EXPECT_FALSE(row.endsWith(QStringLiteral("|0")) || row.endsWith(QStringLiteral("|00:00:00:00")))
                << row.toStdString();

    if (!state.value(QStringLiteral("paused")).toBool())
        perform(session, "playPause");
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return s.value(QStringLiteral("paused")).toBool(); }, kWaitMs));
    expectFrameAfter(session, "firstFrame", 0);
    expectFrameAfter(session, "stepForward", 1);
    expectFrameAfter(session, "stepForward", 2);
    expectFrameAfter(session, "stepBack", 1);
    expectFrameAfter(session, "firstFrame", 0);

    // Two seconds of play from the start, to the last frame: each beep is heard within a frame of
    // the picture of its frame coming up on screen, and where it stops the picture is the last
    // frame's.
    test::TimedMonitorRecording sound(*recorder);
    perform(session, "playPause");
    expectBeepsWithTheirPictures(session, sound);
    EXPECT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                return s.value(QStringLiteral("paused")).toBool() && displayedFrame(s) == kFrames - 1 &&
                       shownFrame(s) == kFrames - 1;
            },
            kWaitMs, &state))
            << "time " << text(state).toStdString() << ", picture " << shownFrame(state);
}

INSTANTIATE_TEST_SUITE_P(
        Kinds, RawFolderPlayback,
        ::testing::Values(Kind{"DNG16Strips", [] { return makeDNG("S016", 16, false); }},
                          Kind{"DNG16Tiles", [] { return makeDNG("T016", 16, true); }},
                          Kind{"DNG12Strips", [] { return makeDNG("S012", 12, false); }},
                          Kind{"DNG12Tiles", [] { return makeDNG("T012", 12, true); }},
                          Kind{"ARRIRAW",
                               [] {
                                   return test::makeARRIFolder("A001", kFrames, {kWidth, kHeight, 0, true});
                               }}),
        [](const auto& info) { return std::string(info.param.name); });

// The first play after a load starts as soon as the first pictures are in, rather than wait for a
// sound device still getting going (one that slept may take up to two seconds to ask for sound,
// and is then heard from where the clock stands): once heard, the sound is in step with the
// pictures. A three-second clip beeping at 2.5 s.
TEST(RawFolderFirstPlay, TheSoundOfTheFirstPlayIsInStepWithItsPictures)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    constexpr int kLongerFrames = 72;
    constexpr int kLateBeep[] = {60};
    const auto folder = makeDNG("F016", 16, false, kLongerFrames);
    PELLIX_REQUIRE_FFMPEG(addSidecarAndSound(folder, kLateBeep, kLongerFrames));
    auto recorder = test::MonitorRecorder::open(1);
    ASSERT_TRUE(recorder) << "no null-sink monitor (run under ./scripts/with-services)";
    ASSERT_TRUE(session.launchPlayer(kName));
    test::TimedMonitorRecording sound(*recorder);
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {QString::fromStdString(folder.string()),
                  QVariantMap{{QStringLiteral("timeDisplayKey"), qlonglong{4}}}});
    expectBeepsWithTheirPictures(session, sound, kLateBeep, kLongerFrames);
}

class RawFolderStillPicture : public ::testing::TestWithParam<Kind> {};

// Asked for at half size, a raw folder plays half-size pictures and shows the full picture
// wherever it stands paused: at the end of the play and after a step back.
TEST_P(RawFolderStillPicture, PausedFramesShowTheFullPicture)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto folder = GetParam().make();
    ASSERT_TRUE(session.launchPlayer(kName));
    session.call(
            kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
            {QString::fromStdString(folder.string()), QVariantMap{{QStringLiteral("scaleFactor"), 0.5}}});
    ASSERT_TRUE(session.waitForPicture(kName, 1, kWaitMs));
    // The load plays by itself; a busy machine makes it stand paused till its first frames are
    // in, so a Play/Pause here could land just after play resumed and stop it at the first frame.
    double narrowestPlaying = kWidth;
    QVariantMap state;
    EXPECT_TRUE(session.waitForState(
            kName,
            [&](const QVariantMap& s) {
                if (!paused(s) && shownWidth(s) > 0)
                    narrowestPlaying = std::min(narrowestPlaying, shownWidth(s));
                return paused(s) && shownFrame(s) == kFrames - 1 && shownWidth(s) == kWidth;
            },
            kWaitMs, &state))
            << "picture " << shownFrame(state) << ", " << shownWidth(state) << " wide";
    EXPECT_EQ(narrowestPlaying, kWidth / 2);
    perform(session, "stepBack");
    EXPECT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) { return shownFrame(s) == kFrames - 2 && shownWidth(s) == kWidth; },
            kWaitMs, &state))
            << "picture " << shownFrame(state) << ", " << shownWidth(state) << " wide";
}

INSTANTIATE_TEST_SUITE_P(
        Kinds, RawFolderStillPicture,
        ::testing::Values(Kind{"DNG12Tiles", [] { return makeDNG("P012", 12, true); }},
                          Kind{"ARRIRAW",
                               [] {
                                   return test::makeARRIFolder("P001", kFrames, {kWidth, kHeight, 0, true});
                               }}),
        [](const auto& info) { return std::string(info.param.name); });

// A folder of small DNG files that declare 60000 x 60000 pixels in one tile: refused at once with
// the alert, nothing of the declared size taken, and the next clip plays.
TEST(RawFolderRefusal, ADNGFolderDeclaringHugeTilesIsRefusedAndTheNextClipPlays)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto hostile = test::rawScratchFolder("H001");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(
                test::writeOversizedTiledDNG(hostile / ("H001_00000" + std::to_string(i) + ".dng"), 60000));
    const auto valid = makeDNG("V001", 16, true);
    ASSERT_TRUE(session.launchPlayer(kName));
    QElapsedTimer timer;
    timer.start();
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {QString::fromStdString(hostile.string()), QVariantMap{}});
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) { return !s.value(QStringLiteral("alerts")).toStringList().isEmpty(); },
            kWaitMs, &state));
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(state.value(QStringLiteral("alerts")).toStringList().value(0),
              QStringLiteral("Could not play|Could not play the supplied file"));
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {QString::fromStdString(valid.string()), QVariantMap{}});
    EXPECT_TRUE(session.waitForPicture(kName, 1, kWaitMs));
}

} // namespace
} // namespace pellix
