/*
 * Draws a ring of spokes that seems to turn: a repeating timer advances a step and requests a
 * repaint, and painting derives each spoke's opacity from that step.
 */
#include "playback/view/BufferingIndicator.h"

#include <QPainter>

namespace pellix {

namespace {
constexpr int kSpokes = 12;
constexpr int kStepMs = 80;
} // namespace

BufferingIndicator::BufferingIndicator(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kSide, kSide);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Wraps from 11 to 0, so one full turn takes 12 * 80 = 960 ms.
        step_ = (step_ + 1) % kSpokes;
        update();
    });
}

void BufferingIndicator::startAnimation()
{
    timer_.start();
}

void BufferingIndicator::stopAnimation()
{
    // The step is kept, so a restart goes on from the same spoke.
    timer_.stop();
}

void BufferingIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double outer = std::min(width(), height()) / 2.0 - 2.0;
    QPen pen(Qt::white, outer / 5.0, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is brightest; the ones behind it fade out.
        const int age = (step_ - i + kSpokes) % kSpokes;
        QColor color(Qt::white);
        // Alpha runs from 1.0 at age 0 to 0.25 at age 11. At step 2, spoke 5 has age 9 and alpha
        // of about 0.39.
        color.setAlphaF(1.0 - 0.75 * age / double(kSpokes - 1));
        pen.setColor(color);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -outer * 0.5), QPointF(0, -outer));
        painter.rotate(360.0 / kSpokes);
    }
}

} // namespace pellix
