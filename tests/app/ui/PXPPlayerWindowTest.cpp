/*
 * Exercises the player window through its own title bar and resize grip, as a user would. The
 * title bar takes its text from the window title and its close button hides the window. The grip
 * turns a pointer drag into a new window size, which the aspect ratio and the minimum size then
 * correct.
 */
#include "app/ui/PXPPlaybackWindowTitleBarView.h"
#include "app/ui/PXPPlayerWindow.h"
#include "app/ui/PXPResizeGrip.h"
#include "UiTestApp.h"

#include <QApplication>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pellix {
namespace {

// Takes global positions because the grip moves as the window grows; the local position is worked
// out afresh for every event.
void mouse(QWidget* target, QEvent::Type type, QPointF global)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST(PXPPlayerWindowTest, TitleBarFollowsTheTitleAndClosesTheWindow)
{
    test::uiTestApp();
    PXPPlayerWindow window;
    window.setWindowTitle(QStringLiteral("A001C003.mov"));
    EXPECT_EQ(window.titleBarView()->title(), QStringLiteral("A001C003.mov"));
    window.titleBarView()->setTitle(QString()); // a nil title draws nothing but does not fail
    // Rendering into a pixmap forces a paint, so the drawing code runs with the empty title.
    window.titleBarView()->grab();

    window.show();
    ASSERT_TRUE(window.isVisible());
    window.titleBarView()->findChild<QToolButton*>(QStringLiteral("closeButton"))->click();
    EXPECT_FALSE(window.isVisible());
}

TEST(PXPPlayerWindowTest, TheGripResizesKeepingTheAspectRatio)
{
    test::uiTestApp();
    PXPPlayerWindow window;
    window.setMinimumSize(160, 90);
    window.resize(640, 360);
    window.show();
    auto* grip = window.findChild<PXPResizeGrip*>();
    ASSERT_NE(grip, nullptr);

    window.setAspectRatio(QSizeF(16, 9));
    // At 16:9 a width of 1600 needs a height of 1600 × 9 / 16 = 900, so the requested 100 is
    // replaced.
    EXPECT_EQ(window.sizeKeepingAspectRatio(QSize(1600, 100)), QSize(1600, 900));
    EXPECT_EQ(window.sizeKeepingAspectRatio(QSize(10, 10)), QSize(160, 90)) << "never below the minimum";

    const QPointF start = grip->mapToGlobal(QPointF(7, 7));
    mouse(grip, QEvent::MouseButtonPress, start);
    // The drag asks for 800 x 365, and the ratio turns the height into 450.
    mouse(grip, QEvent::MouseMove, start + QPointF(160, 5));
    mouse(grip, QEvent::MouseButtonRelease, start + QPointF(160, 5));
    EXPECT_EQ(window.size(), QSize(800, 450));

    // An empty ratio lifts the constraint, so a size above the minimum comes back unchanged.
    window.setAspectRatio(QSizeF());
    EXPECT_EQ(window.sizeKeepingAspectRatio(QSize(700, 300)), QSize(700, 300));
}

} // namespace
} // namespace pellix
