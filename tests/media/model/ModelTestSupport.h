// Helpers for the media model and reader framework tests: frames with known ranges, and waiting
// (never forever) for what a queue reports.
#pragma once

#include "media/model/AVMAssetTrackChannel.h"
#include "media/model/AVMMediaFrame.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/time/AVMTimeRange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pellix::test {

inline constexpr std::chrono::seconds kWaitLimit{10};

// A video frame starting at the tick (time base {1, 600}), lasting `duration` ticks.
inline std::shared_ptr<AVMVideoMediaFrame> videoFrameAt(uint64_t start, uint64_t duration = 25)
{
    return AVMVideoMediaFrame::mediaObjectWithTimeRange(
            AVMTimeRangeMake(start, duration, AVMTimeBaseMake(1, 600)));
}

// Starts `call`, handing it a completion; returns what the completion received, or fails the test
// when nothing arrives in time.
template <class Result>
Result await(const std::function<void(std::function<void(Result)>)>& call)
{
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    call([promise](Result result) { promise->set_value(std::move(result)); });
    if (future.wait_for(kWaitLimit) != std::future_status::ready) {
        ADD_FAILURE() << "no completion within the time limit";
        return Result{};
    }
    return future.get();
}

// Waits until every task queued on the channel's queue so far has run.
inline void drain(AVMAssetTrackChannel& channel)
{
    await<bool>([&](std::function<void(bool)> done) {
        channel.bufferGatekeeper()->async([done] { done(true); });
    });
}

// Polls the condition until it holds or the time limit passes.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = kWaitLimit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The starts of the objects in the channel, in buffer order.
inline std::vector<uint64_t> startsOf(const std::vector<std::shared_ptr<AVMMediaFrame>>& frames)
{
    std::vector<uint64_t> starts;
    for (const auto& frame : frames) {
        starts.push_back(frame->naturalTimeRange().start);
    }
    return starts;
}

} // namespace pellix::test
