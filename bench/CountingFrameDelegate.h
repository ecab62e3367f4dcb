// A frame delegate for the decoding benchmarks: counts the pictures a reader hands over, asks for
// the next segment at once (an unbounded channel) and wakes the benchmark when the expected number
// arrived or the reader ran out of frames.
#pragma once

#include "media/io/AVMAssetTrackFrameManagementDelegate.h"
#include "media/io/AVMAssetTrackReader.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace pellix::bench {

class CountingFrameDelegate : public AVMAssetTrackFrameManagementDelegate {
public:
    explicit CountingFrameDelegate(uint64_t expected = UINT64_MAX) : expected_(expected) {}
    std::weak_ptr<AVMAssetTrackReader> reader;

    void enqueueFrame(const FrameRef&) override
    {
        {
            std::lock_guard lock(mutex_);
            if (++frames_ >= expected_) {
                changed_.notify_all();
            }
        }
        if (auto r = reader.lock()) {
            r->readNextDataSegment();
        }
    }
    // The reader has no more frames to give.
    void end()
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    // The pictures counted once all expected arrived or the reader ended (at most five minutes).
    uint64_t wait()
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::minutes(5), [&] { return ended_ || frames_ >= expected_; });
        return frames_;
    }

    void enqueueFrameIntoChannelAtIndex(const FrameRef& frame, uint64_t, EnqueueCompletion) override
    {
        enqueueFrame(frame);
    }
    void simpleEnqueueFrame(const FrameRef& frame, uint64_t, uint64_t*) override { enqueueFrame(frame); }
    void simpleDequeueFrame(const FrameRef&, uint64_t, uint64_t*, bool) override {}
    void asynchronuslyDequeueFrame(const FrameRef&, uint64_t) override {}
    void asynchronuslyDequeueFrame(const FrameRef&, uint64_t, bool) override {}
    void asynchronuslyDequeueAllNonEmptyFramesFromChannelAtIndex(uint64_t, bool,
                                                                 std::function<void()>) override
    {
    }
    void asynchronuslyDequeueAllFramesFromChannelAtIndex(uint64_t, bool, std::function<void()>) override {}
    uint64_t channelMediaFrameLimit() const override { return UINT64_MAX; }
    void updateChannelMediaFrameLimit(uint64_t) override {}
    uint64_t mediaFramesNeededForSmoothPlayback() const override { return 0; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t expected_;
    uint64_t frames_ = 0;
    bool ended_ = false;
};

} // namespace pellix::bench
