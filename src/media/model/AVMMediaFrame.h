// One decoded unit of a track, linked weakly to its neighbours in a channel buffer, with its in
// and out times in seconds. The shared empty frame is the placeholder of an emptied buffer slot.
#pragma once

#include "media/model/AVMAtomicProperty.h"
#include "media/model/AVMPlayableMediaObject.h"
#include "media/time/AVMTimeRange.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace pellix {

class AVMMediaFrame : public AVMPlayableMediaObject {
public:
    AVMMediaFrame();
    ~AVMMediaFrame() override;

    // Natural and playback range set to the range; in and out times from it (0 with no ticks).
    static std::shared_ptr<AVMMediaFrame> mediaObjectWithTimeRange(AVMTimeRange range);
    // The one process-wide placeholder: media type 0, no range, no payload, times 0.
    static const std::shared_ptr<AVMMediaFrame>& sharedEmptyFrame();

    uint64_t mediaType() const { return mediaType_.load(); }
    void setMediaType(uint64_t mediaType) { mediaType_.store(mediaType); }
    bool isKeyFrame() const { return keyFrame_.load(); }
    void setKeyFrame(bool keyFrame) { keyFrame_.store(keyFrame); }

    // Neighbours in the channel. The placeholder is shared by every channel, so it keeps no links:
    // setting them does nothing, and stepping onto it ends a walk instead of crossing channels.
    std::shared_ptr<AVMMediaFrame> previousFrame() const { return previousFrame_.get().lock(); }
    void setPreviousFrame(const std::shared_ptr<AVMMediaFrame>& frame);
    std::shared_ptr<AVMMediaFrame> nextFrame() const { return nextFrame_.get().lock(); }
    void setNextFrame(const std::shared_ptr<AVMMediaFrame>& frame);

    double naturalInTime() const { return naturalInTime_.load(); }
    void setNaturalInTime(double seconds) { naturalInTime_.store(seconds); }
    double naturalOutTime() const { return naturalOutTime_.load(); }
    void setNaturalOutTime(double seconds) { naturalOutTime_.store(seconds); }

    // What the frame carries: nothing here, the image of a video frame, the samples of an audio frame.
    virtual const void* framePayload() const { return nullptr; }
    // The bytes of memory the payload holds (pixels of a picture); 0 where nothing is counted.
    virtual uint64_t payloadByteCount() const { return 0; }
    // The placeholder, or a frame without payload.
    bool isEmpty() const;
    bool isPlaceholder() const { return this == sharedEmptyFrame().get(); }

protected:
    // Sets both ranges and derives the in and out times.
    void adoptFactoryTimeRange(const AVMTimeRange& range) override;

private:
    std::atomic<uint64_t> mediaType_{0};
    std::atomic<bool> keyFrame_{false};
    AVMAtomicProperty<std::weak_ptr<AVMMediaFrame>> previousFrame_;
    AVMAtomicProperty<std::weak_ptr<AVMMediaFrame>> nextFrame_;
    std::atomic<double> naturalInTime_{0.0};
    std::atomic<double> naturalOutTime_{0.0};
};

} // namespace pellix
