/*
 * Turns a left-button drag on a small fixed square into resizes of its top-level window. The press
 * stores the pointer's global position and the window's size, each move works out a size from
 * those two, and the release ends the drag.
 */
#include "app/ui/PXPResizeGrip.h"

#include <QMouseEvent>
#include <QPainter>

namespace pellix {

PXPResizeGrip::PXPResizeGrip(Constraint constraint, QWidget* parent)
    : QWidget(parent), constraint_(std::move(constraint))
{
    setFixedSize(14, 14);
    setCursor(Qt::SizeFDiagCursor);
}

void PXPResizeGrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(QColor(110, 110, 110), 1));
    for (int offset : {4, 8, 12})
        painter.drawLine(width() - 1, height() - 1 - offset, width() - 1 - offset, height() - 1);
}

void PXPResizeGrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    dragging_ = true;
    pressGlobal_ = event->globalPosition();
    pressSize_ = window()->size();
    event->accept();
}

void PXPResizeGrip::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return QWidget::mouseMoveEvent(event);
    // Measured from the press and not from the last move, so rounding does not add up over a long
    // drag. Global positions stay valid while the resize moves the grip itself.
    const QPointF delta = event->globalPosition() - pressGlobal_;
    const QSize proposed(pressSize_.width() + qRound(delta.x()), pressSize_.height() + qRound(delta.y()));
    window()->resize(constraint_ ? constraint_(proposed) : proposed);
    event->accept();
}

void PXPResizeGrip::mouseReleaseEvent(QMouseEvent* event)
{
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace pellix
