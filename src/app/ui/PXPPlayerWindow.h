// A playback window: frameless, black with a grey-to-black gradient, under its own black title
// bar (which follows the window title), with a size grip in the lower right corner.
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PXPPlaybackWindowTitleBarView* titleBar_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* sizeGrip_ = nullptr;
};

} // namespace pellix
