/*
 * Fills a widget with one OpenGL surface, built on request and not in the constructor, and passes
 * render-callback calls on to it. Until awakeFromNib has run, those calls do nothing.
 */
#include "app/PXPApplePlayerView.h"

#include "playback/view/AVPOpenGLView.h"

#include <QVBoxLayout>

namespace pellix {

PXPApplePlayerView::PXPApplePlayerView(QWidget* parent) : QWidget(parent) {}

PXPApplePlayerView::~PXPApplePlayerView() = default;

void PXPApplePlayerView::awakeFromNib()
{
    // A repeated call keeps the first surface, layout and queue.
    if (openGLView_)
        return;
    videoOutputQueue_ = SerialQueue::make("videoOutputQueue");
    auto* layout = new QVBoxLayout(this); // owned by the widget
    layout->setContentsMargins(0, 0, 0, 0);
    openGLView_ = new AVPOpenGLView(this); // owned by the widget
    layout->addWidget(openGLView_);
}

void PXPApplePlayerView::invokeRenderCallback()
{
    if (openGLView_)
        openGLView_->invokeRenderCallback();
}

void PXPApplePlayerView::haltRenderCallback()
{
    if (openGLView_)
        openGLView_->haltRenderCallback();
}

} // namespace pellix
