// A shuttle request of the video frame player: also records whether the track reader's read head
// has already been moved for it, so that later look-ups search the buffered frames instead.
#pragma once

#include "playback/AVPShuttleRequest.h"

namespace pellix {

class AVPBufferedShuttleRequest : public AVPShuttleRequest {
public:
    AVPBufferedShuttleRequest();
    ~AVPBufferedShuttleRequest() override;

    static std::shared_ptr<AVPBufferedShuttleRequest> shuttleRequestWithTimeStamp(double timeStamp);

    bool readHeadRepositioned() const { return readHeadRepositioned_.load(); }
    void setReadHeadRepositioned(bool repositioned) { readHeadRepositioned_.store(repositioned); }
    // Sets the flag and answers what it was before, in one step.
    bool exchangeReadHeadRepositioned(bool repositioned)
    {
        return readHeadRepositioned_.exchange(repositioned);
    }

private:
    std::atomic<bool> readHeadRepositioned_{false};
};

} // namespace pellix
