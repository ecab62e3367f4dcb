/*
 * Drives a reader's read queue step by step to pin down when segments are read, how moves of the
 * read head are reported and what is left after a release. Tests that depend on timing block the
 * serial queue with a promise, make their calls while nothing can run, release it, then push a
 * marker task through before looking at counts. ExposedReader opens the queues for this, and
 * MockDelegate or a synthetic pipeline receives the frames.
 */
#include "media/io/AVMAssetTrackReader.h"
#include "media/io/IoTestSupport.h"
#include "media/model/AVMMutableComposition.h"
#include "media/model/AVMMutableCompositionTrack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace pellix;

namespace {

// Holds the reader's read queue until released (or the time limit passes).
std::shared_ptr<std::promise<void>> holdQueue(SerialQueue& queue)
{
    // The queued task holds only the future. If a test returns early and drops the promise, the
    // future becomes ready as broken, so the queue goes on without waiting out the limit.
    auto release = std::make_shared<std::promise<void>>();
    queue.async([hold = release->get_future().share()] { hold.wait_for(test::kWaitLimit); });
    return release;
}

// The accessors return references that do not keep the reader alive, so a caller must hold the
// reader while it uses a queue.
class ExposedReader : public test::SyntheticReader {
public:
    using SyntheticReader::SyntheticReader;
    SerialQueue& queue() { return *readQueue; }
    SerialQueue& gatekeeper() { return *gatekeeperQueue; }
    using SyntheticReader::moveReadHeadOnReadQueue;
};

// Without an action set by the test, the void methods do nothing and the callbacks handed to them
// are not run. Code that waits for such a callback would not get it from this mock.
class MockDelegate : public AVMAssetTrackFrameManagementDelegate {
public:
    MOCK_METHOD(void, simpleEnqueueFrame, (const FrameRef&, uint64_t, uint64_t*), (override));
    MOCK_METHOD(void, simpleDequeueFrame, (const FrameRef&, uint64_t, uint64_t*, bool), (override));
    MOCK_METHOD(void, enqueueFrame, (const FrameRef&), (override));
    MOCK_METHOD(void, enqueueFrameIntoChannelAtIndex, (const FrameRef&, uint64_t, EnqueueCompletion),
                (override));
    MOCK_METHOD(void, asynchronuslyDequeueFrame, (const FrameRef&, uint64_t), (override));
    MOCK_METHOD(void, asynchronuslyDequeueFrame, (const FrameRef&, uint64_t, bool), (override));
    MOCK_METHOD(void, asynchronuslyDequeueAllNonEmptyFramesFromChannelAtIndex,
                (uint64_t, bool, std::function<void()>), (override));
    MOCK_METHOD(void, asynchronuslyDequeueAllFramesFromChannelAtIndex,
                (uint64_t, bool, std::function<void()>), (override));
    MOCK_METHOD(uint64_t, channelMediaFrameLimit, (), (const, override));
    MOCK_METHOD(void, updateChannelMediaFrameLimit, (uint64_t), (override));
    MOCK_METHOD(uint64_t, mediaFramesNeededForSmoothPlayback, (), (const, override));
};

// Works because a serial queue runs tasks in order: the marker can finish only after everything
// queued before it. Work that those tasks add later may land behind the marker and is not covered.
void finishQueuedWork(SerialQueue& queue)
{
    test::await<bool>([&](std::function<void(bool)> done) { queue.async([done] { done(true); }); });
}

} // namespace

TEST(AVMAssetTrackReader, BaseDefaultsAnswerAtOnce)
{
    auto reader = std::make_shared<AVMAssetTrackReader>();
    EXPECT_EQ(reader->assetTrack(), nullptr);
    EXPECT_EQ(reader->frameManagementDelegate(), nullptr);
    EXPECT_FALSE(reader->configured());
    EXPECT_FALSE(reader->repositioningReadHead());
    EXPECT_TRUE(reader->nextDecodedAndTransformedFrames().empty());

    int configured = 0;
    reader->configureReaderWithVolumeAtURL("/clip.mov", nullptr, [&] { ++configured; });
    EXPECT_EQ(configured, 1); // once, before returning
    reader->configureReaderWithVolumeAtURL("/clip.mov", nullptr, nullptr);

    // The callbacks capture these locals by reference, which relies on the base class answering
    // before each call returns.
    std::vector<ErrorStatus::Outcome> answers;
    auto record = [&](const ErrorStatus& moved) { answers.push_back(moved.outcome()); };
    reader->repositionReadHeadToTimeLocation(2.0, record);
    reader->repositionReadHeadToFrameAtIndex(48, record);
    reader->advanceReadHeadByNumberOfFrames(-3, record);
    // Comparing whole vectors checks the number of answers as well as their outcome: three calls,
    // three entries.
    EXPECT_EQ(answers, std::vector<ErrorStatus::Outcome>(3, ErrorStatus::Outcome::invalidArgument));
    reader->repositionReadHeadToTimeLocation(2.0, nullptr);

    auto exposed = std::make_shared<ExposedReader>();
    EXPECT_EQ(exposed->queue().label(), "read queue");
    EXPECT_EQ(exposed->gatekeeper().label(), "gatekeeper queue");
}

TEST(AVMAssetTrackReader, KeepsAtMostOneSegmentRequestPending)
{
    auto composition = AVMMutableComposition::mutableCompositionWithTimeRange({});
    auto track = composition->addMutableTrackOfMediaType(AVMMediaTypeVideo, {}, 1);
    auto delegate = std::make_shared<testing::NiceMock<MockDelegate>>();
    auto reader = std::make_shared<ExposedReader>(track, delegate);
    // One channel and two segments give two deliveries. The mock ignores the completion it
    // receives, so nothing on the delegate's side asks for more segments.
    EXPECT_CALL(*delegate, enqueueFrameIntoChannelAtIndex).Times(2);

    // With the queue blocked, no segment can begin between the five requests. Otherwise an early
    // one could start, and a later request would rightly queue a second.
    auto release = holdQueue(reader->queue());
    for (int i = 0; i < 5; ++i) {
        reader->readNextDataSegment(); // all join the one pending request
    }
    release->set_value();
    finishQueuedWork(reader->queue());
    EXPECT_EQ(reader->segments.load(), 1u);

    reader->readNextDataSegment(); // a request after the segment began queues a new one
    finishQueuedWork(reader->queue());
    EXPECT_EQ(reader->segments.load(), 2u);
}

TEST(AVMAssetTrackReader, ARequestDuringAMoveRunsWhenTheMoveEnds)
{
    auto composition = AVMMutableComposition::mutableCompositionWithTimeRange({});
    auto track = composition->addMutableTrackOfMediaType(AVMMediaTypeVideo, {}, 1);
    auto delegate = std::make_shared<testing::NiceMock<MockDelegate>>();
    auto reader = std::make_shared<ExposedReader>(track, delegate);

    // The flag is raised directly, with no move queued, so the request meets a move that lasts
    // until the test ends it.
    reader->setRepositioningReadHead(true);
    reader->readNextDataSegment();
    finishQueuedWork(reader->queue());
    EXPECT_EQ(reader->segments.load(), 0u);
    // Lowering the flag is what queues the postponed read; the count goes from 0 to 1 without a
    // second request.
    reader->setRepositioningReadHead(false);
    finishQueuedWork(reader->queue());
    EXPECT_EQ(reader->segments.load(), 1u);
}

TEST(AVMAssetTrackReader, DoesNotKeepItsDelegateAlive)
{
    auto composition = AVMMutableComposition::mutableCompositionWithTimeRange({});
    auto track = composition->addMutableTrackOfMediaType(AVMMediaTypeVideo, {}, 1);
    auto pipeline = AVMAssetTrackIOPipeline::trackPipelineForAssetTrack<test::SyntheticPipeline>(track);
    auto reader = std::make_shared<ExposedReader>(track, pipeline);
    // The null delegate checked next also shows that neither the track nor the reader owns the
    // pipeline.
    pipeline.reset();
    EXPECT_EQ(reader->frameManagementDelegate(), nullptr);

    reader->readNextDataSegment();
    finishQueuedWork(reader->queue());
    EXPECT_EQ(reader->segments.load(), 0u); // nothing decoded for no one
    EXPECT_EQ(track->channelWithId(0)->channelFrameCount(), 0u);
}

TEST(AVMAssetTrackReader, StartingAMoveOpensANewEpoch)
{
    AVMAssetTrackReader reader;
    // Epochs are compared with the starting value, so the test does not depend on where counting
    // begins. Raising the flag adds one and lowering it adds nothing: one move is one step.
    const uint64_t before = reader.readHeadEpoch();
    reader.setRepositioningReadHead(true);
    EXPECT_EQ(reader.readHeadEpoch(), before + 1);
    EXPECT_EQ(reader.deliveryEpoch(), before + 1); // off the read queue: the current epoch
    reader.setRepositioningReadHead(false);
    EXPECT_EQ(reader.readHeadEpoch(), before + 1);
}

// A move is flagged at once, runs on the read queue and reports its outcome exactly once; a reader
// closed before its move ran still answers, with cancelled.
TEST(AVMAssetTrackReader, AMoveReportsItsOutcomeOnceEvenWhenTheReaderClosesFirst)
{
    auto reader = std::make_shared<ExposedReader>();
    auto release = holdQueue(reader->queue());
    // The callback shares ownership of the promise, so it stays valid whenever the answer comes. A
    // second answer would make set_value throw as well as raise the counter.
    auto moved = std::make_shared<std::promise<ErrorStatus>>();
    std::atomic<int> answers{0};
    reader->moveReadHeadOnReadQueue(
            [](AVMAssetTrackReader& self) {
                EXPECT_TRUE(self.repositioningReadHead());
                return ErrorStatus(ErrorStatus::Outcome::cannotOpen, "no such frame");
            },
            [&answers, moved](const ErrorStatus& status) {
                ++answers;
                moved->set_value(status);
            });
    // The queue is still blocked, so the flag must have been set by the call itself and not by the
    // queued move.
    EXPECT_TRUE(reader->repositioningReadHead());
    release->set_value();
    auto answer = moved->get_future();
    ASSERT_EQ(answer.wait_for(test::kWaitLimit), std::future_status::ready);
    EXPECT_EQ(answer.get().description(), "cannot open: no such frame");
    EXPECT_FALSE(reader->repositioningReadHead());
    finishQueuedWork(reader->queue()); // the first move's task has let go of the reader

    release = holdQueue(reader->queue());
    auto cancelled = std::make_shared<std::promise<ErrorStatus>>();
    std::atomic<bool> ran{false};
    reader->moveReadHeadOnReadQueue(
            [&ran](AVMAssetTrackReader&) {
                ran = true;
                return ErrorStatus::success();
            },
            [&answers, cancelled](const ErrorStatus& status) {
                ++answers;
                cancelled->set_value(status);
            });
    // The last owner lets go while the move waits; closing waits for the queue, so from another thread.
    std::weak_ptr<ExposedReader> weak = reader;
    // The thread resets this very variable, so the test must not touch the reader again before the
    // join.
    std::thread closing([&reader] { reader.reset(); });
    // A weak pointer expires before the destructor runs, so this sees the last owner leave while
    // the destructor still waits on the blocked queue. Releasing earlier could let the move run on
    // a living reader.
    const bool closedFirst = test::eventually([&] { return weak.expired(); });
    release->set_value();
    closing.join(); // the queue has drained: the move has answered
    // Asserted only after the join, because returning with a joinable thread would terminate the
    // program.
    ASSERT_TRUE(closedFirst);
    auto closed = cancelled->get_future();
    // A zero wait accepts only an answer that is already there.
    ASSERT_EQ(closed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(closed.get().outcome(), ErrorStatus::Outcome::cancelled);
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(answers.load(), 2);
}
