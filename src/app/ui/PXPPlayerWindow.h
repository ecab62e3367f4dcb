// A playback window: frameless, black with a grey-to-black gradient, under its own black title
// bar (which follows the window title), with a resize grip in the lower right corner that keeps
// the window's aspect ratio when one is set.
#pragma once

#include <QWidget>

class QVBoxLayout;

namespace pellix {

class PXPPlaybackWindowTitleBarView;

class PXPPlayerWindow : public QWidget {
    Q_OBJECT
public:
    explicit PXPPlayerWindow(QWidget* parent = nullptr);

    PXPPlaybackWindowTitleBarView* titleBarView() const { return titleBar_; }
    // The window's content below the title bar (the video view and the controls panel bin).
    void setContentWidget(QWidget* content);
    QWidget* contentWidget() const { return content_; }

    // The width-to-height ratio the user's resizing keeps (of the whole window, title bar
    // included); an empty ratio lets the size change freely.
    void setAspectRatio(QSizeF ratio);
    QSizeF aspectRatio() const { return aspectRatio_; }
    // The size a resize to proposed becomes: its width with the height that keeps the ratio,
    // never below the window's minimum size.
    QSize sizeKeepingAspectRatio(QSize proposed) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PXPPlaybackWindowTitleBarView* titleBar_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* resizeGrip_ = nullptr;
    QSizeF aspectRatio_;
};

} // namespace pellix
