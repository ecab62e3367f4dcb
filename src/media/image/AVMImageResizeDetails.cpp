/*
 * Works out and stores the geometry for bringing a picture from one size to another. The factories
 * fill in the sizes, type and anchor, then configure derives the scaled size, the origin in the
 * output or the source box, depending on the type. Scaling to fit works by repeated halving, not
 * by an exact ratio. Setters change single fields and derive nothing, so
 * configureAspectRatioPreservationDimensions must run after a change to the inputs. One mutex
 * guards all fields, and whole-object work such as copying and encoding starts from a single
 * snapshot.
 */
#include "media/image/AVMImageResizeDetails.h"

#include "media/image/AVMImageAnchor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pellix {

namespace {

// Halving stops here even for sizes that never fit (a zero or negative output).
constexpr int kMaxHalvings = 64;

// Halves both sides together until both fit, which keeps the ratio and never enlarges. 1920x1080
// into 1000x1000 gives 960x540, but into 900x900 it drops to 480x270.
Size halvingFit(Size source, Size output)
{
    for (int i = 0; i < kMaxHalvings && (source.width > output.width || source.height > output.height); ++i) {
        source.width *= 0.5;
        source.height *= 0.5;
    }
    return source;
}

uint64_t toUnsigned(double value)
{
    // Written as a negation so that NaN gives 0 along with zero and negative values.
    if (!(value > 0))
        return 0;
    // The limit is the largest double below 2^64. Converting anything beyond the range would be
    // undefined, so it saturates.
    return value >= 18446744073709549568.0 ? std::numeric_limits<uint64_t>::max()
                                           : static_cast<uint64_t>(value);
}

// Half the spare length, rounded down to an even number of pixels (keeps 4:2:2 pairs whole).
double evenCentre(double a, double b)
{
    const uint64_t longer = toUnsigned(a);
    const uint64_t shorter = toUnsigned(b);
    // Also keeps the unsigned subtraction from wrapping when the picture is larger than the
    // output.
    if (longer <= shorter)
        return 0;
    const uint64_t half = (longer - shorter) >> 1;
    // Clears the lowest bit: lengths 1080 and 810 leave 270, half is 135, and the result is 134.
    return double(half - (half & 1));
}

int32_t toInt32(double value)
{
    // NaN would pass through the clamp unchanged, and converting it is undefined.
    if (!(value == value))
        return 0;
    return static_cast<int32_t>(std::clamp(value, double(std::numeric_limits<int32_t>::min()),
                                           double(std::numeric_limits<int32_t>::max())));
}

// Reads three neighbouring bits from minBit upwards as start, middle and end of one axis. The
// lowest set bit wins, and no bit at all means start.
double boxOffset(int64_t anchors, int64_t minBit, double sourceLength, double outputLength)
{
    if (anchors & minBit)
        return 0;
    if (anchors & (minBit << 1))
        return double(toInt32(sourceLength * 0.5)) - double(toInt32(outputLength * 0.5));
    if (anchors & (minBit << 2))
        return sourceLength - outputLength;
    return 0;
}

// The box takes its size from the output and only its position from the source. Each axis has its
// own group of anchor bits.
Rect boundingBox(Size source, Size output, int64_t anchors)
{
    return {boxOffset(anchors, AVMImageAnchorMinX, source.width, output.width),
            boxOffset(anchors, AVMImageAnchorMinY, source.height, output.height), output.width,
            output.height};
}

int64_t toInt64(double value)
{
    if (!(value == value))
        return 0;
    // The bounds stay a little inside the int64_t range, because its maximum rounds up to 2^63 as
    // a double and would no longer convert.
    return static_cast<int64_t>(std::clamp(value, -9.2e18, 9.2e18));
}

} // namespace

// The mutex cannot be copied, so the new object gets its own and takes only the other's fields,
// read under the other's lock.
AVMImageResizeDetails::AVMImageResizeDetails(const AVMImageResizeDetails& other)
    : Object(), fields_(other.fields())
{
}

AVMImageResizeDetails& AVMImageResizeDetails::operator=(const AVMImageResizeDetails& other)
{
    if (this != &other) {
        // The other's lock is released before this one is taken. Holding both could deadlock two
        // threads assigning a to b and b to a.
        const Fields copied = other.fields();
        std::lock_guard lock(mutex_);
        fields_ = copied;
    }
    return *this;
}

std::shared_ptr<AVMImageResizeDetails>
AVMImageResizeDetails::resizeDetailsWithOriginalImageDimensions(Size original, Size output,
                                                                int64_t resizeType, int64_t cropAnchor)
{
    auto details = std::make_shared<AVMImageResizeDetails>();
    // Written without the lock, as no other thread can know the object yet. The inputs must be in
    // place before the call that derives from them.
    details->fields_.originalImageDimensions = original;
    details->fields_.outputDimensions = output;
    details->fields_.resizeType = resizeType;
    details->fields_.cropAnchor = cropAnchor;
    details->configureAspectRatioPreservationDimensions();
    return details;
}

std::shared_ptr<AVMImageResizeDetails>
AVMImageResizeDetails::croppedResizeDetailsWithOriginalImageDimensions(Size original, Size output,
                                                                       int64_t cropAnchor)
{
    return resizeDetailsWithOriginalImageDimensions(original, output, AVMImageResizeTypeCrop, cropAnchor);
}

std::shared_ptr<AVMImageResizeDetails>
AVMImageResizeDetails::resizeDetailsWithOriginalDimensions(Size original, Size output, int64_t resizeType)
{
    // Anchor 0 sets no bits, so a box derived from it starts at the source's top-left corner.
    return resizeDetailsWithOriginalImageDimensions(original, output, resizeType, 0);
}

// Takes no lock itself; the caller holds it. Fields that a type does not derive keep their earlier
// values, so after a change of type an old box or origin may remain.
void AVMImageResizeDetails::configure(Fields& f)
{
    switch (f.resizeType) {
    case AVMImageResizeTypeFitCentered:
        f.preservedRatioDimensions = halvingFit(f.originalImageDimensions, f.outputDimensions);
        f.preservedImageOrigin = {evenCentre(f.outputDimensions.width, f.preservedRatioDimensions.width),
                                  evenCentre(f.outputDimensions.height, f.preservedRatioDimensions.height)};
        break;
    case AVMImageResizeTypeFitHeight: {
        // Only the height is halved; the width is simply the output's, so the ratio can change.
        // 1920x1080 into 1280x720 gives 1280x540 at y = 90.
        double height = f.originalImageDimensions.height;
        for (int i = 0; i < kMaxHalvings && height > f.outputDimensions.height; ++i)
            height *= 0.5;
        f.preservedRatioDimensions = {f.outputDimensions.width, height};
        f.preservedImageOrigin = {0, evenCentre(f.outputDimensions.height, height)};
        f.originalImageBoundingBox = boundingBox(f.originalImageDimensions, f.outputDimensions, f.cropAnchor);
        break;
    }
    case AVMImageResizeTypeCrop:
        f.originalImageBoundingBox = boundingBox(f.originalImageDimensions, f.outputDimensions, f.cropAnchor);
        break;
    case AVMImageResizeTypeShrink:
        f.preservedRatioDimensions = halvingFit(f.originalImageDimensions, f.outputDimensions);
        // The output shrinks to the picture, so no frame is needed: 4000x3000 into 1000x1000 gives
        // 1000x750. The requested output is lost, and a later run starts from the reduced one.
        f.outputDimensions = f.preservedRatioDimensions;
        break;
    // Stretch and any unknown number fill the whole output.
    default:
        f.preservedRatioDimensions = f.outputDimensions;
        break;
    }
}

void AVMImageResizeDetails::configureAspectRatioPreservationDimensions()
{
    std::lock_guard lock(mutex_);
    configure(fields_);
}

bool AVMImageResizeDetails::resizeTypeNeedsBoundingBox(int64_t resizeType)
{
    // These are the two types for which configure derives preservedImageOrigin, where the
    // resampler places the picture in its frame.
    return resizeType == AVMImageResizeTypeFitCentered || resizeType == AVMImageResizeTypeFitHeight;
}

void AVMImageResizeDetails::encodeWithCoder(Dictionary& coder) const
{
    // One snapshot keeps the numbers consistent while other threads use the setters.
    const Fields f = fields();
    // The keys must stay the same as in initWithCoder. Values are truncated towards zero, so a
    // preserved height of 67.5 is stored as 67.
    const std::pair<const char*, double> entries[] = {
            {"originalW", f.originalImageDimensions.width},
            {"originalH", f.originalImageDimensions.height},
            {"originalStartX", f.originalImageBoundingBox.x},
            {"originalStartY", f.originalImageBoundingBox.y},
            {"boundingW", f.originalImageBoundingBox.width},
            {"boundingH", f.originalImageBoundingBox.height},
            {"outW", f.outputDimensions.width},
            {"outH", f.outputDimensions.height},
            {"preservedW", f.preservedRatioDimensions.width},
            {"preservedH", f.preservedRatioDimensions.height},
            {"preservedX", f.preservedImageOrigin.x},
            {"preservedY", f.preservedImageOrigin.y},
    };
    for (const auto& [key, value] : entries)
        coder.set(key, toInt64(value));
    coder.set("resizeType", f.resizeType);
    coder.set("cropAnchor", f.cropAnchor);
}

std::shared_ptr<AVMImageResizeDetails> AVMImageResizeDetails::initWithCoder(const Dictionary& coder)
{
    auto number = [&](const char* key) { return double(coder.integerValue(key)); };
    auto details = std::make_shared<AVMImageResizeDetails>();
    // Derived values are restored as stored, not derived again, so geometry set by hand survives
    // the trip.
    Fields& f = details->fields_;
    f.originalImageDimensions = {number("originalW"), number("originalH")};
    f.originalImageBoundingBox = {number("originalStartX"), number("originalStartY"), number("boundingW"),
                                  number("boundingH")};
    f.outputDimensions = {number("outW"), number("outH")};
    f.preservedRatioDimensions = {number("preservedW"), number("preservedH")};
    f.preservedImageOrigin = {number("preservedX"), number("preservedY")};
    f.resizeType = coder.integerValue("resizeType");
    f.cropAnchor = coder.integerValue("cropAnchor");
    return details;
}

std::shared_ptr<AVMImageResizeDetails> AVMImageResizeDetails::copy() const
{
    return std::make_shared<AVMImageResizeDetails>(*this);
}

AVMImageResizeDetails::Fields AVMImageResizeDetails::fields() const
{
    // The mutex is not recursive, so this must not be called while it is held.
    std::lock_guard lock(mutex_);
    return fields_;
}

// The getter's name is also the field's name, so each property must match a member of Fields.
// Every call locks separately: two getters in a row may see values from before and after another
// thread's change.
#define PELLIX_RESIZE_PROPERTY(Type, getter, setter)                                                         \
    Type AVMImageResizeDetails::getter() const                                                               \
    {                                                                                                        \
        std::lock_guard lock(mutex_);                                                                        \
        return fields_.getter;                                                                               \
    }                                                                                                        \
    void AVMImageResizeDetails::setter(Type value)                                                           \
    {                                                                                                        \
        std::lock_guard lock(mutex_);                                                                        \
        fields_.getter = value;                                                                              \
    }

// The box, preserved size and origin are derived values: setting one by hand lasts only until
// configure next derives it for the current type.
PELLIX_RESIZE_PROPERTY(Size, originalImageDimensions, setOriginalImageDimensions)
PELLIX_RESIZE_PROPERTY(Rect, originalImageBoundingBox, setOriginalImageBoundingBox)
PELLIX_RESIZE_PROPERTY(Size, outputDimensions, setOutputDimensions)
PELLIX_RESIZE_PROPERTY(Size, preservedRatioDimensions, setPreservedRatioDimensions)
PELLIX_RESIZE_PROPERTY(Point, preservedImageOrigin, setPreservedImageOrigin)
PELLIX_RESIZE_PROPERTY(int64_t, resizeType, setResizeType)
PELLIX_RESIZE_PROPERTY(int64_t, cropAnchor, setCropAnchor)

#undef PELLIX_RESIZE_PROPERTY

} // namespace pellix
