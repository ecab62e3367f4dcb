/*
 * Limits a decoded picture's width by handing back either the same shared picture or a scaled one.
 */
#include "formats/HDFPosterImage.h"

#include "media/image/AVMImage.h"

namespace pellix {

std::shared_ptr<AVMImage> HDFScaledPosterImage(const std::shared_ptr<AVMImage>& image, uint64_t maximumWidth)
{
    if (!image) {
        return nullptr;
    }
    const auto width = uint64_t(image->dimensions().width);
    // A picture exactly at the limit is not scaled.
    if (width <= maximumWidth) {
        return image;
    }
    auto scaled = AVMImage::scaledCIImage(image, width, maximumWidth);
    return scaled ? scaled : image;
}

} // namespace pellix
