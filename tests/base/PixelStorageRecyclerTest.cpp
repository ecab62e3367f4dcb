// The pixel-block recycler: steady sizes reuse freed blocks, the bytes kept stay capped, blocks of a
// size nobody asks for any more go back to the allocator, and the shared recycler outlives every
// other thread's use of it, even while the process exits.
#include "base/PixelStorageRecycler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pellix {
namespace {

constexpr size_t kBlock = size_t(4) << 20;
constexpr size_t kAlignment = 64;

TEST(PixelStorageRecycler, AFreedBlockIsGivenAgainForTheSameSizeOnly)
{
    PixelStorageRecycler recycler;
    void* first = recycler.allocate(kBlock, kAlignment).get(); // freed at once: kept
    EXPECT_EQ(recycler.heldBytes(), kBlock);
    EXPECT_EQ(recycler.allocate(kBlock + 64, kAlignment).get() == first, false);
    const auto again = recycler.allocate(kBlock, kAlignment);
    EXPECT_EQ(again.get(), first);
    EXPECT_EQ(recycler.heldBytes(), kBlock + 64); // the other size, freed above
    // Small blocks are never kept.
    recycler.allocate(PixelStorageRecycler::kMinimumRecycledBytes - 1, kAlignment);
    EXPECT_EQ(recycler.heldBytes(), kBlock + 64);
}

TEST(PixelStorageRecycler, ClearedBlocksReadAsZerosFreshOrReused)
{
    PixelStorageRecycler recycler;
    for (const size_t bytes : {kBlock, PixelStorageRecycler::kMinimumRecycledBytes - 1}) {
        void* used = nullptr;
        {
            const auto block = recycler.allocate(bytes, kAlignment);
            std::memset(block.get(), 0xab, bytes); // a picture
            used = block.get();
        }
        const auto cleared = recycler.allocateCleared(bytes, kAlignment);
        ASSERT_TRUE(cleared);
        if (bytes == kBlock) {
            EXPECT_EQ(cleared.get(), used); // the same block, given again
        }
        const auto* first = static_cast<const unsigned char*>(cleared.get());
        EXPECT_TRUE(std::all_of(first, first + bytes, [](unsigned char b) { return b == 0; })) << bytes;
        const auto fresh = recycler.allocateCleared(bytes, kAlignment); // none kept to give
        const auto* freshFirst = static_cast<const unsigned char*>(fresh.get());
        EXPECT_TRUE(std::all_of(freshFirst, freshFirst + bytes, [](unsigned char b) { return b == 0; }))
                << bytes;
    }
}

TEST(PixelStorageRecycler, KeepsAtMostTheCapDroppingTheOldestFirst)
{
    PixelStorageRecycler recycler;
    const size_t count = PixelStorageRecycler::kMaximumHeldBytes / kBlock + 4;
    std::vector<std::shared_ptr<void>> blocks;
    for (size_t i = 0; i < count; ++i) {
        blocks.push_back(recycler.allocate(kBlock, kAlignment));
        ASSERT_TRUE(blocks.back());
    }
    void* newest = blocks.back().get();
    blocks.clear(); // freed oldest first
    EXPECT_EQ(recycler.heldBytes(), PixelStorageRecycler::kMaximumHeldBytes);
    // The oldest kept block is given first; the newest freed one is still kept.
    std::vector<std::shared_ptr<void>> retaken;
    for (size_t i = 0; i < PixelStorageRecycler::kMaximumHeldBytes / kBlock; ++i) {
        retaken.push_back(recycler.allocate(kBlock, kAlignment));
    }
    EXPECT_EQ(retaken.back().get(), newest);
    EXPECT_EQ(recycler.heldBytes(), 0u);
}

// Blocks of a size nobody asks for any more go back to the allocator, except the newest block of
// each of the few sizes asked for most recently: a size asked for once a load keeps its block.
TEST(PixelStorageRecycler, KeepsTheNewestBlockOfEachRecentSize)
{
    constexpr uint64_t kPastStale = PixelStorageRecycler::kStaleAfterRequests + 2;
    const size_t a = kBlock * 2, b = kBlock, c = kBlock + 64, d = kBlock + 128, e = kBlock + 192;
    struct Step {
        size_t bytes;
        uint64_t held; // blocks of the size held at once, then freed together
        uint64_t times;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        size_t heldAfter;
    };
    const Case cases[] = {
            {"a size asked for once outlasts many requests of another",
             {{a, 1, 1}, {b, 1, kPastStale}},
             a + b},
            {"only the newest block of it stays", {{a, 3, 1}, {b, 1, kPastStale}}, a + b},
            {"a size no longer among the recent ones is dropped",
             {{a, 1, 1}, {b, 1, 1}, {c, 1, 1}, {d, 1, 1}, {e, 1, kPastStale}},
             b + c + d + e},
            {"a flood of another size's blocks spares it", {{a, 1, 1}, {b, 15, 1}}, a + 14 * b},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PixelStorageRecycler recycler;
        for (const Step& step : test.steps) {
            for (uint64_t t = 0; t < step.times; ++t) {
                std::vector<std::shared_ptr<void>> blocks;
                for (uint64_t i = 0; i < step.held; ++i) {
                    blocks.push_back(recycler.allocate(step.bytes, kAlignment));
                    ASSERT_TRUE(blocks.back());
                }
            }
        }
        EXPECT_EQ(recycler.heldBytes(), test.heldAfter);
    }
}

// Registered before the shared recycler exists, this runs after every exit-time destructor
// registered later: a reader thread still converting a picture while the process exits.
void allocateAtExit()
{
    PixelStorageRecycler::shared().allocate(kBlock, kAlignment);
    PixelStorageRecycler::shared().allocate(kBlock, kAlignment);
}

TEST(PixelStorageRecyclerDeathTest, TheSharedRecyclerServesThreadsThatOutliveMain)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: no recycler made yet
    EXPECT_EXIT(
            {
                std::atexit(allocateAtExit);
                PixelStorageRecycler::shared().allocate(kBlock, kAlignment); // kept on the shelf
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace pellix
