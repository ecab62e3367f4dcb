// What an ARRIRAW decode queue hands its finished frames to: the ARRIRAW reader. Every scheduled
// frame is answered exactly once, with null when it could not be decoded.
#pragma once

#include <memory>

namespace pellix {

class AVMVideoMediaFrame;

class ARRDecodeQueueDelegate {
public:
    virtual ~ARRDecodeQueueDelegate() = default;
    virtual void videoFrameDecoded(const std::shared_ptr<AVMVideoMediaFrame>& frame) = 0;
};

} // namespace pellix
