// Decodes the frames of a clip kept one picture a file on several workers at once and hands them
// over in frame order. Each worker is a serial queue of its own, so a decoder object kept per
// worker is never used by two threads at once. A frame started under a seek epoch that has since
// been left is neither decoded (when it has not begun) nor handed over.
#pragma once

#include "base/ErrorStatus.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pellix {

class AVMAssetTrackReader;
class AVMMediaFrame;
class SerialQueue;

class AVMOrderedFrameDecoder {
public:
    using FrameRef = std::shared_ptr<AVMMediaFrame>;
    // Decodes frame `index` on worker `worker`; null when it cannot be decoded (it is passed over).
    using Decode = std::function<FrameRef(uint64_t index, size_t worker)>;
    // Hands one frame over, in frame order, one call at a time.
    using Deliver = std::function<void(uint64_t epoch, const FrameRef& frame)>;
    // The reader's current seek epoch.
    using CurrentEpoch = std::function<uint64_t()>;
    // Runs on the worker once its frame is done with (to ask for the next one).
    using Done = std::function<void()>;

    AVMOrderedFrameDecoder(size_t workers, const std::string& label, CurrentEpoch currentEpoch);
    ~AVMOrderedFrameDecoder();
    AVMOrderedFrameDecoder(const AVMOrderedFrameDecoder&) = delete;
    AVMOrderedFrameDecoder& operator=(const AVMOrderedFrameDecoder&) = delete;

    // A decoder for the reader (its seek epoch) with `workers` workers, as many of them decoding
    // at once as three quarters of the clip's frame byte budget allow when one decode holds `bytesPerDecode`
    // bytes (one at least; every worker when that is not known).
    static std::shared_ptr<AVMOrderedFrameDecoder> forReader(std::weak_ptr<AVMAssetTrackReader> reader,
                                                             size_t workers, uint64_t bytesPerDecode,
                                                             const std::string& label);

    // How many of `workers` may decode at once within three quarters of the clip's frame byte
    // budget when one decode holds `bytesPerDecode` bytes (one at least; all when not known).
    static size_t workersWithinBudget(size_t workers, uint64_t bytesPerDecode);

    size_t workerCount() const { return queues_.size(); }
    // How many frames may be on their way at the same time, decoding or waiting for an earlier
    // one to be handed over (1 to workerCount).
    void setWorkerLimit(size_t limit);
    size_t workerLimit() const;
    // True when one more frame may start now.
    bool hasIdleWorker() const;
    // Frames started and neither handed over nor passed over yet.
    uint64_t framesOnTheirWay() const;

    // Starts decoding frame `index` on an idle worker; busy (nothing started) when none is idle or
    // the worker limit is reached.
    ErrorStatus start(uint64_t index, uint64_t epoch, Decode decode, Deliver deliver, Done done);
    // After a move of the read head: the next frame handed over is `index` of `epoch`, and
    // frames of earlier epochs still on their way are dropped.
    void restartAt(uint64_t index, uint64_t epoch);

private:
    struct State; // shared with the work on the workers, which may outlive this object

    std::vector<std::shared_ptr<SerialQueue>> queues_;
    std::shared_ptr<State> state_;
};

} // namespace pellix
