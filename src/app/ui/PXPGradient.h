// The vertical grey gradients of the player's dark look: from one calibrated white at the top
// edge to another at the bottom edge.
#pragma once

#include <QRectF>

class QPainter;

namespace pellix {

void fillWithGrey(QPainter& painter, const QRectF& rect, double white);
void drawVerticalGradient(QPainter& painter, const QRectF& rect, double topWhite, double bottomWhite);

} // namespace pellix
