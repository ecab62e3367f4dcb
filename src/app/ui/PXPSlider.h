// A horizontal slider over a range of doubles, painted by a slider cell. A press jumps the knob
// to the pointer, dragging follows it; every change the user makes sends the action
// (actionSent), the one at release marked as the mouse-up.
#pragma once

#include "app/ui/PXPPlaybackSliderCell.h"

#include <QSlider>

#include <memory>

namespace pellix {

class PXPSlider : public QSlider {
    Q_OBJECT
public:
    PXPSlider(std::unique_ptr<PXPPlaybackSliderCell> cell, QWidget* parent = nullptr);

    void setDoubleRange(double minimum, double maximum);
    double doubleMinimum() const { return minimum_; }
    double doubleMaximum() const { return maximum_; }
    // The value is kept exactly as set; while the user drags, a set value is ignored so the
    // knob stays under the pointer.
    void setDoubleValue(double value);
    double doubleValue() const { return value_; }

    const PXPPlaybackSliderCell& cell() const { return *cell_; }

    // Sends the action; a subclass may hold it back. Returns whether it was sent.
    virtual bool sendAction(bool mouseUp);

    QSize sizeHint() const override;

signals:
    void actionSent(bool mouseUp);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void trackPointer(double x);
    double valueAtX(double x) const;

    std::unique_ptr<PXPPlaybackSliderCell> cell_;
    double minimum_ = 0.0;
    double maximum_ = 1.0;
    double value_ = 0.0;
};

} // namespace pellix
