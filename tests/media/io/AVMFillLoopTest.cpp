// The fill loop end to end: pipelines from the class builder, a synthetic decoder, and players
// that remove presented frames.
#include "media/io/AVMOptionKeys.h"
#include "media/io/IoTestSupport.h"
#include "media/model/AVMMutableComposition.h"
#include "media/model/AVMMutableCompositionTrack.h"

#include <gtest/gtest.h>

#include <thread>

using namespace pellix;

namespace {

using FrameRef = std::shared_ptr<AVMMediaFrame>;
constexpr uint64_t kTick = test::SyntheticReader::kTicksPerFrame;

// Gives the start times expected of consecutive frames, in ticks: startsFrom(3, 25) runs from 3 *
// kTick to 27 * kTick. A count of zero gives an empty list.
std::vector<uint64_t> startsFrom(uint64_t firstFrame, uint64_t count)
{
    std::vector<uint64_t> starts;
    for (uint64_t i = 0; i < count; ++i) {
        starts.push_back((firstFrame + i) * kTick);
    }
    return starts;
}

// Waits until the reader and the channels have nothing more queued: the loop has come to rest.
void settle(test::SyntheticReader& reader, const AVMAssetTrack& track)
{
    // A finished read can queue work on a channel, and channel work can ask for another read, so
    // one pass could miss the follow-up. The rounds are fixed in number, so tests first wait for
    // the expected count and settle afterwards.
    for (int round = 0; round < 3; ++round) {
        reader.finishQueuedReads();
        for (const auto& entry : track.channelRegistry()) {
            test::drain(*entry.second);
        }
    }
}

// Holds strong references to one video track and everything built around it, so the whole chain
// stays alive as long as the clip does and is let go with it.
struct VideoClip {
    std::shared_ptr<AVMMutableComposition> composition =
            AVMMutableComposition::mutableCompositionWithTimeRange({});
    std::shared_ptr<AVMMutableCompositionTrack> track;
    std::shared_ptr<AVMAssetTrackIOPipeline> pipeline;
    std::shared_ptr<test::SyntheticReader> reader;
    std::shared_ptr<AVMAssetTrackChannel> channel;

    explicit VideoClip(int64_t secondsToBuffer)
    {
        track = composition->addMutableTrackOfMediaType(AVMMediaTypeVideo, {}, 1);
        // 25000 over 1000 is 25 frames a second. The channel limit is this rate times the seconds
        // to buffer: 25 for one second, 75 for three.
        track->setNaturalFrameRate({25000, 1000, 1000});
        const Dictionary options{{kAVMTotalNumberOfSecondsToBufferKey, Value(secondsToBuffer)}};
        pipeline = test::buildSynthetic(composition->tracks(), options).at(0);
        reader = test::syntheticReaderOf(pipeline);
        // The track comes with channel 0, so none has to be added.
        channel = track->channelWithId(0);
    }
};

} // namespace

TEST(AVMFillLoop, FillsToTheLimitStopsAndRefillsWhenPlayersRemoveFrames)
{
    VideoClip clip(1); // 1 s at 25 fps: limit 25
    ASSERT_EQ(clip.pipeline->channelMediaFrameLimit(), 25u);

    clip.reader->readNextDataSegment();
    // Reaching 25 is only half the check. Settling afterwards gives a loop that failed to stop the
    // time to go past it.
    ASSERT_TRUE(test::eventually([&] { return clip.channel->channelFrameCount() == 25; }));
    settle(*clip.reader, *clip.track);
    EXPECT_EQ(clip.reader->segments.load(), 25u);
    EXPECT_EQ(clip.channel->channelFrameCount(), 25u);
    EXPECT_EQ(clip.channel->totalEnqueuedMediaFrames(), 25u);
    EXPECT_EQ(test::startsOf(clip.channel->channelFrames()), startsFrom(0, 25));

    // A player presents three frames and removes them with read-more: each removal restarts the loop.
    const auto presented = clip.channel->channelFrames();
    // The frames come from a copy of the list taken beforehand, so indexes 0 to 2 still name the
    // presented frames while the channel shrinks and refills.
    for (int i = 0; i < 3; ++i) {
        clip.pipeline->asynchronuslyDequeueFrame(presented[i], 0, true);
    }
    // 25 segments filled the channel and each of the three removals allows one more, making 28.
    // The channel then holds frames 3 to 27.
    ASSERT_TRUE(test::eventually([&] { return clip.reader->segments.load() == 28; }));
    settle(*clip.reader, *clip.track);
    EXPECT_EQ(clip.reader->segments.load(), 28u);
    EXPECT_EQ(test::startsOf(clip.channel->channelFrames()), startsFrom(3, 25));
    EXPECT_EQ(clip.channel->totalEnqueuedMediaFrames(), 25u);

    // Without read-more the buffer just shrinks.
    uint64_t count = 0;
    // The count passed by pointer receives what is left after the removal, 25 - 1 = 24.
    clip.pipeline->simpleDequeueFrame(clip.channel->channelFrames().front(), 0, &count, false);
    settle(*clip.reader, *clip.track);
    EXPECT_EQ(count, 24u);
    EXPECT_EQ(clip.channel->totalEnqueuedMediaFrames(), 24u);
    EXPECT_EQ(clip.reader->segments.load(), 28u);
    EXPECT_LE(clip.reader->largestCount->load(), 25u);
}

TEST(AVMFillLoop, EndsWhenTheSourceRunsOut)
{
    VideoClip clip(3); // limit 75
    // Ten frames are far below the limit of 75, so only the end of the source can stop the loop.
    // The segment count stays at 10, so an attempt that finds nothing is not counted.
    clip.reader->sourceFrames = 10;
    clip.reader->readNextDataSegment();
    ASSERT_TRUE(test::eventually([&] { return clip.channel->channelFrameCount() == 10; }));
    settle(*clip.reader, *clip.track);
    EXPECT_EQ(clip.channel->channelFrameCount(), 10u);
    EXPECT_EQ(clip.reader->segments.load(), 10u);
}

TEST(AVMFillLoop, EightChannelsFedByOneReaderNeverExceedTheLimit)
{
    // The source is 25 times the limit, so each channel has to be refilled again and again while
    // its player runs.
    constexpr uint64_t kLimit = 12;
    constexpr uint64_t kSource = 300;
    auto composition = AVMMutableComposition::mutableCompositionWithTimeRange({});
    auto track = composition->addMutableTrackOfMediaType(AVMMediaTypeAudio, {}, 1);
    // Seven channels join channel 0, which makes eight.
    for (int i = 1; i < 8; ++i) {
        track->addMutableTrackChannelWithPreferredChannelId(i);
    }
    auto pipeline = test::buildSynthetic(composition->tracks()).at(0);
    ASSERT_EQ(pipeline->channelMediaFrameLimit(), 1000u);
    // The default of 1000 exceeds the 300 source frames and would never hold the reader back. It
    // is lowered before the first read so that the limit governs from the start.
    pipeline->updateChannelMediaFrameLimit(kLimit);
    auto reader = test::syntheticReaderOf(pipeline);
    reader->sourceFrames = kSource;

    reader->readNextDataSegment();
    // Players start only once every channel is full, so they all begin at frame 0 with the reader
    // held at the limit.
    ASSERT_TRUE(test::eventually([&] {
        for (const auto& entry : track->channelRegistry()) {
            if (entry.second->channelFrameCount() < kLimit) {
                return false;
            }
        }
        return true;
    }));

    // One player per channel, each at its own pace, removes every frame it presents with read-more.
    std::atomic<uint64_t> largestSeen{0};
    std::vector<std::thread> players;
    std::atomic<int> finished{0};
    for (const auto& [id, channel] : track->channelRegistry()) {
        // The id and channel are copied into the lambda because structured bindings cannot be
        // captured directly in C++17, and because each thread outlives its loop pass.
        players.emplace_back([&, id = id, channel = channel] {
            uint64_t presented = 0;
            // A stalled fill ends the loop at the deadline instead of hanging the join; that
            // player then does not count as finished.
            const auto deadline = std::chrono::steady_clock::now() + test::kWaitLimit;
            while (presented < kSource && std::chrono::steady_clock::now() < deadline) {
                auto frames = channel->channelFrames();
                uint64_t seen = largestSeen.load();
                // Raises the shared maximum without a lock. A failed exchange reloads seen: with
                // 11 frames against 9, if another thread stores 12 first, seen becomes 12 and the
                // loop ends.
                while (frames.size() > seen && !largestSeen.compare_exchange_weak(seen, frames.size())) {}
                if (frames.empty()) {
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                    continue;
                }
                // The nth frame presented must start at n * kTick, so a lost, repeated or
                // misplaced frame fails here. The assertion leaves only this thread's lambda, and
                // the finished count then falls short.
                ASSERT_EQ(frames.front()->naturalTimeRange().start, presented * kTick) << "channel " << id;
                uint64_t count = 0;
                // The next pass expects a new front frame, so the removal must be complete when
                // this returns.
                pipeline->simpleDequeueFrame(frames.front(), static_cast<uint64_t>(id), &count, true);
                ++presented;
                // Pauses range from 0 for channel 0 to 140 microseconds for channel 7. The reader
                // has to wait for the slowest channel while faster ones run empty.
                std::this_thread::sleep_for(std::chrono::microseconds(20 * id));
            }
            if (presented == kSource) {
                ++finished;
            }
        });
    }
    for (auto& player : players) {
        player.join();
    }
    EXPECT_EQ(finished.load(), 8); // every channel received the whole source, in order
    EXPECT_LE(largestSeen.load(), kLimit);
    EXPECT_LE(reader->largestCount->load(), kLimit);
    // One segment serves all eight channels, so 300 are read and not 2400.
    EXPECT_EQ(reader->segments.load(), kSource);
    for (const auto& entry : track->channelRegistry()) {
        EXPECT_EQ(entry.second->totalEnqueuedMediaFrames(), 0u);
    }
}

TEST(AVMFillLoop, FramesDecodedBeforeASeekAreDroppedOnInsertion)
{
    VideoClip clip(1);
    clip.pipeline->updateChannelMediaFrameLimit(10);
    auto decoding = std::make_shared<std::promise<void>>();
    auto release = std::make_shared<std::promise<void>>();
    auto released = release->get_future().share();
    // Frame 3 is still being decoded when the player seeks.
    clip.reader->beforeDelivery = [decoding, released](uint64_t index) {
        // The hook must match only once, since a second set_value would throw. After the move
        // reading goes on from frame 100, so index 3 does not come round again.
        if (index == 3) {
            decoding->set_value();
            released.wait_for(test::kWaitLimit);
        }
    };
    clip.reader->readNextDataSegment();
    // The seek may start only when frame 3 is known to be in decoding; otherwise the move could
    // run first and no outdated frame would exist.
    ASSERT_EQ(decoding->get_future().wait_for(test::kWaitLimit), std::future_status::ready);

    // The seek: move the read head (queued behind the segment being decoded) and empty the channel.
    auto moved = std::make_shared<std::promise<bool>>();
    clip.reader->repositionReadHeadToFrameAtIndex(100, [moved](bool ok) { moved->set_value(ok); });
    // Emptying completes while the read queue is still blocked, so the channel is known to be
    // empty before frame 3 is let through.
    test::await<bool>([&](std::function<void(bool)> done) {
        clip.pipeline->asynchronuslyDequeueAllFramesFromChannelAtIndex(0, true, [done] { done(true); });
    });
    EXPECT_EQ(clip.channel->channelFrameCount(), 0u);

    release->set_value(); // frame 3 now reaches the channel, decoded under the earlier position
    ASSERT_EQ(moved->get_future().wait_for(test::kWaitLimit), std::future_status::ready);
    ASSERT_TRUE(test::eventually([&] { return clip.channel->channelFrameCount() == 10; }));
    settle(*clip.reader, *clip.track);
    // Expects frames 100 to 109. Had frame 3 been accepted, its start would appear in this list.
    EXPECT_EQ(test::startsOf(clip.channel->channelFrames()), startsFrom(100, 10));
    EXPECT_EQ(clip.channel->totalEnqueuedMediaFrames(), 10u);
}

TEST(AVMFillLoop, DisplayAudioAndReaderThreadsShareAChannel)
{
    // The reader fills from its queue, a display thread looks frames up by time and removes
    // what it presented, an audio-side thread reads counts and looks frames up by index.
    VideoClip clip(1);
    clip.pipeline->updateChannelMediaFrameLimit(16);
    constexpr uint64_t kPresent = 2000;
    clip.reader->readNextDataSegment();

    std::atomic<bool> done{false};
    std::atomic<uint64_t> inconsistencies{0};
    std::thread audio([&] {
        while (!done.load()) {
            const auto frames = clip.channel->channelFrames();
            // The two counts are read at different moments and may differ from each other, so each
            // is compared with the limit alone.
            if (frames.size() > 16 || clip.channel->totalEnqueuedMediaFrames() > 16) {
                ++inconsistencies;
            }
            // The results are ignored; the calls are there to overlap with insertions and removals
            // on the other threads.
            clip.channel->mediaFrameAtIndex(0, [](FrameRef) {});
            clip.channel->indexesContainingRealFrames();
            std::this_thread::yield();
        }
    });
    std::thread display([&] {
        const auto deadline = std::chrono::steady_clock::now() + test::kWaitLimit;
        for (uint64_t shown = 0; shown < kPresent && std::chrono::steady_clock::now() < deadline;) {
            // Aims one tick past the frame's start, at 600 ticks a second, so that rounding cannot
            // select the frame before it. Frame 0 is looked up at 1/600 s.
            const double seconds = (double(shown * kTick) + 1.0) / 600.0;
            const auto [frame, index] = test::await<std::pair<FrameRef, uint64_t>>([&](auto found) {
                clip.channel->locateQueuedMediaFrameEncompassingTimeStamp(seconds,
                                                                          [found](FrameRef f, uint64_t i) {
                                                                              found({f, i});
                                                                          });
            });
            // No frame means the reader has not caught up yet. The same position is tried again,
            // as shown advances only after a presentation.
            if (!frame) {
                std::this_thread::yield();
                continue;
            }
            // Index 0 is required because every earlier frame was removed, so the removal
            // requested in the previous pass must take effect before this lookup.
            if (frame->naturalTimeRange().start != shown * kTick || index != 0) {
                ++inconsistencies;
            }
            clip.pipeline->asynchronuslyDequeueFrame(frame, 0, true);
            ++shown;
        }
        // Set on success and on timeout alike; without it the audio thread would loop forever and
        // its join would not return.
        done = true;
    });
    display.join();
    audio.join();
    EXPECT_EQ(inconsistencies.load(), 0u);
    ASSERT_TRUE(test::eventually([&] { return clip.channel->channelFrameCount() == 16; }));
    settle(*clip.reader, *clip.track);
    // After 2000 presentations the full channel must hold frames 2000 to 2015.
    EXPECT_EQ(test::startsOf(clip.channel->channelFrames()), startsFrom(kPresent, 16));
    EXPECT_EQ(clip.channel->totalEnqueuedMediaFrames(), 16u);
    EXPECT_LE(clip.reader->largestCount->load(), 16u);
}

TEST(AVMFillLoop, AReleasedCompositionFreesItsFramesAndReaders)
{
    // Weak pointers watch each object without keeping it alive. They are declared outside the
    // inner scope so that they can be examined after the clip is gone.
    std::weak_ptr<AVMMutableComposition> composition;
    std::weak_ptr<AVMAssetTrack> track;
    std::weak_ptr<AVMAssetTrackChannel> channel;
    std::weak_ptr<AVMAssetTrackIOPipeline> pipeline;
    std::weak_ptr<AVMAssetTrackReader> reader;
    std::vector<std::weak_ptr<AVMMediaFrame>> frames;
    {
        VideoClip clip(1);
        clip.reader->readNextDataSegment();
        ASSERT_TRUE(test::eventually([&] { return clip.channel->channelFrameCount() == 25; }));
        settle(*clip.reader, *clip.track);
        composition = clip.composition;
        track = clip.track;
        channel = clip.channel;
        pipeline = clip.pipeline;
        reader = clip.reader;
        for (const auto& frame : clip.channel->channelFrames()) {
            frames.emplace_back(frame);
        }
    }
    // The reader's and channel's queues may still hold their last tasks for a moment.
    EXPECT_TRUE(test::eventually([&] { return reader.expired() && channel.expired(); }));
    // Once the reader and channel are gone, the rest must already be gone too, so these are
    // checked without waiting.
    EXPECT_TRUE(composition.expired());
    EXPECT_TRUE(track.expired());
    EXPECT_TRUE(pipeline.expired());
    for (const auto& frame : frames) {
        EXPECT_TRUE(frame.expired());
    }
}
