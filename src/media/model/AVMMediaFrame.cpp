/*
 * Builds frames whose in and out times in seconds come from the factory range, and keeps links off
 * the shared placeholder. The link setters and isEmpty recognise it by address, through
 * isPlaceholder.
 */
#include "media/model/AVMMediaFrame.h"

namespace pellix {

AVMMediaFrame::AVMMediaFrame() = default;
AVMMediaFrame::~AVMMediaFrame() = default;

std::shared_ptr<AVMMediaFrame> AVMMediaFrame::mediaObjectWithTimeRange(AVMTimeRange range)
{
    return AVMPlayableMediaObject::mediaObjectWithTimeRange<AVMMediaFrame>(range);
}

const std::shared_ptr<AVMMediaFrame>& AVMMediaFrame::sharedEmptyFrame()
{
    static const std::shared_ptr<AVMMediaFrame> placeholder = std::make_shared<AVMMediaFrame>();
    return placeholder;
}

void AVMMediaFrame::setPreviousFrame(const std::shared_ptr<AVMMediaFrame>& frame)
{
    if (!isPlaceholder()) {
        previousFrame_.set(frame);
    }
}

void AVMMediaFrame::setNextFrame(const std::shared_ptr<AVMMediaFrame>& frame)
{
    if (!isPlaceholder()) {
        nextFrame_.set(frame);
    }
}

bool AVMMediaFrame::isEmpty() const
{
    return isPlaceholder() || framePayload() == nullptr;
}

void AVMMediaFrame::adoptFactoryTimeRange(const AVMTimeRange& range)
{
    AVMPlayableMediaObject::adoptFactoryTimeRange(range);
    const uint64_t ticks = range.timeBase.clockTicks;
    // Dividing by zero ticks would give no usable time, so both times keep their initial 0
    // although the ranges are already set.
    if (ticks == 0) {
        return;
    }
    // At 1 second per 60 ticks, a start of 180 and a duration of 60 give 3.0 in and 4.0 out.
    const double inTime =
            static_cast<double>(range.start * range.timeBase.seconds) / static_cast<double>(ticks);
    const double length =
            static_cast<double>(range.duration * range.timeBase.seconds) / static_cast<double>(ticks);
    naturalInTime_.store(inTime);
    naturalOutTime_.store(inTime + length);
}

} // namespace pellix
