/*
 * Checks that waiting for a decoder to go idle first cancels it, then succeeds if it stops and
 * gives an error if the time limit passes. A fake activity that either obeys or ignores
 * cancellation supplies both endings.
 */
#include "media/io/AVMDecodeActivity.h"

#include <gtest/gtest.h>

#include <atomic>

namespace pellix {
namespace {

// Decoding that stops when cancelled, or never.
class FakeActivity : public AVMDecodeActivity {
public:
    explicit FakeActivity(bool stopsWhenCancelled) : stops_(stopsWhenCancelled) {}
    void setCancelDecoding(bool cancel) override { cancelled_ = cancel; }
    // Goes idle only when both flags are set: a stopping activity turns false once cancelled,
    // while one built with false stays busy whatever is requested.
    bool activelyDecoding() const override { return !(stops_ && cancelled_); }
    bool cancelled() const { return cancelled_; }

private:
    bool stops_;
    std::atomic<bool> cancelled_{false};
};

TEST(AVMDecodeActivity, CancelsAndReportsWhetherDecodingStopped)
{
    const auto stops = std::make_shared<FakeActivity>(true);
    EXPECT_TRUE(AVMDecodeActivity::cancelAndWaitUntilIdle(stops, std::chrono::milliseconds(1),
                                                          std::chrono::seconds(10)));
    EXPECT_TRUE(stops->cancelled());
    // An activity that has gone is idle.
    EXPECT_TRUE(AVMDecodeActivity::cancelAndWaitUntilIdle({}, std::chrono::milliseconds(1),
                                                          std::chrono::milliseconds(1)));

    const auto busy = std::make_shared<FakeActivity>(false);
    // The 20 ms limit reappears in the error details, and the cancel request stays in force after
    // the timeout.
    const ErrorStatus late = AVMDecodeActivity::cancelAndWaitUntilIdle(busy, std::chrono::milliseconds(1),
                                                                       std::chrono::milliseconds(20));
    EXPECT_EQ(late.outcome(), ErrorStatus::Outcome::internalError);
    EXPECT_EQ(late.details(), "decoding did not stop within 20 ms");
    EXPECT_TRUE(busy->cancelled());
}

} // namespace
} // namespace pellix
