#include "media/io/AVMDecodeActivity.h"

#include <fmt/format.h>

#include <thread>

namespace pellix {

ErrorStatus AVMDecodeActivity::cancelAndWaitUntilIdle(const std::weak_ptr<AVMDecodeActivity>& activity,
                                                      std::chrono::milliseconds poll,
                                                      std::chrono::milliseconds limit)
{
    if (auto strong = activity.lock()) {
        strong->setCancelDecoding(true);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto strong = activity.lock();
        if (!strong || !strong->activelyDecoding()) {
            return {};
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return {ErrorStatus::Outcome::internalError,
                    fmt::format("decoding did not stop within {} ms", limit.count())};
        }
        std::this_thread::sleep_for(poll);
    }
}

} // namespace pellix
