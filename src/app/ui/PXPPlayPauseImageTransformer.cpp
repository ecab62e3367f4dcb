/*
 * Picks the image name from the value and loads that image at the caller's size; null is tested
 * first, so boolValue decides only for a value that holds something.
 */
#include "app/ui/PXPPlayPauseImageTransformer.h"

#include "app/ui/PXPImageLibrary.h"

namespace pellix {

QString PXPPlayPauseImageTransformer::imageName(const Value& value)
{
    return !value.isNull() && value.boolValue() ? QStringLiteral("play white-01")
                                                : QStringLiteral("pause-01");
}

QPixmap PXPPlayPauseImageTransformer::transformedValue(const Value& value, QSize size) const
{
    return PXPImageLibrary::imageNamed(imageName(value), size);
}

} // namespace pellix
