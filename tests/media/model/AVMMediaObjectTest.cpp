/*
 * Checks that the factory template builds the requested subclass, passes extra arguments to its
 * constructor and hands it the time range through a virtual hook. A playable object takes the
 * range as both its natural and its playback range. An object constructed directly starts with
 * empty ranges, and the two can then be set apart.
 */
#include "media/model/AVMMediaObject.h"
#include "media/model/AVMPlayableMediaObject.h"

#include <gtest/gtest.h>

#include <string>

namespace pellix {
namespace {

const AVMTimeRange kRange{{1001, 30000, 1}, 10, 300};

// A subclass with its own constructor arguments and its own use of the factory range.
class LabelledFrame : public AVMPlayableMediaObject {
public:
    explicit LabelledFrame(std::string label) : label_(std::move(label)) {}
    const std::string& label() const { return label_; }
    uint64_t startSeen() const { return startSeen_; }

protected:
    // Calling the base version first keeps its range handling; the override just adds a record of
    // the start, which proves that the hook ran for this class.
    void adoptFactoryTimeRange(const AVMTimeRange& range) override
    {
        AVMPlayableMediaObject::adoptFactoryTimeRange(range);
        startSeen_ = range.start;
    }

private:
    std::string label_;
    uint64_t startSeen_ = 0;
};

class PlainAsset : public AVMMediaObject {};

TEST(AVMMediaObject, FactoryYieldsTheSubclassWithItsRanges)
{
    auto frame = AVMPlayableMediaObject::mediaObjectWithTimeRange<LabelledFrame>(kRange, "f1");
    // The factory returns the subclass pointer type itself, so callers need no cast.
    static_assert(std::is_same_v<decltype(frame), std::shared_ptr<LabelledFrame>>);
    EXPECT_EQ(frame->label(), "f1");
    EXPECT_EQ(frame->naturalTimeRange(), kRange);
    EXPECT_EQ(frame->playbackTimeRange(), kRange);
    EXPECT_EQ(frame->startSeen(), 10u);

    // The base factory reaches the playable behaviour through the object it makes.
    auto viaBase = AVMMediaObject::mediaObjectWithTimeRange<LabelledFrame>(kRange, "f2");
    EXPECT_EQ(viaBase->playbackTimeRange(), kRange);
    std::shared_ptr<AVMMediaObject> asBase = viaBase;
    // shared_from_this() reached through the base pointer must give the same object that the
    // factory's pointer owns.
    EXPECT_EQ(std::dynamic_pointer_cast<LabelledFrame>(asBase->shared_from_this()), viaBase);
}

TEST(AVMMediaObject, PlainObjectsOnlySetTheNaturalRange)
{
    auto asset = AVMMediaObject::mediaObjectWithTimeRange<PlainAsset>(kRange);
    EXPECT_EQ(asset->naturalTimeRange(), kRange);
    auto playable = AVMPlayableMediaObject::mediaObjectWithTimeRange(kRange);
    EXPECT_EQ(playable->playbackTimeRange(), kRange);

    // No factory runs here, so nothing sets the ranges until the setter does, and that leaves the
    // natural range alone.
    AVMPlayableMediaObject unbuilt;
    EXPECT_EQ(unbuilt.playbackTimeRange(), AVMTimeRange{});
    unbuilt.setPlaybackTimeRange(kRange);
    EXPECT_EQ(unbuilt.playbackTimeRange(), kRange);
    EXPECT_EQ(unbuilt.naturalTimeRange(), AVMTimeRange{});
}

} // namespace
} // namespace pellix
