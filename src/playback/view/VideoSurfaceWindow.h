// The native window the video view draws into, embedded in the view: pictures go straight to the
// window's own OpenGL surface, with nothing composited over them on the way to the screen. It
// only calls the view's hooks: the view owns everything drawn.
#pragma once

#include <QOpenGLWindow>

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

protected:
    void initializeGL() override { hooks_.initialize(); }
    void paintGL() override { hooks_.paint(); }

private:
    Hooks hooks_;
};

} // namespace pellix
