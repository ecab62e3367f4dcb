/*
 * Keeps the exact value as a double and mirrors it onto the integer position of QSlider as a
 * fraction of kSteps. Pointer events pass through trackPointer, which turns x into a value, and
 * then sendAction. Values set by code are clamped to the range first. Painting works from the
 * double, so the integer steps do not coarsen the drawing.
 */
#include "app/ui/PXPSlider.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pellix {

namespace {

// The integer positions the QSlider side keeps, for accessibility and keyboard-less state.
constexpr int kSteps = 100000;

} // namespace

PXPSlider::PXPSlider(std::unique_ptr<PXPPlaybackSliderCell> cell, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), cell_(std::move(cell))
{
    setRange(0, kSteps);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PXPSlider::setDoubleRange(double minimum, double maximum)
{
    // A NaN or infinite bound leaves the old range in force.
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
        return;
    minimum_ = minimum;
    // A maximum below the minimum collapses the range to one value: 5 and 3 give 5 to 5. This also
    // keeps the bounds in the order std::clamp requires.
    maximum_ = std::max(minimum, maximum);
    value_ = std::clamp(value_, minimum_, maximum_);
    setValue(static_cast<int>(
            std::lround(PXPPlaybackSliderCell::fraction(value_, minimum_, maximum_) * kSteps)));
    update();
}

void PXPSlider::setDoubleValue(double value)
{
    // NaN has to stop here, since std::clamp would let it through. An infinity goes on and lands
    // on one end of the range.
    if (isSliderDown() || std::isnan(value))
        return;
    const double clamped = std::clamp(value, minimum_, maximum_);
    if (clamped == value_)
        return; // nothing to repaint
    value_ = clamped;
    setValue(static_cast<int>(
            std::lround(PXPPlaybackSliderCell::fraction(value_, minimum_, maximum_) * kSteps)));
    update();
}

bool PXPSlider::sendAction(bool mouseUp)
{
    emit actionSent(mouseUp);
    return true;
}

QSize PXPSlider::sizeHint() const
{
    // The knob's height is rounded up and given 4 more, with 18 as the floor: a height of 15.5
    // gives 20.
    return QSize(160, std::max(18, static_cast<int>(std::ceil(cell_->knobSize().height())) + 4));
}

void PXPSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    cell_->drawWithFrame(painter, bounds, bounds,
                         PXPPlaybackSliderCell::fraction(value_, minimum_, maximum_));
}

void PXPSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setSliderDown(true);
    trackPointer(event->position().x());
    sendAction(false);
    event->accept();
}

void PXPSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!isSliderDown() || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    trackPointer(event->position().x());
    sendAction(false);
    event->accept();
}

void PXPSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isSliderDown() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    trackPointer(event->position().x());
    // The slider is let go after the last position is taken but before the action is sent, so a
    // receiver of the mouse-up action can already set the value again.
    setSliderDown(false);
    sendAction(true);
    event->accept();
}

void PXPSlider::trackPointer(double x)
{
    value_ = valueAtX(x);
    setSliderPosition(static_cast<int>(
            std::lround(PXPPlaybackSliderCell::fraction(value_, minimum_, maximum_) * kSteps)));
    update();
}

double PXPSlider::valueAtX(double x) const
{
    // The pointer holds the knob by its centre.
    const double knobWidth = cell_->knobSize().width();
    // The knob's centre covers the width less one knob. At width 160 with a knob 10 wide, x = 80
    // gives (80 - 5) / 150 = 0.5, the middle of the range. With no room to travel the result is
    // the minimum.
    const double travel = width() - knobWidth;
    const double f = travel > 0 ? std::clamp((x - knobWidth / 2) / travel, 0.0, 1.0) : 0.0;
    return minimum_ + f * (maximum_ - minimum_);
}

} // namespace pellix
