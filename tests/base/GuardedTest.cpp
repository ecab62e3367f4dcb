/*
 * Checks two concurrency helpers: a value changed through callbacks so that no thread's update is
 * lost, and a claim on an atomic flag that clears it at the end of its scope unless it was handed
 * over.
 */
#include "base/Guarded.h"
#include "base/ScopedClaim.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace pellix {
namespace {

TEST(Guarded, UpdatesFromManyThreadsAreNeverLost)
{
    Guarded<std::vector<int>> values;
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&values, t] {
            // Unserialised push_back calls would race on the vector, so only exclusive access
            // gives exactly 4 * 1000 elements.
            for (int i = 0; i < 1000; ++i)
                values.with([&](std::vector<int>& v) { v.push_back(t); });
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(values.with([](const std::vector<int>& v) { return v.size(); }), 4000u);
    EXPECT_EQ(values.exchange({}).size(), 4000u);
    EXPECT_TRUE(values.get().empty());
}

TEST(ScopedClaim, OnlyOneHolderAtATimeAndTheFlagClearsOnEveryExit)
{
    std::atomic<bool> busy{false};
    {
        ScopedClaim first = ScopedClaim::tryClaim(busy);
        EXPECT_TRUE(first.held());
        // The failed claim is a temporary destroyed within this statement; its destructor must not
        // clear a flag it does not hold.
        EXPECT_FALSE(ScopedClaim::tryClaim(busy).held()); // a second claim fails and leaves it set
        EXPECT_TRUE(busy.load());
        ScopedClaim moved = std::move(first); // handed on to later work: still one claim
        EXPECT_TRUE(moved.held());
        EXPECT_TRUE(busy.load());
    }
    EXPECT_FALSE(busy.load());
    const auto claimAndThrow = [&busy] {
        ScopedClaim claim = ScopedClaim::tryClaim(busy);
        throw std::runtime_error("early exit");
    };
    EXPECT_THROW(claimAndThrow(), std::runtime_error);
    EXPECT_FALSE(busy.load());
    ScopedClaim early = ScopedClaim::tryClaim(busy);
    // The flag clears here, although the object itself lives until the test ends.
    early.release();
    EXPECT_FALSE(busy.load());
    EXPECT_TRUE(ScopedClaim::tryClaim(busy).held());
    {
        // Handed over to work that ends it itself: the scope's end leaves the flag set.
        ScopedClaim handed = ScopedClaim::tryClaim(busy);
        handed.handOver();
    }
    EXPECT_TRUE(busy.load());
}

} // namespace
} // namespace pellix
