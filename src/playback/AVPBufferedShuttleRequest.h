// A shuttle request of the video frame player: also records whether the track reader's read head
// has already been moved for it, so that later look-ups search the buffered frames instead, and
// whether it is a step back, whose way to the wanted frame is worth keeping.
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

    // A step back: the frames decoded on the way to the wanted one stay for the steps after it.
    bool keepsFramesOnTheWay() const { return keepsFramesOnTheWay_.load(); }
    void setKeepsFramesOnTheWay(bool keeps) { keepsFramesOnTheWay_.store(keeps); }

private:
    std::atomic<bool> readHeadRepositioned_{false};
    std::atomic<bool> keepsFramesOnTheWay_{false};
};

} // namespace pellix
