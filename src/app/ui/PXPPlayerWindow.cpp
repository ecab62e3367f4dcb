#include "app/ui/PXPPlayerWindow.h"

#include "app/ui/PXPGradient.h"
#include "app/ui/PXPPlaybackWindowTitleBarView.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QVBoxLayout>

namespace pellix {

PXPPlayerWindow::PXPPlayerWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    titleBar_ = new PXPPlaybackWindowTitleBarView(this);
    layout_->addWidget(titleBar_);
    setContentWidget(new QWidget(this));
    sizeGrip_ = new QSizeGrip(this);
    sizeGrip_->resize(12, 12);
}

void PXPPlayerWindow::setContentWidget(QWidget* content)
{
    if (!content || content == content_)
        return;
    if (content_) {
        layout_->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    content_->setParent(this);
    layout_->addWidget(content_, 1);
    if (sizeGrip_)
        sizeGrip_->raise();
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
    sizeGrip_->move(width() - sizeGrip_->width(), height() - sizeGrip_->height());
    sizeGrip_->raise();
}

} // namespace pellix
