/*
 * Checks how a channel keeps its buffer in start-time order, links neighbouring frames to each
 * other and repairs those links on removal. Synchronous calls act at once and write the count
 * through a pointer, while asynchronous ones run on the gatekeeper queue and report through a
 * callback the tests wait for. The last enqueued start is tracked apart from the buffer order, so
 * it follows arrivals even when a late frame is sorted into the middle.
 */
#include "base/Log.h"
#include "media/model/AVMAssetTrackChannel.h"
#include "media/model/ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace pellix;
using test::videoFrameAt;

namespace {

using FrameRef = std::shared_ptr<AVMMediaFrame>;

// Inserts on the calling thread and returns the frame count the channel reports afterwards.
uint64_t insertNow(AVMAssetTrackChannel& channel, const FrameRef& frame)
{
    uint64_t count = 0;
    channel.simpleInsertionOfFrameIntoTheBuffer(frame, &count);
    return count;
}

// Every frame's links agree with the buffer order (placeholders aside).
void expectLinkedInOrder(const std::vector<FrameRef>& frames)
{
    // The outer ends must be null: a first frame with a predecessor, or a last one with a
    // successor, would still point at something no longer in the buffer.
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i]->previousFrame(), i > 0 ? frames[i - 1] : nullptr) << "frame " << i;
        EXPECT_EQ(frames[i]->nextFrame(), i + 1 < frames.size() ? frames[i + 1] : nullptr) << "frame " << i;
    }
}

} // namespace

TEST(AVMAssetTrackChannel, StartsEmpty)
{
    AVMAssetTrackChannel channel;
    EXPECT_EQ(channel.bufferGatekeeper()->label(), "channel buffer gatekeeper");
    EXPECT_EQ(channel.channelFrameCount(), 0u);
    EXPECT_EQ(channel.totalFrameSlots(), 0u);
    EXPECT_EQ(channel.totalEnqueuedMediaFrames(), 0u);
    // A start of 0 is a valid time, so a channel that has had no frame reports kAVMNotFound
    // instead.
    EXPECT_EQ(channel.lastPTSEnqueued(), kAVMNotFound);
}

TEST(AVMAssetTrackChannel, TimeOrderedInsertionKeepsOrderAndLinks)
{
    // In the "decoded ahead" case 3000 arrives first, 0 goes before it, 2000 between the two and
    // 1000 between 0 and 2000. The last enqueued start is then 1000, although the buffer ends with
    // 3000.
    struct Case {
        const char* name;
        std::vector<uint64_t> arrivals;
        std::vector<uint64_t> order;
    } cases[] = {
            {"in order", {0, 1000, 2000}, {0, 1000, 2000}},
            {"one late arrival", {0, 2000, 1000}, {0, 1000, 2000}},
            {"decoded ahead", {3000, 0, 2000, 1000}, {0, 1000, 2000, 3000}},
            {"reverse", {2000, 1000, 0}, {0, 1000, 2000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AVMAssetTrackChannel channel;
        uint64_t count = 0;
        for (uint64_t start : c.arrivals) {
            count = insertNow(channel, videoFrameAt(start));
        }
        EXPECT_EQ(count, c.arrivals.size());
        EXPECT_EQ(test::startsOf(channel.channelFrames()), c.order);
        expectLinkedInOrder(channel.channelFrames());
        EXPECT_EQ(channel.lastPTSEnqueued(), c.arrivals.back()); // arrival order, not buffer order
        EXPECT_EQ(channel.totalEnqueuedMediaFrames(), c.arrivals.size());
    }
}

TEST(AVMAssetTrackChannel, EqualStartsKeepArrivalOrder)
{
    AVMAssetTrackChannel channel;
    auto a = videoFrameAt(0), b = videoFrameAt(1000), c = videoFrameAt(2000), d = videoFrameAt(1000);
    for (const auto& f : {a, b, c}) {
        insertNow(channel, f);
    }
    // The start of d equals that of b, so d goes behind b and ahead of c, and the link between b
    // and c is split to take it in.
    EXPECT_EQ(insertNow(channel, d), 4u);
    EXPECT_EQ(channel.channelFrames(), (std::vector<FrameRef>{a, b, d, c}));
    EXPECT_EQ(d->previousFrame(), b);
    EXPECT_EQ(d->nextFrame(), c);
    EXPECT_EQ(c->previousFrame(), d);

    // Into an empty buffer, two equal starts are appended in arrival order and stay unlinked.
    AVMAssetTrackChannel twins;
    auto first = videoFrameAt(500), second = videoFrameAt(500);
    EXPECT_EQ(insertNow(twins, first), 1u);
    insertNow(twins, second);
    EXPECT_EQ(twins.channelFrames(), (std::vector<FrameRef>{first, second}));
    // Order alone does not imply a link here, whereas d above was linked to b despite their equal
    // starts.
    EXPECT_EQ(first->nextFrame(), nullptr);
    EXPECT_EQ(second->previousFrame(), nullptr);
}

TEST(AVMAssetTrackChannel, AsynchronousInsertionReportsCountAndFrame)
{
    AVMAssetTrackChannel channel;
    auto frame = videoFrameAt(600);
    using Report = std::pair<uint64_t, FrameRef>;
    auto report = test::await<Report>([&](std::function<void(Report)> done) {
        channel.asynchronuslyInsertFrameIntoTheFrameBuffer(frame, [done](uint64_t n, FrameRef f) {
            done({n, f});
        });
    });
    EXPECT_EQ(report, Report(1, frame));

    // A refused admission leaves the buffer as it was and reports no frame.
    report = test::await<Report>([&](std::function<void(Report)> done) {
        channel.asynchronuslyInsertFrameIntoTheFrameBuffer(
                videoFrameAt(0),
                [done](uint64_t n, FrameRef f) {
                    done({n, f});
                },
                [] { return false; });
    });
    // The count is still given on a refusal, 1 for the frame already there; the null frame is what
    // tells the caller that nothing was inserted.
    EXPECT_EQ(report, Report(1, nullptr));
    // The refused frame starts at 0, so 600 shows that the last start is updated on admission
    // alone.
    EXPECT_EQ(channel.lastPTSEnqueued(), 600u);
}

TEST(AVMAssetTrackChannel, RemovalsUnlinkAndKeepTheRealFrameCount)
{
    AVMAssetTrackChannel channel;
    std::vector<FrameRef> frames;
    for (uint64_t start : {0, 1000, 2000, 3000, 4000}) {
        frames.push_back(videoFrameAt(start));
        insertNow(channel, frames.back());
    }

    uint64_t count = 0;
    // Taking out the second frame must join the first and third to each other and clear the links
    // of the removed one.
    channel.simpleDeletionOfFrameFromTheBuffer(frames[1], &count);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(frames[0]->nextFrame(), frames[2]);
    EXPECT_EQ(frames[2]->previousFrame(), frames[0]);
    EXPECT_EQ(frames[1]->nextFrame(), nullptr);
    EXPECT_EQ(channel.totalEnqueuedMediaFrames(), 4u);

    // A frame that is not buffered removes nothing.
    channel.simpleDeletionOfFrameFromTheBuffer(videoFrameAt(9), &count);
    EXPECT_EQ(count, 4u);

    // This removes both ends of the buffer at once. Frames 2000 and 3000 remain, and their outward
    // links have to become null.
    count = test::await<uint64_t>([&](std::function<void(uint64_t)> done) {
        channel.asynchronuslyRemoveFramesFromTheFrameBuffer({frames[0], frames[4]},
                                                            [done](uint64_t n, const FrameRef&) { done(n); });
    });
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(channel.totalEnqueuedMediaFrames(), 2u);
    expectLinkedInOrder(channel.channelFrames());

    count = test::await<uint64_t>([&](std::function<void(uint64_t)> done) {
        channel.asynchronuslyRemoveAllFramesFromTheFrameBufferWithCompletionHandler(
                [done](uint64_t n, const FrameRef&) { done(n); });
    });
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(channel.totalEnqueuedMediaFrames(), 0u);
    // By now the frames have left by single, group and full removal, and none may keep a link to
    // another.
    for (const auto& frame : frames) {
        EXPECT_EQ(frame->previousFrame(), nullptr);
        EXPECT_EQ(frame->nextFrame(), nullptr);
    }
}

TEST(AVMAssetTrackChannel, RemoveAllKeepsFramesInsertedBetweenItsTwoTasks)
{
    AVMAssetTrackChannel channel;
    insertNow(channel, videoFrameAt(0));
    auto fresh = videoFrameAt(9000);
    // Held by shared_ptr because a promise cannot be copied, while the callback that captures it
    // must be copyable to fit a std::function.
    auto removed = std::make_shared<std::promise<uint64_t>>();
    // Hold the queue so that the insertion is queued behind the first task and ahead of the second.
    auto release = std::make_shared<std::promise<void>>();
    // The wait has a limit, so the queue is not blocked for good if the release never comes.
    channel.bufferGatekeeper()->async(
            [hold = release->get_future().share()] { hold.wait_for(test::kWaitLimit); });
    channel.asynchronuslyRemoveAllFramesFromTheFrameBufferWithCompletionHandler(
            [removed](uint64_t n, const FrameRef&) { removed->set_value(n); });
    channel.asynchronuslyInsertFrameIntoTheFrameBuffer(fresh, nullptr);
    // The queue now runs the first removal task, then the insertion, then the second removal task.
    // The fresh frame must survive, so the final count is 1.
    release->set_value();
    auto future = removed->get_future();
    // Checked before get, which would block without limit if the handler never ran.
    ASSERT_EQ(future.wait_for(test::kWaitLimit), std::future_status::ready);
    EXPECT_EQ(future.get(), 1u);
    EXPECT_EQ(channel.channelFrames(), std::vector<FrameRef>{fresh});
}

TEST(AVMAssetTrackChannel, ANullFrameIsRefusedWithOneLogLine)
{
    AVMAssetTrackChannel channel;
    LogCapture log;
    // Starts at a value the call would not produce, so the 0 below proves that the count was
    // written even though the frame was refused.
    uint64_t count = 7;
    channel.simpleInsertionOfFrameIntoTheBuffer(nullptr, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(channel.lastPTSEnqueued(), kAVMNotFound);
}
