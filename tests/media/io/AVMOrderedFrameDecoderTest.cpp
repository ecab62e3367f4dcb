/*
 * Runs the decoder with several workers and checks that decoded frames are delivered in index
 * order, that start refuses work while no worker may take it, and that frames of a past epoch are
 * dropped. Each test holds decoding behind a promise, sets up the awkward state while a worker is
 * stuck, then opens the gate and compares what Delivered collected. Waits have a time limit, so a
 * lost frame fails the test instead of hanging it.
 */
#include "media/io/AVMOrderedFrameDecoder.h"

#include "media/model/AVMMediaFrame.h"
#include "media/time/AVMTimeRange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace pellix {
namespace {

using namespace std::chrono_literals;

// Frames handed over, by the index their range carries, with a wait for a count.
struct Delivered {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint64_t> indexes;

    void add(const AVMOrderedFrameDecoder::FrameRef& frame)
    {
        {
            std::lock_guard lock(mutex);
            indexes.push_back(frame->naturalTimeRange().start);
        }
        changed.notify_all();
    }
    // Returns a copy of the list once count frames are in, or after 20 seconds whatever has
    // arrived. The predicate also covers frames that came before the wait began.
    std::vector<uint64_t> waitFor(size_t count)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 20s, [&] { return indexes.size() >= count; });
        return indexes;
    }
};

// The index becomes the start tick of a one-tick range, which is how Delivered can read it back.
AVMOrderedFrameDecoder::FrameRef frameNumbered(uint64_t index)
{
    return AVMMediaFrame::mediaObjectWithTimeRange(AVMTimeRangeMake(index, 1, AVMTimeBaseMake(1000, 600000)));
}

TEST(AVMOrderedFrameDecoder, HandsFramesOverInOrderWhateverOrderTheyFinishIn)
{
    std::atomic<uint64_t> epoch{0};
    AVMOrderedFrameDecoder decoder(4, "test", [&] { return epoch.load(); });
    Delivered delivered;
    // Later frames finish first; frame 2 cannot be decoded and is passed over.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    for (uint64_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(decoder.start(
                i, 0,
                [gate](uint64_t index, size_t) -> AVMOrderedFrameDecoder::FrameRef {
                    if (index == 0) {
                        gate.wait();
                    }
                    return index == 2 ? nullptr : frameNumbered(index);
                },
                [&](uint64_t, const auto& frame) { delivered.add(frame); }, nullptr));
    }
    EXPECT_FALSE(decoder.hasIdleWorker());
    // With all four workers taken, start answers busy, so the null callbacks are not needed.
    EXPECT_EQ(decoder.start(4, 0, nullptr, nullptr, nullptr).outcome(), ErrorStatus::Outcome::busy);
    // Gives frames 1 to 3 time to finish, so that an empty list means they are being held back.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(delivered.indexes.empty()); // all wait for frame 0
    // Frames that are decoded but still held count as on their way.
    EXPECT_EQ(decoder.framesOnTheirWay(), 4u);
    release.set_value();
    EXPECT_EQ(delivered.waitFor(3), (std::vector<uint64_t>{0, 1, 3}));
    // The count may drop slightly after the last delivery is seen, so it is polled for up to 4
    // seconds (400 x 10 ms).
    for (int i = 0; i < 400 && decoder.framesOnTheirWay() > 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(decoder.framesOnTheirWay(), 0u);
}

TEST(AVMOrderedFrameDecoder, FramesOfALeftPositionAreDroppedAndTheLimitHolds)
{
    std::atomic<uint64_t> epoch{0};
    AVMOrderedFrameDecoder decoder(3, "test", [&] { return epoch.load(); });
    decoder.setWorkerLimit(1);
    EXPECT_EQ(decoder.workerLimit(), 1u);
    Delivered delivered;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> decoded{0};
    const auto decode = [&](uint64_t index, size_t) {
        gate.wait();
        ++decoded;
        return frameNumbered(index);
    };
    const auto deliver = [&](uint64_t, const auto& frame) { delivered.add(frame); };
    ASSERT_TRUE(decoder.start(0, 0, decode, deliver, nullptr));
    // One worker at a time.
    EXPECT_EQ(decoder.start(1, 0, decode, deliver, nullptr).outcome(), ErrorStatus::Outcome::busy);

    // The read head moves to frame 7 while frame 0 is still decoding.
    epoch = 1;
    // Frame 0 was started under epoch 0, so its result is dropped and frame 7 need not wait for
    // it.
    decoder.restartAt(7, 1);
    release.set_value();
    for (int i = 0; i < 400 && !decoder.hasIdleWorker(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(decoder.start(7, 1, decode, deliver, nullptr));
    EXPECT_EQ(delivered.waitFor(1), (std::vector<uint64_t>{7}));
    // A frame started under the old epoch is not even decoded.
    const int before = decoded.load();
    for (int i = 0; i < 400 && !decoder.hasIdleWorker(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    // start accepts the old epoch 0; the frame is discarded later, which the unchanged decode
    // count shows.
    ASSERT_TRUE(decoder.start(8, 0, decode, deliver, nullptr));
    for (int i = 0; i < 400 && !decoder.hasIdleWorker(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(decoded.load(), before);
    // One index is already there, so this returns at once; a size of 1 means neither frame 0 nor
    // frame 8 was delivered.
    EXPECT_EQ(delivered.waitFor(1).size(), 1u);
}

} // namespace
} // namespace pellix
