/*
 * Paints the title bar and turns mouse actions on it into actions of the top-level window. The
 * close button closes that window, and a left press on the bar itself hands the move to the window
 * system. setTitle stores the text and schedules a repaint, in which paintEvent lays the title
 * over the gradient.
 */
#include "app/ui/PXPPlaybackWindowTitleBarView.h"

#include "app/ui/PXPGradient.h"

#include <QFont>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

namespace pellix {

namespace {

// Made on the first title drawn and kept for the life of the process.
const QFont& titleFont()
{
    static const QFont font = [] {
        QFont f(QStringLiteral("Lucida Grande"));
        f.setPixelSize(14);
        return f;
    }();
    return font;
}

} // namespace

PXPPlaybackWindowTitleBarView::PXPPlaybackWindowTitleBarView(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    closeButton_ = new QToolButton(this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setToolTip(tr("Close"));
    closeButton_->setFocusPolicy(Qt::NoFocus);
    // The button is placed by hand, as the bar has no layout: (22 - 12) / 2 leaves 5 above it,
    // matching the 5 at its left. A radius of half its size makes it round.
    closeButton_->setGeometry(5, (kHeight - 12) / 2, 12, 12);
    closeButton_->setStyleSheet(
            QStringLiteral("QToolButton { background: rgb(90,90,90); border: none; border-radius: 6px; }"
                           "QToolButton:hover { background: rgb(220,80,70); }"));
    connect(closeButton_, &QToolButton::clicked, this, [this] { window()->close(); });
}

void PXPPlaybackWindowTitleBarView::setTitle(const QString& title)
{
    title_ = title;
    update();
}

QRectF PXPPlaybackWindowTitleBarView::titleRect() const
{
    // The size stays that of the bar, so the title's centre moves too: in a bar 400 wide the
    // rectangle runs from 20 to 420 and the text centres on 220.
    return QRectF(rect()).translated(20, 1);
}

void PXPPlaybackWindowTitleBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    drawVerticalGradient(painter, rect(), 0.18, 0.0);
    drawString(painter, title_, titleRect());
}

void PXPPlaybackWindowTitleBarView::drawString(QPainter& painter, const QString& text,
                                               const QRectF& rect) const
{
    painter.setFont(titleFont());
    painter.setPen(Qt::white);
    // Measures with the same font the painter uses, so the shortened text fits the rectangle's
    // width when drawn.
    const QFontMetricsF metrics(titleFont());
    painter.drawText(rect, Qt::AlignHCenter | Qt::AlignVCenter,
                     metrics.elidedText(text, Qt::ElideRight, rect.width()));
}

void PXPPlaybackWindowTitleBarView::mousePressEvent(QMouseEvent* event)
{
    // The handle is null until the native window exists, and startSystemMove returns false where
    // the platform cannot do it. In both cases the press goes on to the default handling.
    QWindow* handle = window()->windowHandle();
    if (event->button() == Qt::LeftButton && handle && handle->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace pellix
