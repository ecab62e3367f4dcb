// Turns the looping flag into the loop button's image: the lit loop while looping is on.
#pragma once

#include "base/Value.h"

#include <QPixmap>
#include <QSize>
#include <QString>

namespace pellix {

class PXPPlaybackLoopingImageTransformer {
public:
    static constexpr bool allowsReverseTransformation() { return false; }
    // "looping d-1" for a number (or boolean) whose boolean value is YES; "looping-1" for
    // anything else, nothing and texts included.
    static QString imageName(const Value& value);
    QPixmap transformedValue(const Value& value, QSize size = QSize(24, 24)) const;
};

} // namespace pellix
