/*
 * Builds shared requests that carry a time stamp and start with both flags false, so the first
 * look-up may move the read head.
 */
#include "playback/AVPBufferedShuttleRequest.h"

namespace pellix {

AVPBufferedShuttleRequest::AVPBufferedShuttleRequest() = default;
AVPBufferedShuttleRequest::~AVPBufferedShuttleRequest() = default;

std::shared_ptr<AVPBufferedShuttleRequest>
AVPBufferedShuttleRequest::shuttleRequestWithTimeStamp(double timeStamp)
{
    auto request = std::make_shared<AVPBufferedShuttleRequest>();
    request->setTimeStamp(timeStamp);
    return request;
}

} // namespace pellix
