/*
 * Draws a slider in two layers, the bar first and the knob image over it. Both are placed by the
 * same fraction f, which fraction() derives from a value and its range. The geometry is worked out
 * apart from the painting, and a subclass can change the knob's course by overriding knobTravel.
 */
#include "app/ui/PXPPlaybackSliderCell.h"

#include "app/ui/PXPImageLibrary.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pellix {

namespace {

constexpr double kCornerRadius = 4.0;

// An empty rectangle is skipped: the played part has no width at f = 0, the remaining part none at
// f = 1. A white of 0.5 becomes grey 128 of 255.
void fillRounded(QPainter& painter, const QRectF& rect, double white)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    QPainterPath path;
    path.addRoundedRect(rect, kCornerRadius, kCornerRadius);
    const int grey = static_cast<int>(std::lround(white * 255));
    painter.fillPath(path, QColor(grey, grey, grey));
}

// CGRectIntegral: the smallest rectangle with whole-number edges that holds rect.
QRectF integral(const QRectF& rect)
{
    const double left = std::floor(rect.left());
    const double top = std::floor(rect.top());
    return QRectF(QPointF(left, top), QPointF(std::ceil(rect.right()), std::ceil(rect.bottom())));
}

} // namespace

PXPPlaybackSliderCell::PXPPlaybackSliderCell() : PXPPlaybackSliderCell("white diamond-01", QSizeF(12, 15)) {}

PXPPlaybackSliderCell::PXPPlaybackSliderCell(const QString& knobImageName, QSizeF knobSize)
{
    updateSliderCellImage(PXPImageLibrary::imageNamed(knobImageName, knobSize.toSize()), knobSize);
}

void PXPPlaybackSliderCell::updateSliderCellImage(const QPixmap& image, QSizeF size)
{
    backgroundImage_ = image;
    knobSize_ = size;
}

void PXPPlaybackSliderCell::drawWithFrame(QPainter& painter, const QRectF& frame, const QRectF& bounds,
                                          double f) const
{
    drawBarInside(painter, frame, f);
    drawKnob(painter, bounds, f);
}

void PXPPlaybackSliderCell::drawBarInside(QPainter& painter, const QRectF& rect, double f) const
{
    const auto [played, remaining] = barRects(rect, f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, played, 0.5);
    fillRounded(painter, remaining, 0.3);
    painter.restore();
}

void PXPPlaybackSliderCell::drawKnob(QPainter& painter, const QRectF& bounds, double f) const
{
    // Without an image the slider shows its bar alone.
    if (backgroundImage_.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(knobRect(bounds, f), backgroundImage_, QRectF(backgroundImage_.rect()));
    painter.restore();
}

std::pair<QRectF, QRectF> PXPPlaybackSliderCell::barRects(const QRectF& rect, double f)
{
    const double barHeight = 0.25 * rect.height();
    const double top = (rect.y() + rect.height()) * 0.5 - barHeight * 0.5;
    // The two parts meet at this width and together span the bar: 200 wide with f = 0.25 gives 50
    // played and 150 remaining.
    const double playedWidth = f * rect.width();
    return {QRectF(rect.x(), top, playedWidth, barHeight),
            QRectF(rect.x() + playedWidth, top, rect.width() - playedWidth, barHeight)};
}

QRectF PXPPlaybackSliderCell::knobRect(const QRectF& bounds, double f) const
{
    const double iw = knobSize_.width();
    const double ih = knobSize_.height();
    // Rounding outward can make the target larger than the knob, and the image is then scaled to
    // fill it. With bounds 212 × 20, a 12 × 15 knob and f = 0.5, x runs from 100 to 112, while y
    // from 2.5 to 17.5 becomes 2 to 18.
    return integral(QRectF(f * knobTravel(bounds.width(), iw), 0.5 * (bounds.height() - ih), iw, ih));
}

double PXPPlaybackSliderCell::knobTravel(double boundsWidth, double knobWidth) const
{
    // Taking off the knob's width makes its right edge meet the end of the bounds at f = 1 instead
    // of passing it.
    return boundsWidth - knobWidth;
}

double PXPPlaybackSliderCell::fraction(double value, double minimum, double maximum)
{
    const double range = maximum - minimum;
    // The negated comparison also catches a NaN range, which would pass a plain range <= 0 test. A
    // value outside the range is clamped: in 10 to 30, 15 gives 0.25 and 40 gives 1.
    if (!(range > 0) || !std::isfinite(range) || std::isnan(value))
        return 0.0;
    return std::clamp((value - minimum) / range, 0.0, 1.0);
}

} // namespace pellix
