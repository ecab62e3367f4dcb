/*
 * Draws the player's icons from code, looked up by name in a table of drawing functions.
 * imageNamed finds the function, prepares a transparent pixmap and scales the painter, so that the
 * functions work in one fixed box whatever size is wanted. Small helpers for triangles, bars,
 * arrows and speakers are shared between the entries.
 */
#include "app/ui/PXPImageLibrary.h"

#include "base/Log.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <map>

namespace pellix {

namespace {

using Painter = std::function<void(QPainter&)>;

// Every image is drawn into a 24 × 24 box and scaled to the size asked for.
constexpr double kBox = 24.0;
const QColor kWhite(Qt::white);
const QColor kGrey(150, 150, 150);

// x0 is the left edge and x1 the right one; the direction decides which of them is the tip. With
// 9, 18 and false the tip is at 9 and the upright side at 18.
void triangle(QPainter& p, double x0, double x1, bool pointingRight)
{
    QPainterPath path;
    const double tip = pointingRight ? x1 : x0;
    const double base = pointingRight ? x0 : x1;
    path.moveTo(base, 5);
    path.lineTo(tip, 12);
    path.lineTo(base, 19);
    path.closeSubpath();
    p.fillPath(path, kWhite);
}

// Spans 5 to 19 in height, the same as triangle, so that the two line up when combined.
void bar(QPainter& p, double x, double width = 2.5)
{
    p.fillRect(QRectF(x, 5, width, 14), kWhite);
}

void loopArrows(QPainter& p, const QColor& colour)
{
    p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc runs from 30° to 330° and leaves a gap of 60° on the right, with the arrowhead at its
    // upper end.
    p.drawArc(QRectF(4, 6, 16, 12), 30 * 16, 300 * 16);
    QPainterPath head;
    head.moveTo(17, 4);
    head.lineTo(21, 8.5);
    head.lineTo(15.5, 9.5);
    head.closeSubpath();
    p.fillPath(head, colour);
}

// waves is the number of arcs beside the speaker; zero draws a cross in their place.
void speaker(QPainter& p, int waves)
{
    QPainterPath body;
    body.moveTo(3, 9);
    body.lineTo(7, 9);
    body.lineTo(12, 4);
    body.lineTo(12, 20);
    body.lineTo(7, 15);
    body.lineTo(3, 15);
    body.closeSubpath();
    p.fillPath(body, kWhite);
    p.setPen(QPen(kWhite, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < waves; ++i) {
        // Radii are 3, 6 and 9 about the point (12, 12), so three waves reach x = 21 and stay
        // inside the box.
        const double r = 3.0 + 3.0 * i;
        p.drawArc(QRectF(12 - r, 12 - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
    }
    if (waves == 0) {
        p.drawLine(QPointF(15, 9), QPointF(21, 15));
        p.drawLine(QPointF(21, 9), QPointF(15, 15));
    }
}

// Built on the first call and kept for the program's life. The map is ordered, so imageNames lists
// the names sorted. Several names share a drawing, such as "Play" and "play white-01".
const std::map<QString, Painter>& painters()
{
    static const std::map<QString, Painter> table = {
            {"Play", [](QPainter& p) { triangle(p, 7, 19, true); }},
            {"play white-01", [](QPainter& p) { triangle(p, 7, 19, true); }},
            {"Pause", [](QPainter& p) { bar(p, 7, 3.5), bar(p, 13.5, 3.5); }},
            {"pause-01", [](QPainter& p) { bar(p, 7, 3.5), bar(p, 13.5, 3.5); }},
            {"step forward", [](QPainter& p) { triangle(p, 6, 15, true), bar(p, 16); }},
            {"step back", [](QPainter& p) { bar(p, 5.5), triangle(p, 9, 18, false); }},
            {"first frame",
             [](QPainter& p) { bar(p, 3), triangle(p, 6, 13, false), triangle(p, 13, 20, false); }},
            {"last frame",
             [](QPainter& p) { triangle(p, 4, 11, true), triangle(p, 11, 18, true), bar(p, 18.5); }},
            {"looping-1", [](QPainter& p) { loopArrows(p, kGrey); }},
            {"looping d-1", [](QPainter& p) { loopArrows(p, kWhite); }},
            {"white diamond-01",
             [](QPainter& p) {
                 QPainterPath path;
                 path.moveTo(12, 0);
                 path.lineTo(24, 12);
                 path.lineTo(12, 24);
                 path.lineTo(0, 12);
                 path.closeSubpath();
                 p.fillPath(path, kWhite);
             }},
            {"circle slide-01 white",
             [](QPainter& p) {
                 p.setPen(Qt::NoPen);
                 p.setBrush(kWhite);
                 p.drawEllipse(QRectF(1, 1, 22, 22));
             }},
            {"no volume-01", [](QPainter& p) { speaker(p, 0); }},
            {"volume down-01 white", [](QPainter& p) { speaker(p, 1); }},
            {"volume two-01", [](QPainter& p) { speaker(p, 2); }},
            {"volume up-01 white", [](QPainter& p) { speaker(p, 3); }},
    };
    return table;
}

} // namespace

QPixmap PXPImageLibrary::imageNamed(const QString& name, QSize size)
{
    const auto found = painters().find(name);
    if (found == painters().end()) {
        logf("no image named \"{}\"", name.toStdString());
        return {};
    }
    // An empty size also gives a null pixmap, but without a log line, as the name itself is known.
    if (size.isEmpty())
        return {};
    constexpr qreal kDensity = 2.0;
    QPixmap pixmap(size * kDensity);
    // Set before the painter opens, so that it works in points: a 12 × 12 image has 24 × 24
    // pixels, and the scale below is 12 / 24 = 0.5. A size that is not square stretches the
    // drawing.
    pixmap.setDevicePixelRatio(kDensity);
    // A new pixmap's contents are undefined, so the parts that the drawing leaves bare must be
    // cleared first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size.width() / kBox, size.height() / kBox);
    found->second(painter);
    return pixmap;
}

bool PXPImageLibrary::hasImageNamed(const QString& name)
{
    return painters().count(name) != 0;
}

QStringList PXPImageLibrary::imageNames()
{
    QStringList names;
    for (const auto& entry : painters())
        names << entry.first;
    return names;
}

} // namespace pellix
