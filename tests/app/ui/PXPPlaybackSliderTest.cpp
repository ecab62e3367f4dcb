/*
 * Tests the playback slider's timing, pointer handling and geometry. The fixture replaces the
 * slider's clock with a variable, so that time moves only when a test sets it, and records each
 * action sent with its time and value. Drag actions are throttled while the value itself follows
 * the pointer at once, and a release goes out without waiting. The cell tests need no slider: they
 * check the rectangles and fractions computed from plain numbers.
 */
#include "app/ui/PXPPlaybackSlider.h"
#include "app/ui/PXPVolumeSliderCell.h"
#include "UiTestApp.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace pellix {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;

// The application is declared before the slider because a widget needs one. The constructor body
// runs after all members are built, so the lambdas may capture this and use now and sent.
struct SliderFixture : ::testing::Test {
    SliderFixture()
    {
        slider.setClock([this] { return now; });
        // The width less the 12 point knob leaves the travel, so a pointer at x gives the value (x
        // - 6) / 200 × 10.
        slider.resize(212, 20); // 200 points of knob travel
        slider.setDoubleRange(0.0, 10.0);
        QObject::connect(&slider, &PXPSlider::actionSent, [this](bool mouseUp) {
            sent.push_back({now, mouseUp, slider.doubleValue()});
        });
    }

    // Qt reports no button for a move, only the buttons held. The caller passes these, which lets
    // a test send a move without a press.
    void mouse(QEvent::Type type, double x, Qt::MouseButtons held)
    {
        const QPointF local(x, 10);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, slider.mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(&slider, &event);
    }

    struct Sent {
        Time at;
        bool mouseUp;
        double value;
    };
    Time now{};
    QApplication& app = test::uiTestApp();
    PXPPlaybackSlider slider;
    std::vector<Sent> sent;
};

// With steps of 10 ms and a gap that must exceed 0.2 s, the actions leave at 0, 210, 420, 630 and
// 840 ms.
TEST_F(SliderFixture, DraggingSendsAtMostEveryFifthOfASecondAndReleaseSendsAtOnce)
{
    // One second of continuous updates, every 10 ms.
    for (int ms = 0; ms < 1000; ms += 10) {
        now = Time(std::chrono::milliseconds(ms));
        slider.sendAction(false);
    }
    ASSERT_EQ(sent.size(), 5u);
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_GT(sent[i].at - sent[i - 1].at, PXPPlaybackSlider::kMinimumSendInterval);

    // The release goes out although the last drag action left 0.16 s earlier...
    now = Time(1000ms);
    EXPECT_TRUE(slider.sendAction(true));
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_TRUE(sent.back().mouseUp);
    // ...and a drag action within 0.2 s after the release is held back.
    now = Time(1150ms);
    // The release at 1000 ms restarts the interval: 150 ms later is too soon, 201 ms later is
    // enough.
    EXPECT_FALSE(slider.sendAction(false));
    now = Time(1201ms);
    EXPECT_TRUE(slider.sendAction(false));
    EXPECT_EQ(sent.size(), 7u);
}

// The press is sent at 0 ms, the move at 100 ms is held back, the move at 250 ms is sent and the
// release at 300 ms goes out although only 50 ms have passed. That makes three actions with the
// values 5, 10 and 0.
TEST_F(SliderFixture, PointerDragMovesTheValueAndSendsThrottledActions)
{
    // The knob is held by its centre: x = 6 is the minimum, x = 206 the maximum.
    mouse(QEvent::MouseButtonPress, 106, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 5.0);
    now += 100ms;
    mouse(QEvent::MouseMove, 146, Qt::LeftButton); // held back
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 7.0);
    slider.setDoubleValue(1.0); // playback updates do not pull the knob from under the pointer
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 7.0);
    now += 150ms;
    mouse(QEvent::MouseMove, 500, Qt::LeftButton); // beyond the end: the maximum
    now += 50ms;
    mouse(QEvent::MouseButtonRelease, -20, Qt::NoButton);

    ASSERT_EQ(sent.size(), 3u);
    EXPECT_FALSE(sent[0].mouseUp);
    EXPECT_DOUBLE_EQ(sent[0].value, 5.0);
    EXPECT_DOUBLE_EQ(sent[1].value, 10.0);
    EXPECT_TRUE(sent[2].mouseUp);
    EXPECT_DOUBLE_EQ(sent[2].value, 0.0);
    EXPECT_FALSE(slider.isSliderDown());

    // With the pointer released, values set from code are taken again and clamped to the range.
    slider.setDoubleValue(2.5);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 2.5);
    slider.setDoubleValue(42.0);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 10.0);
}

TEST_F(SliderFixture, OtherButtonsAndStrayMovesSendNothing)
{
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(50, 10), slider.mapToGlobal(QPointF(50, 10)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&slider, &right);
    // No left press came first, so neither the move nor the release may start or end a drag.
    mouse(QEvent::MouseMove, 80, Qt::NoButton);
    mouse(QEvent::MouseButtonRelease, 80, Qt::NoButton);
    EXPECT_TRUE(sent.empty());
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 0.0);
}

// The playback knob travels 100 - 12 = 88 points, so half way is x = 44, and it is centred at y =
// (21 - 15) / 2 = 3. The volume knob would span 5.5 to 15.5 in height, which widens outwards to 5
// to 16.
TEST(PXPPlaybackSliderCellTest, KnobAndBarFollowTheValue)
{
    test::uiTestApp();
    const QRectF bounds(0, 0, 100, 21);
    const PXPPlaybackSliderCell playback;
    const PXPVolumeSliderCell volume;
    // Playback knob 12 × 15: its right edge meets the bounds at the maximum; the volume knob
    // (10 × 10) travels one point further.
    EXPECT_EQ(playback.knobRect(bounds, 0.0), QRectF(0, 3, 12, 15));
    EXPECT_EQ(playback.knobRect(bounds, 1.0).right(), bounds.right());
    EXPECT_EQ(playback.knobRect(bounds, 0.5), QRectF(44, 3, 12, 15));
    EXPECT_EQ(volume.knobRect(bounds, 0.0).left(), 0);
    EXPECT_EQ(volume.knobRect(bounds, 1.0), QRectF(91, 5, 10, 11)); // 5.5 high edges made whole
    EXPECT_EQ(volume.knobRect(bounds, 1.0).right(), bounds.right() + 1);

    const auto [emptyPlayed, all] = PXPPlaybackSliderCell::barRects(QRectF(0, 0, 200, 20), 0.0);
    EXPECT_EQ(emptyPlayed.width(), 0);
    EXPECT_EQ(all, QRectF(0, 7.5, 200, 5));
    // The bar is 5 high and centred, at y = (20 - 5) / 2 = 7.5. A quarter of 200 puts the split at
    // 50, and the two parts meet there without gap or overlap.
    const auto [played, rest] = PXPPlaybackSliderCell::barRects(QRectF(0, 0, 200, 20), 0.25);
    EXPECT_EQ(played, QRectF(0, 7.5, 50, 5));
    EXPECT_EQ(rest, QRectF(50, 7.5, 150, 5));
}

// An empty range would divide zero by zero, and the reversed range 5 to 1 would give 0.5 for 3;
// both must answer 0, as must NAN.
TEST(PXPPlaybackSliderCellTest, FractionIsGuardedAndClamped)
{
    struct Case {
        double value, minimum, maximum, expected;
    };
    const Case cases[] = {
            {5, 0, 10, 0.5}, {-1, 0, 10, 0.0}, {11, 0, 10, 1.0},
            {3, 3, 3, 0.0},  {3, 5, 1, 0.0},   {NAN, 0, 10, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PXPPlaybackSliderCell::fraction(c.value, c.minimum, c.maximum), c.expected)
                << c.value << " in " << c.minimum << "..." << c.maximum;
}

} // namespace
} // namespace pellix
