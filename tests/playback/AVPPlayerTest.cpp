/*
 * Checks the plain player base, the shuttle request factories and the audio silencing helper
 * directly, with no pipeline or render view. The player tests drive one object through its
 * transport calls and read back its state and what its pause observer was told. The request tests
 * follow a completion handler from being set to being taken and called. The silencing test
 * compares samples before and after the cleared range.
 */
#include "playback/AVPBufferedShuttleRequest.h"
#include "playback/AVPPlaybackFoundation.h"
#include "playback/AVPPlayer.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace pellix {
namespace {

TEST(AVPPlayerTest, BaseTransportOnlyRecordsState)
{
    auto player = std::make_shared<AVPPlayer>();
    EXPECT_TRUE(player->pauseRendering());
    EXPECT_EQ(player->playbackLocation(), 0.0);
    EXPECT_EQ(player->playbackDuration(), 0.0);
    EXPECT_FALSE(player->playerTracksAreBuilt());
    EXPECT_FALSE(player->playerCanBeginPlayback());

    // Subscribing after construction keeps the initial paused state out of the list, so it holds
    // only what later calls report.
    std::vector<bool> seen;
    Subscription subscription =
            player->observePauseRendering([&](const bool& paused) { seen.push_back(paused); });
    player->togglePlayPause();
    player->advanceToNextFrame();
    player->retreatToPreviousFrame();
    player->seekToInitialFrame();
    player->seekToFinalFrame();
    EXPECT_TRUE(player->pauseRendering());
    EXPECT_TRUE(seen.empty());

    player->playMediaAtNormalForwardRate();
    player->forcePause();
    player->forcePause();
    // The second forcePause reports true again although the player is already paused: observers
    // hear each such call, not only changes.
    EXPECT_EQ(seen, (std::vector<bool>{false, true, true}));
}

TEST(AVPPlayerTest, BaseSeekStoresTheLocationAndReportsBeforeReturning)
{
    auto player = std::make_shared<AVPPlayer>();
    player->updatePlaybackLocationToTimeStamp(2.5);
    EXPECT_EQ(player->playbackLocation(), 2.5);

    std::thread::id calledOn;
    bool finished = false;
    player->updatePlaybackLocationToTimeStamp(4.0, [&](bool f) {
        finished = f;
        calledOn = std::this_thread::get_id();
    });
    EXPECT_TRUE(finished);
    // The handler ran on the calling thread before the call returned, so it can capture these
    // locals by reference.
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    EXPECT_EQ(player->playbackLocation(), 4.0);
}

TEST(AVPPlayerTest, ShuttleRequestFactoryMakesTheReceivingClass)
{
    auto plain = AVPShuttleRequest::shuttleRequestWithTimeStamp(1.5);
    EXPECT_EQ(plain->timeStamp(), 1.5);
    EXPECT_FALSE(plain->completionHandler());
    EXPECT_TRUE(plain->shuttlingObjects().empty());

    // The spelled-out pointer type matters: a factory returning the base class pointer would not
    // compile here.
    std::shared_ptr<AVPBufferedShuttleRequest> buffered =
            AVPBufferedShuttleRequest::shuttleRequestWithTimeStamp(3.0);
    EXPECT_EQ(buffered->timeStamp(), 3.0);
    EXPECT_FALSE(buffered->readHeadRepositioned());
    EXPECT_FALSE(buffered->completionHandler());
    // The exchange returns the previous value, false, and leaves the flag true.
    EXPECT_FALSE(buffered->exchangeReadHeadRepositioned(true));
    EXPECT_TRUE(buffered->readHeadRepositioned());

    int calls = 0;
    buffered->setCompletionHandler([&](bool) { ++calls; });
    auto handler = buffered->takeCompletionHandler();
    ASSERT_TRUE(handler);
    // Taking the handler empties the request, so a second taker gets nothing and cannot complete
    // it twice.
    EXPECT_FALSE(buffered->takeCompletionHandler());
    handler(true);
    EXPECT_EQ(calls, 1);
}

TEST(AVPPlaybackFoundationTest, SilencingClearsTheFramesAskedForWithinEachBuffer)
{
    std::vector<float> first(600, 1.0f);
    std::vector<float> second(600, 1.0f);
    std::array<AVMAudioBuffer, 2> buffers{{{1, uint32_t(first.size() * 4), first.data()},
                                           {1, 100 * 4, second.data()}}}; // the second says it is smaller
    AVMAudioBufferList list{2, buffers.data()};
    AVPPlaybackFoundation::silenceAllAudioBuffersInList(&list, 512);
    for (size_t i = 0; i < first.size(); ++i) {
        // 600 floats are 2400 bytes, so the 512 frames asked for set the limit; samples 512 to 599
        // stay 1.
        EXPECT_EQ(first[i], i < 512 ? 0.0f : 1.0f) << i;
        // Here the declared 400 bytes hold 100 floats, which is below 512 and so wins.
        EXPECT_EQ(second[i], i < 100 ? 0.0f : 1.0f) << i;
    }
    AVPPlaybackFoundation::silenceAllAudioBuffersInList(nullptr, 512); // no crash
}

} // namespace
} // namespace pellix
