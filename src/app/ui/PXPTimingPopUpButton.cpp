/*
 * Fills a combo box with a fixed list of titles and paints the closed button itself instead of
 * leaving it to the style. Painting runs from back to front: a gradient clipped to a rounded
 * shape, the current title, then the arrow.
 */
#include "app/ui/PXPTimingPopUpButton.h"

#include "app/ui/PXPGradient.h"

#include <QPainter>
#include <QPainterPath>

namespace pellix {

PXPTimingPopUpButton::PXPTimingPopUpButton(QWidget* parent) : QComboBox(parent)
{
    addItems(entryTitles());
    setFocusPolicy(Qt::NoFocus);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

QStringList PXPTimingPopUpButton::entryTitles()
{
    // The position in this list is the entry's index, so an insertion in the middle would shift
    // the indexes after it.
    return {tr("Elapsed Time"),        tr("Frame Count"),           tr("Timecode"),
            tr("Timecode (Non-Drop)"), tr("Timecode (Drop Frame)"), tr("Absolute Frame")};
}

void PXPTimingPopUpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath bezel;
    bezel.addRoundedRect(bounds, 4, 4);
    painter.setClipPath(bezel);
    drawVerticalGradient(painter, bounds, 0.75, 0.9);
    painter.setClipping(false);

    constexpr double kArrowRoom = 16.0;
    painter.setPen(Qt::black);
    // For a widget 120 wide, bounds is 119 wide, which leaves 119 - 6 - 16 = 97 for the title
    // before it is elided. The arrow is centred in the 16 kept free on the right.
    const QRectF textRect = bounds.adjusted(6, 0, -kArrowRoom, 0);
    painter.drawText(
            textRect, Qt::AlignVCenter | Qt::AlignLeft,
            fontMetrics().elidedText(currentText(), Qt::ElideRight, static_cast<int>(textRect.width())));

    QPainterPath arrow;
    const double cx = bounds.right() - kArrowRoom / 2;
    const double cy = bounds.center().y();
    arrow.moveTo(cx - 3.5, cy - 2);
    arrow.lineTo(cx + 3.5, cy - 2);
    arrow.lineTo(cx, cy + 2.5);
    arrow.closeSubpath();
    painter.fillPath(arrow, Qt::black);
}

} // namespace pellix
