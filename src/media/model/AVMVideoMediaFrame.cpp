/*
 * Builds video frames around an image that may be null and measures their payload by its pixel
 * buffer.
 */
#include "media/model/AVMVideoMediaFrame.h"

#include "media/image/AVMImage.h"
#include "media/time/AVMMediaType.h"

namespace pellix {

std::shared_ptr<AVMVideoMediaFrame>
AVMVideoMediaFrame::videoMediaFrameWithImage(std::shared_ptr<AVMImage> image, AVMTimeRange range)
{
    auto frame = AVMPlayableMediaObject::mediaObjectWithTimeRange<AVMVideoMediaFrame>(range);
    frame->setMediaType(AVMMediaTypeVideo);
    frame->setCoreVideoCapableImage(std::move(image));
    return frame;
}

// Hides the base class factory, so a frame made from a range alone still gets the video media
// type.
std::shared_ptr<AVMVideoMediaFrame> AVMVideoMediaFrame::mediaObjectWithTimeRange(AVMTimeRange range)
{
    return videoMediaFrameWithImage(nullptr, range);
}

uint64_t AVMVideoMediaFrame::payloadByteCount() const
{
    // The local pointer keeps the image alive while its buffer is read, even if the frame's image
    // is replaced meanwhile.
    const auto image = image_.get();
    const auto& buffer = image ? image->pixelBuffer() : nullptr;
    return buffer ? uint64_t(buffer->dataSize()) : 0;
}

} // namespace pellix
