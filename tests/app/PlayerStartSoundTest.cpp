// Every start of play is heard from its first sample, with the picture of its first frame: the
// load's own first play, a play after a long pause, after steps, and right after Home in the main
// window, and the first play of each media window, whether the sound device slept before it (as
// an idle device does) or not. And a stereo clip's tones, from the load on, are heard whole from
// their first sample, each on its side.
#include "AppFixtureClips.h"
#include "BeepsWithPictures.h"
#include "PlayerSession.h"
#include "ScreenState.h"
#include "ShownFrameNumber.h"
#include "TimedMonitorRecording.h"

#include "playback/audio/MonitorRecorder.h"

#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <numbers>
#include <optional>
#include <ranges>

namespace pellix {
namespace {

using test::AppClip;
using test::PictureSeen;
using test::PlayerSession;

const QString kName = QStringLiteral("start sound test");
constexpr int kWaitMs = 30000;
// The beep clips: 2 s at 25 fps, beeping at frames 1 and 25.
constexpr int kFrames = 50;
constexpr double kFrameSeconds = 1.0 / 25;
constexpr int kBeepFrames[] = {1, 25};
// How far a beep may be heard from the picture of its frame: within a frame, and 20 ms at most.
constexpr double kInStep = 0.02;
// The null sink hands its monitor each block of sound as it renders it, up to a block of the
// sink (the streams' share of their latency, 55 ms at most) before the moment the streams' timing
// says it is heard, which is when a device plays it: heard on the monitor, a beep may come that
// much early (seen: 8-20 ms), never late.
constexpr double kSinkRendersAhead = 0.035;
// Set beside the clock instead, a beep is dated to within a block of the recording more.
constexpr double kInStepOfTheClock = kInStep + 0.01;
// Play moves on within half a second of its request (or of the load's first picture, for a load
// that plays at once); the picture it starts from stays up for a frame of play.
constexpr double kPlayMovesWithin = 0.5 + kFrameSeconds;

// The main window reads the frame off the barcode of its picture on screen, and times it by the
// frame player's clock; the play is over at the last frame.
test::PictureLook mainWindowLook(const QVariantMap& s)
{
    const int frame = test::shownFrameNumber(s, test::kScreenColours);
    const double clock = s.value(QStringLiteral("clockSeconds"), -1.0).toDouble();
    return {frame, int(clock / kFrameSeconds + 1e-6),
            s.value(QStringLiteral("paused")).toBool() && frame == kFrames - 1, clock};
}

// A media window's frame, from the grey level of its picture (luma 16 + 3n, shown full range): the
// picture the player draws, or the one on screen.
int numberedFrame(const QVariantMap& s, const QString& key = QStringLiteral("mediaPictureLuma"))
{
    const int grey = s.value(key, -1).toInt();
    return grey < 0 ? -1 : int(std::lround(grey * 219.0 / 255.0 / 3.0));
}

test::PictureLook mediaWindowLook(const QVariantMap& s)
{
    const int frame = numberedFrame(s, test::kMediaScreenLuma);
    return {frame, int(s.value(QStringLiteral("mediaSeconds")).toDouble() / kFrameSeconds + 1e-6),
            frame == kFrames - 1};
}

// The looks from the first that saw the frame on (a play from Home starts its watch while the
// picture may still show where the last play ended).
std::vector<PictureSeen> fromFirstSighting(const std::vector<PictureSeen>& seen, int frame)
{
    auto first = seen.begin();
    while (first != seen.end() && first->frame != frame)
        ++first;
    return {first, seen.end()};
}

// The last moment the picture was still seen at the frame before a look saw a later one: play
// moved it on after that. Nothing when it was never seen moving on from it.
std::optional<double> movedOnAfter(const std::vector<PictureSeen>& seen, int frame)
{
    std::optional<double> still;
    for (const PictureSeen& look : seen) {
        if (look.frame == frame)
            still = look.asked;
        else if (still && look.frame > frame)
            return still;
    }
    return std::nullopt;
}

// When play moved on, by the clock of the first clear look in its first second: nothing when
// none tells (while play waits for frames its clock waits too, which only makes this later).
std::optional<double> clockStartedBy(const std::vector<PictureSeen>& seen)
{
    for (const PictureSeen& look : seen)
        if (look.clockSeconds > 0 && look.clockSeconds < 1 && look.before - look.asked < 0.05)
            return look.before - look.clockSeconds;
    return std::nullopt;
}

// How far the beep of the frame was heard from the moment the frame player's clock stood at its
// frame, as dated by the first clear look after it (the clock moves the pictures on; while the
// player waits for frames, its clock and its sound wait together): nothing when no look dates it.
// This dates the beeps whose picture could not be seen coming up (the player answers no look
// while a load's configuration holds it).
std::optional<double> offTheClock(const std::vector<PictureSeen>& seen, double onset, int frame)
{
    for (const PictureSeen& look : seen) {
        if (look.asked < onset || look.clockSeconds < 0 || look.before - look.asked > 0.05)
            continue;
        if (look.asked - onset > 2)
            break;
        const double earliest = look.asked - look.clockSeconds + frame * kFrameSeconds;
        const double latest = look.before - look.clockSeconds + frame * kFrameSeconds;
        return onset < earliest ? onset - earliest : onset > latest ? onset - latest : 0.0;
    }
    return std::nullopt;
}

// The beeps heard after the moment, each with the picture of its frame; the play then moves on
// from frame 0 within its bound of `movesFrom` (the play request, or the load's first picture).
void expectStartHeardWithItsPicture(test::TimedMonitorRecording& sound,
                                    const std::vector<PictureSeen>& watched, double heardAfter,
                                    std::optional<double> movesFrom)
{
    sound.stop();
    const std::vector<PictureSeen> seen = fromFirstSighting(watched, 0);
    std::vector<double> beeps;
    for (const double onset : sound.onsets(0.1f, 0.2, 0.09))
        if (onset > heardAfter)
            beeps.push_back(onset);
    const size_t checked = test::expectBeepsWithTheirPictures(seen, beeps, kBeepFrames,
                                                              kInStep + kSinkRendersAhead, kInStep);
    std::cout << "beeps set beside their pictures: " << checked << " of " << std::size(kBeepFrames) << "\n";
    if (checked < std::size(kBeepFrames)) {
        for (size_t i = 0; i < beeps.size() && i < std::size(kBeepFrames); ++i) {
            const auto off = offTheClock(watched, beeps[i], kBeepFrames[i]);
            if (off) {
                EXPECT_TRUE(*off > -(kInStepOfTheClock + kSinkRendersAhead) && *off < kInStepOfTheClock)
                        << "the beep of frame " << kBeepFrames[i] << " is heard " << *off * 1e3
                        << " ms off its clock";
            }
        }
    }
    const auto moved = movedOnAfter(seen, 0) ? movedOnAfter(seen, 0) : clockStartedBy(watched);
    if (moved && movesFrom) {
        EXPECT_LT(*moved - *movesFrom, kPlayMovesWithin) << "play moved on from the first frame late";
    }
}

// The moment the load's first picture was shown, as the view dates it (on the same steady clock).
std::optional<double> firstPictureShown(PlayerSession& session)
{
    const qlonglong ns =
            session.state(kName, false).value(QStringLiteral("sourceFirstShownHostNs")).toLongLong();
    return ns > 0 ? std::optional(double(ns) / 1e9) : std::nullopt;
}

// A recorder of the sink with the channels, and the player launched: null when either failed.
std::unique_ptr<test::MonitorRecorder> launchWithRecorder(PlayerSession& session, uint8_t channels)
{
    auto recorder = test::MonitorRecorder::open(channels);
    EXPECT_TRUE(recorder) << "no null-sink monitor (run under ./scripts/with-services)";
    const bool launched = recorder && session.launchPlayer(kName);
    EXPECT_TRUE(launched || !recorder) << "the player did not start";
    return launched ? std::move(recorder) : nullptr;
}

void perform(PlayerSession& session, const char* control)
{
    ASSERT_TRUE(session.perform(kName, QLatin1String(control))) << control;
}

void waitForFrame(PlayerSession& session, int frame)
{
    EXPECT_TRUE(session.waitForState(
            kName,
            [frame](const QVariantMap& s) {
                return s.value(QStringLiteral("paused")).toBool() && test::shownFrameNumber(s) == frame;
            },
            kWaitMs))
            << "the picture of frame " << frame;
}

// What comes before a later start, from where the load's first play ended: true when the play
// request is to be sent after it, false when it sent it itself.
using Preparation = bool (*)(PlayerSession&);

bool homeThenPlayAtOnce(PlayerSession& session)
{
    EXPECT_TRUE(
            session.performAll(kName, {{QStringLiteral("firstFrame"), 0}, {QStringLiteral("playPause"), 0}}));
    // The watch of the play starts once the picture has left the end where the first play stopped:
    // an earlier look would still see that end and take it for the end of this play.
    EXPECT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return test::shownFrameNumber(s) != kFrames - 1; }, kWaitMs))
            << "Home and play left the picture at the end";
    return false;
}

bool homeThenALongPause(PlayerSession& session)
{
    perform(session, "firstFrame");
    waitForFrame(session, 0);
    QThread::msleep(3200); // longer than a device stays awake with nothing to play
    return true;
}

bool steps(PlayerSession& session)
{
    perform(session, "firstFrame");
    waitForFrame(session, 0);
    const std::pair<const char*, int> moves[] = {
            {"stepForward", 1}, {"stepForward", 2}, {"stepBack", 1}, {"stepBack", 0}};
    for (const auto& [control, frame] : moves) {
        perform(session, control);
        waitForFrame(session, frame);
    }
    return true;
}

struct Start {
    const char* name;
    // The main window's start after the load's first play; none: the load's first play itself.
    Preparation prepare;
};

void PrintTo(const Start& start, std::ostream* out)
{
    *out << start.name;
}

class MainWindowStart : public ::testing::TestWithParam<Start> {};

// The sink is recorded from before the load: the load's first play finds the device asleep, and
// the later starts find it as the player left it.
TEST_P(MainWindowStart, IsHeardFromItsFirstSampleWithItsPicture)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(AppClip::BeepsBarcodeMxf);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    const auto recorder = launchWithRecorder(session, 1);
    ASSERT_TRUE(recorder);
    test::TimedMonitorRecording sound(*recorder);
    const double loadedAt = test::steadySeconds();
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {test::pathText(*clip), QVariantMap{}});
    const auto firstPlay = test::watchPictures(session, kName, mainWindowLook, kWaitMs);
    if (!GetParam().prepare) {
        expectStartHeardWithItsPicture(sound, firstPlay, loadedAt, firstPictureShown(session));
        return;
    }
    ASSERT_FALSE(firstPlay.empty());
    ASSERT_EQ(firstPlay.back().frame, kFrames - 1) << "the load's first play did not end";
    double startedAt = test::steadySeconds();
    if (GetParam().prepare(session)) {
        startedAt = test::steadySeconds();
        perform(session, "playPause");
    }
    expectStartHeardWithItsPicture(sound, test::watchPictures(session, kName, mainWindowLook, kWaitMs),
                                   startedAt, startedAt);
}

INSTANTIATE_TEST_SUITE_P(Starts, MainWindowStart,
                         ::testing::Values(Start{"LoadsFirstPlay", nullptr},
                                           Start{"PlayAfterALongPause", homeThenALongPause},
                                           Start{"PlayAfterSteps", steps},
                                           Start{"HomeThenPlay", homeThenPlayAtOnce}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MediaStart {
    const char* name;
    AppClip clip;
    const char* player; // the media player the window plays it with
};

void PrintTo(const MediaStart& start, std::ostream* out)
{
    *out << start.name;
}

class MediaWindowStart : public ::testing::TestWithParam<MediaStart> {};

// A LoadVideoFileAtURL clip's first play, in the window of the player it goes to.
TEST_P(MediaWindowStart, FirstPlayIsHeardFromItsFirstSampleWithItsPicture)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(GetParam().clip);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    const auto recorder = launchWithRecorder(session, 1);
    ASSERT_TRUE(recorder);
    test::TimedMonitorRecording sound(*recorder);
    session.call(kName, QStringLiteral("LoadVideoFileAtURL"),
                 {QStringLiteral("file://") + test::pathText(*clip), QStringList{}, QVariantMap{}});
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                return s.value(QStringLiteral("mediaLoaded")).toBool() && numberedFrame(s) == 0;
            },
            kWaitMs, &state))
            << "picture " << numberedFrame(state);
    EXPECT_EQ(state.value(QStringLiteral("mediaPlayer")).toString(), QLatin1String(GetParam().player));
    const double startedAt = test::steadySeconds();
    if (state.value(QStringLiteral("mediaPaused")).toBool())
        perform(session, "mediaPlayPause");
    expectStartHeardWithItsPicture(sound, test::watchPictures(session, kName, mediaWindowLook, kWaitMs),
                                   startedAt, startedAt);
}

INSTANTIATE_TEST_SUITE_P(Windows, MediaWindowStart,
                         ::testing::Values(MediaStart{"MediaWindow", AppClip::BeepsNumberedMxf, "frame"},
                                           MediaStart{"PlatformWindow", AppClip::BeepsNumberedMov,
                                                      "platform"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the tone of the side first sounds, and whether it goes on from there as a sine from phase
// 0 (its sample before that at the sine's zero) for its first 10 ms: an empty text, or what is off.
std::string phaseZeroStart(const std::vector<float>& side, double hz, double amplitude)
{
    size_t first = 0;
    while (first < side.size() && std::abs(side[first]) < 0.01 * amplitude)
        ++first;
    if (first == side.size())
        return "never heard";
    const size_t zero = first - (first > 0 ? 1 : 0);
    for (size_t i = zero; i < std::min(side.size(), zero + 480); ++i) {
        const double expected = amplitude * std::sin(2 * std::numbers::pi * hz * double(i - zero) / 48000);
        if (std::abs(side[i] - expected) > 0.03 * amplitude)
            return "sample " + std::to_string(i - zero) + " of the tone is " +
                   std::to_string(side[i] / amplitude) + " of its amplitude, a sine from phase 0 is " +
                   std::to_string(expected / amplitude);
    }
    return {};
}

// From before the load until the tone has sounded and ended (at least 8 s; 30 s at the most).
test::StereoSound recordLoadsTone(test::MonitorRecorder& recorder)
{
    test::StereoSound sound;
    size_t lastLoud = 0;
    for (double seconds = 0; seconds < 30; seconds += 0.5) {
        const std::vector<float> part = recorder.record(0.5);
        for (size_t i = 0; i + 1 < part.size(); i += 2) {
            sound.left.push_back(part[i]);
            sound.right.push_back(part[i + 1]);
            if (std::abs(part[i]) > 0.01f)
                lastLoud = sound.left.size();
        }
        const bool ended = lastLoud > 0 && sound.left.size() - lastLoud > 24000;
        if (seconds >= 7.5 && ended)
            break;
    }
    return sound;
}

// A stereo PCM clip (440 Hz left, 1 kHz right, 6 s) as the sink hears it from its load on: each
// tone starts at the clip's first sample, goes on without a break to its end, and is heard on
// its side only.
TEST(PlayerStartSound, AStereoToneIsHeardWholeFromItsFirstSampleOnItsSide)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(AppClip::StereoTones);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    const auto recorder = launchWithRecorder(session, 2);
    ASSERT_TRUE(recorder);
    recorder->restart();
    session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                 {test::pathText(*clip), QVariantMap{}});
    const test::StereoSound sound = recordLoadsTone(*recorder);
    struct Side {
        const char* name;
        const std::vector<float>& samples;
        double hz;
        double otherHz;
    } sides[] = {{"left", sound.left, 440, 1000}, {"right", sound.right, 1000, 440}};
    for (const Side& side : sides) {
        SCOPED_TRACE(side.name);
        const double amplitude =
                std::ranges::max(side.samples | std::views::transform([](float s) { return std::abs(s); }));
        ASSERT_GT(amplitude, 0.05) << "never heard";
        EXPECT_EQ(phaseZeroStart(side.samples, side.hz, amplitude), "");
        const auto breaks = test::toneBreaks(side.samples, side.hz, amplitude, 6.0);
        EXPECT_EQ(breaks.breaks, 0u) << "the first "
                                     << double(breaks.firstBreak - breaks.firstSounding) / 48.0
                                     << " ms after the start";
        // A second of the tone: its own frequency, none of the other side's.
        const auto from =
                side.samples.begin() + std::ptrdiff_t(std::min(breaks.firstSounding, side.samples.size()));
        const std::vector<float> second(from,
                                        from + std::min<std::ptrdiff_t>(48000, side.samples.end() - from));
        EXPECT_GT(test::toneAmplitudeNear(second, side.hz), 0.5 * amplitude);
        EXPECT_LT(test::toneAmplitudeNear(second, side.otherHz), amplitude / 100) << "the other side's tone";
    }
}

} // namespace
} // namespace pellix
