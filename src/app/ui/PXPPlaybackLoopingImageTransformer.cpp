/*
 * Chooses the loop image by the value's kind and boolean value, then loads it at the asked size.
 */
#include "app/ui/PXPPlaybackLoopingImageTransformer.h"

#include "app/ui/PXPImageLibrary.h"

namespace pellix {

QString PXPPlaybackLoopingImageTransformer::imageName(const Value& value)
{
    // The kind decides before boolValue is asked: the number 1 gives the lit image, the text "1"
    // the plain one.
    const auto kind = value.kind();
    const bool number = kind == Value::Kind::Bool || kind == Value::Kind::Int || kind == Value::Kind::UInt ||
                        kind == Value::Kind::Double;
    return number && value.boolValue() ? QStringLiteral("looping d-1") : QStringLiteral("looping-1");
}

QPixmap PXPPlaybackLoopingImageTransformer::transformedValue(const Value& value, QSize size) const
{
    return PXPImageLibrary::imageNamed(imageName(value), size);
}

} // namespace pellix
