// Draws a playback slider: a thin two-tone grey bar (played part lighter) and a knob image
// placed by the slider's value. The geometry functions are public so the layout can be checked.
#pragma once

#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <utility>

class QPainter;

namespace pellix {

class PXPPlaybackSliderCell {
public:
    // The diamond knob, 12 × 15 points.
    PXPPlaybackSliderCell();
    virtual ~PXPPlaybackSliderCell() = default;

    void updateSliderCellImage(const QPixmap& image, QSizeF size);
    const QPixmap& backgroundImage() const { return backgroundImage_; }
    QSizeF knobSize() const { return knobSize_; }

    // The bar inside frame, then the knob within the control's bounds; f is the value's
    // fraction of the slider's range.
    void drawWithFrame(QPainter& painter, const QRectF& frame, const QRectF& bounds, double f) const;
    void drawBarInside(QPainter& painter, const QRectF& rect, double f) const;
    void drawKnob(QPainter& painter, const QRectF& bounds, double f) const;

    // {played part, remaining part} of the bar: a quarter of rect's height, centred.
    static std::pair<QRectF, QRectF> barRects(const QRectF& rect, double f);
    // Where the knob image goes, with whole-point edges.
    QRectF knobRect(const QRectF& bounds, double f) const;
    // (value - minimum) ÷ (maximum - minimum), kept within 0...1; 0 for an empty range.
    static double fraction(double value, double minimum, double maximum);

protected:
    PXPPlaybackSliderCell(const QString& knobImageName, QSizeF knobSize);
    // The horizontal room the knob travels over.
    virtual double knobTravel(double boundsWidth, double knobWidth) const;

private:
    QPixmap backgroundImage_;
    QSizeF knobSize_;
};

} // namespace pellix
