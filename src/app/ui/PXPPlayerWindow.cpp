/*
 * Stacks the title bar and one replaceable content widget in a layout, with the resize grip
 * floating above them. The grip asks sizeKeepingAspectRatio which size a drag may give, so the
 * ratio acts on resizing through the grip. Changes of the window title are passed on to the title
 * bar as events.
 */
#include "app/ui/PXPPlayerWindow.h"

#include "app/ui/PXPGradient.h"
#include "app/ui/PXPPlaybackWindowTitleBarView.h"
#include "app/ui/PXPResizeGrip.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pellix {

PXPPlayerWindow::PXPPlayerWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    titleBar_ = new PXPPlaybackWindowTitleBarView(this);
    layout_->addWidget(titleBar_);
    // Runs before the grip exists, which is why setContentWidget tests resizeGrip_ before raising
    // it.
    setContentWidget(new QWidget(this));
    resizeGrip_ =
            new PXPResizeGrip([this](QSize proposed) { return sizeKeepingAspectRatio(proposed); }, this);
}

void PXPPlayerWindow::setContentWidget(QWidget* content)
{
    if (!content || content == content_)
        return;
    if (content_) {
        layout_->removeWidget(content_);
        // Deferred deletion lets the old content be replaced from within one of its own event
        // handlers.
        content_->deleteLater();
    }
    content_ = content;
    content_->setParent(this);
    layout_->addWidget(content_, 1);
    // A newly parented child is stacked on top and would otherwise cover the grip.
    if (resizeGrip_)
        resizeGrip_->raise();
}

void PXPPlayerWindow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    fillWithGrey(painter, event->rect(), 0.0);
    drawVerticalGradient(painter, event->rect(), 0.25, 0.0);
}

void PXPPlayerWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowTitleChange)
        titleBar_->setTitle(windowTitle());
    QWidget::changeEvent(event);
}

void PXPPlayerWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The grip is outside the layout, so it is moved to the corner by hand on each resize.
    resizeGrip_->move(width() - resizeGrip_->width(), height() - resizeGrip_->height());
    resizeGrip_->raise();
}

void PXPPlayerWindow::setAspectRatio(QSizeF ratio)
{
    // Unusable ratios are stored as an empty size, so later code tests only isEmpty and never
    // divides by a zero width.
    aspectRatio_ = ratio.isValid() && !ratio.isEmpty() ? ratio : QSizeF();
}

QSize PXPPlayerWindow::sizeKeepingAspectRatio(QSize proposed) const
{
    const QSize least = minimumSizeHint().expandedTo(minimumSize()).expandedTo(QSize(1, 1));
    QSize size = proposed.expandedTo(least);
    if (aspectRatio_.isEmpty())
        return size;
    // The width leads and the proposed height is dropped, unless the result is too low. With ratio
    // 16 × 9 and minimum 320 × 200, 640 × 500 becomes 640 × 360, while 320 × 300 would be 180 high
    // and becomes 356 × 200.
    const double heightPerWidth = aspectRatio_.height() / aspectRatio_.width();
    size.setHeight(static_cast<int>(std::lround(size.width() * heightPerWidth)));
    if (size.height() < least.height())
        size = QSize(static_cast<int>(std::lround(least.height() / heightPerWidth)), least.height());
    return size;
}

} // namespace pellix
