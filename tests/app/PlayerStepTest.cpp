// A step after pausing moves one frame on from the frame on screen, by button and by arrow key.
#include "AppFixtureClips.h"
#include "PlayerSession.h"

#include <QThread>

#include <gtest/gtest.h>

namespace pellix {
namespace {

using test::AppClip;
using test::PlayerSession;

const QString kName = QStringLiteral("step test");
constexpr int kWaitMs = 20000;

// Position of the picture in seconds of the clip. A state without the value gives -1, which can't
// satisfy the wait for play to pass 1.0 s.
double frameLocation(const QVariantMap& state)
{
    return state.value(QStringLiteral("frameLocation"), -1.0).toDouble();
}

TEST(PlayerStep, FirstStepAfterPausingMovesOneFrameOn)
{
    // Each frame length is the exact fraction, since the final check allows only 1e-6 s:
    // 1001/30000 is 0.033367 s, and a rounded 1/30 (0.033333 s) would fail it.
    struct Case {
        AppClip clip;
        double frameSeconds;
        const char* what;
    } cases[] = {{AppClip::Fifty, 1.0 / 50, "50p"},
                 {AppClip::MonoTone, 1.0 / 25, "25p"},
                 {AppClip::Ntsc2997, 1001.0 / 30000, "29.97"}};
    for (const Case& c : cases) {
        for (const bool byKey : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (byKey ? " arrow key" : " step button"));
            // Declared inside both loops, so each clip and each way of stepping gets its own
            // session and player.
            PELLIX_REQUIRE_PLAYER_SESSION(session);
            const auto clip = test::appClip(c.clip);
            // The skip returns from the whole test, so the cases after this one don't run either.
            if (!clip)
                GTEST_SKIP() << "ffmpeg cannot make the clip here";
            ASSERT_TRUE(session.ownParentName());
            session.startPlayer({kName});
            ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
            session.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                         {QString::fromStdString(clip->string()), QVariantMap{}});
            // Past one second, play is under way and the step starts well away from the first
            // frame.
            ASSERT_TRUE(session.waitForState(
                    kName, [](const QVariantMap& s) { return frameLocation(s) > 1.0; }, kWaitMs));
            ASSERT_TRUE(session.perform(kName, QStringLiteral("playPause")));
            // The picture settles where it paused.
            QVariantMap state;
            // Settled means paused with two equal readings 100 ms apart. The break leaves that
            // reading in `shown`, the base of the step; without it, about 2 s of polling end with
            // the latest one.
            double shown = -1;
            for (int i = 0; i < 20; ++i) {
                QThread::msleep(100);
                state = session.state(kName);
                if (state.value(QStringLiteral("paused")).toBool() && frameLocation(state) == shown)
                    break;
                shown = frameLocation(state);
            }
            ASSERT_TRUE(state.value(QStringLiteral("paused")).toBool());
            if (byKey) {
                ASSERT_TRUE(session.perform(kName, QStringLiteral("keyPress"), 1));
                ASSERT_TRUE(session.perform(kName, QStringLiteral("keyRelease"), 1));
            } else {
                ASSERT_TRUE(session.perform(kName, QStringLiteral("stepForward")));
            }
            // Any change ends the wait, even a step back or by two frames; the comparison below
            // then decides. At 25p, a pause at 1.20 must give 1.24.
            ASSERT_TRUE(session.waitForState(
                    kName, [shown](const QVariantMap& s) { return frameLocation(s) != shown; }, kWaitMs,
                    &state));
            EXPECT_NEAR(frameLocation(state), shown + c.frameSeconds, 1e-6);
        }
    }
}

} // namespace
} // namespace pellix
