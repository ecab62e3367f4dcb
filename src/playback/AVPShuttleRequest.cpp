/*
 * Creates requests for a target time and hands out their completion handler by copying it and then
 * emptying the property, so a later take gets an empty function.
 */
#include "playback/AVPShuttleRequest.h"

namespace pellix {

AVPShuttleRequest::AVPShuttleRequest() = default;
AVPShuttleRequest::~AVPShuttleRequest() = default;

std::shared_ptr<AVPShuttleRequest> AVPShuttleRequest::shuttleRequestWithTimeStamp(double timeStamp)
{
    auto request = std::make_shared<AVPShuttleRequest>();
    request->setTimeStamp(timeStamp);
    return request;
}

AVPShuttleRequest::CompletionHandler AVPShuttleRequest::takeCompletionHandler()
{
    CompletionHandler handler = completionHandler_.get();
    completionHandler_.set({});
    return handler;
}

} // namespace pellix
