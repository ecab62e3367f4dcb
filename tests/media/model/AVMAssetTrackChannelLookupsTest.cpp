/*
 * Checks how a channel finds frames by index, range, time and class, and how its slots behave when
 * frames are replaced, cleared or appended. A slot holds either a real frame or the shared empty
 * frame, so the number of slots and the number of real frames can differ, and much of the checking
 * is about which of the two a call reports. Lookups answer through callbacks; the helpers wait for
 * the answer and return it as a value. Frames are compared by pointer, so a match means the very
 * same object.
 */
#include "media/model/AVMAssetTrackChannel.h"
#include "media/model/AVMAudioMediaFrame.h"
#include "media/model/ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace pellix;
using test::videoFrameAt;

namespace {

using FrameRef = std::shared_ptr<AVMMediaFrame>;
using Found = std::pair<FrameRef, uint64_t>;

// A channel holding ten frames of 600 ticks ({1, 600}): frame i covers [i, i + 1] seconds.
struct TenFrames {
    AVMAssetTrackChannel channel;
    std::vector<FrameRef> frames;

    // The frames go in through the synchronous insertion, so the buffer is complete when the
    // constructor returns. Passing nullptr means the resulting count is not wanted.
    TenFrames()
    {
        for (uint64_t i = 0; i < 10; ++i) {
            frames.push_back(videoFrameAt(i * 600, 600));
            channel.simpleInsertionOfFrameIntoTheBuffer(frames.back(), nullptr);
        }
    }
};

FrameRef frameAt(AVMAssetTrackChannel& channel, uint64_t index)
{
    return test::await<FrameRef>(
            [&](std::function<void(FrameRef)> done) { channel.mediaFrameAtIndex(index, std::move(done)); });
}

// The optional keeps two answers apart: an empty list for a valid location with length 0, and no
// value for a location outside the buffer.
std::optional<std::vector<FrameRef>> framesFor(AVMAssetTrackChannel& channel, uint64_t location,
                                               uint64_t length)
{
    using Result = std::optional<std::vector<FrameRef>>;
    return test::await<Result>([&](std::function<void(Result)> done) {
        channel.mediaFramesForRange(location, length, std::move(done));
    });
}

// Returns the frame with its slot index; a miss is a null frame with kAVMNotFound.
Found encompassing(AVMAssetTrackChannel& channel, double seconds)
{
    return test::await<Found>([&](std::function<void(Found)> done) {
        channel.locateQueuedMediaFrameEncompassingTimeStamp(seconds, [done](FrameRef f, uint64_t i) {
            done({f, i});
        });
    });
}

// Searches for video frames alone. The tolerance is how many slots away from index a match may
// lie, in either direction.
Found closestVideo(AVMAssetTrackChannel& channel, uint64_t index, uint64_t tolerance)
{
    return test::await<Found>([&](std::function<void(Found)> done) {
        channel.mediaFrameOfClass(AVMAssetTrackChannel::frameClass<AVMVideoMediaFrame>(), index, tolerance,
                                  [done](FrameRef f, uint64_t i) {
                                      done({f, i});
                                  });
    });
}

} // namespace

TEST(AVMAssetTrackChannelLookups, FrameAtIndexAndRanges)
{
    TenFrames ten;
    EXPECT_EQ(frameAt(ten.channel, 0), ten.frames[0]);
    EXPECT_EQ(frameAt(ten.channel, 9), ten.frames[9]);
    // Ten frames have indexes 0 to 9, so 10 is the first one past the end and gives null, as does
    // the not-found marker.
    EXPECT_EQ(frameAt(ten.channel, 10), nullptr);
    EXPECT_EQ(frameAt(ten.channel, kAVMNotFound), nullptr);

    // A range that starts inside the buffer is cut to what is there: location 8 with length 5
    // gives slots 8 and 9, whose starts are 8 x 600 = 4800 and 5400. A range that starts at the
    // slot count, here 10, gives no value at all.
    struct Case {
        uint64_t location, length;
        std::optional<std::vector<uint64_t>> starts;
    } cases[] = {
            {8, 5, std::vector<uint64_t>{4800, 5400}}, // cut at the end
            {0, 10, std::vector<uint64_t>{0, 600, 1200, 1800, 2400, 3000, 3600, 4200, 4800, 5400}},
            {3, 0, std::vector<uint64_t>{}},
            {10, 1, std::nullopt},
            {kAVMNotFound, kAVMNotFound, std::nullopt},
    };
    for (const auto& c : cases) {
        auto found = framesFor(ten.channel, c.location, c.length);
        // This must stop the test on a mismatch, because c.starts is dereferenced below whenever a
        // result was found.
        ASSERT_EQ(found.has_value(), c.starts.has_value()) << c.location;
        if (found) {
            EXPECT_EQ(test::startsOf(*found), *c.starts) << c.location;
        }
    }
    // In an empty channel even location 0 lies past the end.
    AVMAssetTrackChannel empty;
    EXPECT_FALSE(framesFor(empty, 0, 1).has_value());

    using Map = std::map<uint64_t, FrameRef>;
    // Index 50 has no slot and is left out of the map, not entered with a null frame.
    auto byIndex = test::await<Map>([&](std::function<void(Map)> done) {
        ten.channel.asynchronuslyFindMediaFramesAtIndexes({1, 3, 50}, std::move(done));
    });
    EXPECT_EQ(byIndex, (Map{{1, ten.frames[1]}, {3, ten.frames[3]}}));

    auto all = test::await<std::vector<FrameRef>>([&](std::function<void(std::vector<FrameRef>)> done) {
        ten.channel.asynchronuslyFindAllMediaFrames(done);
    });
    EXPECT_EQ(all, ten.frames);
}

TEST(AVMAssetTrackChannelLookups, FrameEncompassingATime)
{
    TenFrames ten;
    // Seconds are compared with ranges in ticks of 1/600 second: 2.5 s is tick 1500, inside frame
    // 2, which covers 1200 to 1800. Both ends of a range count as inside, so 10.0 s, the out time
    // of the last frame, still finds frame 9.
    struct Case {
        double seconds;
        uint64_t index;
    } cases[] = {
            {0.0, 0},
            {2.5, 2},
            {3.0, 2}, // the out time of frame 2 and the in time of frame 3: the earlier frame
            {10.0, 9},
            {10.5, kAVMNotFound},
            {-1.0, kAVMNotFound},
    };
    for (const auto& c : cases) {
        auto [frame, index] = encompassing(ten.channel, c.seconds);
        EXPECT_EQ(index, c.index) << c.seconds;
        EXPECT_EQ(frame, c.index == kAVMNotFound ? nullptr : ten.frames[c.index]) << c.seconds;
    }
}

TEST(AVMAssetTrackChannelLookups, ClosestFrameOfAClassPassesOverPlaceholders)
{
    auto placeholder = AVMMediaFrame::sharedEmptyFrame();
    // Distance is counted in slots. In the tie case, slots 1 and 3 are both one away from index 2,
    // and 3 is chosen. With index 4 and tolerance 2, the video in slot 0 is four away and is not
    // found. An index outside the buffer finds nothing even if the tolerance would reach a frame,
    // while a huge tolerance from a valid index simply covers the whole buffer.
    struct Case {
        const char* name;
        std::vector<bool> videoAt; // false: the slot holds the placeholder
        uint64_t index, tolerance, expected;
    } cases[] = {
            {"the slot itself", {true, true, true}, 1, 0, 1},
            {"later index wins a tie", {false, true, false, true}, 2, 1, 3},
            {"earlier when only that one", {true, false, false}, 1, 1, 0},
            {"tolerance 0 looks at the slot alone", {true, false, true}, 1, 0, kAVMNotFound},
            {"nothing within the tolerance", {true, false, false, false, false}, 4, 2, kAVMNotFound},
            {"index beyond the buffer", {true, true}, 2, 5, kAVMNotFound},
            {"tolerance beyond both ends", {false, false, true}, 0, kAVMNotFound, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AVMAssetTrackChannel channel;
        std::vector<FrameRef> slots;
        for (size_t i = 0; i < c.videoAt.size(); ++i) {
            // Both arms of the conditional need the same type, hence the explicit FrameRef.
            slots.push_back(c.videoAt[i] ? FrameRef(videoFrameAt(i * 600)) : placeholder);
            test::await<bool>([&](std::function<void(bool)> done) {
                // Replacement with growth puts a frame or placeholder at exactly slot i, which at
                // this point is one past the end. Waiting for each call keeps the slots in step
                // with the table.
                channel.replaceFrameAtIndex(i, slots.back(), true,
                                            [done](uint64_t, const FrameRef&) { done(true); });
            });
        }
        auto [frame, index] = closestVideo(channel, c.index, c.tolerance);
        EXPECT_EQ(index, c.expected);
        EXPECT_EQ(frame, c.expected == kAVMNotFound ? nullptr : slots[c.expected]);
    }
    // Placeholders are plain frames: an audio search finds nothing among video frames.
    TenFrames ten;
    // Tolerance 10 around index 5 reaches all ten slots, so the miss comes from the class and not
    // from the distance.
    auto found = test::await<Found>([&](std::function<void(Found)> done) {
        ten.channel.mediaFrameOfClass(AVMAssetTrackChannel::frameClass<AVMAudioMediaFrame>(), 5, 10,
                                      [done](FrameRef f, uint64_t i) {
                                          done({f, i});
                                      });
    });
    EXPECT_EQ(found, Found(nullptr, kAVMNotFound));
}

TEST(AVMAssetTrackChannelSlots, ReplacementGrowsTheBufferWithPlaceholders)
{
    AVMAssetTrackChannel channel;
    auto a = videoFrameAt(0), b = videoFrameAt(600), late = videoFrameAt(2400);
    channel.simpleInsertionOfFrameIntoTheBuffer(a, nullptr);
    channel.simpleInsertionOfFrameIntoTheBuffer(b, nullptr);

    using Report = std::pair<uint64_t, FrameRef>;
    // Returns the reported count with the reported frame. The count is that of real frames, not of
    // slots, and the frame is handed back even when it was not placed.
    auto replace = [&](uint64_t index, FrameRef frame, bool expand) {
        return test::await<Report>([&](std::function<void(Report)> done) {
            channel.replaceFrameAtIndex(index, frame, expand, [done](uint64_t n, FrameRef f) {
                done({n, f});
            });
        });
    };
    EXPECT_EQ(replace(7, late, false), Report(2, late)); // beyond the buffer, no growth: nothing placed
    EXPECT_EQ(channel.channelFrameCount(), 2u);
    EXPECT_EQ(channel.indexesContainingRealFrames(), (std::set<uint64_t>{0, 1}));

    // Slot 4 is asked for while the buffer has two slots, so slots 2 and 3 are filled with
    // placeholders. The report says 3, for the frames in slots 0, 1 and 4, although there are now
    // five slots.
    EXPECT_EQ(replace(4, late, true), Report(3, late));
    auto slots = channel.channelFrames();
    ASSERT_EQ(slots.size(), 5u);
    EXPECT_EQ(slots[2], AVMMediaFrame::sharedEmptyFrame());
    EXPECT_EQ(slots[3], AVMMediaFrame::sharedEmptyFrame());
    EXPECT_EQ(slots[4], late);
    EXPECT_EQ(late->previousFrame(), nullptr); // a placeholder hands on no links
    EXPECT_EQ(channel.totalFrameSlots(), 5u);
    EXPECT_EQ(channel.indexesContainingRealFrames(), (std::set<uint64_t>{0, 1, 4}));

    // Replacing a real frame moves its links to the newcomer.
    auto swap = videoFrameAt(600);
    EXPECT_EQ(replace(1, swap, false), Report(3, swap));
    EXPECT_EQ(a->nextFrame(), swap);
    EXPECT_EQ(swap->previousFrame(), a);
    // The frame that was replaced must let go of its old neighbour, or it would still lead into a
    // buffer it has left.
    EXPECT_EQ(b->previousFrame(), nullptr);

    // Replacing with the placeholder empties the slot.
    EXPECT_EQ(replace(0, AVMMediaFrame::sharedEmptyFrame(), false).first, 2u);
    // The frames in slots 1 and 4 remain.
    EXPECT_EQ(channel.totalEnqueuedMediaFrames(), 2u);
}

TEST(AVMAssetTrackChannelSlots, ClearingLeavesPlaceholdersAndTheCountsFollow)
{
    TenFrames ten;
    auto& channel = ten.channel;
    // The completion handler takes no arguments, so the bool serves merely as a signal that it
    // ran.
    test::await<bool>([&](std::function<void(bool)> done) {
        channel.removeFramesAllNonEmptyFramesWithCompletionHandler([done] { done(true); });
    });
    // Clearing keeps the slots: channelFrameCount and totalFrameSlots stay at 10 while the count
    // of real frames falls to 0. The last enqueued start also survives, 9 x 600 = 5400.
    EXPECT_EQ(channel.channelFrameCount(), 10u);
    EXPECT_EQ(channel.totalFrameSlots(), 10u);
    EXPECT_EQ(channel.totalEnqueuedMediaFrames(), 0u);
    EXPECT_TRUE(channel.indexesContainingRealFrames().empty());
    EXPECT_EQ(channel.lastPTSEnqueued(), 5400u);

    // Time-ordered insertion lands after the placeholders...
    auto next = videoFrameAt(6000);
    channel.simpleInsertionOfFrameIntoTheBuffer(next, nullptr);
    EXPECT_EQ(channel.channelFrames().back(), next);
    EXPECT_EQ(channel.totalEnqueuedMediaFrames(), 1u);

    // ...and a slot append goes right after the last real frame, replacing a placeholder there.
    auto appended = videoFrameAt(6600);
    using Report = std::pair<uint64_t, FrameRef>;
    auto report = test::await<Report>([&](std::function<void(Report)> done) {
        channel.asynchronuslyAppendFrameToTheFrameBuffer(appended, [done](uint64_t n, FrameRef f) {
            done({n, f});
        });
    });
    // The append reports slots, unlike the replacement above: ten placeholders plus two real
    // frames make 12. The two real ones sit in slots 10 and 11.
    EXPECT_EQ(report, Report(12, appended));
    EXPECT_EQ(appended->previousFrame(), next);
    EXPECT_EQ(next->nextFrame(), appended);
    EXPECT_EQ(channel.indexesContainingRealFrames(), (std::set<uint64_t>{10, 11}));
    EXPECT_EQ(channel.totalEnqueuedMediaFrames(), 2u);

    // A slot append into a cleared buffer fills slot 0.
    TenFrames other;
    test::await<bool>([&](std::function<void(bool)> done) {
        other.channel.removeFramesAllNonEmptyFramesWithCompletionHandler([done] { done(true); });
    });
    auto first = videoFrameAt(0);
    report = test::await<Report>([&](std::function<void(Report)> done) {
        other.channel.asynchronuslyAppendFrameToTheFrameBuffer(first, [done](uint64_t n, FrameRef f) {
            done({n, f});
        });
    });
    // The count stays 10 because the frame took over the placeholder in slot 0 and added no slot.
    EXPECT_EQ(report, Report(10, first));
    EXPECT_EQ(other.channel.channelFrames()[0], first);
    EXPECT_EQ(other.channel.totalEnqueuedMediaFrames(), 1u);
}
