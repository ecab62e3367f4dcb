/*
 * Paints rectangles in one grey or in a vertical blend of two.
 */
#include "app/ui/PXPGradient.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pellix {

namespace {

QColor grey(double white)
{
    // Clamping keeps the level within QColor's 0 to 255; 0.5 gives 127.5, rounded to 128.
    const int level = static_cast<int>(std::lround(std::clamp(white, 0.0, 1.0) * 255));
    return QColor(level, level, level);
}

} // namespace

void fillWithGrey(QPainter& painter, const QRectF& rect, double white)
{
    painter.fillRect(rect, grey(white));
}

void drawVerticalGradient(QPainter& painter, const QRectF& rect, double topWhite, double bottomWhite)
{
    // The gradient runs from the rectangle's top to its bottom, so the two greys fall exactly on
    // its edges.
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0.0, grey(topWhite));
    gradient.setColorAt(1.0, grey(bottomWhite));
    painter.fillRect(rect, gradient);
}

} // namespace pellix
