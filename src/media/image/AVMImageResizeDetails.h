// How a picture of one size is brought to another: source and output sizes, the resize type,
// the crop anchor, and the geometry derived from them once (scaled size, its origin in the
// output, the kept part of the source). A value object that travels in option dictionaries.
#pragma once

#include "base/Dictionary.h"
#include "base/Object.h"
#include "base/Size.h"
#include "media/image/Rect.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace pellix {

enum AVMImageResizeType : int64_t {
    AVMImageResizeTypeStretch = 0,
    AVMImageResizeTypeFitCentered = 1,
    AVMImageResizeTypeFitHeight = 2,
    AVMImageResizeTypeCrop = 3,
    AVMImageResizeTypeShrink = 4,
};

class AVMImageResizeDetails : public Object {
public:
    AVMImageResizeDetails() = default;
    AVMImageResizeDetails(const AVMImageResizeDetails& other);
    AVMImageResizeDetails& operator=(const AVMImageResizeDetails& other);

    static std::shared_ptr<AVMImageResizeDetails>
    resizeDetailsWithOriginalImageDimensions(Size original, Size output, int64_t resizeType,
                                             int64_t cropAnchor);
    static std::shared_ptr<AVMImageResizeDetails>
    croppedResizeDetailsWithOriginalImageDimensions(Size original, Size output, int64_t cropAnchor);
    static std::shared_ptr<AVMImageResizeDetails>
    resizeDetailsWithOriginalDimensions(Size original, Size output, int64_t resizeType);

    // Derives the preserved size, its origin and the bounding box; run again after a change.
    void configureAspectRatioPreservationDimensions();

    // Whether the type can leave the picture smaller than the output (it then needs a black frame).
    static bool resizeTypeNeedsBoundingBox(int64_t resizeType);

    // Fourteen whole numbers under fixed keys; fractions are lost.
    void encodeWithCoder(Dictionary& coder) const;
    static std::shared_ptr<AVMImageResizeDetails> initWithCoder(const Dictionary& coder);
    std::shared_ptr<AVMImageResizeDetails> copy() const;

    Size originalImageDimensions() const;
    void setOriginalImageDimensions(Size value);
    Rect originalImageBoundingBox() const;
    void setOriginalImageBoundingBox(Rect value);
    Size outputDimensions() const;
    void setOutputDimensions(Size value);
    Size preservedRatioDimensions() const;
    void setPreservedRatioDimensions(Size value);
    Point preservedImageOrigin() const;
    void setPreservedImageOrigin(Point value);
    int64_t resizeType() const;
    void setResizeType(int64_t value);
    int64_t cropAnchor() const;
    void setCropAnchor(int64_t value);

private:
    struct Fields {
        Size originalImageDimensions;
        Rect originalImageBoundingBox;
        Size outputDimensions;
        Size preservedRatioDimensions;
        Point preservedImageOrigin;
        int64_t resizeType = AVMImageResizeTypeStretch;
        int64_t cropAnchor = 0;
    };
    Fields fields() const;
    static void configure(Fields& f);

    mutable std::mutex mutex_; // every property reads and writes whole under it
    Fields fields_;
};

} // namespace pellix
