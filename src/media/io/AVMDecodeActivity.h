// Decoding a reader runs on threads it does not own (a decoder library's own), which must be
// cancelled and seen idle before the process exits.
#pragma once

#include "base/ErrorStatus.h"

#include <chrono>
#include <memory>

namespace pellix {

class AVMDecodeActivity {
public:
    virtual ~AVMDecodeActivity() = default;

    virtual void setCancelDecoding(bool cancel) = 0;
    virtual bool activelyDecoding() const = 0;

    // Cancels the decoding and polls until none runs (an activity that has gone counts as idle),
    // at most `limit`; an internal error saying so when it was still busy then.
    static ErrorStatus cancelAndWaitUntilIdle(const std::weak_ptr<AVMDecodeActivity>& activity,
                                              std::chrono::milliseconds poll,
                                              std::chrono::milliseconds limit);
};

} // namespace pellix
