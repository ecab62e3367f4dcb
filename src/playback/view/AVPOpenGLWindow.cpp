/*
 * Hosts the video view edge to edge in a black window and repaints it on request.
 */
#include "playback/view/AVPOpenGLWindow.h"

#include "playback/view/AVPOpenGLView.h"

#include <QPalette>
#include <QVBoxLayout>

namespace pellix {

AVPOpenGLWindow::AVPOpenGLWindow(AVPOpenGLView* view, QWidget* parent)
    : QWidget(parent, Qt::Window), view_(view ? view : new AVPOpenGLView) // owned through the layout
{
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this); // owned by this window
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

void AVPOpenGLWindow::flushWindow()
{
    // repaint() paints at once where update() would queue, so the flag is cleared only after that
    // paint.
    repaint();
    if (needsEnableUpdate_) {
        needsEnableUpdate_ = false;
    }
}

} // namespace pellix
