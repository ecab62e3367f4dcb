/*
 * Builds compositions in memory and checks how tracks, channels and frames hang together. A test
 * makes a composition with a time range, adds tracks to it, then adds channels or frames to a
 * track and reads the state back through the same objects. Ids, back pointers, ranges and counts
 * are compared with fixed values. The last test has no composition and works directly on a channel
 * that belongs to no track.
 */
#include "media/model/AVMAssetTrackChannel.h"
#include "media/model/AVMAudioMediaFrame.h"
#include "media/model/AVMMutableAssetTrackChannel.h"
#include "media/model/AVMMutableComposition.h"
#include "media/model/AVMMutableCompositionTrack.h"
#include "media/time/AVMMediaType.h"
#include "media/model/ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace pellix;

namespace {

// 6000 ticks of 1/600 s, which is ten seconds.
const AVMTimeRange kClip = AVMTimeRangeMake(0, 6000, AVMTimeBaseMake(1, 600));

// Keeps just the registry keys, so a test can state which channels exist without naming the
// channel objects.
std::set<int> idsOf(const AVMChannelRegistry& registry)
{
    std::set<int> ids;
    for (const auto& entry : registry) {
        ids.insert(static_cast<int>(entry.first));
    }
    return ids;
}

} // namespace

TEST(AVMMutableComposition, AddsTracksThatOwnChannelZeroAndPointBack)
{
    auto composition = AVMMutableComposition::mutableCompositionWithTimeRange(kClip);
    EXPECT_TRUE(composition->tracks().empty());

    auto video = composition->addMutableTrackOfMediaType(AVMMediaTypeVideo, kClip, 1);
    // The given id is not checked against existing tracks, so two tracks now share id 1. That is
    // why tracks() holds two entries while currentTrackIds(), a set, holds one.
    auto again = composition->addMutableTrackOfMediaType(AVMMediaTypeAudio, kClip, 1); // id reused as given
    ASSERT_EQ(composition->tracks().size(), 2u);
    EXPECT_EQ(composition->tracks()[0], video);
    EXPECT_EQ(again->trackId(), 1);
    EXPECT_EQ(composition->currentTrackIds(), std::set<int>{1});
    // This call does look for a free id: 1 is taken and becomes 2, while 7 is free and comes back
    // unchanged.
    EXPECT_EQ(composition->uniqueTrackIdFromPreferredTrackId(1), 2);
    EXPECT_EQ(composition->uniqueTrackIdFromPreferredTrackId(7), 7);

    EXPECT_EQ(video->asset(), composition);
    EXPECT_EQ(video->naturalTimeRange(), kClip);
    EXPECT_EQ(video->playbackTimeRange(), kClip);
    // Channel 0 comes with the track; nothing here has added it.
    EXPECT_EQ(idsOf(video->channelRegistry()), std::set<int>{0});
    auto channel = video->channelWithId(0);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->assetTrack(), video);
    EXPECT_EQ(channel->naturalTimeRange(), kClip);
    EXPECT_EQ(video->naturalFrameRate(), (AVMFramesPerSeconds{0, 0, 0}));
}

TEST(AVMMutableComposition, DurationFactories)
{
    // 2.5 s at 600 ticks per second gives 1500 ticks. The factory below takes ticks, so its 250 is
    // used as it is.
    auto bySeconds = AVMMutableComposition::mutableCompositionWithTimeBaseDurationInSeconds(
            AVMTimeBaseMake(1, 600), 2.5);
    EXPECT_EQ(bySeconds->naturalTimeRange(), AVMTimeRangeMake(0, 1500, AVMTimeBaseMake(1, 600)));
    auto byUnits = AVMMutableComposition::mutableCompositionWithTimeBaseDurationInTimeBaseUnits(
            AVMTimeBaseMake(1, 25), 250);
    EXPECT_EQ(byUnits->naturalTimeRange(), AVMTimeRangeMake(0, 250, AVMTimeBaseMake(1, 25)));
}

TEST(AVMMutableComposition, UniversalRangeUsesATimeBaseCommonToEveryTrack)
{
    auto composition = AVMMutableComposition::mutableCompositionWithTimeRange(kClip);
    // All three ranges last ten seconds. 3000 is the smallest tick rate that 600, 1000 and 25 all
    // divide, and ten seconds of it are 30000 ticks; the two tracks alone would need just 1000.
    composition->addMutableTrackOfMediaType(AVMMediaTypeVideo,
                                            AVMTimeRangeMake(0, 10000, AVMTimeBaseMake(1, 1000)), 1);
    composition->addMutableTrackOfMediaType(AVMMediaTypeAudio,
                                            AVMTimeRangeMake(0, 250, AVMTimeBaseMake(1, 25)), 2);
    EXPECT_EQ(composition->universalTimeRange(), AVMTimeRange{}); // only on request
    composition->updateUniversalTimeRange();
    EXPECT_EQ(composition->universalTimeRange(), AVMTimeRangeMake(0, 30000, AVMTimeBaseMake(1, 3000)));
}

TEST(AVMMutableCompositionTrack, ChannelIdsTakeTheNextFreeId)
{
    auto composition = AVMMutableComposition::mutableCompositionWithTimeRange(kClip);
    auto track = composition->addMutableTrackOfMediaType(AVMMediaTypeAudio, kClip, 1);
    // Channel 0 exists from the start, so asking for 0 twice yields 1 and then 2.
    track->addMutableTrackChannelWithPreferredChannelId(0);
    track->addMutableTrackChannelWithPreferredChannelId(0);
    EXPECT_EQ(track->currentTrackIds(), (std::set<int>{0, 1, 2}));

    auto other = composition->addMutableTrackOfMediaType(AVMMediaTypeAudio, kClip, 2);
    other->addMutableTrackChannelWithPreferredChannelId(5);
    other->addMutableTrackChannelWithPreferredChannelId(6);
    // With 5 and 6 taken the search from 5 ends at 7, while 3 is free and is kept although higher
    // ids exist. Asking reserves nothing: the later add that prefers 5 still gets 7.
    EXPECT_EQ(other->uniqueChannelIdFromPreferredChannelId(5), 7);
    EXPECT_EQ(other->uniqueChannelIdFromPreferredChannelId(3), 3);
    auto seventh = other->addMutableTrackChannelWithPreferredChannelId(5);
    EXPECT_EQ(other->channelWithId(7), seventh);
}

TEST(AVMMutableCompositionTrack, AddsOnlyFramesOfItsMediaTypeToExistingChannels)
{
    auto composition = AVMMutableComposition::mutableCompositionWithTimeRange(kClip);
    auto video = composition->addMutableTrackOfMediaType(AVMMediaTypeVideo, kClip, 1);
    auto audioFrame = AVMAudioMediaFrame::audioMediaFrameWithTimeRange(kClip, nullptr, 4, 0);

    // Channel 0 exists, so the media type alone causes this refusal.
    EXPECT_FALSE(video->addMediaFrame(audioFrame, 0));
    EXPECT_FALSE(video->addMediaFrame(test::videoFrameAt(0), 3)); // no channel 3
    EXPECT_EQ(video->channelWithId(0)->channelFrameCount(), 0u);
    EXPECT_TRUE(video->addMediaFrame(test::videoFrameAt(0), 0));
    EXPECT_EQ(video->channelWithId(0)->channelFrameCount(), 1u);
}

TEST(AVMMutableAssetTrackChannel, UnqueuedAddAndRemove)
{
    auto channel = AVMMutableAssetTrackChannel::channelForTrack(nullptr);
    auto first = test::videoFrameAt(2000);
    auto second = test::videoFrameAt(0);
    channel->addFrame(first);
    channel->addFrame(second); // appended as given, not ordered, not linked
    // A null frame is ignored; the list below has two entries.
    channel->addFrame(nullptr);
    EXPECT_EQ(test::startsOf(channel->channelFrames()), (std::vector<uint64_t>{2000, 0}));
    EXPECT_EQ(first->nextFrame(), nullptr);

    channel->removeFrame(first);
    channel->removeFrame(test::videoFrameAt(5)); // absent: nothing happens
    // Removal puts the shared empty frame in the slot instead of closing the gap, so the later
    // frame keeps its index. The slot count stays 2 while the count of enqueued frames drops to 1.
    EXPECT_EQ(channel->channelFrames()[0], AVMMediaFrame::sharedEmptyFrame());
    EXPECT_EQ(channel->channelFrameCount(), 2u);
    EXPECT_EQ(channel->totalEnqueuedMediaFrames(), 1u);
}
