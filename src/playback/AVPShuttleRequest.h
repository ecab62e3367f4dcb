// One pending relocation of playback (a seek or a scrub step): the target time, what to call
// when it has been carried out, and the objects taking part.
#pragma once

#include "base/Object.h"
#include "media/model/AVMAtomicProperty.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace pellix {

class AVPShuttleRequest {
public:
    using CompletionHandler = std::function<void(bool finished)>;

    // Time 0.0, no handler, no objects.
    AVPShuttleRequest();
    virtual ~AVPShuttleRequest();
    AVPShuttleRequest(const AVPShuttleRequest&) = delete;
    AVPShuttleRequest& operator=(const AVPShuttleRequest&) = delete;

    static std::shared_ptr<AVPShuttleRequest> shuttleRequestWithTimeStamp(double timeStamp);

    // Presentation seconds playback is to be moved to.
    double timeStamp() const { return timeStamp_.load(); }
    void setTimeStamp(double seconds) { timeStamp_.store(seconds); }
    CompletionHandler completionHandler() const { return completionHandler_.get(); }
    void setCompletionHandler(CompletionHandler handler) { completionHandler_.set(std::move(handler)); }
    // Takes the handler out of the request, so that whoever ends the request calls it once.
    CompletionHandler takeCompletionHandler();
    std::vector<std::shared_ptr<Object>> shuttlingObjects() const { return shuttlingObjects_.get(); }
    void setShuttlingObjects(std::vector<std::shared_ptr<Object>> objects)
    {
        shuttlingObjects_.set(std::move(objects));
    }

private:
    std::atomic<double> timeStamp_{0.0};
    AVMAtomicProperty<CompletionHandler> completionHandler_;
    AVMAtomicProperty<std::vector<std::shared_ptr<Object>>> shuttlingObjects_;
};

} // namespace pellix
