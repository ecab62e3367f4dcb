// A LoadVideoFileAtURL request as the parent sends it, with audio files and metadata: a QuickTime
// clip plays through the platform media player, other clips through the frame-clock player, each
// in its own window, with the time display, frame steps and seeks landing on the asked frame and
// per-track audibility in the audio-tracks window.
#include "AppFixtureClips.h"
#include "HomeFolder.h"
#include "PlayerSession.h"
#include "readers/ffmpeg/FixtureClips.h"
#include "util/TempDir.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace pellix {
namespace {

using test::AppClip;
using test::PlayerSession;

// Drives a separately running player over D-Bus and judges it by the state map it reports back.
// Each test launches one player under the shared session name, sends it a load request, waits for
// the map to show the result, then performs named actions and waits again. The player works on its
// own time, so an action is normally followed by a wait on a condition instead of a direct read.
// The small readers below turn map entries into comparable values, and the order of steps matters
// because later checks start from the frame an earlier one left on screen.
const QString kName = QStringLiteral("media players test");
// An upper limit for one wait in milliseconds, not a delay: a wait ends as soon as its condition
// holds.
constexpr int kWaitMs = 20000;

// A missing entry reads as an empty string, which matches none of the timecodes waited for.
QString mediaText(const QVariantMap& s)
{
    return s.value(QStringLiteral("mediaText")).toString();
}

// A missing entry reads as 0, the same as the first frame, so a wait for frame 0 needs further
// evidence, such as the timecode text in stepAndSeek.
qulonglong mediaFrame(const QVariantMap& s)
{
    return s.value(QStringLiteral("mediaFrame")).toULongLong();
}

// True means that the call was answered without a D-Bus error, not that the clip opened: even a
// file that is no movie gets a normal reply. Callers learn the outcome from mediaLoaded or
// mediaLoadFailed in the state.
bool loadClip(PlayerSession& session, const std::filesystem::path& clip, const QStringList& audio,
              const QVariantMap& metadata)
{
    const QDBusMessage reply =
            session.call(kName, QStringLiteral("LoadVideoFileAtURL"),
                         {QString::fromStdString("file://" + clip.string()), audio, metadata});
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Steps, seeks and the first-frame action, each checked by the frame number and its timecode.
void stepAndSeek(PlayerSession& session, const QString& startText, const QString& nextText,
                 const QString& atTwo)
{
    // Handed to every wait below so that a failed assertion can print the frame and text last
    // seen.
    QVariantMap state;
    // The start timecode must be showing before the first step; otherwise frame 1 would not prove
    // a step from frame 0.
    ASSERT_TRUE(session.waitForState(
            kName, [&](const QVariantMap& s) { return mediaText(s) == startText; }, kWaitMs, &state))
            << mediaText(state).toStdString();
    ASSERT_TRUE(session.perform(kName, QStringLiteral("mediaStepForward")));
    ASSERT_TRUE(session.waitForState(
            kName, [&](const QVariantMap& s) { return mediaFrame(s) == 1 && mediaText(s) == nextText; },
            kWaitMs, &state))
            << mediaFrame(state) << " " << mediaText(state).toStdString();
    // At 25 frames a second, 2.0 s is frame 50. A clip starting at 01:02:03:04 then shows
    // 01:02:05:04, the same frame digits two seconds on.
    ASSERT_TRUE(session.perform(kName, QStringLiteral("mediaSeekSeconds"), 2.0));
    ASSERT_TRUE(session.waitForState(
            kName, [&](const QVariantMap& s) { return mediaFrame(s) == 50 && mediaText(s) == atTwo; },
            kWaitMs, &state))
            << mediaFrame(state) << " " << mediaText(state).toStdString();
    // Stepping back from 50 to 49 shows that steps count from the frame the seek landed on, not
    // from the earlier step.
    ASSERT_TRUE(session.perform(kName, QStringLiteral("mediaStepBack")));
    ASSERT_TRUE(session.waitForState(
            kName, [&](const QVariantMap& s) { return mediaFrame(s) == 49; }, kWaitMs, &state))
            << mediaFrame(state);
    // Also leaves the clip on frame 0, which callers rely on for what they check next.
    ASSERT_TRUE(session.perform(kName, QStringLiteral("mediaFirstFrame")));
    ASSERT_TRUE(session.waitForState(
            kName, [&](const QVariantMap& s) { return mediaFrame(s) == 0 && mediaText(s) == startText; },
            kWaitMs, &state))
            << mediaFrame(state) << " " << mediaText(state).toStdString();
}

TEST(MediaPlayers, AQuickTimeClipPlaysThroughThePlatformPlayer)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(AppClip::TimecodeMov);
    const auto wav = test::appClip(AppClip::StereoWav);
    if (!clip || !wav)
        GTEST_SKIP() << "ffmpeg cannot make the clips here";
    ASSERT_TRUE(session.launchPlayer(kName));
    // The braces make the value a 64-bit integer in the variant; a bare 4 would travel over D-Bus
    // as a 32-bit one.
    ASSERT_TRUE(loadClip(session, *clip, {QString::fromStdString(wav->string())},
                         {{QStringLiteral("timeDisplayKey"), qlonglong{4}}}));
    QVariantMap state;
    // Being loaded is not enough here: a negative luma stands for no picture, so the wait also
    // covers the first frame reaching the screen.
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                return s.value(QStringLiteral("mediaLoaded")).toBool() &&
                       s.value(QStringLiteral("mediaPictureLuma")).toInt() >= 0;
            },
            kWaitMs, &state));
    EXPECT_EQ(state.value(QStringLiteral("mediaPlayer")).toString(), QStringLiteral("platform"));
    EXPECT_TRUE(state.value(QStringLiteral("mediaWindowVisible")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("mediaWindowTitle")).toString(),
              QString::fromStdString(clip->filename().string()));
    EXPECT_EQ(state.value(QStringLiteral("mediaWidth")).toInt(), 320);
    // The clip's own start timecode (its timecode track), as the recognition reads it.
    stepAndSeek(session, QStringLiteral("01:02:03:04"), QStringLiteral("01:02:03:05"),
                QStringLiteral("01:02:05:04"));

    // Per-track audibility: the clip's track and the request's audio file after it; a track's
    // row in the audio-tracks window takes it out of the mix and back.
    state = session.state(kName);
    EXPECT_EQ(state.value(QStringLiteral("mediaTracks")).toInt(), 2);
    EXPECT_EQ(
            state.value(QStringLiteral("audioTracks")).toStringList(),
            (QStringList{QStringLiteral("Track 1|1,Channel 1|1"), QStringLiteral("Track 2|1,Channel 1|1")}));
    // Audible tracks are listed by index from 0, while the window's rows are labelled from 1:
    // "Track 1" is index 0.
    const QStringList both{QStringLiteral("0"), QStringLiteral("1")};
    EXPECT_EQ(state.value(QStringLiteral("mediaAudibleTracks")).toStringList(), both);
    // The argument tells the two directions apart: 0.0 takes track 0 out, leaving index 1, and 0.5
    // below brings it back.
    ASSERT_TRUE(session.perform(kName, QStringLiteral("checkTrack"), 0.0));
    // Read at once without a wait, so the test also requires the change to be in place by the time
    // perform returns.
    EXPECT_EQ(session.state(kName).value(QStringLiteral("mediaAudibleTracks")).toStringList(),
              QStringList{QStringLiteral("1")});
    ASSERT_TRUE(session.perform(kName, QStringLiteral("checkTrack"), 0.5));
    EXPECT_EQ(session.state(kName).value(QStringLiteral("mediaAudibleTracks")).toStringList(), both);

    // Playing moves the time on; pausing stops it.
    ASSERT_TRUE(session.perform(kName, QStringLiteral("mediaPlayPause")));
    // stepAndSeek left the clip at frame 0, so a time beyond 0.5 s can come only from playing.
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) { return s.value(QStringLiteral("mediaSeconds")).toDouble() > 0.5; },
            kWaitMs, &state))
            << state.value(QStringLiteral("mediaSeconds")).toDouble() << " rate "
            << state.value(QStringLiteral("mediaRate")).toDouble() << " paused "
            << state.value(QStringLiteral("mediaPaused")).toBool() << " frame " << mediaFrame(state);
    // The same action toggles: it started play above and pauses it here.
    ASSERT_TRUE(session.perform(kName, QStringLiteral("mediaPlayPause")));
    EXPECT_TRUE(session.state(kName).value(QStringLiteral("mediaPaused")).toBool());
}

// Positive while shuttling forward, negative in rewind, and 0 both when stopped and when the entry
// is missing.
double mediaRate(const QVariantMap& s)
{
    return s.value(QStringLiteral("mediaRate")).toDouble();
}

// The platform window's own transport: its slider, its snapshot action and its fast forward and
// rewind actions.
TEST(MediaPlayers, ThePlatformWindowScrubsSavesSnapshotsAndShuttles)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(AppClip::TimecodeMov); // 100 frames at 25 fps
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    // Must exist before the player is launched, because a process takes its environment at start.
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    test::HomeFolder home(QDir::temp().filePath(QStringLiteral("pellix-media-home-%1").arg(::getpid())));
    ASSERT_TRUE(session.launchPlayer(kName));
    ASSERT_TRUE(loadClip(session, *clip, {}, {{QStringLiteral("timeDisplayKey"), qlonglong{4}}}));
    QVariantMap state;
    // Slider positions are frame numbers from 0, so 100 frames give a maximum of 99. Once that is
    // reported, position 30 stands for frame 30.
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                return s.value(QStringLiteral("mediaLoaded")).toBool() &&
                       s.value(QStringLiteral("mediaSliderMaximum")).toInt() == 99;
            },
            kWaitMs, &state))
            << state.value(QStringLiteral("mediaSliderMaximum")).toInt();

    // A drag of the slider lands on the frame it is let go at; a step moves the slider along.
    ASSERT_TRUE(session.perform(kName, QStringLiteral("mediaSlider"), 30));
    // 30 frames are 1 s and 5 frames: 01:02:03:04 becomes 01:02:04:09.
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                return mediaFrame(s) == 30 && mediaText(s) == QLatin1String("01:02:04:09");
            },
            kWaitMs, &state))
            << mediaFrame(state) << " " << mediaText(state).toStdString();
    ASSERT_TRUE(session.perform(kName, QStringLiteral("mediaStepForward")));
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                return mediaText(s) == QLatin1String("01:02:04:10") &&
                       s.value(QStringLiteral("mediaSliderValue")).toInt() == 31;
            },
            kWaitMs, &state))
            << state.value(QStringLiteral("mediaSliderValue")).toInt();

    // The frame on screen saved on the Desktop, named after the clip and its timecode.
    ASSERT_TRUE(session.perform(kName, QStringLiteral("mediaSnapshot")));
    // Looks for the file for up to 5 s (100 times 50 ms), since it is written by another process.
    // Running out of time is not an error here; the count below decides.
    for (int i = 0; i < 100 && home.pictures(QStringLiteral("Desktop")).isEmpty(); ++i)
        QThread::msleep(50);
    const QStringList pictures = home.pictures(QStringLiteral("Desktop"));
    // Fatal on a mismatch, because front() below needs a non-empty list.
    ASSERT_EQ(pictures.size(), 1);
    // The timecode is that of frame 31, where the step left the clip, with dashes in place of its
    // colons.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Pellix  Snap Shot-timecode-01-02-04-10-.*\\.png$"))
                        .match(pictures.front())
                        .hasMatch())
            << pictures.front().toStdString();
    // The saved picture has the clip's full size; a file that cannot be read gives an empty size
    // and fails too.
    EXPECT_EQ(QImage(home.path() + QStringLiteral("/Desktop/") + pictures.front()).size(), QSize(320, 180));

    // Fast forward 2, 4, 6 times as fast to the end; rewind back to the start, where it stops.
    for (const double rate : {2.0, 4.0, 6.0}) {
        // Each press raises the rate by 2. The rate is read straight after it because time is
        // short: from frame 31 the 68 frames left last about 1.4 s even at double speed.
        ASSERT_TRUE(session.perform(kName, QStringLiteral("mediaFastForward")));
        EXPECT_EQ(mediaRate(session.state(kName)), rate);
    }
    // Both conditions together show that the shuttle halts by itself on the last frame instead of
    // wrapping round or running on.
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return mediaFrame(s) == 99 && mediaRate(s) == 0.0; }, kWaitMs,
            &state))
            << mediaFrame(state) << " rate " << mediaRate(state);
    ASSERT_TRUE(session.perform(kName, QStringLiteral("mediaRewind")));
    EXPECT_EQ(mediaRate(session.state(kName)), -2.0);
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return mediaFrame(s) == 0 && mediaRate(s) == 0.0; }, kWaitMs,
            &state))
            << mediaFrame(state) << " rate " << mediaRate(state);
    // Confirms that the player really reports the first frame, since missing frame and rate
    // entries would read as 0 as well.
    EXPECT_EQ(mediaText(state), QStringLiteral("01:02:03:04"));
}

// The frame number the numbered fixture picture on screen carries (its grey level is the luma
// widened to full range); -1 without a picture.
int pictureNumber(const QVariantMap& s)
{
    // The default of -1 keeps a missing entry from passing as black, which is grey 0.
    const int grey = s.value(QStringLiteral("mediaPictureLuma"), -1).toInt();
    // Maps grey 0 to 255 back onto luma 16 to 235. Luma 100 is shown as grey 98, and 98 * 219 /
    // 255 + 16 is 100.2, which rounds to 100 again.
    return grey < 0 ? -1 : test::frameNumberForLuma(int(std::lround(grey * 219.0 / 255.0 + 16.0)));
}

// H.264 with B-frames and intra-only ProRes through the platform window: the picture on screen is
// the frame the slider was let go at, and each step shows its neighbour.
TEST(MediaPlayers, ThePlatformWindowShowsTheAskedFrameOfEachCodec)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    ASSERT_TRUE(session.launchPlayer(kName));
    struct Case {
        test::FixtureClip clip;
        // Counted from 0, so it equals the slider's maximum: 74 for a clip of 75 frames.
        int lastFrame;
        int frame;
    };
    // The clips go through one player in turn, so the second load replaces the first in the same
    // process.
    for (const Case& c :
         {Case{test::FixtureClip::H264AacMp4, 74, 40}, Case{test::FixtureClip::ProResMov, 24, 15}}) {
        PELLIX_REQUIRE_CLIP(clip, c.clip);
        SCOPED_TRACE(clip.filename().string());
        ASSERT_TRUE(loadClip(session, clip, {}, {}));
        QVariantMap state;
        // The state may still describe the previous clip just after a load. The slider's maximum,
        // 74 against 24, tells the new clip from the old one.
        ASSERT_TRUE(session.waitForState(
                kName,
                [&c](const QVariantMap& s) {
                    return s.value(QStringLiteral("mediaPlayer")).toString() == QLatin1String("platform") &&
                           s.value(QStringLiteral("mediaLoaded")).toBool() && pictureNumber(s) >= 0 &&
                           s.value(QStringLiteral("mediaSliderMaximum")).toInt() == c.lastFrame;
                },
                kWaitMs, &state));
        // Asks for the reported frame number and the number read from the picture to agree, so a
        // counter that moves without its picture does not pass.
        const auto shows = [&](int n) {
            return session.waitForState(
                    kName,
                    [n](const QVariantMap& s) {
                        return mediaFrame(s) == qulonglong(n) && pictureNumber(s) == n;
                    },
                    kWaitMs, &state);
        };
        ASSERT_TRUE(session.perform(kName, QStringLiteral("mediaSlider"), c.frame));
        EXPECT_TRUE(shows(c.frame)) << mediaFrame(state) << " shows " << pictureNumber(state);
        // In H.264 a frame may depend on others, so going back one is harder than going on; the
        // picture itself has to prove it.
        ASSERT_TRUE(session.perform(kName, QStringLiteral("mediaStepBack")));
        EXPECT_TRUE(shows(c.frame - 1)) << mediaFrame(state) << " shows " << pictureNumber(state);
        ASSERT_TRUE(session.perform(kName, QStringLiteral("mediaStepForward")));
        EXPECT_TRUE(shows(c.frame)) << mediaFrame(state) << " shows " << pictureNumber(state);
    }
}

TEST(MediaPlayers, OtherClipsPlayThroughTheFrameClockPlayer)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(AppClip::TimecodeMxf);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    ASSERT_TRUE(session.launchPlayer(kName));
    ASSERT_TRUE(loadClip(session, *clip, {}, {{QStringLiteral("timeDisplayKey"), qlonglong{4}}}));
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return s.value(QStringLiteral("mediaLoaded")).toBool(); },
            kWaitMs, &state));
    EXPECT_EQ(state.value(QStringLiteral("mediaPlayer")).toString(), QStringLiteral("frame"));
    // The request brought no audio files, so this one track is the clip's own.
    EXPECT_EQ(state.value(QStringLiteral("mediaTracks")).toInt(), 1);
    // This clip counts from zero: frame 50 at 25 frames a second reads 00:00:02:00.
    stepAndSeek(session, QStringLiteral("00:00:00:00"), QStringLiteral("00:00:00:01"),
                QStringLiteral("00:00:02:00"));
    // Its slider lands on frames too.
    ASSERT_TRUE(session.perform(kName, QStringLiteral("mediaSlider"), 30));
    ASSERT_TRUE(session.waitForState(
            kName,
            [](const QVariantMap& s) {
                return mediaFrame(s) == 30 && mediaText(s) == QLatin1String("00:00:01:05");
            },
            kWaitMs, &state))
            << mediaFrame(state) << " " << mediaText(state).toStdString();
}

TEST(MediaPlayers, AFileThatIsNoClipFailsAndThePlayerKeepsRunning)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto good = test::appClip(AppClip::TimecodeMov);
    if (!good)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    test::TempDir dir;
    const auto bad = dir / "not-a-movie.mov";
    {
        // The inner block closes the stream, so the text is on disk before the player is asked to
        // open it. The .mov ending leaves the content as the thing that is wrong.
        std::ofstream out(bad);
        out << "plain text, not a movie";
    }
    ASSERT_TRUE(session.launchPlayer(kName));
    ASSERT_TRUE(loadClip(session, bad, {}, {}));
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return s.value(QStringLiteral("mediaLoadFailed")).toBool(); },
            kWaitMs));
    // Sent to the same process without a new launch, so a successful load shows that it survived
    // the failure and still takes requests.
    ASSERT_TRUE(loadClip(session, *good, {}, {}));
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return s.value(QStringLiteral("mediaLoaded")).toBool(); },
            kWaitMs));
}

} // namespace
} // namespace pellix
