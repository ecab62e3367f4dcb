// Steps back beyond the frames the player has shown: the frames the reader decodes on the way to
// the frame before stay, so the steps after it move the read head again only once those run out.
#include "PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <ostream>

namespace pellix {
namespace {

using test::numberOf;
using test::PlayerRig;

// The synthetic clip is coded in groups of this many pictures: a move to frame i decodes from
// the group's first picture.
constexpr uint64_t kGroup = 60;
// Bytes of one synthetic picture (2 x 2 pixels, 8-bit ARGB).
constexpr uint64_t kPictureBytes = 16;

struct StepBackCase {
    const char* name;
    uint64_t keptPictures;    // what the recently shown part of the budget holds
    bool picturesNeedEarlier; // false: every picture decodes on its own
    uint64_t from;            // the frame sought before the steps
    uint64_t steps;
    size_t moves;        // read-head moves the steps make
    int bufferedSeconds; // what the channel holds ahead
};

void PrintTo(const StepBackCase& c, std::ostream* out)
{
    *out << c.name;
}

class StepBack : public testing::TestWithParam<StepBackCase> {};

TEST_P(StepBack, DecodesTheWayOnceForTheStepsItHolds)
{
    const StepBackCase& c = GetParam();
    PlayerRig rig({25, 1, 1}, 200, c.bufferedSeconds, true);
    rig.reader->facts.picturesNeedEarlierOnes = c.picturesNeedEarlier;
    std::mutex mutex;
    std::vector<uint64_t> moves;
    rig.reader->onMove = [&](uint64_t index, AVMAssetTrackReader::MoveCompletion done) {
        {
            std::lock_guard lock(mutex);
            moves.push_back(index);
        }
        rig.reader->SyntheticReader::repositionReadHeadToFrameAtIndex(index, std::move(done));
    };
    // Three quarters of the budget buffer ahead, the rest keeps what was shown.
    rig.pipeline->setFrameByteBudget(4 * c.keptPictures * kPictureBytes);
    rig.start();
    // From far off, so that nothing before the frame is buffered or kept.
    for (const uint64_t frame : {uint64_t(190), c.from}) {
        std::atomic<bool> sought{false};
        rig.player->updatePlaybackLocationToTimeStamp(frame / 25.0, [&](bool done) { sought = done; });
        ASSERT_TRUE(test::eventually([&] {
            rig.refresh();
            return sought.load();
        }));
    }
    ASSERT_EQ(numberOf(rig.player->lastRenderedFrame()), c.from);
    {
        std::lock_guard lock(mutex);
        moves.clear();
    }

    for (uint64_t step = 1; step <= c.steps; ++step) {
        rig.player->stepToPriorVideoFrame();
        ASSERT_TRUE(test::eventually([&] {
            rig.refresh();
            return !rig.player->pendingShuttleRequest() && !rig.player->videoFrameSearchInProgress();
        }));
        ASSERT_EQ(numberOf(rig.render->last().frame), c.from - step) << "step " << step;
    }
    std::lock_guard lock(mutex);
    // At most: on a busy machine the frames before the sought one may still be at hand when the
    // steps begin (2 to 5 runs in 100 beside a hog), and then no step moves at all.
    EXPECT_LE(moves.size(), c.moves);
    for (const uint64_t index : moves) {
        // Never into the group before the one the steps are in: one group decoded at most.
        EXPECT_GE(index, (c.from - c.steps) / kGroup * kGroup);
    }
}

INSTANTIATE_TEST_SUITE_P(
        FramePlayer, StepBack,
        testing::Values(StepBackCase{"AllTenKept", 12, true, 100, 10, 1, 3},
                        StepBackCase{"ThreeKeptAtATime", 3, true, 100, 10, 3, 3},
                        StepBackCase{"ToTheFirstFrame", 12, true, 5, 5, 1, 3},
                        // The frames on the way and the target must fit the channel together.
                        StepBackCase{"ChannelHoldsLessThanTheBudgetKeeps", 100, true, 100, 10, 1, 1},
                        StepBackCase{"IntraOnlyDecodesNothingOnTheWay", 12, false, 100, 10, 10, 3}),
        [](const testing::TestParamInfo<StepBackCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace pellix
