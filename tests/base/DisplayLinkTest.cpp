#include "base/ClockDisplayLink.h"
#include "base/HostClock.h"
#include "base/ManualDisplayLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace pellix;
using namespace std::chrono_literals;

TEST(ManualDisplayLink, StampsAdvanceByExactlyOnePeriodWhileRunning)
{
    struct Case {
        double hz;
        int64_t period;
    };
    for (const Case& c :
         {Case{60, 16'666'667}, Case{24, 41'666'667}, Case{0, 16'666'667}, Case{-5, 16'666'667}}) {
        ManualDisplayLink link(c.hz, 1'000);
        EXPECT_EQ(link.refreshPeriodNs(), c.period);
        std::vector<DisplayTimeStamp> stamps;
        link.setCallback([&](const DisplayTimeStamp& s) { stamps.push_back(s); });
        link.tick(); // not running: time moves, no callback
        EXPECT_TRUE(stamps.empty());
        link.start();
        link.tick(3);
        link.stop();
        link.tick();
        ASSERT_EQ(stamps.size(), 3u);
        for (size_t i = 0; i < stamps.size(); ++i) {
            EXPECT_EQ(stamps[i].hostTimeNs, 1'000 + int64_t(i + 2) * c.period);
            EXPECT_EQ(stamps[i].refreshPeriodNs, c.period);
        }
        EXPECT_EQ(link.nowNs(), 1'000 + 5 * c.period);
    }
}

TEST(ClockDisplayLink, CallsBackWithFutureRefreshesAndStopsCleanly)
{
    ClockDisplayLink link(200);
    for (int round = 0; round < 3; ++round) {
        std::mutex mutex;
        std::condition_variable called;
        std::vector<DisplayTimeStamp> stamps;
        std::vector<int64_t> calledAt;
        link.setCallback([&](const DisplayTimeStamp& s) {
            std::lock_guard lock(mutex);
            stamps.push_back(s);
            calledAt.push_back(hostTimeNs());
            called.notify_all();
        });
        const int64_t startedAt = hostTimeNs();
        link.start();
        EXPECT_TRUE(link.isRunning());
        {
            // A loaded machine (or a sanitizer build) may hold the clock thread up for a while.
            std::unique_lock lock(mutex);
            called.wait_for(lock, 10s, [&] { return stamps.size() >= 3; });
        }
        link.stop();
        EXPECT_FALSE(link.isRunning());

        std::lock_guard lock(mutex);
        ASSERT_GE(stamps.size(), 3u);
        // The stamp is the refresh being prepared: never before the start, and never far
        // behind the call (a loaded machine may hold the callback thread up for a while).
        EXPECT_GT(stamps[0].hostTimeNs, startedAt);
        for (size_t i = 0; i < stamps.size(); ++i) {
            EXPECT_EQ(stamps[i].refreshPeriodNs, 5'000'000);
            EXPECT_GT(stamps[i].hostTimeNs, calledAt[i] - 200'000'000);
            if (i == 0)
                continue;
            const int64_t step = stamps[i].hostTimeNs - stamps[i - 1].hostTimeNs;
            EXPECT_GT(step, 0);
            EXPECT_EQ(step % 5'000'000, 0); // refreshes stay on one grid, late ones skip
        }
    }
}

TEST(ClockDisplayLink, StopFromItsOwnCallbackDoesNotHang)
{
    auto link = std::make_unique<ClockDisplayLink>(500);
    std::promise<void> stopped;
    std::atomic<int> calls{0};
    link->setCallback([&](const DisplayTimeStamp&) {
        if (++calls == 1) {
            link->stop();
            stopped.set_value();
        }
    });
    link->start();
    ASSERT_EQ(stopped.get_future().wait_for(5s), std::future_status::ready);
    link.reset();
    EXPECT_EQ(calls.load(), 1);
}

// A refresh asked for between refreshes comes at about its time, with the stamp of the refresh
// then being prepared; the grid goes on unchanged, and a stopped link asks for nothing.
TEST(ClockDisplayLink, ExtraRefreshComesBetweenRefreshes)
{
    ClockDisplayLink link(4); // a refresh every 250 ms
    std::mutex mutex;
    std::condition_variable called;
    std::vector<std::pair<int64_t, DisplayTimeStamp>> calls; // when, with what
    link.setCallback([&](const DisplayTimeStamp& s) {
        std::lock_guard lock(mutex);
        calls.emplace_back(hostTimeNs(), s);
        called.notify_all();
    });
    link.requestExtraRefreshAt(0); // not running: nothing
    const auto waitForCalls = [&](size_t n) {
        std::unique_lock lock(mutex);
        return called.wait_for(lock, 10s, [&] { return calls.size() >= n; });
    };
    link.start();
    ASSERT_TRUE(waitForCalls(1)); // the first refresh, on the grid
    const int64_t askedAt = hostTimeNs();
    link.requestExtraRefreshAt(askedAt + 20'000'000);
    link.requestExtraRefreshAt(askedAt + 200'000'000); // a later ask adds nothing
    ASSERT_TRUE(waitForCalls(3));
    link.stop();

    std::lock_guard lock(mutex);
    const auto& [gridAt, grid] = calls[0];
    const auto& [extraAt, extra] = calls[1];
    const auto& [nextAt, next] = calls[2];
    EXPECT_GE(extraAt, askedAt + 20'000'000);
    EXPECT_LT(extraAt, nextAt);
    // The extra refresh prepares the refresh the first one prepared; the grid is kept.
    EXPECT_EQ(extra.hostTimeNs, grid.hostTimeNs);
    EXPECT_EQ(next.hostTimeNs - grid.hostTimeNs, 250'000'000);
    EXPECT_GE(nextAt - gridAt, 200'000'000); // no early grid refresh
}
