// Reads the number of the frame shown off the player's state, for clips whose pictures carry
// their frame number as a barcode (support/FrameBarcode.h).
#pragma once

#include "support/FrameBarcode.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>

namespace pellix::test {

// The probe's "pictureColors" (the main window's; "mediaPictureColors" the media windows': the
// picture the player draws) and the screen's (ScreenState.h: the picture on screen) are the eight
// block centres of the picture's middle line; -1 without a picture or for a black one.
inline int shownFrameNumber(const QVariantMap& state, const QString& key = QStringLiteral("pictureColors"))
{
    const QStringList colors = state.value(key).toStringList();
    if (colors.size() != kFrameBarcodeBits) {
        return -1;
    }
    int frame = 0;
    int darkest = 255;
    for (const QString& color : colors) {
        const int green = color.section(QLatin1Char(','), 1, 1).toInt();
        darkest = std::min(darkest, green);
        frame = (frame << 1) | (green > 160 ? 1 : 0);
    }
    return darkest < 16 ? -1 : frame; // a clear block is dim, never black
}

} // namespace pellix::test
