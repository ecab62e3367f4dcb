// Seeks through the pending and waiting requests, frame steps, the current-frame image, and
// teardown while the player is busy.
#include "PlaybackTestSupport.h"

#include "base/ClockDisplayLink.h"
#include "base/Log.h"
#include "playback/AVPBufferedShuttleRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

namespace pellix {
namespace {

using test::numberOf;
using test::PlayerRig;

// Records the calls of seek completion handlers, in order.
struct HandlerLog {
    AVPPlayer::CompletionHandler handler(int id)
    {
        return [this, id](bool finished) {
            std::lock_guard lock(mutex);
            calls.emplace_back(id, finished);
        };
    }
    std::vector<std::pair<int, bool>> all() const
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    bool has(int id) const
    {
        for (const auto& call : all()) {
            if (call.first == id) {
                return true;
            }
        }
        return false;
    }
    mutable std::mutex mutex;
    std::vector<std::pair<int, bool>> calls;
};

// Refreshes until the condition holds, giving the reader time between refreshes.
void refreshUntil(PlayerRig& rig, const std::function<bool()>& done)
{
    ASSERT_TRUE(test::eventually([&] {
        rig.refresh();
        return done();
    }));
}

void playFor(PlayerRig& rig, int refreshes)
{
    for (int i = 0; i < refreshes; ++i) {
        rig.waitForFrame(rig.expectedFrameAt(rig.link.nowNs() + rig.link.refreshPeriodNs()) + 1);
        rig.refresh();
    }
}

TEST(AVPVideoFramePlayerSeek, LandsOnTheAskedFrameAndStaysPaused)
{
    struct Case {
        const char* name;
        double seconds;
        uint64_t frame;
    };
    const Case cases[] = {
            {"buffered ahead", 1.0, 25},   {"beyond the buffer", 6.0, 150}, {"back", 0.2, 5},
            {"inside a frame", 4.03, 100}, {"past the end", 99.0, 249},     {"before the start", -1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig({25, 1, 1}, 250, 3, true);
        rig.start();
        rig.play();
        playFor(rig, 30); // at frame 12, frames up to ~87 buffered
        HandlerLog log;
        rig.player->updatePlaybackLocationToTimeStamp(c.seconds, log.handler(1));
        refreshUntil(rig, [&] { return log.has(1); });
        EXPECT_EQ(log.all(), (std::vector<std::pair<int, bool>>{{1, true}}));
        EXPECT_EQ(rig.player->pendingShuttleRequest(), nullptr);
        EXPECT_TRUE(rig.player->pauseRendering());
        EXPECT_EQ(numberOf(rig.player->lastRenderedFrame()), c.frame);
        EXPECT_EQ(numberOf(rig.render->last().frame), c.frame);
        EXPECT_EQ(rig.timecode->numbers().back(), c.frame);
        EXPECT_DOUBLE_EQ(rig.player->playbackLocation(), c.frame / 25.0);

        for (int i = 0; i < 3; ++i) {
            rig.refresh();
        }
        EXPECT_EQ(numberOf(rig.render->last().frame), c.frame); // still paused there

        if (c.frame < 240) { // playing goes on from the frame sought
            rig.play();
            playFor(rig, 30);
            EXPECT_EQ(numberOf(rig.player->lastRenderedFrame()), rig.expectedFrameAt(rig.link.nowNs()));
        }
    }
}

TEST(AVPVideoFramePlayerSeek, SeeksCompleteWithoutWaitingForRefreshes)
{
    PlayerRig rig({25, 1, 1}, 250);
    rig.start();
    rig.waitForFrame(20);
    HandlerLog log;
    rig.player->updatePlaybackLocationToTimeStamp(0.4, log.handler(1)); // buffered
    ASSERT_TRUE(test::eventually([&] { return log.has(1); }));
    EXPECT_EQ(numberOf(rig.render->last().frame), 10u);
    rig.player->updatePlaybackLocationToTimeStamp(8.0, log.handler(2)); // the read head moves
    ASSERT_TRUE(test::eventually([&] { return log.has(2); }));
    EXPECT_EQ(numberOf(rig.render->last().frame), 200u);
    EXPECT_EQ(log.all(), (std::vector<std::pair<int, bool>>{{1, true}, {2, true}}));
}

TEST(AVPVideoFramePlayerSeek, NtscSeekUsesTheExactRate)
{
    PlayerRig rig({30000, 1000, 1001}, 18000);
    rig.start();
    HandlerLog log;
    rig.player->updatePlaybackLocationToTimeStamp(8991 * 1001.0 / 30000, log.handler(1)); // 299.9997 s
    refreshUntil(rig, [&] { return log.has(1); });
    EXPECT_EQ(numberOf(rig.player->lastRenderedFrame()), 8991u);
}

TEST(AVPVideoFramePlayerSeek, ABurstOfSeeksRunsTheFirstAndTheLatestAndReportsEveryOne)
{
    PlayerRig rig({25, 1, 1}, 250);
    rig.start();
    HandlerLog log;
    {
        test::QueueHold hold(*rig.player->frameRetrievalQueue()); // nothing is carried out meanwhile
        rig.player->updatePlaybackLocationToTimeStamp(2.0, log.handler(1));
        rig.player->updatePlaybackLocationToTimeStamp(4.0, log.handler(2));
        rig.player->updatePlaybackLocationToTimeStamp(8.0, log.handler(3));
        // The second was replaced while waiting: told at once, not dropped.
        EXPECT_EQ(log.all(), (std::vector<std::pair<int, bool>>{{2, false}}));
        EXPECT_EQ(rig.player->pendingShuttleRequest()->timeStamp(), 2.0);
        EXPECT_EQ(rig.player->waitingShuttleRequest()->timeStamp(), 8.0);
    }
    refreshUntil(rig, [&] { return log.has(3); });
    EXPECT_EQ(log.all(), (std::vector<std::pair<int, bool>>{{2, false}, {1, true}, {3, true}}));
    EXPECT_EQ(numberOf(rig.player->lastRenderedFrame()), 200u);
}

TEST(AVPVideoFramePlayerSeek, StepsMoveOneFrameAndStopAtTheEdges)
{
    PlayerRig rig({25, 1, 1}, 40, 3, true);
    rig.start();
    rig.waitForFrame(5);

    // Back from the first frame: nothing.
    rig.player->stepToPriorVideoFrame();
    EXPECT_EQ(rig.player->pendingShuttleRequest(), nullptr);

    // Forward with the next frame buffered: shown on the next refresh, the old one released.
    const auto first = rig.player->lastRenderedFrame();
    rig.player->stepToNextVideoFrame();
    rig.refresh();
    EXPECT_EQ(numberOf(rig.render->last().frame), 1u);
    EXPECT_EQ(rig.timecode->numbers().back(), 1u);
    test::drain(*rig.channel);
    for (const auto& frame : rig.channel->channelFrames()) {
        EXPECT_NE(frame, first);
    }

    // While playing a step pauses first.
    rig.play();
    playFor(rig, 20); // frame 8
    rig.player->stepToNextVideoFrame();
    EXPECT_TRUE(rig.player->pauseRendering());
    rig.refresh();
    EXPECT_EQ(numberOf(rig.render->last().frame), 9u);

    // Back to a frame shown a moment ago: the kept frame, at once, without a seek; forward again
    // comes back to the frame after it.
    rig.player->stepToPriorVideoFrame();
    EXPECT_EQ(rig.player->pendingShuttleRequest(), nullptr);
    rig.refresh();
    EXPECT_EQ(numberOf(rig.render->last().frame), 8u);
    rig.player->stepToNextVideoFrame();
    rig.refresh();
    EXPECT_EQ(numberOf(rig.render->last().frame), 9u);

    // With no budget to keep frames, back is a seek to the frame before; steps made before it is
    // carried out add up.
    rig.pipeline->setFrameByteBudget(0);
    {
        test::QueueHold hold(*rig.player->frameRetrievalQueue());
        rig.player->stepToPriorVideoFrame();
        ASSERT_NE(rig.player->pendingShuttleRequest(), nullptr);
        EXPECT_DOUBLE_EQ(rig.player->pendingShuttleRequest()->timeStamp(), 8 / 25.0);
        rig.player->stepToPriorVideoFrame();
        rig.player->stepToPriorVideoFrame();
    }
    refreshUntil(rig, [&] {
        return !rig.player->pendingShuttleRequest() && !rig.player->videoFrameSearchInProgress();
    });
    EXPECT_EQ(numberOf(rig.render->last().frame), 6u);

    // At the last frame forward does nothing.
    HandlerLog log;
    rig.player->updatePlaybackLocationToTimeStamp(39 / 25.0, log.handler(1));
    refreshUntil(rig, [&] { return log.has(1); });
    EXPECT_EQ(numberOf(rig.render->last().frame), 39u);
    rig.player->stepToNextVideoFrame();
    EXPECT_EQ(rig.player->pendingShuttleRequest(), nullptr);
    rig.refresh();
    EXPECT_EQ(numberOf(rig.render->last().frame), 39u);
}

// A step over a frame missing from the stream goes to the next one there is; a frame the reader
// left out to keep up with play is not stepped over: the read head moves and shows that frame.
TEST(AVPVideoFramePlayerSeek, AStepToAFrameTheReaderLeftOutShowsThatFrame)
{
    for (const bool reported : {false, true}) {
        SCOPED_TRACE(reported ? "left out, and reported so" : "a gap in the stream");
        PlayerRig rig({25, 1, 1}, 40, 3, true);
        std::atomic<bool> moved{false};
        rig.reader->leavesOut = [&moved](uint64_t index) { return index == 5 && !moved; };
        rig.reader->reportsLeftOut = [&](uint64_t number) { return reported && number == 5; };
        rig.reader->onMove = [&](uint64_t index, AVMAssetTrackReader::MoveCompletion completion) {
            moved = true;
            rig.reader->SyntheticReader::repositionReadHeadToFrameAtIndex(index, std::move(completion));
        };
        rig.start();
        rig.waitForFrame(8);
        for (int step = 0; step < 4; ++step) {
            rig.player->stepToNextVideoFrame();
            refreshUntil(rig, [&] {
                return !rig.player->pendingShuttleRequest() && !rig.player->videoFrameSearchInProgress();
            });
        }
        rig.refresh();
        ASSERT_EQ(numberOf(rig.render->last().frame), 4u);
        rig.player->stepToNextVideoFrame();
        refreshUntil(rig, [&] {
            return !rig.player->pendingShuttleRequest() && !rig.player->videoFrameSearchInProgress() &&
                   (!reported || numberOf(rig.render->last().frame) == 5u);
        });
        EXPECT_EQ(moved.load(), reported);
        EXPECT_EQ(numberOf(rig.render->last().frame), reported ? 5u : 6u);
    }
}

TEST(AVPVideoFramePlayerSeek, TheCurrentFrameImageIsTheFrameOnScreen)
{
    PlayerRig rig({25, 1, 1}, 100, 3, true);
    std::shared_ptr<AVMImage> image = AVMImage::imageWithWidth(1, 1, 32);
    bool called = false;
    rig.player->asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler([&](std::shared_ptr<AVMImage> i) {
        called = true;
        image = std::move(i);
    });
    EXPECT_TRUE(called);
    EXPECT_EQ(image, nullptr); // nothing shown yet

    rig.start();
    HandlerLog log;
    rig.player->updatePlaybackLocationToTimeStamp(3.0, log.handler(1));
    refreshUntil(rig, [&] { return log.has(1); });
    rig.player->asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(
            [&](std::shared_ptr<AVMImage> i) { image = std::move(i); });
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image, rig.render->last().frame->coreVideoCapableImage());
    EXPECT_EQ(numberOf(rig.render->last().frame), 75u);
}

// A step asked before the first frame is on screen is not lost: it lands on the frame after it.
TEST(AVPVideoFramePlayerSeek, AStepBeforeTheFirstFrameIsShownLandsOnTheNextFrame)
{
    PlayerRig rig({25, 1, 1}, 250);
    rig.player->stepToNextVideoFrame();
    rig.start();
    refreshUntil(rig, [&] {
        const auto shown = rig.player->lastRenderedFrame();
        return shown && numberOf(shown) == 1;
    });
    EXPECT_EQ(numberOf(rig.player->lastRenderedFrame()), 1u);
}

// The reader's reason is logged once; a move cancelled because the reader closed is not a fault.
TEST(AVPVideoFramePlayerSeek, ASeekTheReaderCannotCarryOutReportsFailureAndFreesTheWay)
{
    struct Case {
        ErrorStatus why;
        const char* logged;
    };
    const Case cases[] = {
            {{ErrorStatus::Outcome::cannotOpen, "could not seek clip.mxf to 200"},
             "Seek to 8.000 s failed: cannot open: could not seek clip.mxf to 200"},
            {{ErrorStatus::Outcome::cancelled, "the reader closed"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why.description());
        PlayerRig rig({25, 1, 1}, 250);
        rig.reader->onMove = [why = c.why](uint64_t, AVMAssetTrackReader::MoveCompletion completion) {
            completion(why);
        };
        rig.start();
        rig.waitForFrame(10);
        HandlerLog log;
        LogCapture capture;
        rig.player->updatePlaybackLocationToTimeStamp(8.0, log.handler(1));
        rig.player->updatePlaybackLocationToTimeStamp(0.4, log.handler(2)); // buffered: no move needed
        refreshUntil(rig, [&] { return log.has(2); });
        EXPECT_EQ(log.all(), (std::vector<std::pair<int, bool>>{{1, false}, {2, true}}));
        if (c.logged) {
            EXPECT_TRUE(capture.contains(c.logged));
        } else {
            EXPECT_FALSE(capture.contains("Seek to"));
        }
        EXPECT_EQ(numberOf(rig.player->lastRenderedFrame()), 10u);
    }
}

// A completion handler may start the next look-up at once: none is under way when it runs.
TEST(AVPVideoFramePlayerSeek, HandlersRunWithTheLookUpOver)
{
    struct Case {
        const char* name;
        double seconds;
        bool moveFails;
    };
    const Case cases[] = {
            {"buffered", 0.4, false}, {"read head moved", 8.0, false}, {"move failed", 8.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig({25, 1, 1}, 250);
        if (c.moveFails)
            rig.reader->onMove = [](uint64_t, AVMAssetTrackReader::MoveCompletion completion) {
                completion(ErrorStatus(ErrorStatus::Outcome::cannotOpen, "no seek"));
            };
        rig.start();
        rig.waitForFrame(20);
        std::atomic<int> answers{0};
        std::atomic<bool> searching{true};
        rig.player->updatePlaybackLocationToTimeStamp(c.seconds, [&](bool) {
            searching = rig.player->videoFrameSearchInProgress();
            ++answers;
        });
        refreshUntil(rig, [&] { return answers.load() == 1; });
        EXPECT_FALSE(searching.load());
    }
}

TEST(AVPVideoFramePlayerSeek, TeardownWhileBusyReportsQueuedSeeksAndCallsNothingAfterwards)
{
    PlayerRig rig({25, 1, 1}, 250);
    std::mutex moveMutex;
    AVMAssetTrackReader::MoveCompletion heldMove;
    rig.reader->onMove = [&](uint64_t, AVMAssetTrackReader::MoveCompletion completion) {
        std::lock_guard lock(moveMutex);
        heldMove = std::move(completion); // the read head is still moving
    };
    rig.start();
    rig.play();
    playFor(rig, 10);
    HandlerLog log;
    rig.player->updatePlaybackLocationToTimeStamp(8.0, log.handler(1));
    rig.player->updatePlaybackLocationToTimeStamp(9.0, log.handler(2));
    ASSERT_TRUE(test::eventually([&] {
        std::lock_guard lock(moveMutex);
        return static_cast<bool>(heldMove);
    }));

    std::weak_ptr<AVPVideoFramePlayer> weak = rig.player;
    rig.player.reset();
    // A job of the player's own queue may hold it a moment longer; the last owner ends it.
    EXPECT_TRUE(test::eventually([&] { return weak.expired() && log.all().size() == 2; }));
    EXPECT_EQ(log.all(), (std::vector<std::pair<int, bool>>{{1, false}, {2, false}}));

    // The move ends, the reader delivers, the link ticks: nobody is told anything more.
    const size_t delivered = rig.render->count();
    heldMove(ErrorStatus::success());
    rig.reader->readNextDataSegment();
    rig.reader->finishQueuedReads();
    test::drain(*rig.channel);
    rig.link.tick();
    EXPECT_EQ(rig.render->count(), delivered);
    EXPECT_EQ(log.all().size(), 2u);
}

// The display link on its own thread while another thread plays, seeks and steps: every seek is
// reported exactly once, and the player goes away cleanly while the link runs.
TEST(AVPVideoFramePlayerSeek, TransportFromAnotherThreadWhileTheLinkRuns)
{
    PlayerRig rig({25, 1, 1}, 500, 1, true);
    ClockDisplayLink link(480);
    link.setCallback([weak = std::weak_ptr<AVPVideoFramePlayer>(rig.player)](const DisplayTimeStamp& stamp) {
        if (auto p = weak.lock()) {
            p->requestVideoFrameCorrespondingToClockTimeStamp(stamp);
        }
    });
    rig.reader->readNextDataSegment();
    link.start();
    std::atomic<int> reports{0};
    std::mt19937 random(7);
    const int seeks = 40;
    for (int i = 0; i < seeks; ++i) {
        rig.player->playMediaAtNormalForwardRate();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        rig.player->updatePlaybackLocationToTimeStamp(double(random() % 2000) / 100.0,
                                                      [&](bool) { ++reports; });
        if (i % 3 == 0) {
            rig.player->stepToNextVideoFrame();
        }
        if (i % 5 == 0) {
            rig.player->stepToPriorVideoFrame();
        }
    }
    EXPECT_TRUE(test::eventually([&] {
        return !rig.player->pendingShuttleRequest() && !rig.player->videoFrameSearchInProgress();
    }));
    EXPECT_EQ(reports, seeks);
    rig.player.reset();
    link.stop();
    EXPECT_EQ(reports, seeks);
}

} // namespace
} // namespace pellix
