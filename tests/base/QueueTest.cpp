/*
 * Exercises the task queues, the dispatch group and the parallel loop through real threads,
 * checking order, the thread a task runs on, draining and timeouts. Tasks write to locals of the
 * test through reference captures, so a sync, a group wait or a pump has to finish before those
 * locals are read. Long timeouts turn a hang into a failure; short ones are expected to expire.
 */
#include "base/DispatchGroup.h"
#include "base/GlobalQueue.h"
#include "base/Log.h"
#include "base/MainQueue.h"
#include "base/ManualMainQueue.h"
#include "base/ParallelFor.h"
#include "base/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace pellix;
using namespace std::chrono_literals;

TEST(SerialQueue, RunsTasksInOrderOnItsOwnThread)
{
    auto queue = SerialQueue::make("order");
    std::vector<int> seen; // touched only on the queue
    bool allOnQueue = true;
    for (int i = 0; i < 1000; ++i) {
        queue->async([&, i] {
            allOnQueue = allOnQueue && queue->isCurrent();
            seen.push_back(i);
        });
    }
    // Queued behind the 1000 tasks, so its return means they have finished; only then may this
    // thread read seen and allOnQueue, which have no lock.
    queue->sync([] {});
    EXPECT_FALSE(queue->isCurrent());
    EXPECT_TRUE(allOnQueue);
    ASSERT_EQ(seen.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(seen[size_t(i)], i);
    EXPECT_EQ(queue->label(), "order");
}

TEST(SerialQueue, SyncFromAnotherQueueRunsOnTheTarget)
{
    auto a = SerialQueue::make("a");
    auto b = SerialQueue::make("b");
    bool ranOnB = false, onAAfter = false;
    a->sync([&] {
        // The thread of a is blocked here while b works, yet a must not count as current inside
        // b's task.
        b->sync([&] { ranOnB = b->isCurrent() && !a->isCurrent(); });
        onAAfter = a->isCurrent();
    });
    EXPECT_TRUE(ranOnB);
    EXPECT_TRUE(onAAfter);
}

TEST(SerialQueue, SyncOnItsOwnQueueIsLoggedAndRunsInline)
{
    LogCapture log;
    auto queue = SerialQueue::make("self");
    bool ranInline = false;
    // The inner sync would wait for the outer task, which is itself waiting for the inner one.
    // Running it inline is what avoids the deadlock.
    queue->sync([&] { queue->sync([&] { ranInline = queue->isCurrent(); }); });
    EXPECT_TRUE(ranInline);
    EXPECT_TRUE(log.contains("self"));
}

TEST(SerialQueue, DestructionDrainsPendingTasks)
{
    // Declared outside the block because the queue's destructor still runs tasks that increment
    // it.
    std::atomic<int> ran{0};
    {
        auto queue = SerialQueue::make("drain");
        // Keeps the queue busy so that the increments are still pending when the queue goes out of
        // scope.
        queue->async([] { std::this_thread::sleep_for(20ms); });
        for (int i = 0; i < 100; ++i)
            queue->async([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 100);
}

TEST(SerialQueue, LastReferenceReleasedInsideItsOwnTask)
{
    // The extra shared_ptr layer lets a task reach in and clear the reference that owns the queue.
    auto holder = std::make_shared<std::shared_ptr<SerialQueue>>(SerialQueue::make("self-release"));
    std::promise<void> go, laterTaskRan;
    auto goFuture = go.get_future().share();
    // A raw pointer adds no reference; it stays valid until go is set, because the first task
    // cannot reset the holder before that.
    auto* queue = holder->get();
    // The first task drops the last reference on the queue's own thread, once both are queued.
    queue->async([holder, goFuture] {
        goFuture.wait();
        holder->reset();
    });
    queue->async([&] { laterTaskRan.set_value(); });
    // Must precede go.set_value(), so that this thread no longer shares the holder when the task
    // clears it.
    holder.reset();
    go.set_value();
    EXPECT_EQ(laterTaskRan.get_future().wait_for(5s), std::future_status::ready);
}

// With 8 hardware threads count is 9; if the number is unknown and reported as 0, the floor of 2
// gives 3.
TEST(GlobalQueue, BlockingTasksDoNotStarveTheOthers)
{
    // Every task blocks until all have started: only a pool that grows can finish.
    const int count = int(std::max(2u, std::thread::hardware_concurrency())) + 1;
    std::mutex mutex;
    std::condition_variable cv;
    int started = 0, sawAll = 0;
    DispatchGroup group;
    for (int i = 0; i < count; ++i) {
        group.async([&] {
            std::unique_lock lock(mutex);
            ++started;
            cv.notify_all();
            // Waiting releases the mutex so the next task can start. The last task finds the
            // predicate already true and does not wait.
            if (cv.wait_for(lock, 10s, [&] { return started == count; }))
                ++sawAll;
        });
    }
    // Longer than the 10s inside the tasks, so they give up before the group does.
    ASSERT_TRUE(group.wait(20s));
    EXPECT_EQ(sawAll, count);
}

TEST(DispatchGroup, NotifyAndWaitAfterManyTasks)
{
    DispatchGroup group;
    auto serial = SerialQueue::make("group");
    std::atomic<int> ran{0};
    for (int i = 0; i < 200; ++i) {
        group.async([&] { ++ran; });
        group.async(*serial, [&] { ++ran; });
    }
    std::promise<int> notified;
    // The count is read when the callback runs, so a callback fired early would report less than 2
    // x 200 = 400.
    group.notify([&] { notified.set_value(ran.load()); });
    EXPECT_TRUE(group.wait(10s));
    auto result = notified.get_future();
    // Waited for separately, since the end of group.wait is not taken as proof that the callback
    // has run.
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), 400);

    // Notify on an idle group runs at once.
    std::promise<void> idle;
    group.notify([&] { idle.set_value(); });
    EXPECT_EQ(idle.get_future().wait_for(10s), std::future_status::ready);
}

TEST(DispatchGroup, WaitTimesOutAndUnbalancedLeaveIsIgnored)
{
    LogCapture log;
    DispatchGroup group;
    group.enter();
    EXPECT_FALSE(group.wait(20ms));
    group.leave();
    EXPECT_TRUE(group.wait(0ns));
    group.leave();
    EXPECT_TRUE(log.contains("leave"));
    group.enter();
    // At -1, the enter above would only have brought the count to 0 and this wait would have
    // succeeded.
    EXPECT_FALSE(group.wait(1ms)); // the stray leave did not make the count negative
    group.leave();
}

TEST(ParallelFor, CoversEveryIndexExactlyOnce)
{
    for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(7), size_t(10000)}) {
        std::vector<std::atomic<int>> hits(n);
        // A skipped index would leave 0 and a repeated one 2; n = 0 must not call the body at all.
        parallelFor(n, [&](size_t i) { ++hits[i]; });
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(hits[i].load(), 1) << "n=" << n << " i=" << i;
    }
}

TEST(ParallelFor, NestedLoopsFinish)
{
    std::atomic<int> total{0};
    // Outer bodies hold their threads while they wait for the inner loops, so progress cannot
    // depend on a free worker. 16 x 16 gives 256.
    parallelFor(16, [&](size_t) { parallelFor(16, [&](size_t) { ++total; }); });
    EXPECT_EQ(total.load(), 256);
}

TEST(MainQueue, ManualQueueRunsPostedTasksWhenPumped)
{
    std::thread::id pumpThread = std::this_thread::get_id(), ranOn;
    // Needs no atomic: the tasks that change it run on the thread that pumps and reads it.
    int ran = 0;
    {
        ManualMainQueue main;
        std::thread poster([&] {
            MainQueue::async([&] {
                ranOn = std::this_thread::get_id();
                ++ran;
            });
        });
        EXPECT_TRUE(main.pumpUntil([&] { return ran == 1; }, 10s));
        poster.join();
        EXPECT_EQ(ranOn, pumpThread);
        // Tasks posted by a pumped task wait for the next pump.
        MainQueue::async([&] { MainQueue::async([&] { ++ran; }); });
        // Runs only the outer task; the inner one it posts is left for the second pump, so each
        // returns 1.
        EXPECT_EQ(main.pump(), 1u);
        EXPECT_EQ(main.pump(), 1u);
        EXPECT_EQ(ran, 2);
        EXPECT_FALSE(main.pumpUntil([] { return false; }, 10ms));
    }
    LogCapture log;
    // The manual queue was destroyed with the block above, so this task is logged and never run.
    MainQueue::async([&] { ++ran; });
    EXPECT_TRUE(log.contains("dropped"));
    EXPECT_EQ(ran, 2);
}
