// Turns the paused state into the play/pause button's image: the play image while paused.
#pragma once

#include "base/Value.h"

#include <QPixmap>
#include <QSize>
#include <QString>

namespace pellix {

class PXPPlayPauseImageTransformer {
public:
    static constexpr bool allowsReverseTransformation() { return false; }
    // "play white-01" when the value's boolean value is YES, else "pause-01" (nothing included).
    static QString imageName(const Value& value);
    QPixmap transformedValue(const Value& value, QSize size = QSize(24, 24)) const;
};

} // namespace pellix
