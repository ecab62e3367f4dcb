// A decoded picture: a media frame holding the image the presentation side draws.
#pragma once

#include "media/model/AVMMediaFrame.h"

#include <memory>

namespace pellix {

class AVMImage;

class AVMVideoMediaFrame : public AVMMediaFrame {
public:
    // Media type video, the image held, not interlaced.
    static std::shared_ptr<AVMVideoMediaFrame> videoMediaFrameWithImage(std::shared_ptr<AVMImage> image,
                                                                        AVMTimeRange range);
    // A video frame without an image.
    static std::shared_ptr<AVMVideoMediaFrame> mediaObjectWithTimeRange(AVMTimeRange range);

    std::shared_ptr<AVMImage> coreVideoCapableImage() const { return image_.get(); }
    void setCoreVideoCapableImage(std::shared_ptr<AVMImage> image) { image_.set(std::move(image)); }
    bool interlacedFrame() const { return interlaced_.load(); }
    void setInterlacedFrame(bool interlaced) { interlaced_.store(interlaced); }

    // True only the first time it is asked: the picture is colour-corrected once, wherever that
    // happens first.
    bool beginColorCorrection() { return !colorCorrectionBegun_.exchange(true); }

    const void* framePayload() const override { return image_.get().get(); }
    uint64_t payloadByteCount() const override;

private:
    AVMAtomicProperty<std::shared_ptr<AVMImage>> image_;
    std::atomic<bool> interlaced_{false};
    std::atomic<bool> colorCorrectionBegun_{false};
};

} // namespace pellix
