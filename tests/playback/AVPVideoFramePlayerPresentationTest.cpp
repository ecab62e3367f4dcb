// Presentation in virtual time: the frame for every refresh, the first frame while paused,
// buffering pauses, frame numbers, the end of the clip.
#include "PlaybackTestSupport.h"

#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "media/io/AVMFrameByteBudget.h"
#include "media/time/AVMFrameRate.h"
#include "playback/AVPPlaybackConstants.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace pellix {
namespace {

using test::DeliveryGate;
using test::numberOf;
using test::PlayerRig;

// Counts the end notifications a player posts.
struct EndCounter {
    explicit EndCounter(const AVPPlayer* player)
        : subscription(NotificationCenter::defaultCenter().addObserver(
                  kAVPPlaybackReachedTheEndMessage, player, [this](const Notification&) { ++posted; }))
    {
    }
    std::atomic<int> posted{0};
    Subscription subscription;
};

struct RateCase {
    const char* name;
    AVMFramesPerSeconds fps;
    uint64_t globalScaleFactor;
};

TEST(AVPVideoFramePlayerPresentation, EveryRefreshShowsTheFrameOfTheExactTimeLine)
{
    const RateCase cases[] = {
            {"23.976", {24000, 1000, 1001}, 25},
            {"25", {25, 1, 1}, 24},
            {"29.97", {30000, 1000, 1001}, 20},
            {"50", {50000, 1000, 1000}, 12},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig(c.fps, 150); // 3 to 6 seconds
        EndCounter end(rig.player.get());
        EXPECT_EQ(rig.player->globalScaleFactor(), c.globalScaleFactor);
        rig.start();
        rig.play();
        const int refreshes = rig.playToTheEnd(1000);

        const double duration = 150.0 * double(c.fps.nominalSeconds) / double(c.fps.frames);
        EXPECT_NEAR(refreshes, duration * 60, 2);
        EXPECT_TRUE(rig.player->pauseRendering());
        EXPECT_EQ(end.posted, 1);
        EXPECT_EQ(rig.player->playbackLocation(), rig.player->playbackDuration());
        EXPECT_EQ(numberOf(rig.player->lastFrame()), 149u);

        // Each frame went to the view once, in order, with its number to the timecode delegate.
        const auto calls = rig.render->calls();
        std::vector<uint64_t> shown;
        for (const auto& call : calls) {
            EXPECT_FALSE(call.buffering);
            if (shown.empty() || shown.back() != numberOf(call.frame)) {
                shown.push_back(numberOf(call.frame));
            }
        }
        ASSERT_EQ(shown.size(), 150u);
        for (uint64_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i], i);
        }
        const auto numbers = rig.timecode->numbers();
        EXPECT_EQ(numbers.size(), calls.size());
        EXPECT_EQ(numbers.back(), 149u);
        EXPECT_EQ(rig.timecode->rate(), rig.player->playbackVideoFrameRate());

        // Playing on from the end only pauses again.
        rig.player->playMediaAtNormalForwardRate();
        rig.refresh();
        rig.refresh();
        EXPECT_TRUE(rig.player->pauseRendering());
        EXPECT_EQ(end.posted, 1);
    }
}

TEST(AVPVideoFramePlayerPresentation, ShowsTheFirstFrameWhilePausedAndRepeatsItEachRefresh)
{
    PlayerRig rig({25, 1, 1}, 50);
    rig.refresh(); // nothing buffered yet: nothing to show
    EXPECT_EQ(rig.render->count(), 0u);
    rig.start();
    EXPECT_TRUE(rig.player->pauseRendering());
    ASSERT_NE(rig.player->firstFrame(), nullptr);
    EXPECT_EQ(rig.player->lastRenderedFrame(), rig.player->firstFrame());
    EXPECT_EQ(rig.player->inTimeOfFirstFrame(), AVPVideoFramePlayer::kFirstFrameStartsAtZero);

    const size_t before = rig.render->count();
    for (int i = 0; i < 5; ++i) {
        rig.refresh();
    }
    const auto calls = rig.render->calls();
    ASSERT_EQ(calls.size(), before + 5);
    for (const auto& call : calls) {
        EXPECT_EQ(call.frame, rig.player->firstFrame());
    }
    EXPECT_EQ(rig.timecode->numbers(), std::vector<uint64_t>(calls.size(), 0));
    EXPECT_EQ(rig.player->playbackLocation(), 0.0);
}

TEST(AVPVideoFramePlayerPresentation, FrameNumbersCountFromTheClipsFirstFrame)
{
    PlayerRig rig({25, 1, 1}, 80);
    rig.reader->repositionReadHeadToFrameAtIndex(5, nullptr); // the stream starts at frame 5
    rig.start();
    EXPECT_DOUBLE_EQ(rig.player->inTimeOfFirstFrame(), 5.0 / 600);
    EXPECT_EQ(rig.timecode->numbers().back(), 0u);
    EXPECT_EQ(rig.player->playbackLocation(), 0.0);

    rig.player->playMediaAtNormalForwardRate();
    for (int i = 0; i < 133; ++i) { // the first refresh at 0 s, the last at 2.2 s
        rig.waitForFrame(70);
        rig.refresh();
    }
    EXPECT_EQ(rig.timecode->numbers().back(), 55u);
    EXPECT_EQ(numberOf(rig.player->lastRenderedFrame()), 60u);
    EXPECT_DOUBLE_EQ(rig.player->playbackLocation(), 2.2);
}

TEST(AVPVideoFramePlayerPresentation, PausesForBufferingAndReportsWhenEnoughIsBuffered)
{
    PlayerRig rig({25, 1, 1}, 250, 1); // 10 s, one second (25 frames) buffered
    // Decoding stalls at frame 40 until released.
    DeliveryGate gate(*rig.reader, [](uint64_t index) { return index == 40; });
    rig.buffering->onCompletion = [&] { rig.player->playMediaAtNormalForwardRate(); };
    rig.start();
    rig.play();
    LogCapture log;
    int refreshes = 0;
    while (!rig.player->pauseRendering() && refreshes++ < 500) {
        rig.waitForFrame(
                std::min<uint64_t>(rig.expectedFrameAt(rig.link.nowNs() + rig.link.refreshPeriodNs()), 39));
        rig.refresh();
    }
    ASSERT_TRUE(rig.player->pausedForBuffering());
    EXPECT_TRUE(log.contains("Need to buffer"));
    EXPECT_EQ(numberOf(rig.player->lastRenderedFrame()), 39u);
    EXPECT_TRUE(rig.render->last().buffering);
    EXPECT_EQ(rig.buffering->completions, 0);

    rig.refresh(); // still starved: the graphic stays on
    EXPECT_TRUE(rig.render->last().buffering)
            << rig.channel->totalEnqueuedMediaFrames() << " frames buffered";
    EXPECT_EQ(rig.buffering->completions, 0);

    gate.open();
    // Buffered from where the clock stopped: the delegate is told once and resumes.
    ASSERT_TRUE(test::eventually([&] {
        rig.refresh();
        return rig.buffering->completions > 0;
    }));
    EXPECT_EQ(rig.buffering->completions, 1);
    EXPECT_FALSE(rig.player->pausedForBuffering());
    EXPECT_FALSE(rig.player->pauseRendering());

    // Playback goes on from where the clock stopped, as the sound does: the frames it ran past
    // while the picture stood still are dropped, not played late.
    const int64_t stoppedAt = AVPTimeLine(25, 1).nanosecondsForLocation(rig.player->playbackLocation());
    rig.resumedFrom = AVPTimeLine(25, 1).frameAtNs(stoppedAt);
    EXPECT_GE(stoppedAt, AVPTimeLine(25, 1).startNsOfFrame(40) + AVPFrameChoice::kLongestLagNs);
    rig.resumedAt = rig.link.nowNs() + rig.link.refreshPeriodNs() -
                    (stoppedAt - AVPTimeLine(25, 1).startNsOfFrame(rig.resumedFrom));
    rig.playToTheEnd(1000);
    EXPECT_EQ(rig.buffering->completions, 1);
    EXPECT_EQ(rig.player->playbackLocation(), rig.player->playbackDuration());
}

TEST(AVPVideoFramePlayerPresentation, PlayFromAPausedFrameWaitsForItsFirstFramesAndSkipsNone)
{
    PlayerRig rig({25, 1, 1}, 250); // three seconds buffered
    // Decoding is slow to get going: it stalls at frame 8 until released.
    DeliveryGate gate(*rig.reader, [](uint64_t index) { return index == 8; });
    // As the application does: play once the player reports its frames ready.
    rig.buffering->onCompletion = [&] { rig.play(); };
    rig.start();
    ASSERT_FALSE(rig.player->readyToPlayOrPreRoll()) << "play would start with 8 frames decoded";
    rig.refresh();
    EXPECT_TRUE(rig.player->pauseRendering());
    EXPECT_FALSE(rig.render->last().buffering) << "no buffering graphic before play begins";
    EXPECT_EQ(rig.buffering->completions, 0);

    gate.open();
    ASSERT_TRUE(test::eventually(
            [&] { return rig.channel->totalEnqueuedMediaFrames() >= AVPVideoFramePlayer::kPreRollFrames; }));
    rig.refresh(); // ready: the delegate is told once and play begins
    ASSERT_EQ(rig.buffering->completions, 1);
    ASSERT_FALSE(rig.player->pauseRendering());

    // The first 20 frames (0.8 s) all shown in turn, on the time line, none passed over.
    for (int refresh = 0; refresh < 48; ++refresh) {
        const uint64_t due = rig.expectedFrameAt(rig.link.nowNs() + rig.link.refreshPeriodNs());
        rig.refresh();
        ASSERT_EQ(numberOf(rig.player->lastRenderedFrame()), due) << "refresh " << refresh;
    }
    EXPECT_EQ(rig.player->framesSkippedPlaying(), 0u);
    EXPECT_FALSE(rig.player->pausedForBuffering());
}

// A pause asked for while the player waits for frames (before play starts from a paused frame,
// or in play) ends the wait: the frames coming in do not start play, and a later play starts as
// usual. Before play the picture stays; in play, where the clock ran on past the picture before
// the wait, the picture becomes the frame where play stopped, so that a step goes on from there.
TEST(AVPVideoFramePlayerPresentation, APauseWhileWaitingForFramesIsNotUndoneWhenTheyCome)
{
    struct Case {
        const char* name;
        bool inPlay;
        uint64_t stallAt;
    } cases[] = {{"pre-roll", false, 8}, {"wait in play", true, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig({25, 1, 1}, 250, 1);
        DeliveryGate gate(*rig.reader, [&c](uint64_t index) { return index == c.stallAt; });
        rig.buffering->onCompletion = [&] { rig.play(); }; // as the application does
        rig.start();
        if (c.inPlay) {
            rig.play();
            for (int refresh = 0; refresh < 500 && !rig.player->pauseRendering(); ++refresh) {
                rig.waitForFrame(std::min(rig.expectedFrameAt(rig.link.nowNs() + rig.link.refreshPeriodNs()),
                                          c.stallAt - 1));
                rig.refresh();
            }
        } else {
            ASSERT_FALSE(rig.player->readyToPlayOrPreRoll());
            rig.refresh();
        }
        ASSERT_TRUE(rig.player->pausedForBuffering());
        auto shown = rig.player->lastRenderedFrame();
        const auto stoppedAt = uint64_t(rig.player->playbackLocation() * 25 + 1e-6);
        EXPECT_EQ(stoppedAt > numberOf(shown), c.inPlay);

        rig.player->forcePause();
        gate.open();
        ASSERT_TRUE(test::eventually([&] {
            rig.refresh();
            return !rig.player->videoFrameSearchInProgress() &&
                   rig.channel->totalEnqueuedMediaFrames() >= rig.pipeline->channelMediaFrameLimit();
        }));
        for (int refresh = 0; refresh < 3; ++refresh) {
            rig.refresh();
        }
        EXPECT_EQ(rig.buffering->completions, 0);
        EXPECT_TRUE(rig.player->pauseRendering());
        EXPECT_FALSE(rig.player->pausedForBuffering());
        EXPECT_FALSE(rig.render->last().buffering);
        if (c.inPlay) {
            EXPECT_EQ(numberOf(rig.player->lastRenderedFrame()), stoppedAt);
            EXPECT_DOUBLE_EQ(rig.player->playbackLocation(), double(stoppedAt) / 25);
            rig.player->stepToNextVideoFrame();
            ASSERT_TRUE(test::eventually([&] {
                rig.refresh();
                return numberOf(rig.player->lastRenderedFrame()) == stoppedAt + 1;
            }));
            shown = rig.player->lastRenderedFrame();
        } else {
            EXPECT_EQ(rig.player->lastRenderedFrame(), shown);
        }

        // Play asked for later starts at once: its frames are in.
        ASSERT_TRUE(rig.player->readyToPlayOrPreRoll());
        rig.play();
        for (int refresh = 0; refresh < 30; ++refresh) {
            rig.refresh();
        }
        EXPECT_FALSE(rig.player->pauseRendering());
        EXPECT_GT(numberOf(rig.player->lastRenderedFrame()), numberOf(shown));
    }
}

// Pictures large enough that the channel usually holds about half a second of them (12 at 25 fps),
// from a reader that decodes side by side and, once play starts, delivers nothing more (a busy
// machine): the first 20 frames of the run are all in hand when the clock starts.
TEST(AVPVideoFramePlayerPresentation, APreRollHoldsTheFirstFramesBeyondTheUsualLimit)
{
    for (const uint64_t from : {0, 40}) {
        SCOPED_TRACE(from);
        PlayerRig rig({25, 1, 1}, 250);
        rig.pipeline->setFrameByteBudget(kAVMDefaultClipFrameByteBudget);
        rig.reader->workers = 4;
        rig.reader->imageForFrame = [](uint64_t) { return AVMImage::imageWithWidth(1000, 1000, 32); };
        const auto playing = std::make_shared<std::atomic<bool>>(false);
        DeliveryGate gate(*rig.reader, [playing](uint64_t) { return playing->load(); });
        const auto play = [&] {
            *playing = true;
            rig.play();
        };
        rig.buffering->onCompletion = play;
        rig.start();
        if (from > 0) {
            std::atomic<bool> sought{false};
            rig.player->updatePlaybackLocationToTimeStamp(double(from) / 25,
                                                          [&](bool done) { sought = done; });
            ASSERT_TRUE(test::eventually([&] {
                rig.refresh();
                return sought && !rig.player->videoFrameSearchInProgress();
            }));
        }
        ASSERT_EQ(numberOf(rig.player->lastRenderedFrame()), from);
        if (rig.player->readyToPlayOrPreRoll()) {
            play();
        } else {
            ASSERT_TRUE(test::eventually([&] {
                return rig.channel->totalEnqueuedMediaFrames() >= AVPVideoFramePlayer::kPreRollFrames;
            })) << rig.channel->totalEnqueuedMediaFrames()
                << " frames held";
            rig.refresh(); // the pre-roll is over: play begins
            ASSERT_EQ(rig.buffering->completions, 1);
        }

        for (int refresh = 0; refresh < 48; ++refresh) { // 0.8 s: 20 frames
            const uint64_t due = rig.expectedFrameAt(rig.link.nowNs() + rig.link.refreshPeriodNs());
            rig.refresh();
            ASSERT_EQ(numberOf(rig.player->lastRenderedFrame()), due) << "refresh " << refresh;
        }
        EXPECT_EQ(rig.player->framesSkippedPlaying(), 0u);
    }
}

// A reader slower than real time (one frame every fifth refresh: 12 a second against the clip's
// 25): play starts within the pre-roll's limit of the first picture, whatever has been decoded,
// and in its first second the frames come up one after another, late, none passed over; once
// the clock is past that second, late frames are passed over again to catch up.
TEST(AVPVideoFramePlayerPresentation, ASlowDecoderStartsSoonAndShowsTheFirstSecondLateNotSkipped)
{
    PlayerRig rig({25, 1, 1}, 250);
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        uint64_t allowed = 2;
    };
    const auto gate = std::make_shared<Gate>();
    rig.reader->beforeDelivery = [gate](uint64_t index) {
        std::unique_lock lock(gate->mutex);
        gate->changed.wait_for(lock, test::kWaitLimit, [&] { return index < gate->allowed; });
    };
    const auto allow = [&](uint64_t frames) {
        {
            std::lock_guard lock(gate->mutex);
            gate->allowed = frames;
        }
        gate->changed.notify_all();
        rig.waitForFrame(frames - 1);
    };
    bool playing = false;
    rig.buffering->onCompletion = [&] {
        playing = true;
        rig.play();
    };
    rig.start();
    ASSERT_FALSE(rig.player->readyToPlayOrPreRoll());
    const int64_t firstPictureNs = rig.link.nowNs();
    while (!playing && rig.link.nowNs() - firstPictureNs < 1'000'000'000) {
        rig.refresh();
    }
    ASSERT_TRUE(playing);
    EXPECT_LE(rig.link.nowNs() - firstPictureNs,
              AVPVideoFramePlayer::kPreRollLimitNs + rig.link.refreshPeriodNs());

    const uint64_t first = numberOf(rig.player->lastRenderedFrame());
    uint64_t shown = first;
    const auto inFirstSecond = [&] {
        return rig.expectedFrameAt(rig.link.nowNs() + rig.link.refreshPeriodNs()) <= first + 25;
    };
    for (int refresh = 0; inFirstSecond(); ++refresh) {
        ASSERT_LT(refresh, 300);
        if (refresh % 5 == 0) {
            allow(3 + uint64_t(refresh / 5));
        }
        rig.refresh();
        ASSERT_FALSE(rig.player->pauseRendering()) << "refresh " << refresh;
        const uint64_t now = numberOf(rig.player->lastRenderedFrame());
        ASSERT_LE(now, shown + 1) << "refresh " << refresh;
        shown = now;
    }
    EXPECT_GT(shown, first + 8) << "late frames shown through the first second";
    EXPECT_EQ(rig.player->framesSkippedPlaying(), 0u);
    EXPECT_EQ(rig.player->framesShownPlaying(), shown - first);

    allow(60);
    for (int refresh = 0; refresh < 3; ++refresh) {
        rig.refresh();
    }
    EXPECT_GT(rig.player->framesSkippedPlaying(), 0u) << "after the first second the picture catches up";
}

// Decoding stalls 0.8 s before the end: the clock runs on to the end with the picture held, once,
// without stopping to wait (the frames decoded from where it would stop reach the end at once, and
// play would go on again and stop again); the last frame shows once it is decoded.
TEST(AVPVideoFramePlayerPresentation, AStallNearTheEndEndsTheClipOnceWithoutWaiting)
{
    PlayerRig rig({25, 1, 1}, 50, 1);
    rig.pipeline->updateChannelMediaFrameLimit(4); // the frames passed over fill it at the end
    EndCounter end(rig.player.get());
    DeliveryGate gate(*rig.reader, [](uint64_t index) { return index == 30; });
    rig.buffering->onCompletion = [&] { rig.player->playMediaAtNormalForwardRate(); };
    rig.start();
    rig.play();
    LogCapture log;
    for (int refresh = 0; refresh < 300 && !rig.player->pauseRendering(); ++refresh) {
        rig.waitForFrame(
                std::min<uint64_t>(rig.expectedFrameAt(rig.link.nowNs() + rig.link.refreshPeriodNs()), 29));
        rig.refresh();
    }
    EXPECT_FALSE(log.contains("Need to buffer"));
    EXPECT_EQ(rig.buffering->completions, 0);
    EXPECT_EQ(end.posted, 1);
    EXPECT_EQ(rig.player->playbackLocation(), rig.player->playbackDuration());
    EXPECT_EQ(numberOf(rig.player->lastRenderedFrame()), 29u);

    gate.open();
    ASSERT_TRUE(test::eventually([&] {
        rig.refresh();
        return numberOf(rig.render->last().frame) == 49;
    }));
    EXPECT_EQ(end.posted, 1);
}

TEST(AVPVideoFramePlayerPresentation, ASeekEndsABufferingPause)
{
    PlayerRig rig({25, 1, 1}, 250, 1);
    rig.reader->sourceFrames = rig.available = 30; // decoding stops after frame 29
    rig.start();
    rig.play();
    rig.playToTheEnd(500);
    ASSERT_TRUE(rig.player->pausedForBuffering());

    std::atomic<bool> sought{false}; // set on the frame queue
    rig.player->updatePlaybackLocationToTimeStamp(0.4, [&](bool finished) { sought = finished; });
    ASSERT_TRUE(test::eventually([&] {
        rig.refresh();
        return sought && !rig.player->videoFrameSearchInProgress();
    }));
    rig.waitForFrame(29);
    for (int i = 0; i < 60; ++i) {
        rig.refresh();
    }
    EXPECT_FALSE(rig.player->pausedForBuffering());
    EXPECT_FALSE(rig.render->last().buffering);
    EXPECT_EQ(rig.buffering->completions, 0); // nobody is asked to resume
    EXPECT_TRUE(rig.player->pauseRendering());
    EXPECT_EQ(numberOf(rig.render->last().frame), 10u);
}

TEST(AVPVideoFramePlayerPresentation, PlayAskedForWhileASeekIsUnderWayStartsFromItsFrame)
{
    // A seek that lands pauses the player on its frame: a play begun before would stop there.
    PlayerRig rig({25, 1, 1}, 250);
    rig.buffering->onCompletion = [&] { rig.play(); };
    rig.start();
    rig.player->updatePlaybackLocationToTimeStamp(2.0, {}); // frame 50
    ASSERT_FALSE(rig.player->readyToPlayOrPreRoll()) << "play would begin before the seek lands";
    ASSERT_TRUE(test::eventually([&] {
        rig.refresh();
        return rig.buffering->completions > 0;
    }));
    EXPECT_EQ(rig.buffering->completions, 1);
    EXPECT_FALSE(rig.player->pauseRendering());
    rig.refresh();
    EXPECT_GE(numberOf(rig.player->lastRenderedFrame()), 50u);
}

TEST(AVPVideoFramePlayerPresentation, AMissingFrameNearTheEndDoesNotPauseForBuffering)
{
    PlayerRig rig({25, 1, 1}, 50); // 2 s; the reader delivers only 40 frames (1.6 s)
    rig.reader->sourceFrames = rig.available = 40;
    EndCounter end(rig.player.get());
    rig.start();
    rig.play();
    LogCapture log;
    rig.playToTheEnd(200);
    EXPECT_FALSE(rig.player->pausedForBuffering());
    EXPECT_FALSE(log.contains("Need to buffer"));
    EXPECT_EQ(numberOf(rig.player->lastRenderedFrame()), 39u);
    EXPECT_EQ(end.posted, 1); // the clock still reached the end
}

TEST(AVPVideoFramePlayerPresentation, StoppedAtTheEndItShowsTheLastFrameOnceItIsDecoded)
{
    PlayerRig rig({25, 1, 1}, 50); // 2 s; decoding stalls at frame 46 until released
    DeliveryGate gate(*rig.reader, [](uint64_t index) { return index == 46; });
    rig.start();
    rig.play();
    int refreshes = 0;
    while (!rig.player->pauseRendering() && refreshes++ < 500) {
        rig.waitForFrame(
                std::min<uint64_t>(rig.expectedFrameAt(rig.link.nowNs() + rig.link.refreshPeriodNs()), 45));
        rig.refresh();
    }
    ASSERT_EQ(rig.player->playbackLocation(), rig.player->playbackDuration());
    EXPECT_EQ(numberOf(rig.player->lastRenderedFrame()), 45u);

    gate.open();
    rig.waitForFrame(49);
    rig.refresh();
    EXPECT_EQ(numberOf(rig.player->lastRenderedFrame()), 49u);
    EXPECT_EQ(numberOf(rig.render->last().frame), 49u);
    EXPECT_EQ(rig.player->playbackLocation(), rig.player->playbackDuration());
    EXPECT_TRUE(rig.player->pauseRendering());
}

TEST(AVPVideoFramePlayerPresentation, AnUnknownDurationPlaysTheFramesThereAre)
{
    PlayerRig rig({25, 1, 1}, 30);
    rig.player->setPlaybackDuration(0.0);
    EndCounter end(rig.player.get());
    rig.start();
    rig.play();
    for (int i = 0; i < 90; ++i) { // 1.5 s: the frames run out at 1.2 s
        rig.waitForFrame(
                std::min<uint64_t>(rig.expectedFrameAt(rig.link.nowNs() + rig.link.refreshPeriodNs()), 29));
        rig.refresh();
    }
    EXPECT_FALSE(rig.player->pauseRendering());
    EXPECT_FALSE(rig.player->pausedForBuffering());
    EXPECT_EQ(numberOf(rig.player->lastRenderedFrame()), 29u);
    EXPECT_EQ(end.posted, 0);
}

TEST(AVPVideoFramePlayerPresentation, NoVideoOrNoViewMakesRefreshesDoNothing)
{
    PlayerRig rig({25, 1, 1}, 50);
    rig.reader->readNextDataSegment();
    rig.waitForFrame(10);
    rig.player->setVideoFrameRate(0);
    rig.refresh();
    EXPECT_EQ(rig.render->count(), 0u);
    EXPECT_FALSE(rig.player->playerCanBeginPlayback());

    rig.player->setVideoFrameRate(AVMFrameRate::progressiveVideoFrameRateFromFramesPerSeconds({25, 1, 1}));
    rig.player->setVideoFrameRenderDelegate({});
    rig.refresh();
    EXPECT_FALSE(rig.player->playerCanBeginPlayback());
    EXPECT_EQ(rig.timecode->numbers().size(), 0u);
    EXPECT_EQ(rig.player->playbackFrameRate(), 25.0);
}

// Ten minutes of 29.97 material: the clock never drifts from the frames, so the clip plays
// through to its end without a buffering pause, and the audio clock mapping agrees.
TEST(AVPVideoFramePlayerPresentation, TenMinutesOfNtscMaterialReachTheEndOnTheTimeLine)
{
    const uint64_t frames = 17982; // 599.9994 s
    PlayerRig rig({30000, 1000, 1001}, frames);
    EndCounter end(rig.player.get());
    rig.start();
    EXPECT_EQ(rig.player->playbackFrameRate(), 30.0);
    rig.play();

    // Half-way: the clock the audio shares (host time to presentation time) agrees with the
    // exact time line and with the frame on screen.
    rig.playToTheEnd(18000);
    const int64_t now = rig.link.nowNs();
    const double clock = rig.player->presentationTimeAtHostTime(now);
    EXPECT_NEAR(clock, double(now - rig.resumedAt) / 1e9, 1e-9);
    const double shownAt = rig.player->presentationTimeForFrame(*rig.player->lastRenderedFrame());
    EXPECT_GE(clock, shownAt);
    EXPECT_LT(clock, shownAt + 1001.0 / 30000);

    rig.playToTheEnd(40000);
    EXPECT_FALSE(HasFailure());
    EXPECT_FALSE(rig.player->pausedForBuffering());
    EXPECT_EQ(numberOf(rig.player->lastRenderedFrame()), frames - 1);
    EXPECT_EQ(end.posted, 1);
    EXPECT_DOUBLE_EQ(rig.player->playbackDuration(), frames * 1001.0 / 30000);
}

} // namespace
} // namespace pellix
