// A black top-level window that hosts one video view filling its content area.
#pragma once

#include <QWidget>

namespace pellix {

class AVPOpenGLView;

class AVPOpenGLWindow : public QWidget {
    Q_OBJECT
public:
    // Makes its own view when none is given; the window owns the view either way.
    explicit AVPOpenGLWindow(AVPOpenGLView* view = nullptr, QWidget* parent = nullptr);

    AVPOpenGLView* videoView() const { return view_; }

    // Set by whoever wants the next flush noticed; cleared by the flush that follows.
    bool needsEnableUpdate() const { return needsEnableUpdate_; }
    void setNeedsEnableUpdate(bool value) { needsEnableUpdate_ = value; }
    // Paints what is pending now.
    void flushWindow();

private:
    AVPOpenGLView* view_ = nullptr;
    bool needsEnableUpdate_ = false;
};

} // namespace pellix
