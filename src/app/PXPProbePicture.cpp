// Colours read off a picture on screen for the test probe.
#include "app/PXPProbePicture.h"

#include <QImage>

namespace pellix {

QStringList probePictureColors(const QImage& image)
{
    QStringList colors;
    if (image.isNull())
        return colors;
    const int y = image.height() / 2;
    // Ignores alpha: a pixel is lit when its red, green or blue is not zero.
    const auto lit = [&](int x) { return (image.pixel(x, y) & 0xFFFFFF) != 0; };
    int left = 0;
    int right = image.width() - 1;
    while (left < right && !lit(left))
        ++left;
    while (right > left && !lit(right))
        --right;
    const int width = right - left + 1;
    for (int column = 0; column < 8; ++column) {
        // Samples the middle of eight equal columns: a lit width of 160 gives offsets 10, 30 and
        // so on to 150. An all-black row narrows to its last pixel, read eight times.
        const QRgb pixel = image.pixel(left + (2 * column + 1) * width / 16, y);
        colors << QStringLiteral("%1,%2,%3").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
    }
    return colors;
}

} // namespace pellix
