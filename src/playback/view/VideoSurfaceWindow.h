// The native window the video view draws into, embedded in the view: pictures go straight to the
// window's own OpenGL surface, with nothing composited over them on the way to the screen. It
// only calls the view's hooks: the view owns everything drawn.
#pragma once

#include <QCoreApplication>
#include <QOpenGLWindow>
#include <QPaintEvent>

#include <functional>

namespace pellix {

class VideoSurfaceWindow : public QOpenGLWindow {
public:
    struct Hooks {
        std::function<void()> initialize; // the context is new and current
        std::function<void()> paint;      // draw into defaultFramebufferObject()
    };

    // Never takes the keyboard focus: a click on the picture leaves the keys with the widgets.
    explicit VideoSurfaceWindow(Hooks hooks) : hooks_(std::move(hooks))
    {
        setFlag(Qt::WindowDoesNotAcceptFocus);
    }

    // Draws and shows the window now, where update() waits for the platform's next update slot.
    // No update is left pending, so the picture is not drawn a second time when that slot comes.
    // A window that is not on screen is left to update().
    void paintNow()
    {
        if (!isExposed()) {
            update();
            return;
        }
        QPaintEvent paint(QRect(QPoint(0, 0), size()));
        QCoreApplication::sendEvent(this, &paint);
    }

protected:
    void initializeGL() override { hooks_.initialize(); }
    void paintGL() override { hooks_.paint(); }

private:
    Hooks hooks_;
};

} // namespace pellix
