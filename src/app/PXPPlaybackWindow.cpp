/*
 * Stacks a menu bar, a video host and the transport panel in one content widget, and turns window
 * events into signals. The video view comes later through setVideoView and can be swapped. Key
 * presses and closing are reported to listeners instead of being acted on here.
 */
#include "app/PXPPlaybackWindow.h"

#include "app/ui/PXPPlaybackControllerView.h"
#include "app/ui/PXPPlaybackWindowTitleBarView.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QVBoxLayout>

namespace pellix {

PXPPlaybackWindow::PXPPlaybackWindow(QWidget* parent) : PXPPlayerWindow(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuBar_ = new QMenuBar(content);
    layout->setMenuBar(menuBar_);
    auto* videoHost = new QWidget(content);
    videoArea_ = new QVBoxLayout(videoHost);
    videoArea_->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 against the panel's 0: extra window height goes to the picture.
    layout->addWidget(videoHost, 1);
    controller_ = new PXPPlaybackControllerView(content);
    layout->addWidget(controller_, 0);
    setContentWidget(content);
}

void PXPPlaybackWindow::setVideoView(QWidget* view)
{
    if (view == videoView_)
        return;
    if (videoView_)
        videoArea_->removeWidget(videoView_);
    videoView_ = view;
    if (view) {
        view->setParent(videoArea_->parentWidget());
        videoArea_->addWidget(view);
        // Reparenting hides a widget in Qt, so the view must be shown again.
        view->show();
    }
}

double PXPPlaybackWindow::chromeHeight() const
{
    // Size hints, not current heights, so the sum is usable before the window is first shown.
    return PXPPlaybackWindowTitleBarView::kHeight + menuBar_->sizeHint().height() +
           controller_->sizeHint().height();
}

void PXPPlaybackWindow::closeEvent(QCloseEvent* event)
{
    emit closing(this);
    event->accept();
}

void PXPPlaybackWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        emit arrowKeyStep(-1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        emit arrowKeyStep(1);
        break;
    default:
        PXPPlayerWindow::keyPressEvent(event);
        // Returns early so that the base class's decision to accept or ignore the key stands.
        return;
    }
    event->accept();
}

} // namespace pellix
