// Play answers at once in every window, and its start waits beside the window for the sound that
// can come: with no sound server the picture plays at once; a sound file that ended before the
// clip's position is not waited for (and stays silent while the clip's own sound is heard); and
// while a start waits for a device that does not take sound, a pause, Home, a step or a reload
// sent right after Play is done at once, and nothing plays after a pause.
#include "AppFixtureClips.h"
#include "PlayerSession.h"
#include "TimedMonitorRecording.h"

#include "playback/audio/MonitorRecorder.h"

#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace pellix {
namespace {

using test::AppClip;
using test::pathText;
using test::PlayerSession;
using test::steadySeconds;

const QString kName = QStringLiteral("play answers");
constexpr int kWaitMs = 20000;
// How soon the window answers a control, and the clock moves after Play.
constexpr double kAnswerMs = 150;
// How soon play moves on after Play where it starts with its sound.
constexpr double kSoundStartMs = 500;

enum class Window { Main, MediaReader, MediaPlatform };

struct Route {
    const char* name;
    Window window;
    AppClip clip;
};

void PrintTo(const Route& route, std::ostream* out)
{
    *out << route.name;
}

QString control(Window window, const char* name)
{
    // The media window's controls are the main window's with "media" before them.
    QString text = QString::fromLatin1(name);
    if (window == Window::Main)
        return text;
    text[0] = text[0].toUpper();
    return QStringLiteral("media") + text;
}

// Play is not asked for (nor on its way).
bool pausedIn(Window window, const QVariantMap& s)
{
    if (window == Window::Main)
        return s.value(QStringLiteral("paused")).toBool() &&
               !s.value(QStringLiteral("playRequested")).toBool();
    return s.value(QStringLiteral("mediaPaused")).toBool();
}

double clockIn(Window window, const QVariantMap& s)
{
    return s.value(window == Window::Main ? QStringLiteral("clockSeconds") : QStringLiteral("mediaSeconds"),
                   -1.0)
            .toDouble();
}

// Sends the clip to the window's player (with the sound files, in a media window) and waits until
// it is loaded; the load's own play may have begun. `answeredMs`: how soon the request was taken.
bool load(PlayerSession& session, Window window, const std::filesystem::path& clip,
          const QStringList& audio = {}, double* answeredMs = nullptr)
{
    const double sent = steadySeconds();
    const auto taken = [&] {
        if (answeredMs)
            *answeredMs = (steadySeconds() - sent) * 1e3;
    };
    if (window == Window::Main) {
        const qulonglong before = session.state(kName, false).value(QStringLiteral("loads")).toULongLong();
        session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                     {pathText(clip), QVariantMap{}});
        taken();
        return session.waitForState(
                kName,
                [before](const QVariantMap& s) {
                    return s.value(QStringLiteral("loads")).toULongLong() > before &&
                           s.value(QStringLiteral("clockSeconds"), -1.0).toDouble() >= 0;
                },
                kWaitMs);
    }
    const QString player =
            window == Window::MediaReader ? QStringLiteral("frame") : QStringLiteral("platform");
    session.call(kName, QStringLiteral("LoadVideoFileAtURL"),
                 {QStringLiteral("file://") + pathText(clip), audio, QVariantMap{}});
    taken();
    return session.waitForState(
            kName,
            [&player](const QVariantMap& s) {
                return s.value(QStringLiteral("mediaLoaded")).toBool() &&
                       s.value(QStringLiteral("mediaPlayer")).toString() == player;
            },
            kWaitMs);
}

// Pauses the window's player when it plays, and waits until its clock stands.
bool pauseAndSettle(PlayerSession& session, Window window)
{
    if (!pausedIn(window, session.state(kName, false)))
        session.perform(kName, control(window, "playPause"));
    double last = -2;
    return session.waitForState(
            kName,
            [window, &last](const QVariantMap& s) {
                const double clock = clockIn(window, s);
                const bool standing = pausedIn(window, s) && clock == last;
                last = clock;
                QThread::msleep(50);
                return standing;
            },
            kWaitMs);
}

struct PlayAnswer {
    double answeredMs = -1; // the window took the control
    double movedMs = -1;    // its clock moved on, from when Play was sent; -1: not within 2 s
};

// Sends Play and times the window's answer and the clock's first move.
PlayAnswer pressPlay(PlayerSession& session, Window window)
{
    const double before = clockIn(window, session.state(kName, false));
    PlayAnswer answer;
    const double sent = steadySeconds();
    if (!session.perform(kName, control(window, "playPause")))
        return answer;
    answer.answeredMs = (steadySeconds() - sent) * 1e3;
    while (steadySeconds() - sent < 2) {
        if (clockIn(window, session.state(kName, false)) > before + 1e-3) {
            answer.movedMs = (steadySeconds() - sent) * 1e3;
            break;
        }
    }
    return answer;
}

// The window answered at once and the clock moved within `movesWithinMs`.
void expectAtOnce(const PlayAnswer& answer, int play, double movesWithinMs = kAnswerMs)
{
    EXPECT_GE(answer.answeredMs, 0) << "play " << play << " was not taken";
    EXPECT_LT(answer.answeredMs, kAnswerMs) << "play " << play;
    EXPECT_GE(answer.movedMs, 0) << "play " << play << ": the clock did not move";
    EXPECT_LT(answer.movedMs, movesWithinMs) << "play " << play << ": the clock moved late";
}

class PlayAnswers : public ::testing::TestWithParam<Route> {};

// With no sound server, every Play of every window answers and moves the clock at once, and the
// log says once that there is no sound output.
TEST_P(PlayAnswers, AtOnceWithNoSoundServer)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(GetParam().clip);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    session.setEnvironment(QStringLiteral("PULSE_SERVER"),
                           QStringLiteral("unix:/nonexistent/pellix-no-server/native"));
    QProcess* player = session.launchPlayer(kName, true);
    ASSERT_TRUE(player);
    const Window window = GetParam().window;
    ASSERT_TRUE(load(session, window, *clip));
    for (int play = 1; play <= 5; ++play) {
        ASSERT_TRUE(pauseAndSettle(session, window)) << "before play " << play;
        const PlayAnswer answer = pressPlay(session, window);
        std::printf("[play answers] %s, play %d: answered in %.0f ms, clock moved after %.0f ms\n",
                    GetParam().name, play, answer.answeredMs, answer.movedMs);
        expectAtOnce(answer, play);
    }
    const QString log = PlayerSession::readLog(*player, QStringLiteral("no sound server reachable"), 3000);
    EXPECT_EQ(log.count(QStringLiteral("no sound server reachable")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("has not started")), 0) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Routes, PlayAnswers,
                         ::testing::Values(Route{"MainWindow", Window::Main, AppClip::MonoTone},
                                           Route{"MediaWindowReader", Window::MediaReader,
                                                 AppClip::MonoToneMkv},
                                           Route{"PlatformWindow", Window::MediaPlatform, AppClip::MonoTone}),
                         [](const auto& info) { return std::string(info.param.name); });

// An 8-s clip with a 1-s sound file beside it, moved to 3 s and played and paused five times in
// the platform window: each Play answers and moves the clock at once (the file's channel, ended,
// is not waited for); the file stays silent and the clip's own sound is heard.
TEST(PlayAnswers, ASoundFileThatEndedIsNotWaitedFor)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(AppClip::MonoTone8s);
    const auto wav = test::appClip(AppClip::KiloHertzSecondWav);
    if (!clip || !wav)
        GTEST_SKIP() << "ffmpeg cannot make the clips here";
    auto recorder = test::MonitorRecorder::open(1);
    ASSERT_TRUE(recorder) << "no null-sink monitor (run under ./scripts/with-services)";
    ASSERT_TRUE(session.launchPlayer(kName));
    const Window window = Window::MediaPlatform;
    ASSERT_TRUE(load(session, window, *clip, {pathText(*wav)}));
    ASSERT_TRUE(pauseAndSettle(session, window));
    ASSERT_TRUE(session.perform(kName, QStringLiteral("mediaSeekSeconds"), 3.0));
    ASSERT_TRUE(session.waitForState(
            kName, [window](const QVariantMap& s) { return std::abs(clockIn(window, s) - 3.0) < 0.05; },
            kWaitMs));
    test::TimedMonitorRecording sound(*recorder);
    for (int play = 1; play <= 5; ++play) {
        const PlayAnswer answer = pressPlay(session, window);
        std::printf(
                "[play answers] past the sound file's end, play %d: answered in %.0f ms, clock moved after "
                "%.0f ms\n",
                play, answer.answeredMs, answer.movedMs);
        // With sound, the picture starts with it, after what the server already holds of the
        // silence written while paused: later than without, within half a second.
        expectAtOnce(answer, play, kSoundStartMs);
        QThread::msleep(400);
        ASSERT_TRUE(pauseAndSettle(session, window));
    }
    sound.stop();
    const std::vector<float> heard = sound.samples();
    // The fixtures' tones are an eighth of full scale, a quarter of it one side of the mono mix.
    EXPECT_GT(test::toneAmplitudeNear(heard, 440), 0.01) << "the clip's own sound";
    EXPECT_LT(test::toneAmplitudeNear(heard, 1000), 0.002) << "the sound file, past its end";
}

// A null sink of the test's own, suspended: a device that takes no sound. A start waits for it
// (bounded) before the picture plays.
class SuspendedSink {
public:
    SuspendedSink() : name_(QStringLiteral("pellix_slow_%1").arg(::getpid()))
    {
        module_ = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                         QStringLiteral("sink_name=") + name_})
                          .trimmed();
        if (!module_.isEmpty())
            suspended_ = pactl({QStringLiteral("suspend-sink"), name_, QStringLiteral("1")}) !=
                         QStringLiteral("!");
    }
    ~SuspendedSink()
    {
        if (!module_.isEmpty())
            pactl({QStringLiteral("unload-module"), module_});
    }
    bool ready() const { return suspended_; }
    const QString& name() const { return name_; }

private:
    // What the command wrote; "!" when it failed.
    static QString pactl(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("pactl"), arguments);
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            return QStringLiteral("!");
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QString name_;
    QString module_;
    bool suspended_ = false;
};

int slowStartTries()
{
    const char* tries = std::getenv("PELLIX_SLOW_START_TRIES");
    return tries && std::atoi(tries) > 0 ? std::atoi(tries) : 1;
}

enum class Interruption { Pause, Home, Step, Reload };

struct SlowStart {
    const char* name;
    Window window;
};

void PrintTo(const SlowStart& row, std::ostream* out)
{
    *out << row.name;
}

class SlowDeviceStart : public ::testing::TestWithParam<SlowStart> {};

// While a start waits for the device, each control sent 0, 20 and 100 ms after Play answers at
// once; after a pause, Home or a step nothing plays, however long the start would have waited.
TEST_P(SlowDeviceStart, ControlsRightAfterPlayAnswerAtOnceAndNothingPlaysAfterAPause)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clip = test::appClip(AppClip::MonoTone);
    if (!clip)
        GTEST_SKIP() << "ffmpeg cannot make the clip here";
    SuspendedSink sink;
    if (!sink.ready())
        GTEST_SKIP() << "no sound server to make a suspended sink on (run under ./scripts/with-services)";
    session.setEnvironment(QStringLiteral("PULSE_SINK"), sink.name());
    ASSERT_TRUE(session.launchPlayer(kName));
    const Window window = GetParam().window;
    ASSERT_TRUE(load(session, window, *clip));
    const struct {
        const char* name;
        Interruption what;
    } interruptions[] = {{"pause", Interruption::Pause},
                         {"Home", Interruption::Home},
                         {"step", Interruption::Step},
                         {"reload", Interruption::Reload}};
    int tries = 0;
    int good = 0;
    for (int round = 0; round < slowStartTries(); ++round) {
        for (const int delayMs : {0, 20, 100}) {
            for (const auto& [name, what] : interruptions) {
                SCOPED_TRACE(std::string(name) + " " + std::to_string(delayMs) + " ms after Play");
                ASSERT_TRUE(pauseAndSettle(session, window));
                bool right = true;
                const auto holds = [&right](bool ok) {
                    right = right && ok;
                    return ok;
                };
                const double sent = steadySeconds();
                ASSERT_TRUE(session.perform(kName, control(window, "playPause")));
                EXPECT_TRUE(holds((steadySeconds() - sent) * 1e3 < kAnswerMs)) << "Play answered late";
                QThread::msleep(delayMs);
                const double controlSent = steadySeconds();
                if (what == Interruption::Reload) {
                    double answeredMs = -1;
                    ASSERT_TRUE(load(session, window, *clip, {}, &answeredMs));
                    EXPECT_TRUE(holds(answeredMs < kAnswerMs))
                            << name << " answered after " << answeredMs << " ms";
                } else {
                    const char* names[] = {"playPause", "firstFrame", "stepForward"};
                    ASSERT_TRUE(session.perform(kName, control(window, names[int(what)])));
                    const double answeredMs = (steadySeconds() - controlSent) * 1e3;
                    EXPECT_TRUE(holds(answeredMs < kAnswerMs))
                            << name << " answered after " << answeredMs << " ms";
                    // Until well past the longest the start could have waited, the player stays
                    // paused, and once the control has landed its clock stands.
                    std::optional<double> standing;
                    while (steadySeconds() - sent < 4.2) {
                        const QVariantMap s = session.state(kName, false);
                        if (!holds(pausedIn(window, s))) {
                            ADD_FAILURE() << "playing " << steadySeconds() - sent << " s after Play";
                            break;
                        }
                        if (steadySeconds() - controlSent > 1 && !standing) {
                            standing = clockIn(window, s);
                        } else if (standing) {
                            EXPECT_TRUE(holds(clockIn(window, s) == *standing))
                                    << "the clock moves while paused";
                        }
                        QThread::msleep(50);
                    }
                }
                ++tries;
                good += right ? 1 : 0;
            }
        }
    }
    std::printf("[slow device start] %s: %d of %d tries right\n", GetParam().name, good, tries);
}

INSTANTIATE_TEST_SUITE_P(Windows, SlowDeviceStart,
                         ::testing::Values(SlowStart{"MainWindow", Window::Main},
                                           SlowStart{"PlatformWindow", Window::MediaPlatform}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pellix
